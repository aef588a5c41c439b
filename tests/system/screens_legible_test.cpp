// Every screen that exists, in each of the four menu languages, on the receiver set up with the
// demo network's channels: each text drawn stands out from the colour under it by a contrast ratio
// of at least 4.5:1 (WCAG 2 relative luminance) whatever the picture under the plane: against its
// ground blended over black and over white, lighter than both or darker than both; and no text is
// cut to its box or runs out of its region. The walk goes through live TV's overlays and pop-ups,
// the channel list with its colour keys, the guide and every row of the main menu (the record
// timers' form with its calendar among them) and the hidden service menu, one key after another
// as a user would press them; then, on a receiver with a disk, the photo album with its menus, an
// Edit action and a picture under its banner. Every key legend a screen draws holds all its
// labels: none is left out where the line runs short.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/board/cam/cam_module.h"
#include "platform/board/cam/ci_slots.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/framework/legend.h"
#include "ui/framework/master_code.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/media/media.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_banner.h"
#include "ui/pvr/rec_timer_list.h"
#include "ui/service/service_menu.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr double LEAST_CONTRAST = 4.5;
constexpr legend_code LEGEND_LAST = 0x8031;        // the last code of the legend table
constexpr std::streamoff MENU_LANGUAGE_BYTE = 258; // of the EEPROM image
const char *const LANGUAGES[] = {"English", "German", "Czech", "Slovak"};

struct drawn_text {
    const Vela_Region *region;
    int32_t x, y, w, h;
    uint8_t colour, background;
    bool clipped;
    std::string text;
};
std::vector<drawn_text> drawn;

void note_text(const Vela_Text_Drawn &d)
{
    drawn.push_back({d.region, d.x, d.y, d.w, d.h, d.colour, d.background, d.clipped, d.text});
}

/// The texts a legend code draws, in order (its labels and the texts of its key symbols), drawn
/// by the legend itself in the menu language on a line long enough for all of them.
std::vector<std::string> legend_texts(legend_code code)
{
    static std::vector<std::string> *texts;
    std::vector<std::string> out;
    texts = &out;
    std::vector<uint8_t> pixels(4000 * 40);
    Vela_Region line{};
    line.w = 4000;
    line.h = 40;
    line.pixels = pixels.data();
    const auto notify = vela_text_drawn_notify;
    vela_text_drawn_notify = [](const Vela_Text_Drawn &d) { texts->push_back(d.text); };
    write_Text_Info(0, code, 0, &line, VELA_DEFAULT_FONT);
    vela_text_drawn_notify = notify;
    return out;
}

/// WCAG 2 relative luminance of an sRGB colour.
double luminance(double r, double g, double b)
{
    const auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

/// A colour under the plane.
struct Under {
    double r, g, b;
};

/// The luminance of a palette entry of the shown plane (alpha, red, green, blue) blended over a
/// colour.
double blended(const uint8_t *palette, uint8_t index, Under under)
{
    const uint8_t *e = palette + 4 * index;
    const double a = e[0] / 255.0;
    return luminance(a * e[1] + (1 - a) * under.r, a * e[2] + (1 - a) * under.g,
                     a * e[3] + (1 - a) * under.b);
}

/// A text as printable bytes.
std::string shown(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const auto byte = uint8_t(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

class ScreensInEachLanguage : public system_testing::DemoChannelsTest,
                              public testing::WithParamInterface<int>
{
protected:
    /// Presses the key and checks what it made the screen show.
    void press(const char *name, const std::string &where)
    {
        system_testing::press(*machine, name, 1500 * sim::MILLISECOND);
        check(where + ", " + name);
    }

    /// EXIT until live TV shows.
    void back_to_live_tv(const std::string &where)
    {
        for (int i = 0; i < 8 && ui_current_screen() != livetv_handler; ++i) {
            if (osd_popup_get_kind() == OSD_POPUP_YES_NO) {
                press("right", where); // "No", which changes nothing
                press("ok", where);
            } else {
                press("exit", where);
            }
        }
        ASSERT_EQ(ui_current_screen(), livetv_handler) << where << ": EXIT does not leave";
    }

    /// Whether a text drawn (cut to its box or not) is one of the receiver's own texts in the
    /// menu language, or one of its labels followed by a value. Names and titles from the broadcast
    /// are cut to their boxes by design.
    bool is_ui_text(std::string text) const
    {
        if (!text.empty() && uint8_t(text[0]) < 0x20)
            text.erase(0, 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        for (uint16_t id = 0; id < 0x2000; ++id) {
            const char *ui = ui_text_in_column(uint8_t(language), id);
            if (!ui)
                continue;
            std::string own = ui;
            if (!own.empty() && uint8_t(own[0]) < 0x20)
                own.erase(0, 1);
            if (!text.empty() && own.compare(0, text.size(), text) == 0)
                return true;
            // A label with its value: "File size  : 78 MB".
            if (own.size() >= 4 && text.size() > own.size() + 1 &&
                text.compare(0, own.size(), own) == 0 && text[own.size()] == ' ' &&
                text.find(':', own.size()) != std::string::npos)
                return true;
        }
        return false;
    }

    /// Under a text drawn on its region's transparent pixels: what the screen shows there, the
    /// index most pixels of the box show apart from the text's own and its shadow's.
    static uint8_t shown_ground(const Vela_Region &region, const drawn_text &t)
    {
        const Vela_Region_Chain &chain = *br_region_chain_ptr;
        const uint8_t *screen =
            reinterpret_cast<const uint8_t *>(uintptr_t(chain.front->current_pixel_buffer));
        uint32_t counts[256] = {};
        for (int32_t y = std::max(0, region.y + t.y);
             y < std::min(chain.h, region.y + std::min(t.y + t.h, region.h)); ++y)
            for (int32_t x = std::max(0, region.x + t.x);
                 x < std::min(chain.w, region.x + std::min(t.x + t.w, region.w)); ++x)
                ++counts[screen[y * chain.w + x]];
        counts[t.colour] = counts[Vela_GR_Shadow_Colour(t.colour)] = 0;
        return uint8_t(std::max_element(std::begin(counts), std::end(counts)) - counts);
    }

    /// The legends of the table the help lines draw from, once per walk (the menu language stays).
    const std::vector<std::vector<std::string>> &all_legends()
    {
        if (legends.empty())
            for (legend_code code = LEGEND_FIRST; code <= LEGEND_LAST; ++code)
                if (std::vector<std::string> texts = legend_texts(code); !texts.empty())
                    legends.push_back(std::move(texts));
        return legends;
    }

    /// Whether a text is one of the receiver's own texts, whole, in the menu language.
    bool is_whole_ui_text(const std::string &text) const
    {
        for (uint16_t id = 0; id < 0x2000; ++id)
            if (const char *ui = ui_text_in_column(uint8_t(language), id); ui && text == ui)
                return true;
        return false;
    }

    /// What each help line drew since the last check, in order, is whole legends of the table
    /// (or a text of its own): a label left out where the line ran short leaves a legend that
    /// is none. A screen that draws its key legend itself draws each of its labels as it opens.
    void check_legends(const std::string &where)
    {
        // The list screens' help lines, and the search progress screen's legend line.
        for (const Vela_Region *help : {static_cast<const Vela_Region *>(init_list_help_region),
                                        static_cast<const Vela_Region *>(init_list_help_region2),
                                        system_testing::region_at(101, 500, 519, 30)}) {
            if (!help)
                continue;
            std::vector<std::string> line;
            for (const drawn_text &t : drawn)
                if (t.region == help)
                    line.push_back(t.text);
            for (size_t i = 0; i < line.size();) {
                size_t whole = 0;
                for (const std::vector<std::string> &legend : all_legends())
                    if (legend.size() > whole && i + legend.size() <= line.size() &&
                        std::equal(legend.begin(), legend.end(), line.begin() + long(i)))
                        whole = legend.size();
                if (!whole && line[i].size() > 1 && is_whole_ui_text(line[i]))
                    whole = 1;
                if (!whole) {
                    std::string rest;
                    for (size_t k = i; k < line.size(); ++k)
                        rest += " \"" + shown(line[k]) + "\"";
                    ADD_FAILURE() << where << ": the help line draws" << rest
                                  << ", which is no whole legend";
                    break;
                }
                i += whole;
            }
        }
        // The screens that draw their legends themselves, and the labels each shows as it
        // opens (one of the ids in each group).
        struct own_legend {
            ui_screen_handler screen;
            bool (*applies)();
            std::vector<std::vector<uint16_t>> labels;
        };
        static const own_legend OWN_LEGENDS[] = {
            // REC Information: Change, Edit, Pause or Continue, Stop.
            {mini_rec_banner_handler, [] { return true; }, {{117}, {247}, {593, 160}, {822}}},
            // Record Timer Setting's list: Edit, Add, Delete.
            {rec_timer_list_handler,
             [] { return rec_timer_list_mode == REC_TIMER_BROWSE; },
             {{247}, {23}, {195}}},
            // The photo album: Navigate, Select, Quit.
            {pho_abm_handler, [] { return true; }, {{526}, {748}, {649}}},
        };
        const ui_screen_handler screen = ui_current_screen();
        if (screen == last_screen)
            return;
        last_screen = screen;
        for (const own_legend &own : OWN_LEGENDS) {
            if (own.screen != screen || !own.applies())
                continue;
            for (const std::vector<uint16_t> &ids : own.labels) {
                const bool found = std::any_of(ids.begin(), ids.end(), [&](uint16_t id) {
                    const std::string label = ui_text_in_column(uint8_t(language), id);
                    return std::any_of(drawn.begin(), drawn.end(),
                                       [&](const drawn_text &t) { return t.text == label; });
                });
                if (!found)
                    ADD_FAILURE() << where << ": the key legend leaves out \""
                                  << shown(ui_text_in_column(uint8_t(language), ids[0])) << "\"";
            }
        }
    }

    /// The texts drawn since the last check, in the regions that are shown.
    void check(const std::string &where)
    {
        machine->board.display.capture_under_osd(under_shot);
        const sim::Image &under = under_shot;
        const uint8_t *palette =
            reinterpret_cast<const uint8_t *>(uintptr_t(br_region_chain_ptr->front->palette));
        for (const drawn_text &t : drawn) {
            const Vela_Region *region = nullptr;
            for (const Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
                if (r == t.region && r->visible == 1)
                    region = r;
            if (!region || t.w == 0)
                continue;
            ++checked;
            const uint8_t ground = t.background == 255 ? shown_ground(*region, t) : t.background;
            const std::string what = where + ": \"" + shown(t.text) + "\" colour " +
                                     std::to_string(t.colour) + " on " + std::to_string(ground);
            if (t.clipped && is_ui_text(t.text))
                ADD_FAILURE() << what << " does not fit its box";
            // A text whose box lies wholly outside its region shows nothing (the service menu's
            // row titles in its column of no width, beside the rows' values).
            if (t.x >= region->w || t.y >= region->h || t.x + t.w <= 0 || t.y + t.h <= 0)
                continue;
            // Under a translucent ground any picture gives a colour between the ground over
            // black and the ground over white: the text stands out from both, on one side of
            // both. Where no picture lies under the text, what lies there is both ends.
            const int32_t cx = std::clamp(region->x + t.x + t.w / 2, 0, int32_t(under.width) - 1);
            const int32_t cy = std::clamp(region->y + t.y + t.h / 2, 0, int32_t(under.height) - 1);
            // The receiver's own pictures (the clips of the menus and of radio, the album's
            // ground on the still plane over the video) are known; live video and photos can be
            // anything.
            const auto over = [&](unsigned x, unsigned y) {
                const sim::Display &display = machine->board.display;
                return !display.shows_still(x, y) && display.shows_picture(x, y) &&
                       (photo_under || !drv_video_is_clip_on());
            };
            const bool picture = over(unsigned(std::max(0, region->x + t.x)), unsigned(cy)) ||
                                 over(unsigned(cx), unsigned(cy));
            const uint8_t *u = under.pixel(unsigned(cx), unsigned(cy));
            const Under dark =
                picture ? Under{0, 0, 0} : Under{double(u[0]), double(u[1]), double(u[2])};
            const Under light = picture ? Under{255, 255, 255} : dark;
            const double text_black = blended(palette, t.colour, dark);
            const double text_white = blended(palette, t.colour, light);
            const double ground_black = blended(palette, ground, dark);
            const double ground_white = blended(palette, ground, light);
            const double least =
                std::min(contrast(text_black, ground_black), contrast(text_white, ground_white));
            const bool lighter = text_black > ground_black && text_white > ground_white;
            const bool darker = text_black < ground_black && text_white < ground_white;
            const std::string over_what = picture ? " over the picture"
                                                  : " over (" + std::to_string(u[0]) + ", " +
                                                        std::to_string(u[1]) + ", " +
                                                        std::to_string(u[2]) + ")";
            if (least < LEAST_CONTRAST)
                ADD_FAILURE() << what << over_what << ": contrast " << least;
            else if (!lighter && !darker)
                ADD_FAILURE() << what << over_what
                              << ": its luminance lies between its ground's over black ("
                              << ground_black << ") and over white (" << ground_white << ")";
        }
        check_legends(where);
        drawn.clear();
        // Every index on the screen has a colour chosen for it.
        const Vela_Region_Chain &chain = *br_region_chain_ptr;
        const uint8_t *screen =
            reinterpret_cast<const uint8_t *>(uintptr_t(chain.front->current_pixel_buffer));
        bool seen[256] = {};
        for (int32_t i = 0; i < chain.w * chain.h; ++i)
            seen[screen[i]] = true;
        for (int index = 0; index < 256; ++index)
            if (seen[index] && !vela_palette_chosen(uint8_t(index)))
                ADD_FAILURE() << where << ": the screen shows index " << index
                              << ", which the palette gives no colour of its own";
    }

    /// The screen of one main-menu item: opened from live TV, the keys pressed in it, left with
    /// EXIT.
    void menu_item(int group, int item, const std::string &name,
                   std::initializer_list<const char *> inside)
    {
        press("menu", name);
        ASSERT_EQ(ui_current_screen(), main_menu_handler) << name;
        // The menu keeps its focus from the last visit.
        for (int i = 0; i < 4 && main_menu_focus_column() != 0; ++i)
            press("left", name);
        for (int i = 0; i < 2 * MAIN_MENU_GROUPS && main_menu_focused_group() != group; ++i)
            press(main_menu_focused_group() < group ? "down" : "up", name);
        press("right", name);
        for (int i = 0; i < MAIN_MENU_ROWS && main_menu_focused_item() != item; ++i)
            press(main_menu_focused_item() < item ? "down" : "up", name);
        ASSERT_EQ(main_menu_focused_group(), group) << name;
        ASSERT_EQ(main_menu_focused_item(), item) << name;
        press("ok", name);
        for (const char *key : inside)
            press(key, name);
        back_to_live_tv(name);
    }

    /// The demo channels' images in the state folder, the menu language the test's.
    void set_up_state(const std::filesystem::path &state) const
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image, state / image);
        std::fstream eeprom(state / "eeprom.bin", std::ios::in | std::ios::out | std::ios::binary);
        eeprom.seekp(MENU_LANGUAGE_BYTE);
        eeprom.put(char(language));
    }

    /// DVR on a fresh disk: HDD Format, the whole disk formatted, HDD Information, EXIT.
    void format_disk(const std::string &where)
    {
        DemoChannelsTest::press("dvr");
        ASSERT_EQ(ui_current_screen(), hdd_format_handler) << where;
        sleep(3 * sim::SECOND);
        for (const char *key : {"right", "up", "ok"})
            DemoChannelsTest::press(key);
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == hdd_info_handler; })) << where;
        DemoChannelsTest::press("exit");
    }

    /// The walk on a receiver with a disk, formatted first: `walk` gets the words that name
    /// where it is.
    void walk_with_disk(const char *what, const std::function<void(const std::string &)> &walk)
    {
        language = GetParam();
        test::TempDir state;
        set_up_state(state.path());
        test::in_fresh_process([&] {
            vela_text_drawn_notify = note_text;
            boot(
                state.path(), DEMO_NETWORK,
                [&] {
                    const std::string in = std::string(LANGUAGES[language]) + ", " + what;
                    format_disk(in);
                    walk(in);
                },
                true);
            EXPECT_GT(checked, 50);
            vela_text_drawn_notify = nullptr;
        });
    }

    /// A picture of the store into `folder`, as the PC's transfer leaves it.
    static void store_picture(uint32_t folder, const char *name)
    {
        const std::string bytes = test::read_file(PHO_CARD);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
        const appl_fs_handle handle = drv_fs_appl_create(name, APPL_FS_WRITE);
        ASSERT_NE(handle, -1) << name;
        ASSERT_EQ(drv_fs_appl_write(handle, bytes.data(), uint32_t(bytes.size())),
                  int(bytes.size()));
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
    }

    int language = 0;
    bool photo_under = false; ///< the video plane shows a photo, not the receiver's own picture
    int checked = 0;          ///< texts looked at
    sim::Image under_shot;    ///< the buffer of each check's picture under the plane
    std::vector<std::vector<std::string>> legends; ///< of the legend table
    ui_screen_handler last_screen = nullptr;       ///< at the last check
};

TEST_P(ScreensInEachLanguage, EveryTextIsLegibleAndFitsItsBox)
{
    language = GetParam();
    test::TempDir state;
    set_up_state(state.path());
    test::in_fresh_process([&] {
        vela_text_drawn_notify = note_text;
        boot(state.path(), DEMO_NETWORK, [&] {
            const std::string in = LANGUAGES[language];
            check(in + ", live TV");
            // Live TV's overlays and pop-ups.
            for (const char *key :
                 {"info", "option", "audio", "aspect", "sleep", "recall", "stop"}) {
                press(key, in + ", live TV");
                back_to_live_tv(in + ", " + key);
            }
            // The subtitle lists on "Demo Info" (channel 5), whose DVB subtitles are Czech and
            // English: the DVB list, the subtitle key on into the teletext list, and a changed
            // track saved on EXIT. Then back to the test card.
            press("5", in + ", Demo Info");
            sleep(4 * sim::SECOND);
            for (const char *key : {"subtitle", "down", "up", "subtitle"})
                press(key, in + ", subtitle lists");
            back_to_live_tv(in + ", subtitle lists");
            press("subtitle", in + ", DVB subtitle list");
            press("down", in + ", DVB subtitle list");
            back_to_live_tv(in + ", DVB subtitle list");
            press("9", in + ", Test Colours");
            sleep(4 * sim::SECOND);
            // The channel list and what its colour keys open.
            for (const char *key : {"green", "yellow", "blue", "white"}) {
                press("ok", in + ", channel list");
                press("down", in + ", channel list");
                press(key, in + ", channel list");
                back_to_live_tv(in + ", channel list " + key);
            }
            // The guide, its details and its days.
            press("guide", in + ", guide");
            for (const char *key : {"down", "right", "info", "exit", "green", "blue"})
                press(key, in + ", guide");
            back_to_live_tv(in + ", guide");
            // Record Timer Setting over the picture, from its key in live TV, and its Add form.
            for (const char *key : {"timer", "down", "yellow", "down"})
                press(key, in + ", Record Timer Setting");
            back_to_live_tv(in + ", Record Timer Setting");
            // With the built-in module in the slot, the Common Interface row opens its menu.
            sim::CamModule::Config module;
            module.application = sim::cam_lantern_access();
            machine->board.ci->insert(
                1, std::make_unique<sim::CamModule>(machine->board.clock, module));
            sleep(5 * sim::SECOND);
            check(in + ", module inserted");
            // Every row of the main menu.
            int group = -1, item = 0;
            for (int row = 0; main_menu_table[row].level != MAIN_MENU_LEVEL_END; ++row) {
                if (main_menu_table[row].level == 0) {
                    ++group;
                    item = 0;
                    continue;
                }
                const std::string name =
                    in + ", menu row " + std::to_string(row) + " \"" +
                    shown(main_menu_table[row].text ? main_menu_table[row].text : "") + "\"";
                // Auto Search's last row starts the search: its progress screen, then EXIT.
                if (main_menu_table[row].id == WM_AUTO_SEARCH)
                    menu_item(group, item++, name, {"up", "ok", "down", "down", "up"});
                // The record timers' Add form over their list, and the calendar of its Start
                // Date row through its three fields.
                else if (main_menu_table[row].id == WM_REC_TIMERS)
                    menu_item(group, item++, name,
                              {"down", "yellow", "down", "ok", "right", "down", "up", "up", "left",
                               "up", "down", "down", "exit"});
                else if (main_menu_table[row].id == WM_NO_CI_MODULE)
                    // The module's menu, its PIN enquiry with a digit, its menu again.
                    menu_item(group, item++, name, {"down", "down", "up", "ok", "1", "menu"});
                else
                    menu_item(group, item++, name, {"down"});
            }
            // The hidden service menu, from the four digits of the service code in the main
            // menu: a service screen whose rows stay English, with no title and no empty bar
            // for one.
            press("menu", in + ", service menu");
            for (const char digit : std::to_string(ui_master_code))
                press(std::string(1, digit).c_str(), in + ", service menu");
            ASSERT_EQ(ui_current_screen(), service_download_handler) << in;
            ASSERT_NE(init_list_title_region, nullptr) << in;
            EXPECT_TRUE(std::all_of(init_list_title_region->pixels,
                                    init_list_title_region->pixels +
                                        init_list_title_region->w * init_list_title_region->h,
                                    [](uint8_t index) { return index == VELA_TRANSPARENT; }))
                << in << ": the service menu draws a title bar";
            for (const char *key : {"down", "down", "down", "up"})
                press(key, in + ", service menu");
            back_to_live_tv(in + ", service menu");
            // The walk saw the screens' texts (the toolkit told of them).
            EXPECT_GT(checked, 1000);
        });
        vela_text_drawn_notify = nullptr;
    });
}

TEST_P(ScreensInEachLanguage, ThePhotoAlbumIsLegibleAndFitsItsBoxes)
{
    // A receiver with a disk: the photo album, its lists, an Edit action, a picture and its
    // banner.
    walk_with_disk("photo album", [&](const std::string &in) {
        store_picture(1, "card.pta");
        store_picture(3, "bars.pta");
        for (const char *key : {"exit", "dvr", "red", "down", "down"})
            DemoChannelsTest::press(key);
        drawn.clear();
        DemoChannelsTest::press("ok");
        ASSERT_EQ(ui_current_screen(), pho_abm_handler) << in;
        check(in);
        for (const char *key : {"green", "exit", "yellow", "exit", "blue", "down", "exit", "red",
                                "exit", "blue", "down", "down", "ok"})
            press(key, in);
        press("exit", in);
        press("right", in); // "No"
        press("ok", in);
        photo_under = true;
        press("ok", in); // the picture, its banner
        press("red", in);
        press("ok", in);
        back_to_live_tv(in);
    });
}

TEST_P(ScreensInEachLanguage, TheRecordingScreensAreLegibleAndFitTheirBoxes)
{
    // A recording of the test card: REC Information, the recorded-file list while it runs and
    // after it stopped, with the information panel of each.
    walk_with_disk("recording", [&](const std::string &in) {
        back_to_live_tv(in);
        drawn.clear();
        press("record", in);
        // Long enough for a file size of two digits.
        sleep(40 * sim::SECOND);
        check(in);
        for (const char *key : {"stop", "pause", "pause"})
            press(key, in + ", REC Information");
        press("exit", in + ", REC Information");
        press("dvr", in + ", recorded-file list");
        press("exit", in + ", recorded-file list");
        // STOP, STOP, Yes.
        for (const char *key : {"stop", "stop", "left", "ok"})
            press(key, in + ", the stop question");
        sleep(3 * sim::SECOND);
        press("dvr", in + ", recorded-file list");
        press("down", in + ", recorded-file list");
        back_to_live_tv(in + ", recorded-file list");
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreensInEachLanguage, testing::Range(0, 4),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(LANGUAGES[info.param]);
                         });

} // namespace
