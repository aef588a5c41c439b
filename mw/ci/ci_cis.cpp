// The CIS check and the COR write.
#include "mw/ci/ci_cis.h"

#include <cstring>

#include "drv/minta/ci/ci_slot.h"
#include "mw/ci/ci_msg.h"

namespace
{

constexpr uint8_t TUPLE_DEVICE_OC = 0x1C;
constexpr uint8_t TUPLE_DEVICE_OA = 0x1D;
constexpr uint8_t TUPLE_VERS_1 = 0x15;
constexpr uint8_t TUPLE_MANFID = 0x20;
constexpr uint8_t TUPLE_CONFIG = 0x1A;
constexpr uint8_t TUPLE_FUNCID = 0x21;
constexpr uint8_t TUPLE_FUNCE = 0x22;
constexpr uint8_t TUPLE_CFTABLE_ENTRY = 0x1B;
constexpr uint8_t TUPLE_END = 0xFF;
constexpr uint8_t STCE_EV = 0xC0;
constexpr uint8_t STCE_PD = 0xC1;
constexpr uint16_t COR_ADDRESS_LIMIT = 4094;

/// A tuple: its code and its body of `link` bytes, all inside the CIS.
struct tuple {
    uint8_t code;
    const uint8_t *body;
    int link;
};

/// The tuple at `position`, when it lies whole inside the bytes.
bool tuple_at(const uint8_t *cis, int length, int position, tuple *found)
{
    if (position + 2 > length)
        return false;
    const int link = cis[position + 1];
    if (position + 2 + link > length)
        return false;
    *found = {cis[position], cis + position + 2, link};
    return true;
}

/// The first tuple with the code, walking by 2 + link (the end tuple does not stop the walk).
bool find_tuple(const uint8_t *cis, int length, uint8_t code, tuple *found)
{
    for (int position = 0; tuple_at(cis, length, position, found); position += 2 + found->link) {
        if (found->code == code)
            return true;
    }
    return false;
}

/// The CONFIG tuple's COR address and last configuration index, or false.
bool check_config(const tuple &config, uint16_t *cor_address, uint8_t *last)
{
    const uint8_t *body = config.body;
    const int link = config.link;
    if (link < 4)
        return false;
    const int rasz = body[0] & 0x03;
    const int rmsz = (body[0] >> 2) & 0x0F;
    if (rasz > 1 || link < 4 + rasz)
        return false;
    *last = body[1];
    // Two address bytes come low byte first.
    const uint16_t address = rasz == 0 ? body[2] : uint16_t(body[2] | body[3] << 8);
    if (address > COR_ADDRESS_LIMIT)
        return false;
    const int rmsk = 3 + rasz;
    if (!(body[rmsk] & 0x01))
        return false;
    if (link > 5) {
        // CCST_CIF: the interface identifier 0x41 0x02, then "DVB_CI_V" and the version, whose
        // dot is looked for where "1.00" has it, the second character after the prefix.
        const int cif = rmsk + rmsz + 1;
        if (cif + 14 > link)
            return false;
        const uint8_t *sub = body + cif;
        if (sub[2] != 0x41 || sub[3] != 0x02 || std::memcmp(sub + 4, "DVB_CI_V", 8) != 0 ||
            sub[13] != '.')
            return false;
    }
    *cor_address = address;
    return true;
}

/// Skips a byte with its extension bytes (bit 7 set: another follows). False past the end.
bool skip_extended(const uint8_t *body, int link, int *position)
{
    while (*position < link) {
        if (!(body[(*position)++] & 0x80))
            return true;
    }
    return false;
}

constexpr int FIELD_SIZE[4] = {0, 1, 2, 4};

/// The sub-tuple at `*position` with the code and exactly the text (a trailing NUL not counted).
bool sub_tuple_is(const uint8_t *body, int link, int *position, uint8_t code, const char *text)
{
    if (*position + 2 > link || body[*position] != code)
        return false;
    int length = body[*position + 1];
    const uint8_t *string = body + *position + 2;
    if (*position + 2 + length > link)
        return false;
    *position += 2 + length;
    if (length > 0 && string[length - 1] == 0)
        --length;
    return length == int(std::strlen(text)) && std::memcmp(string, text, length) == 0;
}

/// 1 accepted, 0 valid but not chosen, -2 invalid. `*index` takes the index of a default entry.
int check_cftable_entry(const tuple &entry, uint8_t last, uint8_t *index)
{
    const uint8_t *body = entry.body;
    const int link = entry.link;
    if (link < 3)
        return -2;
    const uint8_t number = body[0] & 0x3F;
    if (!(body[0] & 0x80))
        return -2;
    if ((body[0] & 0xC0) == 0xC0)
        *index = number;
    if (body[1] != 0x04)
        return -2;
    const uint8_t fs = body[2];
    if (!(fs & 0x0B))
        return -2;
    int position = 3;
    // Power descriptors: a parameter-selection byte, then one parameter (with its extension
    // bytes) for each of its bits 0-6.
    for (int descriptor = 0; descriptor < (fs & 0x03); ++descriptor) {
        if (position >= link)
            return -2;
        const uint8_t selection = body[position++];
        for (int bit = 0; bit < 7; ++bit) {
            if ((selection >> bit & 1) && !skip_extended(body, link, &position))
                return -2;
        }
    }
    if (fs & 0x04) { // timing: wait (absent at 3), ready and reserved (absent at 7) scales
        if (position >= link)
            return -2;
        const uint8_t timing = body[position++];
        const bool present[3] = {(timing & 0x03) != 0x03, (timing >> 2 & 0x07) != 0x07,
                                 (timing >> 5 & 0x07) != 0x07};
        for (const bool scale : present) {
            if (scale && !skip_extended(body, link, &position))
                return -2;
        }
    }
    if (fs & 0x08) { // I/O space
        if (position >= link)
            return -2;
        if (body[position++] & 0x80) {
            if (position >= link)
                return -2;
            const uint8_t range = body[position++];
            position +=
                ((range & 0x0F) + 1) * (FIELD_SIZE[range >> 4 & 3] + FIELD_SIZE[range >> 6]);
        }
    }
    if (fs & 0x10) { // IRQ
        if (position >= link)
            return -2;
        position += (body[position] & 0x10) ? 3 : 1;
    }
    switch (fs >> 5 & 0x03) { // memory space
    case 1:
        position += 2;
        break;
    case 2:
        position += 4;
        break;
    case 3: {
        if (position >= link)
            return -2;
        const uint8_t descriptor = body[position++];
        const int length_size = descriptor >> 3 & 0x03;
        const int address_size = descriptor >> 5 & 0x03;
        const int host = (descriptor & 0x80) ? address_size : 0;
        position += ((descriptor & 0x07) + 1) * (length_size + address_size + host);
        break;
    }
    default:
        break;
    }
    if (fs & 0x80 && (position >= link || !skip_extended(body, link, &position)))
        return -2;
    if (!sub_tuple_is(body, link, &position, STCE_EV, "DVB_HOST") ||
        !sub_tuple_is(body, link, &position, STCE_PD, "DVB_CI_MODULE"))
        return -2;
    return number == last ? 1 : 0;
}

} // namespace

int ci_cis_parse(const uint8_t *cis, int length, uint16_t *cor_address, uint8_t *index)
{
    tuple found{};
    find_tuple(cis, length, TUPLE_DEVICE_OC, &found);
    find_tuple(cis, length, TUPLE_DEVICE_OA, &found);
    if (!find_tuple(cis, length, TUPLE_VERS_1, &found) ||
        !find_tuple(cis, length, TUPLE_MANFID, &found) ||
        !find_tuple(cis, length, TUPLE_CONFIG, &found))
        return -1;
    uint16_t address = 0;
    uint8_t last = 0;
    if (!check_config(found, &address, &last))
        return -1;
    find_tuple(cis, length, TUPLE_FUNCID, &found);
    find_tuple(cis, length, TUPLE_FUNCE, &found);

    uint8_t chosen = 0;
    for (int position = 0; tuple_at(cis, length, position, &found); position += 2 + found.link) {
        if (found.code == TUPLE_END)
            return -1;
        if (found.code != TUPLE_CFTABLE_ENTRY)
            continue;
        if (check_cftable_entry(found, last, &chosen) == 1) {
            if (chosen == 0)
                return -1;
            *cor_address = address;
            *index = chosen;
            return 0;
        }
    }
    return -1;
}

int ci_cis_configure(uint16_t slot)
{
    uint8_t *cis = static_cast<uint8_t *>(ci_mem_alloc(CI_CIS_BYTES));
    if (!cis)
        return CI_CIS_ACCESS_FAILED;
    ci_mem_access read{0, CI_CIS_BYTES, cis, 0};
    if (ci_slot_control(slot, CI_SLOT_ATTR_READ, &read) != 1 || read.done != CI_CIS_BYTES) {
        ci_mem_free(cis);
        return CI_CIS_ACCESS_FAILED;
    }
    uint16_t cor_address = 0;
    uint8_t index = 0;
    const int parsed = ci_cis_parse(cis, CI_CIS_BYTES, &cor_address, &index);
    ci_mem_free(cis);
    if (parsed != 0)
        return CI_CIS_REFUSED;
    ci_mem_access write{cor_address, 1, &index, 0};
    if (ci_slot_control(slot, CI_SLOT_ATTR_WRITE, &write) != 1 || write.done != 1) {
        kernel::printf("\n<Error while writing to the COR");
        return CI_CIS_ACCESS_FAILED;
    }
    return CI_CIS_CONFIGURED;
}
