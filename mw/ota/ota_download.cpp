// The over-the-air carousel download: DSI, DII and DDB sections, the group match and the finish.
#include <cstdio>
#include <cstring>

#include "drv/minta/flash/flash.h"
#include "mw/db/fields.h"
#include "mw/db/ota_block.h"
#include "mw/ota/image_area.h"
#include "mw/ota/image_check.h"
#include "mw/ota/ota.h"
#include "mw/ota/ota_state.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint8_t TABLE_DSI_DII = 0x3B;
constexpr uint8_t TABLE_DDB = 0x3C;
constexpr uint8_t PROTOCOL = 0x11;
constexpr uint8_t DSMCC_TYPE_DOWNLOAD = 0x03;
constexpr uint16_t MESSAGE_DII = 0x1002;
constexpr uint16_t MESSAGE_DDB = 0x1003;
constexpr uint16_t MESSAGE_DSI = 0x1006;
constexpr uint32_t MESSAGE_START = 20; ///< after messageLength
constexpr uint32_t DDB_HEAD = 6;
constexpr uint32_t CRC_BYTES = 4;
constexpr uint32_t GROUP_INFO_LIMIT = 128;
constexpr uint8_t DESCRIPTOR_MODULE_INFO = 0x01;
constexpr uint8_t DESCRIPTOR_COMPRESSED = 0x09;
constexpr uint8_t COMPATIBILITY_HARDWARE = 1;
constexpr uint8_t COMPATIBILITY_SOFTWARE = 2;
// Errors are counted up to this limit, or set to it at once when a retry is pointless.
// ota_download_section() acts on it at the next section.
constexpr uint8_t ERRORS_GIVE_UP = 3;
constexpr uint8_t OTA_TP_SLOT = 2;
constexpr int DEMUX = 0;

// Compared as raw bytes by the signature check, so the lengths must stay at 6 here and 8 for the
// version; neither has a terminator.
const uint8_t IMAGE_MODEL[] = {'1', '0', '.', '0', '.', '1'};
const uint8_t IMAGE_VERSION[] = {'2', '0', '0', '2', '0', '1', '0', '1'};

/// Bytes that may be read; every read past the end fails and sticks.
class reader
{
public:
    reader(const uint8_t *data, uint32_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    uint32_t size() const { return size_; }
    // Not checked against the size: the caller must already know that the bytes are there.
    const uint8_t *at(uint32_t offset) const { return data_ + offset; }

    // Most significant byte first, at most four bytes: 0x12 0x34 gives 0x1234. A failed read
    // returns 0, so several reads can be made in a row and ok() asked once at the end.
    uint32_t get(uint32_t offset, int bytes)
    {
        // The offset is tested first so that the subtraction cannot wrap. With size 10 and offset
        // 8, four bytes fail because only 2 are left.
        if (!ok_ || offset > size_ || static_cast<uint32_t>(bytes) > size_ - offset) {
            ok_ = false;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | data_[offset + i];
        return value;
    }
    /// The `length` bytes from `offset`, or an empty reader that has failed.
    reader part(uint32_t offset, uint32_t length)
    {
        // A part that does not fit fails this reader as well as the returned one. Later overruns
        // inside a part mark only the part, so it needs an ok() test of its own.
        if (!ok_ || offset > size_ || length > size_ - offset) {
            ok_ = false;
            return reader(data_, 0, false);
        }
        return reader(data_ + offset, length);
    }

private:
    reader(const uint8_t *data, uint32_t size, bool ok) : data_(data), size_(size), ok_(ok) {}

    const uint8_t *data_;
    uint32_t size_;
    bool ok_ = true;
};

/// The section's message: from its start to the end of messageLength, when that is inside the
/// section (before its CRC) and the DSM-CC header is that of a download.
struct message {
    uint8_t table_id;
    uint16_t message_id;
    uint32_t transaction; ///< or downloadId
    bool well_formed;
    reader body; ///< from offset 20
};

message read_message(const uint8_t *section, uint32_t length)
{
    reader whole(section, length);
    message m = {static_cast<uint8_t>(whole.get(0, 1)), 0, 0, false, reader(section, 0)};
    // The section length counts the bytes after the first three. A value of 97 means 100 bytes,
    // and with the CRC taken off the message must end within 96.
    const uint32_t declared = 3 + (whole.get(1, 2) & 0x0FFF);
    // The smaller of the declared and the received length, so neither a short buffer nor trailing
    // bytes are read as message.
    const uint32_t end = (declared < length ? declared : length);
    if (end < MESSAGE_START + CRC_BYTES)
        return m;
    reader in(section, end - CRC_BYTES);
    m.message_id = static_cast<uint16_t>(in.get(10, 2));
    m.transaction = in.get(12, 4);
    const uint32_t message_length = in.get(18, 2);
    // A messageLength that goes beyond the CRC makes this fail, and in.ok() below then leaves the
    // message not well formed.
    m.body = in.part(MESSAGE_START, message_length);
    // The adaptation length at offset 17 must be 0, because the body is taken from the fixed
    // offset 20.
    m.well_formed = in.get(8, 1) == PROTOCOL && in.get(9, 1) == DSMCC_TYPE_DOWNLOAD &&
                    in.get(17, 1) == 0 && in.ok();
    return m;
}

// ---- The group match (the DSI's GroupInfoIndication)

struct group_values {
    uint32_t oui = 0;
    uint16_t hw_model = 0, hw_version = 0, sw_model = 0, sw_version = 0;
    uint8_t update_type = 0;
    uint16_t info_version, data_version;
};

// The initial update_type of 0 is not among these, so no group matches before a module info
// descriptor has been read.
bool update_type_known(uint8_t type)
{
    return type == 0xAA || type == 0xCC || type == 0x55 || type == 0xA5 || type == 0xC5;
}

/// A compatibility descriptor from `at`; returns where the next one begins, 0 when it is cut.
uint32_t read_compatibility(reader &in, uint32_t at, group_values &values)
{
    const uint8_t type = static_cast<uint8_t>(in.get(at, 1));
    const uint32_t oui = in.get(at + 3, 3);
    const uint16_t model = static_cast<uint16_t>(in.get(at + 6, 2));
    const uint16_t version = static_cast<uint16_t>(in.get(at + 8, 2));
    const uint32_t sub_count = in.get(at + 10, 1);
    // A cut descriptor changes no value. Returning 0 is unambiguous, since the group list starts
    // at offset 2 and no descriptor can begin at 0.
    if (!in.ok())
        return 0;
    values.oui = oui;
    if (type == COMPATIBILITY_HARDWARE) {
        values.hw_model = model;
        values.hw_version = version;
    } else if (type == COMPATIBILITY_SOFTWARE) {
        values.sw_model = model;
        values.sw_version = version;
    }
    return at + 11 + sub_count;
}

void read_group_info(reader info, group_values &values)
{
    const uint32_t limit = info.size() < GROUP_INFO_LIMIT ? info.size() : GROUP_INFO_LIMIT;
    reader in = info.part(0, limit);
    // Two bytes are needed for type and length. Each pass moves on by at least 2, even for a
    // descriptor of length 0, so the loop ends.
    for (uint32_t at = 0; at + 2 <= limit;) {
        const uint8_t type = static_cast<uint8_t>(in.get(at, 1));
        const uint32_t length = in.get(at + 1, 1);
        if (type == DESCRIPTOR_MODULE_INFO) {
            const uint8_t update = static_cast<uint8_t>(in.get(at + 2, 1));
            const uint16_t sw = static_cast<uint16_t>(in.get(at + 3, 2));
            const uint16_t data = static_cast<uint16_t>(in.get(at + 5, 2));
            // The three values are taken together or not at all.
            if (!in.ok())
                return;
            values.update_type = update;
            values.info_version = sw;
            values.data_version = data;
            at += 9;
        } else {
            at += 2 + length;
        }
    }
}

// ---- The module list (the DII)

bool allocate_modules(uint16_t count)
{
    ota_state.modules = static_cast<ota_module *>(kernel::malloc(count * sizeof(ota_module)));
    if (ota_state.modules == nullptr)
        return false;
    // Leaves each `have` null and each count 0, so ota_release_modules() can run on a table that
    // is only partly filled.
    std::memset(ota_state.modules, 0, count * sizeof(ota_module));
    return true;
}

/// Reads the modules into the table; false when the list is cut or a module is not one this
/// receiver can take.
bool read_modules(reader &in, uint32_t at, uint16_t count, uint16_t block_size)
{
    uint32_t offset = 0;
    uint16_t software = 0;
    for (uint16_t i = 0; i < count; ++i) {
        ota_module &module = ota_state.modules[i];
        module.id = static_cast<uint16_t>(in.get(at, 2));
        module.size = in.get(at + 2, 4);
        module.version = static_cast<uint8_t>(in.get(at + 6, 1));
        const uint32_t info_length = in.get(at + 7, 1);
        reader info = in.part(at + 8, info_length);
        if (!in.ok())
            return false;
        // The defaults for a module without descriptors: software, not compressed, image as long
        // as the module.
        module.kind = OTA_KIND_SOFTWARE;
        module.image_length = module.size;
        bool compressed = false;
        for (uint32_t d = 0; d + 2 <= info.size();) {
            const uint8_t type = static_cast<uint8_t>(info.get(d, 1));
            const uint32_t length = info.get(d + 1, 1);
            reader data = info.part(d + 2, length);
            if (!info.ok())
                return false;
            // The version lies at a different offset for each kind: bytes 1 and 2 for software, 3
            // and 4 for the other kind.
            if (type == DESCRIPTOR_MODULE_INFO && length >= 1) {
                module.kind = static_cast<uint8_t>(data.get(0, 1));
                if (module.kind == OTA_KIND_SOFTWARE)
                    module.sw_version = static_cast<uint16_t>(data.get(1, 2));
                else if (module.kind == OTA_KIND_OTHER)
                    module.sw_version = static_cast<uint16_t>(data.get(3, 2));
            } else if (type == DESCRIPTOR_COMPRESSED) {
                module.image_length = data.get(1, 4);
                compressed = true;
            }
            // Catches a descriptor too short for its fields, such as a software one of length 2,
            // which would need 3 bytes.
            if (!data.ok())
                return false;
            d += 2 + length;
        }
        // Nothing here decompresses: a module is taken as it comes, or not at all.
        if (compressed && module.image_length != module.size)
            return false;
        // Rounded up, so a short last block counts: 10000 bytes in blocks of 4000 make 3 blocks
        // and a span of 12000.
        module.block_count = static_cast<uint16_t>((module.size + block_size - 1) / block_size);
        const uint32_t span = uint32_t{module.block_count} * block_size;
        // The offset never passes the buffer size, because each span is checked against the room
        // left before it is added. The subtraction therefore cannot wrap.
        if (module.size > OTA_STREAM_BUFFER_SIZE || span > OTA_STREAM_BUFFER_SIZE - offset)
            return false;
        // Each module in a place of its own, so that a second one does not overwrite the first.
        module.offset = offset;
        offset += span;
        if (module.kind == OTA_KIND_SOFTWARE) {
            ++software;
            if (module.image_length == 0 || module.image_length > OTA_IMAGE_AREA_SIZE)
                return false;
        }
        at += 8 + info_length;
    }
    // Exactly one, since finish() writes only the module that software_module() finds first.
    return software == 1;
}

// Sets up the download from the module list. A cut message or a failed allocation counts one error
// and the next DII is tried; a list that cannot be taken gives the PID up.
void take_dii(message &m)
{
    reader &in = m.body;
    const uint32_t download_id = in.get(0, 4);
    const uint16_t block_size = static_cast<uint16_t>(in.get(4, 2));
    const uint32_t compatibility = in.get(16, 2);
    const uint32_t count = in.get(18 + compatibility, 2);
    if (!in.ok()) {
        ++ota_state.errors;
        return;
    }
    // A block size of 0 would divide by zero in read_modules(), and with no modules
    // ota_modules_complete() would be true before a block had come.
    if (count == 0 || block_size == 0 || block_size > OTA_MAX_BLOCK_SIZE) {
        ota_state.errors = ERRORS_GIVE_UP;
        return;
    }
    if (!allocate_modules(static_cast<uint16_t>(count))) {
        ++ota_state.errors;
        return;
    }
    // Set before the entries are read, since ota_release_modules() needs it to go through the
    // table.
    ota_state.module_count = static_cast<uint16_t>(count);
    if (!read_modules(in, 20 + compatibility, static_cast<uint16_t>(count), block_size)) {
        ota_release_modules();
        ota_state.errors = ERRORS_GIVE_UP;
        return;
    }
    ota_state.total = 0;
    for (uint16_t i = 0; i < ota_state.module_count; ++i) {
        ota_module &module = ota_state.modules[i];
        // One byte per block tells whether it has come. The extra byte keeps the request above 0
        // for an empty module, so null means only a failed allocation.
        module.have = static_cast<uint8_t *>(kernel::malloc(module.block_count + 1u));
        if (module.have == nullptr) {
            ota_release_modules();
            ++ota_state.errors;
            return;
        }
        std::memset(module.have, 0, module.block_count + 1u);
        ota_state.total += module.block_count;
    }
    // The state changes only from here, when all allocations have succeeded. After an earlier
    // return it is still WaitDii.
    ota_state.download_id = download_id;
    ota_state.block_size = block_size;
    ota_state.received = 0;
    ota_state.progress = {OTA_PROGRESS_TICKS, true};
    ota_state.state = ota_download_state::Blocks;
    ota_state.errors = 0;
}

// ---- The blocks (DDB)

/// True when the download is complete after this block.
bool take_ddb(message &m)
{
    reader &in = m.body;
    const uint16_t module_id = static_cast<uint16_t>(in.get(0, 2));
    const uint8_t module_version = static_cast<uint8_t>(in.get(2, 1));
    const uint32_t number = in.get(4, 2);
    // The block data begins after these six bytes, so the length computed below cannot wrap.
    if (!in.ok() || in.size() < DDB_HEAD) {
        ++ota_state.errors;
        return false;
    }
    // Renewed by each readable block, even a repeated or unknown one. The block countdown is
    // renewed only by a new one, so a carousel that sends nothing new still runs into that limit.
    ota_state.progress = {OTA_PROGRESS_TICKS, true};
    ota_module *module = nullptr;
    for (uint16_t i = 0; i < ota_state.module_count && module == nullptr; ++i) {
        // The version must match too, or blocks of two versions of a module could be mixed in one
        // image.
        if (ota_state.modules[i].id == module_id && ota_state.modules[i].version == module_version)
            module = &ota_state.modules[i];
    }
    // One error for a block of no module: a carousel of several modules is not given up for
    // carrying them all.
    if (module == nullptr) {
        ++ota_state.errors;
        return ota_modules_complete();
    }
    if (number >= module->block_count) {
        ++ota_state.errors;
        return false;
    }
    // A carousel repeats its blocks, so a second copy is no error. It must not be counted, because
    // completeness is judged by the number received.
    if (module->have[number] != 0)
        return false;

    const uint32_t start = number * ota_state.block_size;
    uint32_t bytes = in.size() - DDB_HEAD;
    if (bytes > ota_state.block_size)
        bytes = ota_state.block_size;
    // Cuts the last block at the module's end: with size 10000 and blocks of 4000, block 2 starts
    // at 8000 and gives at most 2000 bytes. The start is below the size, as the number is below
    // the rounded-up count.
    if (bytes > module->size - start)
        bytes = module->size - start;
    std::memcpy(pointer_to(ota_ops.stream_buffer() + module->offset + start), in.at(DDB_HEAD),
                bytes);
    ota_state.block = {OTA_BLOCK_TICKS, true};
    module->have[number] = 1;
    ota_state.phase = 0;
    // This count is for the progress shown; the module's own count below decides when it is
    // complete.
    ++ota_state.received;
    ++module->received;
    ota_report_progress();
    return ota_modules_complete();
}

// ---- The DSI

void take_dsi(message &m)
{
    reader &in = m.body;
    // The body is read as 20 bytes of server id, a 2-byte compatibility length with nothing after
    // it, then the length of the private data.
    const uint32_t private_length = in.get(22, 2);
    reader private_data = in.part(24, private_length);
    if (!in.ok()) {
        ++ota_state.errors;
        return;
    }
    // The group match runs only when the transaction is the stored one. It also sets newer,
    // new_version and update_type, which the rest of this function uses.
    if (m.transaction != ota_state.transaction_id ||
        !ota_group_match(private_data.at(0), private_data.size())) {
        ota_state.errors = ERRORS_GIVE_UP;
        return;
    }
    if (ota_state.mode == OTA_MODE_CHECK_STORE_TP && ota_state.tp != OTA_NO_TP) {
        uint32_t frequency = 0;
        uint16_t symbol_rate = 0;
        uint8_t polarisation = 0, sat = 0, modulation = 0;
        db_get_tp_info(ota_state.tp, &frequency, &symbol_rate, &polarisation, &sat, nullptr,
                       nullptr, nullptr, &modulation, nullptr, nullptr, nullptr, nullptr);
        ota_set_tp_info(OTA_TP_SLOT, sat, frequency, symbol_rate, polarisation, modulation, 0, 0, 0,
                        0, 0, 0, 0, 0, 0);
    }
    ota_set_pid(ota_state.current_pid);
    // The right PID is found, so no other is tried: if the download fails later, ota_next_pid()
    // ends the check.
    ota_state.pid_index = ota_state.pid_count;

    // These two modes only report what was found and end the check; the download goes on only in
    // the branch for the other modes.
    if (ota_state.mode == OTA_MODE_CHECK_MANUAL || ota_state.mode == OTA_MODE_CHECK_STORE_TP) {
        if (ota_state.newer) {
            // The result must be set before ota_end_check(), where ota_next_pid() reads it to
            // decide whether to report that nothing was found.
            ota_state.result = ota_state.update_type;
            ota_ops.notify_ui(MSG_UI_OTA_NEWER_MANUAL, ota_state.new_version);
            ota_set_return_value(ota_state.update_type);
        } else {
            ota_state.result = OTA_RESULT_NOT_NEWER_MANUAL;
            ota_ops.notify_ui(MSG_UI_OTA_NOT_NEWER_MANUAL, 0);
        }
        ota_end_check();
    } else if (ota_state.newer) {
        // The DII that is now awaited must carry the group_id chosen by the match. The error count
        // starts again for this step.
        ota_state.state = ota_download_state::WaitDii;
        ota_state.progress = {OTA_PROGRESS_TICKS, true};
        ota_state.errors = 0;
    } else {
        ota_state.result = OTA_RESULT_NOT_NEWER;
        ota_ops.notify_ui(MSG_UI_OTA_NOT_NEWER, 0);
        ota_end_check();
    }
}

/// What the section asks of the state; true when the download is complete.
bool take_section(const uint8_t *section, uint32_t length)
{
    message m = read_message(section, length);
    switch (ota_state.state) {
    case ota_download_state::Idle:
        // The first section only shows that the PID carries a carousel.
        if ((m.table_id == TABLE_DSI_DII || m.table_id == TABLE_DDB) && m.well_formed) {
            ota_state.state = ota_download_state::WaitDsi;
            ota_state.errors = 0;
            ota_state.progress = {OTA_PROGRESS_TICKS, true};
        } else {
            ++ota_state.errors;
        }
        return false;
    case ota_download_state::WaitDsi:
        if (m.table_id != TABLE_DSI_DII || (m.well_formed && m.message_id != MESSAGE_DSI))
            return false;
        if (!m.well_formed)
            ++ota_state.errors;
        else
            take_dsi(m);
        return false;
    case ota_download_state::WaitDii:
        if (m.table_id != TABLE_DSI_DII || (m.well_formed && m.message_id != MESSAGE_DII))
            return false;
        if (!m.well_formed)
            ++ota_state.errors;
        else if (m.transaction == ota_state.group_id)
            take_dii(m);
        return false;
    case ota_download_state::Blocks:
        if (m.table_id != TABLE_DDB || (m.well_formed && m.message_id != MESSAGE_DDB))
            return false;
        if (!m.well_formed) {
            ++ota_state.errors;
            return false;
        }
        // Blocks of another download are ignored without an error, and take_ddb() does not see
        // them.
        return m.transaction == ota_state.download_id && take_ddb(m);
    }
    return false;
}

const ota_module *software_module()
{
    for (uint16_t i = 0; i < ota_state.module_count; ++i) {
        if (ota_state.modules[i].kind == OTA_KIND_SOFTWARE)
            return &ota_state.modules[i];
    }
    return nullptr;
}

// Runs during ota_image_write() and takes the lock itself, which is why finish() must not hold it
// around that call.
void on_block_written(uint32_t written, uint32_t)
{
    const ota_lock lock;
    ota_state.written = written;
    ota_report_progress();
}

/// Checks and writes the software module with the check's lock released: the timer goes on
/// without waiting for the flash, and nothing it reads is freed meanwhile.
void finish()
{
    // Copied out under the lock, so that the check and the write below need no access to the
    // module table.
    const uint8_t *image = nullptr;
    uint32_t length = 0;
    uint16_t version = 0;
    {
        const ota_lock lock;
        ota_ops.stop_reception(DEMUX);
        // Until this is cleared, ticks, new sections and a new start return at once, which keeps
        // the table and the buffer as they are.
        ota_state.writing = true;
        ota_state.section.active = ota_state.progress.active = ota_state.block.active = false;
        ota_state.phase = 1;
        // A provisional total, different from written: the first report gives 0 * 20 / 100 + 80 =
        // 80 percent. Equal values would be shown as done.
        ota_state.total = 100;
        ota_state.written = 0;
        ota_report_progress();
        if (const ota_module *module = software_module()) {
            image = pointer_to(ota_ops.stream_buffer() + module->offset);
            length = module->image_length;
            version = module->sw_version;
            // Counted in flash blocks, rounded up, to match the unit of the write callback.
            ota_state.total = (length + FLASH_BLOCK_SIZE - 1) / FLASH_BLOCK_SIZE;
        }
    }

    bool valid = true;
    if (image != nullptr) {
        // The order matters: && keeps ota_image_write() from running when the signature does not
        // hold, so the flash is not touched.
        valid =
            ota_image_verify(image, length) == 1 &&
            ota_image_write(image, length, version, version, on_block_written) == OTA_IMAGE_WRITTEN;
        if (valid) {
            const ota_lock lock;
            ota_report_progress();
        }
    }

    const ota_lock lock;
    ota_release_modules();
    ota_state.state = ota_download_state::Idle;
    ota_state.errors = 0;
    // Cleared under the lock that is kept to the end of the function, so no other task gets in
    // before the check has ended.
    ota_state.writing = false;
    if (!valid) {
        ota_state.result = OTA_RESULT_IMAGE_INVALID;
        ota_ops.notify_ui(MSG_UI_OTA_IMAGE_INVALID, 0);
    } else {
        ota_state.result = OTA_RESULT_WRITTEN;
        ota_ops.notify_ui(MSG_UI_OTA_WRITTEN, 0);
    }
    ota_end_check();
}

} // namespace

// May be called with nothing allocated: the null table skips the loop. The pointer and the counts
// are cleared so that a second call frees nothing again.
void ota_release_modules()
{
    for (uint16_t i = 0; ota_state.modules != nullptr && i < ota_state.module_count; ++i)
        kernel::free(ota_state.modules[i].have);
    kernel::free(ota_state.modules);
    ota_state.modules = nullptr;
    ota_state.module_count = 0;
    ota_state.total = ota_state.received = 0;
}

bool ota_modules_complete()
{
    for (uint16_t i = 0; i < ota_state.module_count; ++i) {
        // Comparing counts is enough because take_ddb() counts a block only the first time it
        // comes.
        if (ota_state.modules[i].received != ota_state.modules[i].block_count)
            return false;
    }
    return true;
}

// Reads the groups one after another into one set of values. A field that a group does not carry
// keeps what the previous group gave.
bool ota_group_match(const uint8_t *private_data, uint32_t length)
{
    reader in(private_data, length);
    const uint32_t groups = in.get(0, 2);
    group_values values;
    // Starting from the stored versions, a group without a module info descriptor compares as
    // equal and not as newer.
    values.info_version = ota_state.sw_version;
    values.data_version = ota_state.data_version;
    bool found = false;
    uint32_t at = 2;
    for (uint32_t g = 0; g < groups && in.ok(); ++g) {
        const uint32_t group_id = in.get(at, 4);
        at += 4 + 4 + 4; // groupId, groupSize, compatibility length and descriptor count
        // Two descriptors are read for each group, which supply the hardware and the software
        // values compared below.
        for (int d = 0; d < 2 && at != 0; ++d)
            at = read_compatibility(in, at, values);
        const uint32_t info_length = in.get(at, 2);
        reader info = in.part(at + 2, info_length);
        if (at == 0 || !in.ok())
            break;
        read_group_info(info, values);
        at += 2 + info_length;

        const bool matches = values.oui == ota_oui && values.hw_model == OTA_HW_MODEL &&
                             values.hw_version == OTA_HW_VERSION &&
                             values.sw_model == OTA_SW_MODEL &&
                             update_type_known(values.update_type);
        ota_state.update_type = values.update_type;
        if (!matches)
            continue;
        // One higher value is enough: with stored software version 5 and data version 2, a group
        // with 5 and 3 is newer.
        const bool newer = values.info_version > ota_state.sw_version ||
                           values.data_version > ota_state.data_version ||
                           values.sw_version > ota_state.sw_version;
        if (newer) {
            // Kept only for a newer group, as only then is a DII waited for.
            ota_state.group_id = group_id;
            ota_state.new_version = values.sw_version;
            ota_state.newer = true;
            found = true;
        } else {
            ota_state.newer = false;
            // A group that matches but is not newer still counts as found, so that take_dsi()
            // reports it as not newer instead of giving the PID up.
            found = values.update_type != OTA_KIND_OTHER;
        }
    }
    return found;
}

int ota_image_verify(const uint8_t *image, uint32_t length)
{
    const sw_image_segment segment = {image, length};
    return sw_image_verify(&segment, 1, IMAGE_MODEL, IMAGE_VERSION) == SW_IMAGE_VALID ? 1 : 0;
}

// The download fills 0 to 80 percent and the write 80 to 100. Receiving 30 of 120 blocks gives 20
// and "dn20"; writing 3 of 12 gives 85 and "dn85".
void ota_report_progress()
{
    char text[8];
    uint32_t percent;
    if (ota_state.phase == 0) {
        // The total is 0 when no module table is set up, which must not be divided by.
        percent = ota_state.total == 0 ? 0 : ota_state.received * 80 / ota_state.total;
    } else if (ota_state.written == ota_state.total) {
        ota_ops.front_display("done");
        ota_ops.notify_ui(MSG_UI_OTA_WRITE_DONE, 100);
        return;
    } else {
        percent = ota_state.written * 20 / ota_state.total + 80;
    }
    std::snprintf(text, sizeof text, "dn%02u", static_cast<unsigned>(percent));
    ota_ops.front_display(text);
    ota_ops.notify_ui(MSG_UI_OTA_PROGRESS, percent);
}

// Returns -1 when no check runs or an image is being written, otherwise 0, even for a section that
// was malformed or led to giving up.
int ota_download_section(const uint8_t *section, uint32_t length)
{
    {
        const ota_lock lock;
        if (ota_state.tp == OTA_NO_TP || ota_state.writing)
            return -1;
        // Any section shows that the PID is alive, so this countdown is renewed before the content
        // is looked at.
        ota_state.section.ticks = OTA_SECTION_TICKS;
        // Tested before the section is used, so the section that reaches the limit is the last one
        // handled and the next one only triggers the change of PID.
        if (ota_state.errors >= ERRORS_GIVE_UP) {
            ota_state.result = OTA_RESULT_GIVEN_UP;
            ota_next_pid();
            return 0;
        }
        if (!take_section(section, length))
            return 0;
    }
    // Called after the block above has released the lock. finish() takes it again, and would wait
    // for itself if it were still held.
    finish();
    return 0;
}
