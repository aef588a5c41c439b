// Zapping with up, down and recall, digit entry, the TV/radio toggle, the front-panel number and
// whether a channel can be watched while recordings hold the tuners.
#include "ui/live/live_zap.h"

#include <cstdio>
#include <cstring>

#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/display_mode.h"
#include "mw/db/fields.h"
#include "mw/db/flash_records.h"
#include "mw/db/list_view.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"

namespace
{

constexpr uint32_t QUICK_ZAP_TICKS = 30;
constexpr uint8_t DEFERRED_ZAP_TICKS = 15;
constexpr uint8_t DIGIT_IDLE_TICKS = 45;
constexpr uint16_t TV_RADIO_GUARD_TICKS = 44;
constexpr uint32_t MAX_DIGIT_VALUE = 9999;
constexpr int RECORD_SLOTS = 4;
constexpr uint8_t TUNER_FIELD = 12;
constexpr uint8_t BOTH_TUNERS = 3;

struct zap_state {
    uint16_t target = 0xFFFF;
    uint32_t tick = 0;
    uint32_t last_tick = 0;
    bool any_zap = false; ///< an up, down or recall key came before
    uint8_t deferred = 0;
    uint8_t deferred_count = 0;
    uint32_t digit_value = 0;
    uint8_t digit_idle = 0;
    uint8_t tv_radio_guard = 1;
    uint16_t tv_radio_count = 0;
    uint8_t list_tv = 1;
};
zap_state zap;

int running_recordings()
{
    int n = 0;
    for (uint8_t slot = 0; slot < RECORD_SLOTS; ++slot)
        if (dvr_get_record_state(slot) == 1)
            ++n;
    return n;
}

void show_number_of(uint16_t channel)
{
    fp_show_channel(channel == 0xFFFF ? 0xFFFF : db_get_channel_number(channel));
}

/// Builds the list view of a kind (1 TV, 0 radio) from its stored display mode; its count.
uint16_t build_kind_view(uint8_t kind)
{
    display_mode_rec view;
    db_get_display_mode(kind, &view);
    return db_make_list_view(view.mode, view.fav, view.tuner, view.digital, view.lock, view.cas,
                             view.sat, view.tp, view.name, view.sort);
}

void after_zap_display()
{
    osd_tv_screen_restore();
    osd_info_box(INFO_BOX_REDRAW, 0, 0xFFFF);
    osd_banner_display(0);
}

void change_now(uint16_t channel)
{
    osd_scrambled_notice_hide(1);
    set_cur_ch_index(channel);
    livetv_change_channel(channel);
    show_number_of(channel);
}

} // namespace

int rec_channel_tp_check(uint16_t channel)
{
    uint16_t mask = 0;
    for (uint8_t slot = 0; slot < RECORD_SLOTS; ++slot)
        mask = static_cast<uint16_t>(mask | dvr_get_rec_resource_status(slot));
    if (dvr_reso_field2(mask, TUNER_FIELD) != BOTH_TUNERS)
        return 1;
    uint16_t held[2];
    int count = 0;
    for (uint8_t slot = 0; slot < RECORD_SLOTS && count < 2; ++slot) {
        if (dvr_get_record_state(slot) != 1)
            continue;
        const uint16_t tp = db_get_channel_tp_index(dvr_get_record_channel(slot));
        if (count == 1 && held[0] == tp)
            continue;
        held[count++] = tp;
    }
    const uint16_t tp = db_get_channel_tp_index(channel);
    for (int i = 0; i < count; ++i)
        if (held[i] == tp)
            return 1;
    return 0;
}

int ui_channel_tunable(uint16_t channel)
{
    return rec_channel_tp_check(channel);
}

void fp_channel_text(int number, char out[5])
{
    char text[16];
    if (number >= 0xFFFF || number < 0 || db_get_list_count() == 0 ||
        get_cur_ch_index() == 0xFFFF || number > db_get_max_ch())
        std::snprintf(text, sizeof text, "wwww");
    else if (number <= 99)
        std::snprintf(text, sizeof text, "CH%02d", number);
    else if (number <= 999)
        std::snprintf(text, sizeof text, "C%03d", number);
    else
        std::snprintf(text, sizeof text, "%04d", number);
    if (zel_dvr_is_recording())
        std::snprintf(text, sizeof text, "REC%d", running_recordings());
    std::memcpy(out, text, 4);
    out[4] = 0;
}

void fp_show_channel(int number)
{
    char text[5];
    fp_channel_text(number, text);
    drv_front_send_display(text);
}

void fp_show_record_number(int n)
{
    if (!zel_dvr_is_recording())
        return;
    char text[16];
    std::snprintf(text, sizeof text, "REC%d", n);
    text[4] = 0;
    drv_front_send_display(text);
}

int livetv_list_is_tv()
{
    return zap.list_tv;
}

void livetv_note_list_kind()
{
    const uint16_t current = get_cur_ch_index();
    if (current != 0xFFFF)
        zap.list_tv = db_is_tv_channel(current) ? 1 : 0;
}

int zap_skip_untunable(uint16_t *channel, uint8_t key)
{
    const uint16_t start = get_cur_ch_index();
    while (!ui_channel_tunable(*channel)) {
        set_cur_ch_index_temp(*channel);
        *channel = key == RC_UP ? db_get_next_list_channel() : db_get_prev_list_channel();
        if (*channel == start) {
            set_cur_ch_index_temp(start);
            return 0;
        }
    }
    set_cur_ch_index_temp(start);
    return 1;
}

void livetv_zap_preview(uint16_t channel)
{
    set_cur_ch_index_temp(channel);
    show_number_of(channel);
}

void livetv_zap_key(uint8_t key)
{
    if (dvr_is_busy())
        return;
    ++zap.tick;
    if (key != RC_UP && key != RC_DOWN && key != RC_RECALL) {
        if (!zap.deferred)
            return;
        if (++zap.deferred_count > DEFERRED_ZAP_TICKS) {
            const uint16_t channel = get_cur_ch_index();
            osd_scrambled_notice_hide(1);
            set_cur_ch_index(channel);
            livetv_change_channel(channel);
            show_number_of(channel);
            zap.deferred = 0;
            zap.deferred_count = 0;
        }
        return;
    }
    const uint16_t current = get_cur_ch_index();
    uint16_t target;
    uint16_t position = 0xFFFF;
    if (key == RC_RECALL) {
        target = livetv_prev_channel;
        if (target == 0xFFFF || target >= db_get_max_ch() || !ui_channel_tunable(target))
            return;
        if (current != 0xFFFF && db_is_tv_channel(target) != db_is_tv_channel(current))
            db_init_channel_list_view(target);
        position = db_get_list_index(target);
        if (position == 0xFFFF)
            return;
    } else {
        display_mode_rec view;
        db_get_display_mode(zap.list_tv, &view);
        if (view.sort == SORT_CA_SYSTEM)
            target = key == RC_UP ? db_get_next_list_channel_grp(&position)
                                  : db_get_prev_list_channel_grp(&position);
        else
            target = key == RC_UP ? db_get_next_list_channel() : db_get_prev_list_channel();
        if (target == 0xFFFF || !zap_skip_untunable(&target, key))
            return;
        if (position == 0xFFFF)
            position = db_get_list_index(target);
    }
    zap.target = target;
    set_cur_list_group(db_get_list_group_key(position));
    if (zap.any_zap && zap.tick - zap.last_tick <= QUICK_ZAP_TICKS && !livetv_get_lock_pending()) {
        livetv_zap_preview(target);
        zap.deferred = 1;
        zap.deferred_count = 0;
    } else {
        change_now(target);
        zap.deferred = 0;
        zap.deferred_count = 0;
    }
    zap.any_zap = true;
    zap.last_tick = zap.tick;
    after_zap_display();
}

uint32_t livetv_digit_value()
{
    return zap.digit_value;
}

void livetv_digit_entry_reset()
{
    osd_set_digit_entry(0);
    zap.digit_value = 0;
    zap.digit_idle = 0;
}

void livetv_digit_key(uint8_t key)
{
    ++zap.digit_idle;
    if (key <= 9) {
        if (!osd_get_digit_entry()) {
            osd_set_digit_entry(1);
            osd_tv_screen_restore();
        }
        zap.digit_value = zap.digit_value * 10 + key;
        if (zap.digit_value > MAX_DIGIT_VALUE)
            zap.digit_value = key;
        zap.digit_idle = 0;
        livetv_banner_reset_timeout();
        osd_banner_display(0);
        return;
    }
    if (key == RC_OK) {
        osd_set_digit_entry(0);
        const uint16_t number = static_cast<uint16_t>(zap.digit_value);
        const uint16_t channel = db_find_list_channel_by_number(number);
        if (channel != 0xFFFF && !ui_channel_tunable(channel)) {
            livetv_popup_message(LIVE_POPUP_CANT_CHANGE_CHANNEL, 0);
        } else if (channel == 0xFFFF) {
            osd_banner_display(0);
        } else {
            osd_scrambled_notice_hide(1);
            set_cur_list_group(db_get_found_list_group());
            set_cur_ch_index(channel);
            osd_banner_display(0);
            livetv_change_channel(channel);
            fp_show_channel(number);
        }
        livetv_digit_entry_reset();
        return;
    }
    if (!osd_get_digit_entry()) {
        zap.digit_idle = 0;
    } else if (zap.digit_idle > DIGIT_IDLE_TICKS) {
        zap.digit_idle = 0;
        ui_post_message(MSG_UI_KEY, RC_OK, 0, 0, 0);
    }
}

int tv_radio_target_tunable(uint8_t key)
{
    if (key != RC_RADIO && key != RC_RED)
        return 1;
    const uint16_t current = get_cur_ch_index();
    const bool tv = current != 0xFFFF ? db_is_tv_channel(current) : zap.list_tv;
    const uint16_t target = tv ? db_get_last_radio_ch() : db_get_last_tv_ch();
    if (target != 0xFFFF && db_is_valid_channel(target) && !ui_channel_tunable(target)) {
        livetv_popup_message(LIVE_POPUP_CANT_CHANGE_CHANNEL, 0);
        return 0;
    }
    return 1;
}

void livetv_store_last_channel()
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF)
        return;
    if (db_is_tv_channel(current))
        db_set_last_tv_ch(current);
    else
        db_set_last_radio_ch(current);
}

void livetv_tv_radio_key(uint8_t key)
{
    if (!tv_radio_target_tunable(key))
        return;
    if ((key == RC_RADIO || key == RC_RED) && zap.tv_radio_guard) {
        zap.tv_radio_guard = 0;
        zap.tv_radio_count = 0;
        livetv_store_last_channel();
        const uint8_t old_kind = zap.list_tv;
        zap.list_tv = old_kind ? 0 : 1;
        if (build_kind_view(zap.list_tv) == 0) {
            zap.list_tv = old_kind;
            build_kind_view(old_kind);
            return;
        }
        uint16_t next = zap.list_tv ? db_get_last_tv_ch() : db_get_last_radio_ch();
        if (next == 0xFFFF || !db_is_valid_channel(next) || !db_is_in_list_view(next))
            next = db_get_list_channel(0);
        set_cur_ch_index(next);
        livetv_change_channel_ex(next, 0);
        show_number_of(next);
        osd_tv_screen_restore();
        osd_info_box(INFO_BOX_REDRAW, 0, 0xFFFF);
        osd_banner_display(0);
        return;
    }
    if (!zap.tv_radio_guard && ++zap.tv_radio_count > TV_RADIO_GUARD_TICKS) {
        zap.tv_radio_guard = 1;
        zap.tv_radio_count = 0;
    }
}
