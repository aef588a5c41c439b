// The Common Interface MMI resource (resource 4, high level only): the host's one store of the last
// menu or list a module sent, enquiries passed on to the UI, and the answers turned into objects.
// ci_appl writes the store; the screens read it after the notice that it is complete.
#pragma once

#include <cstdint>

constexpr uint32_t CI_TAG_CLOSE_MMI = 0x9F8800;
constexpr uint32_t CI_TAG_DISPLAY_CONTROL = 0x9F8801;
constexpr uint32_t CI_TAG_DISPLAY_REPLY = 0x9F8802;
constexpr uint32_t CI_TAG_TEXT_LAST = 0x9F8803;
constexpr uint32_t CI_TAG_TEXT_MORE = 0x9F8804;
constexpr uint32_t CI_TAG_ENQ = 0x9F8807;
constexpr uint32_t CI_TAG_ANSW = 0x9F8808;
constexpr uint32_t CI_TAG_MENU_LAST = 0x9F8809;
constexpr uint32_t CI_TAG_MENU_MORE = 0x9F880A;
constexpr uint32_t CI_TAG_MENU_ANSW = 0x9F880B;
constexpr uint32_t CI_TAG_LIST_LAST = 0x9F880C;
constexpr uint32_t CI_TAG_LIST_MORE = 0x9F880D;

/// Texts are heap blocks of a big-endian u16 length and the bytes as received.
struct ci_mmi_store {
    uint8_t *title;
    uint8_t *subtitle;
    uint8_t *bottom;
    uint8_t *items; ///< consecutive blocks
    uint16_t items_bytes;
    uint8_t item_count;
    uint8_t items_present;
    uint8_t continuation;
};

const ci_mmi_store &ci_mmi_get_store();

/// What ci_mmi_apdu_parse found.
struct ci_mmi_object {
    uint8_t command; ///< close_mmi and display_control
    uint8_t value;   ///< close_mmi's delay, display_control's mode
    uint8_t blind;   ///< enq
    uint8_t answer_length;
    const uint8_t *text;
    uint16_t text_length;
};
/// The tag and the fields of close_mmi, display_control and enq; menu_last, list_last,
/// menu_more and list_more are stored (a failed _more clears the store). 0, or -1 for anything
/// that runs past `length` or does not parse.
int ci_mmi_apdu_parse(const uint8_t *apdu, int length, uint32_t *tag, ci_mmi_object *out);
/// One text object (text_last or text_more) at `object` within `length` bytes: 0 with its header
/// and text lengths, or -1.
int ci_mmi_parse_text(const uint8_t *object, int length, int *header_length, int *text_length);

/// Keeps the answer text {0, length, bytes} for the next enquiry answer of answ_id 1 (the
/// driver API, any task); the one kept before is freed. 0, or -1 without memory.
int ci_mmi_keep_answer(uint8_t length, const uint8_t *text);

// ci_mmi_answer, which ci_appl calls, is in ci_upper.h.
