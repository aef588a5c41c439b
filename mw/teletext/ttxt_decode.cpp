// Teletext packet decoding and the page store.
#include "mw/teletext/ttxt_decode.h"

#include <array>
#include <cstring>

#include "mw/teletext/ttxt_state.h"
#include "platform/kernel/kernel.h"

// Turns 42-byte teletext packets into stored pages, overlay characters, editorial links and draw
// calls. osd_ttxt_decode_packet works out the magazine and packet number and picks a decoder; a
// header sets the magazine's page and subpage, and the packets that follow in that magazine are
// filed under them. Subpage 1 of the 800 pages lies in fixed arrays, while other subpages get
// slots on demand under one shared byte cap and fall back to the first version when refused. Rows
// are kept only once the store is allocated and osd_ttxt_start is set. Drawing goes through the
// ttxt_render hooks, which may be null.
osd_ttxt_mag_state osd_ttxt_mags[9];
// The cell that X/26 triplets write to. It outlives a packet, so a row set by one triplet holds
// for later ones; row 0 means that no row is selected.
uint8_t ttxt_active_row, ttxt_active_column;

namespace
{

constexpr uint8_t reverse_bits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b >> i & 1)
            r = uint8_t(r | 1 << (7 - i));
    return r;
}

/// The Hamming 8/4 codewords of the values 0-15, as the teletext code writes them.
constexpr uint8_t CODEWORDS[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                   0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// The table is keyed by the reversed codeword, so a transmitted byte is looked up as it comes:
// value 0 has codeword 0x15, which is 0xA8 on the wire, so entry 0xA8 is 0. The 240 bytes that are
// no codeword keep 0xFF, and masked with 15 they read as 15, which the decimal digit checks
// refuse.
constexpr std::array<uint8_t, 256> make_hamming()
{
    std::array<uint8_t, 256> table{};
    for (auto &v : table)
        v = 0xFF;
    for (uint8_t v = 0; v < 16; ++v)
        table[reverse_bits(CODEWORDS[v])] = v;
    return table;
}

constexpr std::array<uint8_t, 256> make_reverse()
{
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = reverse_bits(uint8_t(b));
    return table;
}

constexpr std::array<uint8_t, 256> HAMMING = make_hamming();
constexpr std::array<uint8_t, 256> REVERSE = make_reverse();

constexpr uint32_t RECORD_BYTES = sizeof(osd_ttxt_page_record);

// Indexed by page - 100. Null also means that the store is not allocated.
uint8_t *first_versions;             ///< 800 x 960
osd_ttxt_page_record *first_records; ///< 800
osd_ttxt_subpage_dir *directories;   ///< 800
uint8_t first_received[TTXT_PAGES];
uint8_t first_national[TTXT_PAGES];
// Buffers and records of all subpage slots together, 960 + 26 = 986 bytes a slot; the fixed arrays
// are not counted. It must change with every slot made or freed, since the cap is checked against
// it.
uint32_t subpage_bytes;

uint8_t ham(const uint8_t *packet, int byte)
{
    return HAMMING[packet[byte]];
}

bool in_range(uint32_t page)
{
    return page >= TTXT_FIRST_PAGE && page <= TTXT_LAST_PAGE;
}

// Memory alone is not enough: with osd_ttxt_start at 0, rows are neither stored nor flagged as
// received.
bool store_open()
{
    return osd_ttxt_start && first_versions && directories && first_records;
}

// Subpages 0, 1 and 100 upwards all share the first version. Callers apply this before computing a
// slot as subpage - 2, which would wrap for 0 or 1.
uint32_t normal_subpage(uint32_t subpage)
{
    return subpage >= 100 || subpage == 0 ? 1 : subpage;
}

/// The subcode of four Hamming digits S1-S4 (masked 15, 7, 15, 3) as a subpage 1-99.
uint32_t subpage_of(uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4)
{
    // A hexadecimal digit gives subpage 1, as does a number outside 1-99. Subcode 0x0025 has S1 =
    // 5 and S2 = 2 and gives 25; 0x0100 gives 100 and so 1.
    if (s1 > 9 || s2 > 9 || s3 > 9 || s4 > 9)
        return 1;
    const uint32_t number = s4 * 1000u + s3 * 100u + s2 * 10u + s1;
    return number == 0 || number > 99 ? 1 : number;
}

bool is_displayed(uint32_t page, uint32_t subpage)
{
    return page == txt_cur_page && normal_subpage(subpage) == normal_subpage(txt_cur_subpage);
}

void draw_row(int row)
{
    if (ttxt_render.draw_row)
        ttxt_render.draw_row(row);
}

void draw_nav_row(int force)
{
    if (ttxt_render.draw_nav_row)
        ttxt_render.draw_nav_row(force);
}

void keep_national(uint32_t page, uint32_t subpage, uint8_t national);

// Bytes 2-3 hold the page digits, 4-9 the subcode mixed with the control bits, and 10-41 the
// visible text. The order is: set the magazine's state, erase on C4, decide whether the header is
// for the page on screen, then draw.
void decode_header(const uint8_t *p, int m)
{
    osd_ttxt_mag_state &mag = osd_ttxt_mags[m];
    const uint8_t units = ham(p, 2) & 15, tens = ham(p, 3) & 15;
    if (units > 9 || tens > 9) {
        // Page 0 lies outside 100-899, so osd_ttxt_store_row refuses the rows that follow until a
        // header with decimal digits comes.
        mag.page = 0;
        return;
    }
    mag.page = uint32_t(m) * 100 + tens * 10u + units;
    // Below the lowest designation code, 0, so the first X/26 packet after the header raises it.
    mag.latch = -1;
    const uint8_t h5 = ham(p, 5), h7 = ham(p, 7), h8 = ham(p, 8), h9 = ham(p, 9);
    mag.subpage = subpage_of(ham(p, 4) & 15, h5 & 7, ham(p, 6) & 15, h7 & 3);
    // Set before the page comparison below, so in subtitle mode the subpages agree there and the
    // page number decides.
    if (osd_subtitle_start)
        txt_cur_subpage = mag.subpage;
    // Packs C4 to C11 from the top bit down, in the order of the TTXT_C constants. C4 is bit 3 of
    // h5, so h5 = 8 gives 0x80.
    mag.flags =
        uint8_t((h5 >> 3 & 1) << 7 | (h7 >> 2 & 1) << 6 | (h7 >> 3 & 1) << 5 | (h8 & 1) << 4 |
                (h8 >> 1 & 1) << 3 | (h8 >> 2 & 1) << 2 | (h8 >> 3 & 1) << 1 | (h9 & 1));
    // The first transmitted bit weighs most: h9 = 2 gives 4, and h9 = 12 gives 2 + 1 = 3.
    mag.national = uint8_t((h9 >> 1 & 1) * 4 + (h9 >> 2 & 1) * 2 + (h9 >> 3 & 1));
    if (mag.flags & TTXT_C4)
        osd_ttxt_erase_page(mag.page, mag.subpage, 0);
    // Runs after the C4 erase, which clears the received flag. An erased version gets its option
    // with its next row instead, from decode_row.
    if (osd_ttxt_page_received(1, mag.page, mag.subpage))
        keep_national(mag.page, mag.subpage, mag.national);

    // A page drawn from the store when it was selected took the national option of the page
    // before it; its rows are drawn again in its own option once its header tells it.
    const bool was_searching = page_searching != 0;
    bool belongs;
    if (!page_searching) {
        belongs = mag.page == txt_cur_page && mag.subpage == txt_cur_subpage;
    } else {
        // While searching, a header of any subpage will do, provided that no version of the page
        // is stored yet.
        belongs = mag.page == txt_cur_page && !osd_ttxt_page_received(0, mag.page, 0);
        if (belongs) {
            // Set before the buffer is asked for: if no slot can be made, osd_ttxt_page_buffer
            // puts txt_cur_subpage back to 1, and the reverse order would undo that.
            txt_cur_subpage = mag.subpage;
            ttxt_displayed = osd_ttxt_page_buffer(mag.page, mag.subpage);
        }
    }
    // Compared before nation_option is overwritten just below.
    const bool other_option = belongs && !was_searching && nation_option != mag.national;
    if (belongs) {
        nation_option = mag.national;
        page_searching = 0;
        // A newsflash (C5) or subtitle (C6) page is shown over the picture. video_display keeps
        // later headers from switching and erasing again.
        if ((mag.flags & (TTXT_C5 | TTXT_C6)) && !video_display) {
            osd_ttxt_erase_page(mag.page, mag.subpage, 1);
            if (ttxt_render.video_plane_on)
                ttxt_render.video_plane_on();
            video_display = 1;
        }
    }
    // The header row is drawn only on the open teletext screen without the picture; clock_char
    // also stays as it was.
    if (osd_subtitle_start || video_display || !osd_ttxt_start)
        return;
    if (other_option) {
        for (int row = 1; row < TTXT_ROWS; ++row)
            draw_row(row);
    }
    ttxt_header_row[6] = 0x00;
    ttxt_header_row[7] = 0x07;
    // Columns 0-7 correspond to the Hamming bytes, so text starts at column 8, packet byte 10. The
    // mask drops the parity bit.
    for (int c = 8; c < TTXT_COLUMNS; ++c)
        ttxt_header_row[c] = REVERSE[p[c + 2]] & 0x7F;
    // During a search every decimal header is drawn, so the page numbers roll by. Otherwise a
    // foreign header is drawn only if its last character differs from the one this magazine had
    // before, which keeps the clock running without a redraw for each header.
    if (belongs || page_searching) {
        draw_row(0);
    } else if (ttxt_header_row[39] != mag.clock_char) {
        ttxt_header_row[6] = 0xFF;
        draw_row(0);
    }
    mag.clock_char = ttxt_header_row[39];
}

// Stores the row whether or not its page is on screen. Returns 1 when the row was passed on for
// drawing, else 0.
int decode_row(const uint8_t *p, int m, int y)
{
    osd_ttxt_mag_state &mag = osd_ttxt_mags[m];
    // Skips the two address bytes. The result is 0 when nothing could be stored, so without an
    // open store each row counts as changed.
    const int unchanged = osd_ttxt_store_row(mag.page, mag.subpage, y, p + 2);
    keep_national(mag.page, mag.subpage, mag.national);
    // Subtitle mode accepts any subpage of the page. C10 keeps rows off the screen, though they
    // are already stored.
    const bool on_screen = mag.page == txt_cur_page &&
                           (mag.subpage == txt_cur_subpage || osd_subtitle_start) &&
                           !(mag.flags & TTXT_C10);
    if (!on_screen)
        return 0;
    bool changed = !unchanged;
    // Overlay characters in the row force a redraw even when the text is the same.
    for (int c = 0; c < 39 && y < TTXT_ROWS; ++c)
        if (ttxt_overlay[y][c][0] != 0)
            changed = true;
    // An unchanged row still ends the search, because the page has been found.
    nation_option = mag.national;
    page_searching = 0;
    if (!changed)
        return 0;
    if ((mag.flags & TTXT_C6) && osd_subtitle_start) {
        if (ttxt_render.draw_subtitle_row)
            ttxt_render.draw_subtitle_row(y);
    } else if (y == 24) {
        draw_nav_row(0);
    } else {
        draw_row(y);
    }
    return 1;
}

// Characters go straight into ttxt_overlay and not into the store, so only triplets for the
// displayed version have a visible effect.
void decode_enhancement(const uint8_t *p, int m)
{
    osd_ttxt_mag_state &mag = osd_ttxt_mags[m];
    const int d = ham(p, 2) & 15;
    // Keeps the highest designation code since the header. The guarded modes below write only from
    // the packet that equals it, so a lower code arriving later cannot overwrite.
    if (d > mag.latch)
        mag.latch = int16_t(d);
    const bool displayed = osd_ttxt_start && is_displayed(mag.page, mag.subpage);
    // Thirteen triplets of three bytes fill packet bytes 3-41.
    for (int k = 1; k <= 13; ++k) {
        const uint8_t b0 = REVERSE[p[3 * k]], b1 = REVERSE[p[3 * k + 1]],
                      b2 = REVERSE[p[3 * k + 2]];
        // The address and mode bits lie between check bits, which are skipped. For example b0 =
        // 0x54 and b1 = 0x12 give address 32 + 8 + 2 + 1 = 43 and mode 4.
        const int address = (b1 & 3) << 4 | (b0 >> 2 & 1) | (b0 >> 4 & 1) << 1 |
                            (b0 >> 5 & 1) << 2 | (b0 >> 6 & 1) << 3;
        const int mode = (b1 & 0x7F) >> 2;
        const uint8_t data = b2 & 0x7F;
        // Addresses from 40 select a row instead of a column: 40 is row 24, 41-63 are rows 1-23,
        // so 43 is row 3.
        if (address >= 40) {
            if (mode == 0x04) {
                ttxt_active_row = uint8_t(address == 40 ? 24 : address - 40);
                if (data < 40)
                    ttxt_active_column = data;
            } else if (mode == 0x07) {
                // Row 0 is not writable, so characters are dropped until mode 0x04 selects a row
                // again.
                ttxt_active_row = 0;
            } else if (mode == 0x1F) {
                // 255 is above every designation code, so the guarded modes stay blocked until the
                // next header resets the latch.
                mag.latch = 0xFF;
            }
            continue;
        }
        ttxt_active_column = uint8_t(address);
        // The lower bound on data keeps a written cell non-zero, which is how decode_row tells
        // that a row has an overlay.
        const bool writable = ttxt_active_row >= 1 && ttxt_active_row <= 23 && data >= 0x20 &&
                              data < 0x80 && displayed;
        if (!writable)
            continue;
        uint8_t *cell = ttxt_overlay[ttxt_active_row][ttxt_active_column];
        if (mode == 0x09) {
            cell[0] = data;
            cell[1] = 0;
        } else if (mode == 0x0F && d == mag.latch) {
            // Data is below 0x80 here, so the set top bit keeps these characters apart from those
            // of the other modes.
            cell[0] = uint8_t(data + 0x80);
        } else if (mode >= 0x10 && d == mag.latch) {
            cell[0] = data;
            cell[1] = uint8_t(mode);
        }
    }
}

void decode_links(const uint8_t *p, int m)
{
    osd_ttxt_mag_state &mag = osd_ttxt_mags[m];
    // Designation codes 1-3 carry links 6-23, which the record has no room for.
    if (osd_subtitle_start || (ham(p, 2) & 15) != 0)
        return;
    // Page 0 gives null. When no slot can be made, the links go into the page's first record.
    osd_ttxt_page_record *record = osd_ttxt_record_field(mag.page, mag.subpage, true);
    if (!record)
        return;
    // Each link takes six bytes: link 0 is at 3-8, link 5 at 33-38, and the control byte follows
    // at 39.
    for (int i = 0; i < 6; ++i) {
        const int at = 3 + 6 * i;
        const uint8_t units = ham(p, at) & 15, tens = ham(p, at + 1) & 15;
        const uint8_t h6 = ham(p, at + 3), h8 = ham(p, at + 5);
        if (units > 9 || tens > 9) {
            // No link (FF), and digits that name no page, point to the page itself.
            record->link_page[i] = uint16_t(mag.page);
            record->link_subpage[i] = uint16_t(mag.subpage);
            continue;
        }
        const int own = m == 8 ? 0 : m;
        // The three magazine bits are relative to the page's own magazine, with 8 counted as 0.
        // From magazine 3, h6 bit 3 set and 2 in the top bits of h8 give 3 ^ 1 ^ 4 = 6.
        int magazine = own ^ (h6 >> 3 & 1) ^ ((h8 >> 2 & 3) << 1);
        if (magazine == 0)
            magazine = 8;
        // Set only by a link that names a page; a packet of six empty links leaves the flag alone.
        record->links_received = 1;
        record->link_page[i] = uint16_t(magazine * 100 + tens * 10 + units);
        record->link_subpage[i] =
            uint16_t(subpage_of(ham(p, at + 2) & 15, h6 & 7, ham(p, at + 4) & 15, h8 & 3));
    }
    record->link_control = ham(p, 39) & 15;
    if (is_displayed(mag.page, mag.subpage) && (record->link_control & 8))
        draw_nav_row(1);
}

} // namespace

uint8_t ttxt_hamming84(uint8_t byte)
{
    return HAMMING[byte];
}

uint8_t ttxt_reverse(uint8_t byte)
{
    return REVERSE[byte];
}

// ---- The store

int osd_ttxt_store_alloc()
{
    // A second call keeps the store and its pages.
    if (first_versions)
        return 1;
    first_versions = static_cast<uint8_t *>(kernel::malloc(TTXT_PAGES * TTXT_PAGE_BYTES));
    first_records = static_cast<osd_ttxt_page_record *>(kernel::malloc(TTXT_PAGES * RECORD_BYTES));
    directories = static_cast<osd_ttxt_subpage_dir *>(
        kernel::malloc(TTXT_PAGES * sizeof(osd_ttxt_subpage_dir)));
    // All three blocks or none, so a non-null first_versions stands for a complete store.
    if (!first_versions || !first_records || !directories) {
        kernel::free(first_versions);
        kernel::free(first_records);
        kernel::free(directories);
        first_versions = nullptr;
        first_records = nullptr;
        directories = nullptr;
        return 0;
    }
    std::memset(first_versions, 0, TTXT_PAGES * TTXT_PAGE_BYTES);
    std::memset(first_records, 0, TTXT_PAGES * RECORD_BYTES);
    std::memset(directories, 0, TTXT_PAGES * sizeof(osd_ttxt_subpage_dir));
    // These arrays are static and outlive osd_ttxt_store_free; old flags would pass empty pages
    // off as received.
    std::memset(first_received, 0, sizeof first_received);
    std::memset(first_national, 0, sizeof first_national);
    subpage_bytes = 0;
    return 1;
}

void osd_ttxt_free_subpages()
{
    if (!directories)
        return;
    for (uint32_t i = 0; i < TTXT_PAGES; ++i) {
        osd_ttxt_subpage_dir &dir = directories[i];
        // Slots are filled from 0 without gaps, so count covers all that is owned.
        for (uint32_t s = 0; s < dir.count; ++s) {
            kernel::free(dir.buffer[s]);
            kernel::free(dir.record[s]);
        }
        std::memset(&dir, 0, sizeof dir);
    }
    subpage_bytes = 0;
}

void osd_ttxt_store_free()
{
    // The subpage blocks go first, as they are reached only through the directories.
    osd_ttxt_free_subpages();
    kernel::free(first_versions);
    kernel::free(first_records);
    kernel::free(directories);
    first_versions = nullptr;
    first_records = nullptr;
    directories = nullptr;
    // It may point into the memory just freed.
    ttxt_displayed = nullptr;
}

uint32_t osd_ttxt_subpage_bytes()
{
    return subpage_bytes;
}

// Makes all slots up to the one asked for, so a high subpage costs its whole prefix: subpage 25 is
// slot 23 and takes 24 slots, 23664 bytes. If it fails on the way, the slots already made stay
// counted.
uint8_t *osd_ttxt_alloc_subpage(uint32_t index, uint32_t slot)
{
    if (!directories || index >= TTXT_PAGES || slot >= TTXT_SUBPAGE_SLOTS)
        return nullptr;
    osd_ttxt_subpage_dir &dir = directories[index];
    while (dir.count <= slot) {
        // The cap is shared by all pages and leaves room for 2126 slots of 986 bytes.
        if (subpage_bytes + TTXT_PAGE_BYTES + RECORD_BYTES > TTXT_SUBPAGE_CAP)
            return nullptr;
        auto *buffer = static_cast<uint8_t *>(kernel::malloc(TTXT_PAGE_BYTES));
        auto *record = static_cast<osd_ttxt_page_record *>(kernel::malloc(RECORD_BYTES));
        if (!buffer || !record) {
            kernel::free(buffer);
            kernel::free(record);
            return nullptr;
        }
        std::memset(buffer, 0, TTXT_PAGE_BYTES);
        std::memset(record, 0, RECORD_BYTES);
        for (int i = 0; i < 6; ++i) {
            record->link_page[i] = 100;
            record->link_subpage[i] = 100;
        }
        dir.buffer[dir.count] = buffer;
        dir.record[dir.count] = record;
        dir.received[dir.count] = 0;
        ++dir.count;
        subpage_bytes += TTXT_PAGE_BYTES + RECORD_BYTES;
    }
    return dir.buffer[slot];
}

uint8_t *osd_ttxt_page_buffer(uint32_t page, uint32_t subpage)
{
    if (!in_range(page) || !first_versions)
        return nullptr;
    const uint32_t index = page - TTXT_FIRST_PAGE;
    uint8_t *first = first_versions + index * TTXT_PAGE_BYTES;
    subpage = normal_subpage(subpage);
    if (subpage == 1)
        return first;
    if (uint8_t *buffer = osd_ttxt_alloc_subpage(index, subpage - 2))
        return buffer;
    // The screen must follow the rows into the first version, or it would go on showing a subpage
    // that has no buffer.
    if (page == txt_cur_page) {
        txt_cur_subpage = 1;
        ttxt_displayed = first;
    }
    return first;
}

uint32_t osd_ttxt_version_count(uint32_t page)
{
    if (!in_range(page) || !directories)
        return 0;
    // Counts directory slots, not the first version: 0 for a page with subpage 1 alone. The
    // highest subpage with a slot is count + 1.
    return directories[page - TTXT_FIRST_PAGE].count;
}

int osd_ttxt_first_received_slot(uint32_t page)
{
    if (!in_range(page) || !directories)
        return -1;
    // Slots made only to fill the gap below a higher subpage have no flag and are passed over.
    // Slot s is subpage s + 2.
    const osd_ttxt_subpage_dir &dir = directories[page - TTXT_FIRST_PAGE];
    for (uint32_t s = 0; s < dir.count; ++s)
        if (dir.received[s])
            return int(s);
    return -1;
}

namespace
{

/// A byte kept for each version (the first versions' in `firsts`, the others' in the directory's
/// `slots`), or null when the version's slot is not allocated.
uint8_t *version_byte(uint32_t page, uint32_t subpage, uint8_t *firsts,
                      uint8_t (osd_ttxt_subpage_dir::*slots)[TTXT_SUBPAGE_SLOTS])
{
    if (!in_range(page) || !directories)
        return nullptr;
    const uint32_t index = page - TTXT_FIRST_PAGE;
    subpage = normal_subpage(subpage);
    if (subpage == 1)
        return &firsts[index];
    osd_ttxt_subpage_dir &dir = directories[index];
    // Unlike osd_ttxt_page_buffer this makes no slot, so asking about a version does not use up
    // the cap.
    if (subpage - 2 >= dir.count)
        return nullptr;
    return &(dir.*slots)[subpage - 2];
}

/// The received flag of a version, or null when its slot is not allocated.
uint8_t *received_flag(uint32_t page, uint32_t subpage)
{
    return version_byte(page, subpage, first_received, &osd_ttxt_subpage_dir::received);
}

/// The national option kept with a stored version; a version that fell back to the first one
/// keeps it there, as its rows are.
void keep_national(uint32_t page, uint32_t subpage, uint8_t national)
{
    if (!store_open())
        return;
    uint8_t *kept = version_byte(page, subpage, first_national, &osd_ttxt_subpage_dir::national);
    if (!kept && in_range(page))
        kept = &first_national[page - TTXT_FIRST_PAGE];
    if (kept)
        *kept = national;
}

} // namespace

int osd_ttxt_store_row(uint32_t page, uint32_t subpage, int row, const uint8_t *data)
{
    if (!in_range(page))
        return 1;
    // The scratch row is filled before the store is checked, so it holds the decoded text even
    // when nothing is stored.
    for (int c = 0; c < TTXT_COLUMNS; ++c)
        ttxt_scratch_row[c] = REVERSE[data[c]] & 0x7F;
    if (!store_open() || row < 1 || row > 24)
        return 0;
    // Comes before the flag lookup, because it makes the slot that holds the flag.
    uint8_t *buffer = osd_ttxt_page_buffer(page, subpage);
    uint8_t *flag = received_flag(page, subpage);
    if (!flag) // the version fell back to the first one
        flag = &first_received[page - TTXT_FIRST_PAGE];
    *flag = 1;
    uint8_t *at = buffer + (row - 1) * TTXT_COLUMNS;
    // Only 38 of the 40 columns are compared. A change in the last two alone is neither stored nor
    // reported.
    if (std::memcmp(at, ttxt_scratch_row, 38) == 0)
        return 1;
    std::memcpy(at, ttxt_scratch_row, TTXT_COLUMNS);
    return 0;
}

// Zeroes the rows and the received flag; the link record is kept. The hook runs for the displayed
// version even without a store.
void osd_ttxt_erase_page(uint32_t page, uint32_t subpage, int keep_row_24)
{
    if (store_open() && in_range(page)) {
        uint8_t *buffer = osd_ttxt_page_buffer(page, subpage);
        std::memset(buffer, 0, TTXT_PAGE_BYTES);
        if (uint8_t *flag = received_flag(page, subpage))
            *flag = 0;
    }
    if (is_displayed(page, subpage) && ttxt_render.page_erased)
        ttxt_render.page_erased(keep_row_24);
}

int osd_ttxt_page_received(int mode, uint32_t page, uint32_t subpage)
{
    if (!in_range(page) || !directories)
        return 0;
    const uint32_t index = page - TTXT_FIRST_PAGE;
    // Mode 0 asks for any version of the page and ignores subpage; other modes ask for exactly
    // that version.
    if (mode == 0) {
        if (first_received[index])
            return 1;
        return osd_ttxt_first_received_slot(page) >= 0;
    }
    const uint8_t *flag = received_flag(page, subpage);
    return flag && *flag ? 1 : 0;
}

int osd_ttxt_page_national(uint32_t page, uint32_t subpage)
{
    if (!osd_ttxt_page_received(1, page, subpage))
        return -1;
    const uint8_t *kept =
        version_byte(page, subpage, first_national, &osd_ttxt_subpage_dir::national);
    return kept ? *kept & 7 : -1;
}

osd_ttxt_page_record *osd_ttxt_record_field(uint32_t page, uint32_t subpage, bool allocate)
{
    if (!in_range(page) || !first_records || !directories)
        return nullptr;
    const uint32_t index = page - TTXT_FIRST_PAGE;
    subpage = normal_subpage(subpage);
    if (subpage == 1)
        return &first_records[index];
    osd_ttxt_subpage_dir &dir = directories[index];
    if (subpage - 2 >= dir.count) {
        // A failed allocation gives the first record, in line with the rows' fallback, so with
        // allocate set the result is null only for a bad page or no store.
        if (!allocate || !osd_ttxt_alloc_subpage(index, subpage - 2))
            return allocate ? &first_records[index] : nullptr;
    }
    return dir.record[subpage - 2];
}

void osd_ttxt_set_links_flag(uint32_t page, uint32_t subpage, uint8_t value)
{
    if (osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, true))
        record->links_received = value;
}

uint8_t osd_ttxt_get_links_flag(uint32_t page, uint32_t subpage)
{
    // Read without allocating, so a lookup creates no version; the getters below do the same.
    const osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, false);
    return record ? record->links_received : 0;
}

void osd_ttxt_set_link_control(uint32_t page, uint32_t subpage, uint8_t value)
{
    if (osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, true))
        record->link_control = value;
}

uint8_t osd_ttxt_get_link_control(uint32_t page, uint32_t subpage)
{
    const osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, false);
    return record ? record->link_control : 0;
}

uint32_t osd_ttxt_get_link_page(uint32_t page, uint32_t subpage, int link)
{
    const osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, false);
    if (!record || link < 0 || link > 5)
        return 100;
    return record->link_page[link];
}

uint32_t osd_ttxt_get_link_subpage(uint32_t page, uint32_t subpage, int link)
{
    const osd_ttxt_page_record *record = osd_ttxt_record_field(page, subpage, false);
    if (!record || link < 0 || link > 5)
        return 100;
    const uint32_t linked = record->link_subpage[link];
    // A link to a version without a slot leads to subpage 1. With 24 slots the linked page has
    // subpages 1-25, so 25 stays and 26 becomes 1.
    return linked >= osd_ttxt_version_count(record->link_page[link]) + 2 ? 1 : linked;
}

// ---- Packets

int osd_ttxt_decode_packet(const uint8_t *packet)
{
    if (!packet)
        return 0;
    const uint8_t a0 = HAMMING[packet[0]], a1 = HAMMING[packet[1]];
    int m = a0 & 7;
    if (m == 0)
        m = 8;
    // The packet number is spread over both bytes: a0 = 9 and a1 = 13 give magazine 1 and packet
    // 13 * 2 + 1 = 27.
    const int y = (a1 & 15) << 1 | (a0 >> 3 & 1);
    if (y == 0) {
        decode_header(packet, m);
        return 0;
    }
    if (y <= 24)
        return decode_row(packet, m, y);
    if (y == 26)
        decode_enhancement(packet, m);
    else if (y == 27)
        decode_links(packet, m);
    // Only a row sent for drawing gives 1; other packet numbers are ignored.
    return 0;
}
