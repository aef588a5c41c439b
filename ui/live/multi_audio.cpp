// The audio-track selector: AC-3 tracks first, then the MPEG audio tracks, five rows a page.
#include "ui/live/multi_audio.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "drv/minta/av/av.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "mw/db/fields.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/live_draw.h"
#include "ui/live/live_pictures.h"
#include "ui/live/live_text.h"
#include "ui/live/option_popup.h"
#include "ui/live/volume.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int PAGE_ROWS = 5;
constexpr int MAX_MPEG = 32;
constexpr int MAX_AC3 = 8;
constexpr int PLAY_MPEG = 5; ///< the play record's arrays
constexpr int PLAY_AC3 = 3;
constexpr uint8_t REDRAW_ALL = 128;
constexpr uint8_t REDRAW_FOCUSED = 129;
constexpr uint8_t REDRAW_NONE = 255;
constexpr uint32_t MSG_UI_PLAY_STATE = 0x50a01;
constexpr int ICON_W = 12;

enum class row_layout : uint8_t { none, ac3, mpeg };

struct multi_audio_state {
    int mode = 0; ///< 0 live TV, 1 playback
    uint8_t changed = 0;
    uint16_t channel = 0xFFFF;
    uint16_t program = 0;
    uint16_t program_index = 0;
    int ac3_count = 0;
    int total = 0;
    int shown_rows = 0;
    int rows_on_page = 0;
    int current = 0;
    int row = 0;
    int page_start = 0;
    uint8_t channel_mode = 0;
    si_lang_pair mpeg_lang[MAX_MPEG] = {};
    si_lang_pair ac3_lang[MAX_AC3] = {};
    dvr_play_av_info *av = nullptr;
    Vela_Region *frame = nullptr;
    Vela_Region *left[PAGE_ROWS] = {};
    Vela_Region *right[PAGE_ROWS] = {};
    row_layout layout[PAGE_ROWS] = {};
    bool scroll = false;
};
multi_audio_state ma;

void set_page()
{
    ma.row = ma.current % PAGE_ROWS;
    ma.page_start = ma.current - ma.row;
    const int left = ma.total - ma.page_start;
    ma.rows_on_page = left < PAGE_ROWS ? left : PAGE_ROWS;
}

/// The three-letter code of a track's language, upper case, or empty.
void track_code(bool ac3, int index, bool right_channel, char out[4])
{
    out[0] = 0;
    if (ma.mode == 0) {
        const si_lang_pair &pair = ac3 ? ma.ac3_lang[index] : ma.mpeg_lang[index];
        const char *code = right_channel && !ac3 ? pair.right : pair.left;
        std::memcpy(out, code, 3);
        out[3] = 0;
    } else if (ma.av) {
        const uint8_t table =
            ac3 ? ma.av->ac3_lang1[index]
                : (right_channel ? ma.av->mpeg_audio_lang2[index] : ma.av->mpeg_audio_lang1[index]);
        if (table >= 1 && table < ISO639_ROWS)
            iso639_get_code(table, out);
        out[3] = 0;
    }
    for (int i = 0; i < 3 && out[i]; ++i)
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
}

bool known(const char *code)
{
    if (!code[0])
        return false;
    const uint16_t index = iso639_code_index(code);
    return index != ISO639_NOT_FOUND && index >= 1;
}

void delete_row(int row)
{
    if (ma.left[row])
        Vela_GR_Delete_Region(ma.left[row], br_region_chain_ptr);
    if (ma.right[row])
        Vela_GR_Delete_Region(ma.right[row], br_region_chain_ptr);
    ma.left[row] = ma.right[row] = nullptr;
    ma.layout[row] = row_layout::none;
}

Vela_Region *row_region(int32_t x, int32_t y, int32_t w)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, 26, 6, 0, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_OPAQUE;
    }
    return r;
}

/// Lays a row out for the kind of the track it shows. The row was laid out for the first page
/// drawn; a later page can put a track of the other kind there, so the row is laid out anew
/// rather than drawn into a region that is missing.
void lay_out_row(int row, row_layout kind)
{
    if (ma.layout[row] == kind)
        return;
    delete_row(row);
    const int32_t y = 92 + 30 * row;
    if (kind == row_layout::ac3) {
        ma.left[row] = row_region(ma.scroll ? 84 : 70, y, ma.scroll ? 164 : 178);
    } else {
        ma.left[row] = row_region(ma.scroll ? 84 : 70, y, ma.scroll ? 77 : 84);
        ma.right[row] = row_region(ma.scroll ? 171 : 164, y, ma.scroll ? 77 : 84);
    }
    ma.layout[row] = kind;
}

void draw_row(int row, bool focused)
{
    const int track = ma.page_start + row;
    const bool ac3 = track < ma.ac3_count;
    lay_out_row(row, ac3 ? row_layout::ac3 : row_layout::mpeg);
    Vela_Region *left = ma.left[row];
    Vela_Region *right = ma.right[row];
    const uint8_t fill = focused ? 248 : 17;
    const uint8_t colour = focused ? 252 : 70;
    if (left)
        Vela_GR_Draw_Rectangle(left, 0, 0, left->w, left->h, fill);
    if (right)
        Vela_GR_Draw_Rectangle(right, 0, 0, right->w, right->h, fill);
    if (ac3) {
        if (!left)
            return;
        char code[4];
        track_code(true, track, false, code);
        char text[24];
        if (known(code))
            std::snprintf(text, sizeof text, "%s (AC3)", code);
        else
            std::snprintf(text, sizeof text, "AC3");
        if (focused) {
            Vela_GR_Put_Bitmap(7, 7, left, &audio_speaker);
            Vela_GR_Put_Bitmap(left->w - ICON_W - 7, 7, left, &audio_speaker);
        }
        Vela_GR_Put_Str_Width(0, 2, text, colour, left, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                              left->w);
        return;
    }
    const int index = track - ma.ac3_count;
    char left_code[4], right_code[4];
    track_code(false, index, false, left_code);
    track_code(false, index, true, right_code);
    const char *left_text = known(left_code) ? left_code : ui_text_table(LTEXT_LEFT);
    const char *right_text = known(right_code)  ? right_code
                             : known(left_code) ? left_code
                                                : ui_text_table(LTEXT_RIGHT);
    if (focused && left && (ma.channel_mode == 0 || ma.channel_mode == 1))
        Vela_GR_Put_Bitmap(7, 7, left, &audio_speaker);
    if (focused && right && (ma.channel_mode == 0 || ma.channel_mode == 2))
        Vela_GR_Put_Bitmap(right->w - ICON_W - 7, 7, right, &audio_speaker);
    if (left)
        Vela_GR_Put_Str_Width(ICON_W + 9, 2, left_text, colour, left, VELA_DEFAULT_FONT,
                              VELA_ALIGN_CENTRE, left->w - ICON_W - 11);
    if (right)
        Vela_GR_Put_Str_Width(2, 2, right_text, colour, right, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                              right->w - ICON_W - 11);
}

void clear_row(int row)
{
    if (ma.left[row])
        Vela_GR_Draw_Rectangle(ma.left[row], 0, 0, ma.left[row]->w, ma.left[row]->h,
                               VELA_TRANSPARENT);
    if (ma.right[row])
        Vela_GR_Draw_Rectangle(ma.right[row], 0, 0, ma.right[row]->w, ma.right[row]->h,
                               VELA_TRANSPARENT);
}

void redraw(uint8_t code)
{
    if (code == REDRAW_FOCUSED) {
        clear_row(ma.row);
        draw_row(ma.row, true);
    } else if (code == REDRAW_ALL) {
        for (int row = 0; row < ma.shown_rows; ++row)
            clear_row(row);
        for (int row = 0; row < ma.rows_on_page; ++row)
            draw_row(row, row == ma.row);
        if (ma.scroll)
            update_osd_scroll(static_cast<uint8_t>(ma.page_start));
    } else {
        return;
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

int build_and_draw()
{
    ma.shown_rows = ma.total > 4 ? PAGE_ROWS : ma.total;
    set_page();
    ma.frame = live_framed_region(60, 60, 200, 30 * ma.shown_rows + 40, 5, LTEXT_AUDIO, 100);
    if (!ma.frame)
        return 0;
    ma.scroll = ma.total > PAGE_ROWS;
    if (ma.scroll) {
        init_osd_scroll(66, 92, 12, 30 * ma.shown_rows - 4, 6, ma.total, PAGE_ROWS);
        update_osd_scroll(static_cast<uint8_t>(ma.page_start));
    }
    for (int row = 0; row < ma.rows_on_page; ++row)
        draw_row(row, row == ma.row);
    osd_set_multi_audio_shown(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    return 1;
}

void set_stream_mode(uint32_t mode)
{
    if (mpeg_a_get_stream_mode() != mode)
        mpeg_a_set_stream_mode(mode);
}

uint8_t select_live(uint8_t key)
{
    ma.current = key == RC_UP ? (ma.current == 0 ? ma.total - 1 : ma.current - 1)
                              : (ma.current + 1 >= ma.total ? 0 : ma.current + 1);
    set_page();
    const bool ac3 = ma.current < ma.ac3_count;
    const uint16_t pid = ac3 ? si_get_ac3_pid(ma.program_index, ma.current)
                             : si_get_audio_pid(ma.program_index, ma.current - ma.ac3_count);
    const uint8_t stereo = ac3 ? 0 : ma.channel_mode;
    db_set_channel_audio(ma.channel, pid, DB_SELECT_BY_USER, static_cast<uint8_t>(ma.current),
                         stereo);
    set_stream_mode(ac3 ? 0 : 1);
    if (pid != 0x1FFF)
        drv_demux_start_audio(0, pid);
    if (!ac3 && get_mute_flag())
        ui_audio_mute(1);
    return REDRAW_ALL;
}

uint8_t select_play(uint8_t key)
{
    dvr_play_av_info *av = ma.av;
    ma.current = key == RC_UP ? (ma.current == 0 ? ma.total - 1 : ma.current - 1)
                              : (ma.current + 1 >= ma.total ? 0 : ma.current + 1);
    set_page();
    const bool ac3 = ma.current < ma.ac3_count;
    uint16_t pid;
    if (ma.ac3_count > 0) {
        const uint32_t wanted = ac3 ? 0 : 1;
        if (mpeg_a_get_stream_mode() != wanted) {
            hdd_trick_reset(av);
            hdd_aud_set_stream_mode(av);
            hdd_restore_sync_pid(av);
            mpeg_a_set_stream_mode(wanted);
        }
        av->ac3_selected = ac3 ? 1 : 0;
        av->audio_index = static_cast<uint16_t>(ac3 ? ma.current : ma.current - ma.ac3_count);
        pid = ac3 ? av->ac3_pid[av->audio_index] : av->mpeg_audio_pid[av->audio_index];
        hdd_set_audio_pid(pid);
        hdd_aud_unmute();
        av->audio_running = 1;
        hdd_audio_started = 1;
    } else {
        av->ac3_selected = 0;
        av->audio_index = static_cast<uint16_t>(ma.current);
        hdd_set_audio_pid(av->mpeg_audio_pid[ma.current]);
    }
    if (!ac3 && get_mute_flag())
        ui_audio_mute(1);
    return REDRAW_ALL;
}

uint8_t channel_mode_key(uint8_t key)
{
    if (ma.current < ma.ac3_count)
        return REDRAW_NONE;
    if (key == RC_LEFT)
        ma.channel_mode = static_cast<uint8_t>((ma.channel_mode + 1) % 3);
    else
        ma.channel_mode = static_cast<uint8_t>((ma.channel_mode + 2) % 3);
    mpeg_a_set_channel_mode(ma.channel_mode);
    if (ma.mode == 0) {
        const uint16_t pid = si_get_audio_pid(ma.program_index, ma.current - ma.ac3_count);
        db_set_channel_audio(ma.channel, pid, DB_SELECT_BY_USER, static_cast<uint8_t>(ma.current),
                             ma.channel_mode);
    } else if (ma.av) {
        ma.av->channel_mode = ma.channel_mode;
    }
    return REDRAW_FOCUSED;
}

void close_live(uint8_t key)
{
    multi_audio_close(1);
    if (key == RC_AUDIO_MODE) {
        ma.changed = 0;
        volume_offset_popup_open();
        ui_switch_screen(volume_offset_popup_handler, 0);
        return;
    }
    if (ma.changed) {
        ma.changed = 0;
        // While a recording runs the choice stays in the RAM copy until the next save.
        if (!zel_dvr_is_recording()) {
            osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, 200, 1,
                           ui_text_table(LTEXT_SAVING_INFORMATION), nullptr, 0, VELA_POPUP_CENTRED);
            db_save_to_flash();
            osd_popup_close();
        }
    }
    if (get_option_menu_origin()) {
        set_option_menu_origin(0);
        ui_switch_screen(option_popup_handler, 0);
    } else {
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 0);
    }
}

void close_play()
{
    multi_audio_close(0);
    if (ma.av && !ma.av->has_video)
        pvr_play_banner_update(1, 1, zel_dvr_get_play_control());
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ma.changed = 0;
    ui_switch_screen(pvr_play_handler, 0);
}

} // namespace

int multi_audio_prepare(int mode)
{
    if (mode != 0)
        return 0;
    ma.mode = 0;
    ma.channel = get_cur_ch_index();
    if (ma.channel == 0xFFFF)
        return 0;
    db_get_channel_info(ma.channel, nullptr, &ma.program, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    ma.program_index = si_get_program_index(ma.program);
    return si_get_audio_count(ma.program_index) > 0 || si_get_ac3_count(ma.program_index) > 0 ? 1
                                                                                              : 0;
}

int multi_audio_open()
{
    if (ma.mode != 0)
        return 0;
    ma.changed = 0;
    ma.ac3_count = si_get_ac3_count(ma.program_index);
    const int mpeg = si_get_audio_count(ma.program_index);
    ma.total = mpeg + ma.ac3_count;
    if (ma.total <= 0)
        return 0;
    std::memset(ma.mpeg_lang, 0, sizeof ma.mpeg_lang);
    std::memset(ma.ac3_lang, 0, sizeof ma.ac3_lang);
    si_get_audio_lang_pairs(ma.program_index, ma.mpeg_lang, MAX_MPEG);
    si_get_ac3_lang_pairs(ma.program_index, ma.ac3_lang, MAX_AC3);
    uint16_t pid = 0;
    uint8_t by_user = 0, index = 0, stereo = 0;
    db_get_channel_audio(ma.channel, &pid, &by_user, &index, &stereo);
    ma.current = index < ma.total ? index : 0;
    ma.channel_mode = mpeg_a_get_stream_mode() != 0 ? stereo : 0;
    if (ma.channel_mode > 2)
        ma.channel_mode = 0;
    return build_and_draw();
}

int multi_audio_apply_play(dvr_play_av_info *av)
{
    ma.mode = 1;
    ma.changed = 0;
    ma.program_index = 0;
    ma.av = av;
    // The counts and the index come from a disk: they are held to the record's arrays.
    if (av->mpeg_audio_count > PLAY_MPEG)
        av->mpeg_audio_count = PLAY_MPEG;
    if (av->ac3_count > PLAY_AC3)
        av->ac3_count = PLAY_AC3;
    ma.ac3_count = av->ac3_count;
    ma.total = av->mpeg_audio_count + av->ac3_count;
    const int kind_count = av->ac3_selected ? av->ac3_count : av->mpeg_audio_count;
    if (av->audio_index >= kind_count && !(av->ac3_selected && av->ac3_count == 0))
        av->audio_index = 0;
    if (av->ac3_selected && av->ac3_count > 0) {
        set_stream_mode(0);
        ma.channel_mode = 0;
        if (av->audio_index >= av->ac3_count)
            av->audio_index = zel_dvr_select_audio_index(av, 0, 0);
        ma.current = av->audio_index;
    } else if (av->ac3_selected) {
        set_stream_mode(1);
        av->audio_index = zel_dvr_select_audio_index(av, 1, 0);
        if (av->audio_index >= av->mpeg_audio_count)
            av->audio_index = 0;
        av->ac3_selected = 0;
        ma.channel_mode = av->channel_mode;
        ma.current = ma.ac3_count + av->audio_index;
    } else {
        set_stream_mode(1);
        const int current = ma.ac3_count + av->audio_index;
        if (current != ma.current)
            ma.channel_mode = av->channel_mode;
        ma.current = current;
    }
    if (ma.channel_mode > 2)
        ma.channel_mode = 0;
    if (ma.total <= 0 || ma.current >= ma.total)
        ma.current = 0;
    if (ma.total > 0)
        build_and_draw();
    return 1;
}

void multi_audio_close(int update)
{
    if (!osd_get_multi_audio_shown())
        return;
    for (int row = 0; row < PAGE_ROWS; ++row)
        delete_row(row);
    if (ma.scroll)
        delete_osd_scroll();
    ma.scroll = false;
    if (ma.frame)
        Vela_GR_Delete_Region(ma.frame, br_region_chain_ptr);
    ma.frame = nullptr;
    osd_set_multi_audio_shown(0);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void multi_audio_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_PLAY_STATE) {
        multi_audio_close(0);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        ma.changed = 0;
        ui_switch_screen(pvr_play_handler, 0);
        ui_post_message(MSG_UI_PLAY_STATE, message.p1, message.p2, message.p3, message.p4);
        return;
    }
    if (message.code != MSG_UI_KEY || ma.total <= 0)
        return;
    const uint8_t key = message.p1 & 0xFF;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        ma.changed = 1;
        redraw(channel_mode_key(key));
        break;
    case RC_UP:
    case RC_DOWN:
        ma.changed = 1;
        redraw(ma.mode == 0 ? select_live(key) : select_play(key));
        break;
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
    case RC_AUDIO_MODE:
        if (ma.mode == 0)
            close_live(key);
        else
            close_play();
        break;
    default:
        break;
    }
}
