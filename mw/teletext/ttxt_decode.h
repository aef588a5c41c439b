// Teletext packet decoding and the page store: the magazines' state, every received page while the
// teletext screen is open, editorial links (X/27/0) and enhancement triplets (X/26).
//
// UI_mgr only (the pump). Packets are 42 bytes in the transmission order of a data unit: two
// address bytes and 40 data bytes, each bit-reversed against the byte values of the teletext code.
#pragma once

#include <cstdint>

constexpr uint32_t TTXT_FIRST_PAGE = 100;
constexpr uint32_t TTXT_LAST_PAGE = 899;
constexpr uint32_t TTXT_PAGES = 800;
constexpr uint32_t TTXT_PAGE_BYTES = 960; ///< rows 1-24 of 40 characters
constexpr uint32_t TTXT_SUBPAGE_SLOTS = 100;
/// What the subpage versions may take in all; a version beyond it falls back to the first one.
constexpr uint32_t TTXT_SUBPAGE_CAP = 2 * 1024 * 1024;

struct osd_ttxt_page_record {
    uint8_t links_received;
    uint8_t link_control;
    uint16_t link_page[6];
    uint16_t link_subpage[6];
};
static_assert(sizeof(osd_ttxt_page_record) == 26);

struct osd_ttxt_subpage_dir {
    uint32_t count;
    uint8_t *buffer[TTXT_SUBPAGE_SLOTS];
    uint8_t received[TTXT_SUBPAGE_SLOTS];
    osd_ttxt_page_record *record[TTXT_SUBPAGE_SLOTS];
    uint8_t national[TTXT_SUBPAGE_SLOTS]; ///< of the header the version's rows came under
};

struct osd_ttxt_mag_state {
    uint32_t page; ///< 100-899, 0 after a header without decimal page digits
    uint32_t subpage;
    uint8_t flags; ///< bit 7 C4 ... bit 0 C11
    uint8_t national;
    int16_t latch; ///< X/26 designation latch
    uint8_t clock_char;
};

constexpr uint8_t TTXT_C4 = 0x80, TTXT_C5 = 0x40, TTXT_C6 = 0x20, TTXT_C7 = 0x10, TTXT_C8 = 0x08,
                  TTXT_C9 = 0x04, TTXT_C10 = 0x02, TTXT_C11 = 0x01;

extern osd_ttxt_mag_state osd_ttxt_mags[9]; ///< 1-8
extern uint8_t ttxt_active_row, ttxt_active_column;

/// The value 0-15 of a Hamming 8/4 byte as transmitted, 0xFF for any other byte.
uint8_t ttxt_hamming84(uint8_t byte);
/// The byte with its bits in the other order.
uint8_t ttxt_reverse(uint8_t byte);

/// Allocates and zeroes the page store (at opening of the screen): 1, or 0 with nothing kept.
int osd_ttxt_store_alloc();
/// Frees the store with every subpage version.
void osd_ttxt_store_free();
/// Bytes the subpage versions take now.
uint32_t osd_ttxt_subpage_bytes();

int osd_ttxt_decode_packet(const uint8_t *packet);
int osd_ttxt_store_row(uint32_t page, uint32_t subpage, int row, const uint8_t *data);
void osd_ttxt_erase_page(uint32_t page, uint32_t subpage, int keep_row_24);
int osd_ttxt_page_received(int mode, uint32_t page, uint32_t subpage);
/// The national option (0-7) of the header that a stored version's rows came under, so that the
/// version is drawn in its own set when it is selected; -1 for a version not received.
int osd_ttxt_page_national(uint32_t page, uint32_t subpage);
/// The version's buffer, allocating its slot; on failure the first version's (and, for the
/// displayed page, subpage 1 on screen). Null outside 100-899 or without a store.
uint8_t *osd_ttxt_page_buffer(uint32_t page, uint32_t subpage);
uint8_t *osd_ttxt_alloc_subpage(uint32_t index, uint32_t slot);
void osd_ttxt_free_subpages();
/// The version count of a page (0 outside 100-899 or without a store).
uint32_t osd_ttxt_version_count(uint32_t page);
/// The lowest received directory slot of a page, or -1.
int osd_ttxt_first_received_slot(uint32_t page);

void osd_ttxt_set_links_flag(uint32_t page, uint32_t subpage, uint8_t value);
uint8_t osd_ttxt_get_links_flag(uint32_t page, uint32_t subpage);
void osd_ttxt_set_link_control(uint32_t page, uint32_t subpage, uint8_t value);
uint8_t osd_ttxt_get_link_control(uint32_t page, uint32_t subpage);
uint32_t osd_ttxt_get_link_page(uint32_t page, uint32_t subpage, int link);
uint32_t osd_ttxt_get_link_subpage(uint32_t page, uint32_t subpage, int link);
/// The record of a version; null outside 100-899, without a store, or (unless `allocate`) for a
/// slot not yet allocated.
osd_ttxt_page_record *osd_ttxt_record_field(uint32_t page, uint32_t subpage, bool allocate);
