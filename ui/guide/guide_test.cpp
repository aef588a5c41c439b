// Tests of the programme guide: the window and focus arithmetic, the character table of event
// texts, the reserved item and the thumb (tables), then the screen on a board with a database,
// the EPG store, a clock and a formatted disk.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/testing/rec_timer_testing.h"
#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/guide/guide_internal.h"
#include "ui/live/live_zap.h"
#include "ui/menu/init_list.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint16_t DAY = 60000; ///< 25 February 2023

// Packs a time as the day number in the upper 16 bits and the minute of the day in the lower 16,
// so 12:10 is DAY with 730. Plain integer comparison then orders times, but subtraction gives
// minutes only within one day.
constexpr uint32_t at(uint16_t mjd, int hour, int minute)
{
    return static_cast<uint32_t>(mjd) << 16 | static_cast<uint32_t>(hour * 60 + minute);
}

// ---- Window arithmetic

TEST(GuideWindow, ModesMoveTheWindowWithTheDayCarried)
{
    struct Case {
        uint32_t start, end;
        uint8_t mode;
        uint32_t step;
        uint32_t want_start, want_end;
    };
    // The new start and end are both checked, since each can cross midnight on its own. In the
    // step change row the old end lies before the start, so the wanted 05:00 can only come from
    // the start: 23:00 plus 3 x 120 minutes.
    const Case cases[] = {
        // One step back from 00:00 borrows a day: 23:30 of the previous day.
        {at(DAY, 0, 0), at(DAY, 1, 30), EPG_WINDOW_BACK, 30, at(DAY - 1, 23, 30), at(DAY, 1, 0)},
        {at(DAY, 23, 30), at(DAY + 1, 1, 0), EPG_WINDOW_FORWARD, 30, at(DAY + 1, 0, 0),
         at(DAY + 1, 1, 30)},
        {at(DAY, 1, 0), at(DAY, 7, 0), EPG_WINDOW_BACK, 120, at(DAY - 1, 23, 0), at(DAY, 5, 0)},
        {at(DAY, 12, 0), at(DAY, 13, 30), EPG_WINDOW_DAY_BACK, 30, at(DAY - 1, 12, 0),
         at(DAY - 1, 13, 30)},
        {at(DAY, 12, 0), at(DAY, 13, 30), EPG_WINDOW_DAY_FORWARD, 30, at(DAY + 1, 12, 0),
         at(DAY + 1, 13, 30)},
        // A step change keeps the start.
        {at(DAY, 23, 0), at(DAY, 0, 0), EPG_WINDOW_STEP_CHANGE, 120, at(DAY, 23, 0),
         at(DAY + 1, 5, 0)},
    };
    for (const Case &c : cases) {
        // The rest of the context stays zero; the window arithmetic needs no board, database or
        // open screen.
        epg_screen_ctx ctx{};
        ctx.window_start = c.start;
        ctx.window_end = c.end;
        determine_window_time(&ctx, c.mode, c.step);
        EXPECT_EQ(ctx.window_start, c.want_start) << int(c.mode);
        EXPECT_EQ(ctx.window_end, c.want_end) << int(c.mode);
    }
}

TEST(GuideWindow, StepThirtyAtTenToMidnightRunsIntoTheNextDay)
{
    // 23:50 is minute 1430, which rounds down to 1410, or 23:30. Adding 90 gives 1500, past the
    // 1440 minutes of a day, so the day goes up by one and 60 minutes remain.
    const uint32_t start = epg_time_round_down(at(DAY, 23, 50), 30);
    EXPECT_EQ(start, at(DAY, 23, 30));
    EXPECT_EQ(epg_time_add(start, 90), at(DAY + 1, 1, 0));
    // 13:59 is minute 839; six whole steps of 120 fit, giving 720, or 12:00.
    EXPECT_EQ(epg_time_round_down(at(DAY, 13, 59), 120), at(DAY, 12, 0));
}

TEST(GuideWindow, TimesBecomePixelsOfTheAxis)
{
    struct Case {
        uint32_t ws, we, start, end;
        int16_t x, w;
    };
    // The axis is 360 pixels wide whatever the window: a 90-minute window has 4 pixels a minute, a
    // six-hour one has 1. In the first row only 00:00-01:00 is inside the window, so 60 minutes
    // become 240 pixels from x 0.
    const Case cases[] = {
        // 23:00-01:00 in 00:00-01:30.
        {at(DAY, 0, 0), at(DAY, 1, 30), at(DAY - 1, 23, 0), at(DAY, 1, 0), 0, 240},
        // Before and after the window: the whole line.
        {at(DAY, 0, 0), at(DAY, 1, 30), at(DAY - 1, 22, 0), at(DAY, 3, 0), 0, 360},
        // Inside, across midnight.
        {at(DAY, 23, 30), at(DAY + 1, 1, 0), at(DAY + 1, 0, 0), at(DAY + 1, 0, 30), 120, 120},
        // Two minutes at step 120.
        {at(DAY, 12, 0), at(DAY, 18, 0), at(DAY, 13, 0), at(DAY, 13, 2), 60, 2},
        // Into the window's end.
        {at(DAY, 12, 0), at(DAY, 13, 30), at(DAY, 13, 0), at(DAY, 14, 0), 240, 120},
    };
    for (const Case &c : cases) {
        // No case expects -1, so a result that was not written fails the comparison.
        int16_t x = -1, w = -1;
        epg_time_to_pixels(c.ws, c.we, c.start, c.end, &x, &w);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(w, c.w);
    }
}

/// A line of events, each {start, end} on DAY, with its own focus.
struct TestLine {
    // The vectors own the data and rec only points into them, so a TestLine must outlive every use
    // of its rec. A copied TestLine would have a rec that still points into the original's
    // vectors, which is why the cases are walked by reference.
    std::vector<uint32_t> starts, ends;
    std::vector<uint16_t> events;
    std::vector<uint8_t> marks;
    // Filled last in the constructor, because a later push_back could move the vectors' storage
    // and leave its pointers dangling.
    epg_line_rec rec{};

    TestLine(std::initializer_list<std::pair<uint32_t, uint32_t>> times, int16_t focus)
    {
        for (const auto &t : times) {
            starts.push_back(t.first);
            ends.push_back(t.second);
            // The size is read before the push, so the events are numbered from 1.
            events.push_back(static_cast<uint16_t>(events.size() + 1));
            marks.push_back(0);
        }
        rec.count = static_cast<uint16_t>(starts.size());
        // An index into the arrays, or -1 when the line has no focus.
        rec.focus = focus;
        rec.starts = starts.data();
        rec.ends = ends.data();
        rec.events = events.data();
        rec.marks = marks.data();
    }
};

// Each case moves the focus from a previous line, given only by the times of its focused event, to
// a line with several candidates. The result is the index of the event to focus there, or -1 for
// an empty line.
TEST(GuideWindow, EveryLineChangeRule)
{
    const uint32_t ws = at(DAY, 12, 0), we = at(DAY, 13, 30);
    auto t = [](int h, int m) { return at(DAY, h, m); };
    struct Case {
        const char *what;
        TestLine line;
        uint32_t previous_start, previous_end;
        int16_t want;
    };
    // Overlap with the previous event comes first, and the line's own focus counts only if it is
    // among the overlapping ones. In "one overlapping" the line's focus is 0, but that event ended
    // at 12:10, before 12:20, so event 1 is taken. In "clipped to the window" the previous event
    // counts from 12:00, not 10:00; unclipped, event 0 would overlap too and, as the first of two,
    // would win.
    const Case cases[] = {
        {"empty line", TestLine({}, -1), t(12, 0), t(12, 30), -1},
        {"one overlapping", TestLine({{t(11, 0), t(12, 10)}, {t(12, 10), t(12, 50)}}, 0), t(12, 20),
         t(12, 40), 1},
        {"own focus among several",
         TestLine({{t(12, 0), t(12, 20)}, {t(12, 20), t(12, 40)}, {t(12, 40), t(13, 0)}}, 2),
         t(12, 10), t(12, 50), 2},
        {"no focus, two: the first", TestLine({{t(12, 0), t(12, 20)}, {t(12, 20), t(12, 40)}}, -1),
         t(12, 10), t(12, 30), 0},
        {"no focus, three: the second",
         TestLine({{t(12, 0), t(12, 20)}, {t(12, 20), t(12, 40)}, {t(12, 40), t(13, 0)}}, -1),
         t(12, 10), t(12, 50), 1},
        {"focus elsewhere: the second",
         TestLine({{t(12, 0), t(12, 20)}, {t(12, 20), t(12, 40)}, {t(13, 0), t(13, 20)}}, 2),
         t(12, 10), t(12, 30), 1},
        {"none: the last that ended before",
         TestLine({{t(12, 0), t(12, 10)}, {t(12, 10), t(12, 20)}, {t(13, 0), t(13, 20)}}, 0),
         t(12, 30), t(12, 50), 1},
        {"none ended before: the first after",
         TestLine({{t(13, 0), t(13, 10)}, {t(13, 10), t(13, 20)}}, -1), t(12, 30), t(12, 50), 0},
        {"previous line empty", TestLine({{t(12, 0), t(12, 30)}, {t(12, 30), t(13, 0)}}, 1), 0, 0,
         0},
        // The previous event is clipped to the window's start: 11:00-11:59 ended before it.
        {"clipped to the window",
         TestLine({{t(11, 0), t(11, 59)}, {t(12, 10), t(12, 40)}, {t(13, 0), t(13, 40)}}, -1),
         t(10, 0), t(12, 50), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selection_UpDown_key(c.line.rec, c.previous_start, c.previous_end, ws, we),
                  c.want)
            << c.what;
}

// ---- Texts, item, thumb

TEST(GuideText, TheCharacterTableFollowsTheTextAndItsLanguage)
{
    struct Case {
        const char *what;
        std::string text;
        const char *language;
        std::string want;
    };
    // In ISO 6937 the byte 0xC2 is an acute accent standing before its letter, so two bytes fold
    // into one: 0xC2 and "s" become 0xB6 in Latin-2. The literals are split where the next letter
    // is a hex digit, which the escape would otherwise swallow. The text with a zero byte needs
    // its length of 7 given, or the string would end after its first byte.
    const Case cases[] = {
        {"Polish 0x01 is ISO 6937 into Latin-2", "\x01Wiadomo\xC2sci", "pol",
         std::string("\x06Wiadomo\xB6"
                     "ci")},
        {"no selector, nothing to fold: unchanged", "News", "CZE", "News"},
        {"no selector, folded: the language's table first",
         "Zpr\xC2"
         "avy",
         "SWE",
         std::string("\x05Zpr\xE1"
                     "vy")},
        {"three-byte selector folded", std::string("\x10\x00\x02Text", 7), "ENG",
         std::string("\x06Text")},
        {"another selector kept", "\x05Text", "POL", "\x05Text"},
    };
    for (const Case &c : cases) {
        // Zeroed, because the copy below brings no terminator of its own; each text must therefore
        // be shorter than the buffer.
        char buffer[EIT_TITLE_BYTES] = {};
        // Copied by length, not as a C string, so that the zero byte inside the three-byte
        // selector arrives in the buffer.
        std::memcpy(buffer, c.text.data(), c.text.size());
        epg_text_normalize_charset(buffer, c.language, sizeof buffer);
        // The buffer is read up to its first zero, so a three-byte selector left in place would
        // show as a single byte and fail.
        EXPECT_EQ(std::string(buffer), c.want) << c.what;
    }
}

TEST(GuideText, TheInsertedSelectorKeepsTheBufferTerminated)
{
    // Exactly full: five letters and the terminator. The inserted selector moves the text up by
    // one, so the "e" has to go for the terminator to keep the last byte.
    char buffer[6] = "abcde";
    epg_text_insert_charset(buffer, "RUS", sizeof buffer);
    EXPECT_EQ(std::string(buffer), std::string("\x01"
                                               "abcd"));
}

TEST(GuideReserve, TheItemHoldsLockKindChannelTimesAndName)
{
    uint8_t item[RR_ITEM_BYTES];
    // A filler other than zero shows which bytes the function writes; the zeros expected in bytes
    // 12 to 31 cannot be left over from the test's own buffer.
    std::memset(item, 0xEE, sizeof item);
    // The two bytes of the channel number differ, so the checks on item[2] and item[3] also fix
    // their order: high byte first.
    epg_make_reserved_item(item, 0x0123, 1, at(DAY, 20, 0), at(DAY, 21, 15),
                           "A title that is longer than thirty-one characters");
    EXPECT_EQ(item[0], 1);
    EXPECT_EQ(item[1], RR_ONCE);
    EXPECT_EQ(item[2], 0x01);
    EXPECT_EQ(item[3], 0x23);
    EXPECT_EQ(rr_get_start(item), at(DAY, 20, 0));
    EXPECT_EQ(rr_get_end(item), at(DAY, 21, 15));
    for (int i = 12; i < 32; ++i)
        EXPECT_EQ(item[i], 0) << i;
    // The name begins at byte 32 and is cut to 31 characters. Reading it as a C string also checks
    // the terminator, since without one the filler bytes would follow the name.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(item + 32)),
              std::string("A title that is longer than thirty-one characters").substr(0, 31));
}

TEST(GuideExt, TheThumbStaysVisibleInsideTheTrack)
{
    // Covers no pages at all, which is tried as page 0 alone, and counts so large that an equal
    // share of the track per page would be too small to see.
    for (int pages : {0, 1, 2, 9, 28, 29, 100, 426}) {
        for (int page = 0; page < (pages ? pages : 1); ++page) {
            int32_t top = 0, height = 0;
            epg_ext_thumb(pages, page, &top, &height);
            // The three limits hold for every page of each count: at least 9 pixels high, top at 4
            // or lower down, and bottom edge no further than 254.
            EXPECT_GE(height, 9) << pages << " " << page;
            EXPECT_GE(top - 2, 2) << pages << " " << page;
            EXPECT_LE(top + height + 2, 256) << pages << " " << page;
        }
    }
    int32_t top = 0, height = 0;
    epg_ext_thumb(2, 1, &top, &height); // the plain layout where it fits
    // With two pages each has 127 pixels of track. The second thumb starts 6 pixels into its half,
    // at 133, and is 119 high, so it ends at 252.
    EXPECT_EQ(top, 127 + 6);
    EXPECT_EQ(height, 127 - 8);
}

// ---- The screen

using sim::DiskConfig;

/// Disks whose recording volume has about 500, exactly 100 and exactly 99 MB free.
constexpr uint64_t DISK_SECTORS = 7'700'000;
// This size and the next differ by a single block of the volume, which is enough to take the free
// space from 100 to 99 megabytes. The test of the full disk first asserts both figures, so a
// change in the disk layout shows there.
constexpr uint64_t DISK_100_MB = PXF_BITMAP_LBA + 2001 + 189 * PXF_BLOCK_SECTORS;
constexpr uint64_t DISK_99_MB = PXF_BITMAP_LBA + 2001 + 188 * PXF_BLOCK_SECTORS;

// An event to store. The channel is an index over the TV channels followed by the radio channels,
// so with three TV channels 3 is the first radio channel. The duration is in minutes, and an event
// may run past midnight.
struct GuideEvent {
    int channel;
    uint16_t mjd;
    int hour, minute, duration;
    std::string title;
    std::string description = "";
    std::string language = "ENG";
};

// Builds the whole environment in start() and runs the test's body inside the simulated machine.
// The members frequencies and radios are read while the channels are added, so a test has to set
// them before it calls start().
class GuideScreen : public testing::Test
{
protected:
    /// A board with a formatted disk of `disk` sectors (none for 0) and `channels` TV channels, the
    /// first current; the clock at `now` (0: not set); the events stored; then `body`.
    void start(int channels, uint32_t now, const std::vector<GuideEvent> &events,
               const std::function<void()> &body, uint64_t disk = DISK_SECTORS)
    {
        sim::BoardConfig config;
        if (disk) {
            config.disk.master = DiskConfig::Device::Ata;
            config.disk.new_sectors = disk;
        }
        machine = std::make_unique<test::Machine>(config);
        // Simulated time, a bound that ends a test whose body would otherwise wait for ever.
        machine->time_limit = sim::HOUR;
        // An ASSERT that fails in this function leaves it before body() is reached, so a test does
        // not run on a board that is only half set up.
        machine->run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            cur_region_create();
            // The video decoder, which shows the radio channels' still picture.
            decoder_memory video = mpeg_v_start_up_record();
            ASSERT_EQ(mpeg_v_init(&video), 0);
            for (int i = 0; i < channels; ++i)
                test::add_channel("TV " + std::to_string(i + 1), true,
                                  i < int(frequencies.size()) ? frequencies[i] : 346000);
            for (int i = 0; i < radios; ++i)
                test::add_channel("Radio " + std::to_string(i + 1), false);
            // The channels have to be in the database before one can be made current and the list
            // view built over them.
            set_cur_ch_index(0);
            db_init_channel_list_view(0);
            // The fixture starts no manager tasks behind these two queues. Messages stay in them
            // until the test reads them, and the test itself posts the answers a manager would
            // give.
            OsdRequestQueue =
                msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
            qid_rec_tmr_manager =
                msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
            epg_init();
            si_reset_store();
            if (disk) {
                // The disk is new, so the volume has to be formatted before it can be mounted.
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                ASSERT_EQ(drv_fs_format(), 0);
                ASSERT_EQ(drv_fs_mount(), 0);
            }
            // Zero stands for a clock that was not set, so the step is left out entirely.
            if (now != 0) {
                date_ymd date{};
                // Takes the packed time apart again: the upper half gives the date, the lower half
                // hour and minute, so 730 becomes 12 and 10.
                mjd_to_ymd(&date, static_cast<uint16_t>(now >> 16));
                time_set_local_date_time(0, date.year, date.month, date.day,
                                         static_cast<uint8_t>((now & 0xFFFF) / 60),
                                         static_cast<uint8_t>((now & 0xFFFF) % 60));
                // The expected windows are all in packed local time. Reading the clock back makes
                // a slip in the conversion fail here and not as a shifted window later.
                ASSERT_EQ(time_get_local_packed(), now);
            }
            // Numbered from 1 in the order of the list, across all channels. An event that a test
            // stores itself needs a number outside this range.
            uint16_t id = 1;
            for (const GuideEvent &e : events) {
                test::Event event;
                const auto channel = static_cast<uint16_t>(e.channel);
                // Events are stored by transponder and service, not by channel index, so the
                // channels must already exist at this point.
                event.tp = db_get_channel_tp_index(channel);
                event.service_id = db_get_channel_service_id(channel);
                event.event_id = id++;
                event.mjd = e.mjd;
                event.hour = static_cast<uint8_t>(e.hour);
                event.minute = static_cast<uint8_t>(e.minute);
                event.duration = static_cast<uint16_t>(e.duration);
                event.title = e.title;
                event.extended = e.description;
                event.language = e.language;
                ASSERT_EQ(test::save(1, event), 0);
            }
            // The tests look at the lines directly after opening or after a key, so the answers
            // must come without a delay.
            epg_answer_delay_ms = 0;
            body();
        });
    }

    void open()
    {
        // These checks return only from open(), not from the test that called it.
        ASSERT_EQ(epg_guide_open(), 1);
        ASSERT_EQ(ui_current_screen(), epg_handler);
        ASSERT_NE(epg_ctx, nullptr);
    }

    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }

    // Calls the screen's handler n times, which is how the tests let its countdowns run. The
    // current screen is asked for anew each time, so a handler that changes the screen hands over
    // the remaining calls.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            ui_current_screen()();
    }

    void post(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0)
    {
        // Puts one message in the ring and calls the current screen once to take it, as when a
        // manager's answer arrives.
        const ui_msg message{code, p1, p2, 0, 0, 0};
        ui_ring_put(&message);
        ui_current_screen()();
    }

    /// Puts the list's focus on a line, as up and down do.
    void focus_line(uint32_t line)
    {
        // The list and the guide each hold the focused line. Both are set, so that a key pressed
        // afterwards finds them in agreement.
        init_list_object->focus = static_cast<int32_t>(line);
        epg_ctx->current_line = line;
    }

    const epg_line_rec &line(uint32_t i) { return epg_ctx->lines[i]; }

    /// The start of the focused event of a line.
    uint32_t focused_start(uint32_t i)
    {
        const epg_line_rec &l = line(i);
        // Zero stands for a line without focus; it cannot be mistaken for an event, as the tests'
        // events carry a day number.
        return l.focus >= 0 ? l.starts[l.focus] : 0;
    }

    /// The messages the record-timer manager was sent.
    std::vector<manager_msg> timer_messages()
    {
        std::vector<manager_msg> out;
        manager_msg m{};
        // Takes messages without waiting until the queue is empty. A second call therefore returns
        // only what was sent since the first one.
        while (msgQReceive(qid_rec_tmr_manager, &m, sizeof m, NO_WAIT) == sizeof m)
            out.push_back(m);
        return out;
    }

    static std::vector<uint8_t> box_pixels()
    {
        // The pixels are copied, so a picture taken now can still be compared after the pop-up has
        // been closed or another one drawn. Without an open box the result is empty.
        const Vela_Region *box = osd_popup_get_box();
        return box ? std::vector<uint8_t>(box->pixels, box->pixels + box->w * box->h)
                   : std::vector<uint8_t>{};
    }

    /// The open pop-up is a message box of `kind` with these texts.
    void expect_popup(uint32_t kind, const char *text1, const char *text2 = nullptr)
    {
        ASSERT_EQ(osd_popup_get_kind(), kind);
        // The text cannot be read back from a pop-up, so the box is compared as a picture. The
        // shown pixels are saved, the same kind of box is opened with the wanted texts, and the
        // two must match exactly. The pop-up is closed at the end, so the next key goes to the
        // guide.
        const std::vector<uint8_t> shown = box_pixels();
        ASSERT_FALSE(shown.empty());
        osd_popup_open(kind, 0, 0, br_region_chain_ptr, 200, text2 ? 2 : 1, text1, text2, 0,
                       VELA_POPUP_CENTRED);
        EXPECT_EQ(shown, box_pixels()) << text1;
        osd_popup_close();
    }

    std::unique_ptr<test::Machine> machine;
    /// The transponder of each channel by its frequency; 346 MHz for those not given.
    std::vector<uint32_t> frequencies;
    /// Radio channels added after the TV channels.
    int radios = 0;
};

TEST_F(GuideScreen, OpensOnTheWindowOfNowWithTheRunningEventFocusedAndLeavesWithExit)
{
    // At 12:10 the window is 12:00 to 13:30. All three events of the first channel touch it,
    // "Morning" by its last five minutes, and "Noon" is the one running. On the second channel
    // "Before" ended at 10:00 and is left out.
    const std::vector<GuideEvent> events = {
        {0, DAY, 11, 30, 35, "Morning"},   {0, DAY, 12, 5, 35, "Noon"},
        {0, DAY, 12, 40, 60, "Afternoon"}, {1, DAY, 12, 0, 120, "Film"},
        {1, DAY, 9, 0, 60, "Before"},
    };
    start(3, at(DAY, 12, 10), events, [&] {
        // Set to 0 beforehand, so that both the switch to 1 on opening and the return to 0 on
        // leaving can be seen.
        si_set_eit_capture_mode(0);
        open();
        EXPECT_EQ(si_get_eit_capture_mode(), 1);
        EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 0));
        EXPECT_EQ(epg_ctx->window_end, at(DAY, 13, 30));
        EXPECT_EQ(epg_ctx->current_line, 0u);
        EXPECT_EQ(line(0).count, 3);
        EXPECT_EQ(focused_start(0), at(DAY, 12, 5));
        EXPECT_EQ(line(1).count, 1);
        EXPECT_EQ(focused_start(1), at(DAY, 12, 0));
        EXPECT_EQ(line(2).count, 0);
        EXPECT_EQ(line(2).focus, -1);
        keys({RC_EXIT});
        EXPECT_EQ(si_get_eit_capture_mode(), 0);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(epg_ctx, nullptr);
    });
}

TEST_F(GuideScreen, AnEventAcrossTheDividersHidesThemUnderItsTitle)
{
    start(2, at(DAY, 12, 10), {{1, DAY, 12, 0, 120, "Film"}}, [&] {
        open();
        // Composes the regions into the front buffer. Which region covers which can be seen only
        // there, not in the pixels of a single region.
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        const Vela_Region_Chain &chain = *br_region_chain_ptr;
        const uint8_t *screen =
            reinterpret_cast<const uint8_t *>(uintptr_t(chain.front->current_pixel_buffer));
        // The dividers at 12:30 and 13:00 (x 390 and 510) show between the lines, not over the
        // second line's event, which runs the whole window.
        for (int32_t x : {390, 391, 510, 511}) {
            // A row of the buffer is chain.w pixels long. Row 128 lies above the first line, and
            // row 175 (132 + 30 + 13) lies inside the second.
            EXPECT_EQ(screen[128 * chain.w + x], 137) << x << ": above the first line";
            EXPECT_NE(screen[(132 + 30 + 13) * chain.w + x], 137) << x << ": over the event";
        }
        keys({RC_EXIT});
    });
}

TEST_F(GuideScreen, FromTheMainMenuTheCurrentChannelSkipsThePinOnlyWhenItNeedsNone)
{
    struct Case {
        uint8_t locked, channel_lock;
        bool asks;
    };
    // The PIN is asked for only when the channel is locked and the channel lock is switched on as
    // well; either one alone is not enough.
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.locked) << int(c.channel_lock));
        // Each case sets up its own board, and a process of its own keeps the globals of one case
        // from reaching the next.
        test::in_fresh_process([&] {
            start(2, at(DAY, 12, 10), {}, [&] {
                db_set_channel_lock(0, c.locked);
                set_channel_lock(c.channel_lock);
                // Has to come before opening, as it marks the guide as entered from the main menu.
                // Leaving the guide sets the mode back to 0, which is checked at the end.
                epg_set_mode(1);
                open();
                bool asked = false;
                manager_msg m{};
                // Reads the queue to its end, because other requests may stand before or after the
                // one for the PIN of channel 0.
                while (msgQReceive(OsdRequestQueue, &m, sizeof m, NO_WAIT) == sizeof m)
                    asked = asked || (m.code == MSG_UI_CHANNEL_LOCK_REQUEST && m.p1 == 0);
                EXPECT_EQ(asked, c.asks);
                // Without a PIN request the current channel is recorded as the last one zapped to;
                // with one, no channel is.
                EXPECT_EQ(livetv_last_zap_channel, c.asks ? LIVETV_NO_ZAP_CHANNEL : 0);
                keys({RC_EXIT});
                EXPECT_EQ(epg_get_mode(), 0);
            });
        });
    }
}

TEST_F(GuideScreen, WithoutLocalTimeTheWindowStaysUnsetAndTheLinesEmpty)
{
    // An event is stored all the same, so an empty line is due to the unset window and not to an
    // empty store.
    start(2, 0, {{0, DAY, 12, 0, 60, "Noon"}}, [&] {
        open();
        EXPECT_EQ(epg_ctx->window_start, 0u);
        EXPECT_EQ(line(0).count, 0);
        // The keys for now, right and the previous day must not calculate from a window of zero;
        // going back a day from there would leave the valid range.
        keys({RC_RECALL, RC_RIGHT, RC_GREEN});
        EXPECT_EQ(epg_ctx->window_start, 0u);
        EXPECT_EQ(line(0).count, 0);
    });
}

/// The region's pixels in the rectangle.
std::vector<uint8_t> pixels_of(const Vela_Region *r, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Copies row by row, with the region's own width as the length of a row, so rectangles out of
    // regions of different widths can be compared.
    std::vector<uint8_t> out;
    for (int32_t j = y; j < y + h; ++j)
        for (int32_t i = x; i < x + w; ++i)
            out.push_back(r->pixels[j * r->w + i]);
    return out;
}

TEST_F(GuideScreen, WithoutLocalTimeTheClockShowsDashes)
{
    start(1, 0, {}, [&] {
        open();
        const Vela_Region *title = init_list_title_region;
        ASSERT_NE(title, nullptr);
        // The expected text is drawn on a canvas of the same size and background. Only the left
        // 182 columns are compared, so what the title bar shows further right does not matter.
        vela_testing::canvas expected(title->w, title->h, 254);
        Vela_GR_Put_Str(10, 5, "---/--/---- --:--", 100, &expected.region, VELA_DEFAULT_FONT);
        EXPECT_EQ(pixels_of(title, 0, 0, 182, title->h),
                  pixels_of(&expected.region, 0, 0, 182, title->h));
    });
}

TEST_F(GuideScreen, APolishTitleBeginningWithTableOneIsDrawnInLatinTwo)
{
    const std::string title = "\x01Wiadomo\xC2"
                              "sci";
    // The event runs for the whole 90-minute window and so takes all 360 pixels of the line. Less
    // one pixel on each side, that is the box from x 1 with a width of 358 drawn below.
    start(1, at(DAY, 12, 10), {{0, DAY, 12, 0, 90, title, "", "pol"}}, [&] {
        open();
        const Vela_Region *line = epg_ctx->line_regions[0];
        vela_testing::canvas expected(line->w, line->h, 250);
        osd_epg_draw_one_event(&expected.region, 1, 0, 358,
                               "\x06Wiadomo\xB6"
                               "ci",
                               true, true, 0);
        EXPECT_EQ(pixels_of(line, 0, 0, line->w, line->h),
                  pixels_of(&expected.region, 0, 0, line->w, line->h));
        // Drawn as it came, the text would differ.
        vela_testing::canvas raw(line->w, line->h, 250);
        osd_epg_draw_one_event(&raw.region, 1, 0, 358, title.c_str(), true, true, 0);
        EXPECT_NE(pixels_of(&raw.region, 0, 0, line->w, line->h),
                  pixels_of(&expected.region, 0, 0, line->w, line->h));
    });
}

TEST_F(GuideScreen, ATwoMinuteEventAtStepOneHundredTwentyIsAOnePixelBoxWithoutTitle)
{
    start(1, at(DAY, 12, 10), {{0, DAY, 13, 0, 2, "Short news"}}, [&] {
        // Set before opening, since the first window is computed from the step: 12:10 gives 12:00,
        // and three steps of 120 minutes end at 18:00.
        epg_state.step = 120;
        open();
        ASSERT_EQ(epg_ctx->window_end, at(DAY, 18, 0));
        const Vela_Region *line = epg_ctx->line_regions[0];
        // 60 minutes in at a pixel a minute: 3 pixels from x 60, less a pixel each side.
        for (int32_t y = 0; y < line->h; ++y)
            for (int32_t x = 0; x < line->w; ++x)
                EXPECT_EQ(line->pixels[y * line->w + x], x == 61 ? 107 : 250) << x << "," << y;
    });
}

TEST_F(GuideScreen, LeftOnTheFirstEventAtMidnightMovesToThePreviousDay)
{
    const std::vector<GuideEvent> events = {{0, DAY - 1, 23, 40, 40, "Late"},
                                            {0, DAY, 0, 20, 40, "Night"}};
    // "Late" runs from 23:40 to 00:20, so it is on the air at 00:10 and focused although it began
    // before the window. Left finds no earlier event and moves the window back one step of 30
    // minutes, over midnight, with the same event still focused.
    start(1, at(DAY, 0, 10), events, [&] {
        open();
        ASSERT_EQ(epg_ctx->window_start, at(DAY, 0, 0));
        ASSERT_EQ(focused_start(0), at(DAY - 1, 23, 40));
        keys({RC_LEFT});
        EXPECT_EQ(epg_ctx->window_start, at(DAY - 1, 23, 30));
        EXPECT_EQ(epg_ctx->window_end, at(DAY, 1, 0));
        EXPECT_EQ(focused_start(0), at(DAY - 1, 23, 40));
    });
}

TEST_F(GuideScreen, RightOnALastEventRunningPastTheWindowKeepsItFocused)
{
    // "Long" ends at 14:00, half an hour after the window. The first Right moves the focus to it;
    // the second has no later event to go to, so it moves the window on by 30 minutes and the
    // focus stays.
    const std::vector<GuideEvent> events = {{0, DAY, 12, 0, 30, "Short"},
                                            {0, DAY, 12, 30, 90, "Long"}};
    start(1, at(DAY, 12, 10), events, [&] {
        open();
        ASSERT_EQ(focused_start(0), at(DAY, 12, 0));
        keys({RC_RIGHT});
        EXPECT_EQ(focused_start(0), at(DAY, 12, 30));
        EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 0));
        keys({RC_RIGHT});
        EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 30));
        EXPECT_EQ(focused_start(0), at(DAY, 12, 30));
    });
}

TEST_F(GuideScreen, AStepChangeKeepsTheStartAndTheFocusedEvent)
{
    const std::vector<GuideEvent> events = {
        {0, DAY, 12, 0, 20, "A"}, {0, DAY, 12, 20, 20, "B"}, {0, DAY, 12, 40, 200, "C"}};
    start(1, at(DAY, 12, 10), events, [&] {
        open();
        // Moves the focus off the running event, so that a step change that focused by the clock
        // again would be noticed.
        keys({RC_RIGHT});
        ASSERT_EQ(focused_start(0), at(DAY, 12, 20));
        // The blue key goes from the initial 30 to 60, then 120, and back to 30. The window is
        // three steps long, so from 12:00 it ends at 15:00, 18:00 and 13:30.
        const uint32_t steps[] = {60, 120, 30};
        for (uint32_t step : steps) {
            keys({RC_BLUE});
            EXPECT_EQ(epg_state.step, step);
            EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 0));
            EXPECT_EQ(epg_ctx->window_end, epg_time_add(at(DAY, 12, 0), int32_t(3 * step)));
            EXPECT_EQ(focused_start(0), at(DAY, 12, 20));
        }
        keys({RC_GREEN});
        EXPECT_EQ(epg_ctx->window_start, at(DAY - 1, 12, 0));
        // Twice, since the green key has just gone one day back: the window ends up on the day
        // after today.
        keys({RC_YELLOW, RC_YELLOW});
        EXPECT_EQ(epg_ctx->window_start, at(DAY + 1, 12, 0));
        keys({RC_RECALL});
        EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 0));
    });
}

TEST_F(GuideScreen, OkOnTwoChannelsQuicklyTunesTheFirstAtOnceAndTheSecondFifteenCallsLater)
{
    start(3, at(DAY, 12, 10), {}, [&] {
        open();
        focus_line(1);
        // No change is waiting, so this one tunes at once and starts the interval in which a
        // further one is held back.
        keys({RC_OK});
        EXPECT_EQ(get_cur_ch_index(), 1);
        focus_line(2);
        keys({RC_OK});
        EXPECT_EQ(get_cur_ch_index(), 1);
        // The limit is checked from both sides: after 14 calls the second channel still waits, and
        // the 15th tunes it.
        ticks(14);
        EXPECT_EQ(get_cur_ch_index(), 1);
        ticks(1);
        EXPECT_EQ(get_cur_ch_index(), 2);
    });
}

TEST_F(GuideScreen, ExitWithAFollowUpPendingTunesItFirst)
{
    start(3, at(DAY, 12, 10), {}, [&] {
        open();
        focus_line(1);
        keys({RC_OK});
        focus_line(2);
        // Exit follows directly, with no calls in between for the waiting change to run out. If it
        // were dropped, the viewer would be left on channel 1.
        keys({RC_OK, RC_EXIT});
        EXPECT_EQ(get_cur_ch_index(), 2);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(GuideScreen, DigitsKeepTheLastOnesAndConfirmAfterNinetyCalls)
{
    start(3, at(DAY, 12, 10), {}, [&] {
        open();
        // The five digits leave the number 5, and a list of three channels has no such number, so
        // the channel is 0xFFFF.
        keys({1, 2, 3, 4, 5});
        EXPECT_EQ(epg_state.digit_number, 5);
        EXPECT_EQ(epg_state.digit_channel, 0xFFFF); // "No Channel"
        // The entry stays open for 89 calls and closes on the 90th. As the number has no channel,
        // the current one is kept.
        ticks(89);
        EXPECT_EQ(epg_state.digit_active, 1);
        ticks(1);
        EXPECT_EQ(epg_state.digit_active, 0);
        EXPECT_EQ(get_cur_ch_index(), 0);
        // Numbers count from 1 and indexes from 0, so 3 means index 2. When the entry runs out,
        // the channel is tuned and the focused line follows it.
        keys({3});
        EXPECT_EQ(epg_state.digit_channel, 2);
        ticks(90);
        EXPECT_EQ(epg_state.digit_active, 0);
        EXPECT_EQ(get_cur_ch_index(), 2);
        EXPECT_EQ(epg_ctx->current_line, 2u);
    });
}

TEST_F(GuideScreen, TheCaptureNoticeRefetchesKeepingTheFocusedEvent)
{
    start(1, at(DAY, 12, 10), {{0, DAY, 12, 0, 30, "A"}, {0, DAY, 12, 30, 30, "B"}}, [&] {
        open();
        // At 12:10 "A" is running. Focusing "B" makes a refetch that falls back to the running
        // event distinguishable from one that keeps the focus.
        keys({RC_RIGHT});
        test::Event event;
        event.tp = db_get_channel_tp_index(0);
        event.service_id = db_get_channel_service_id(0);
        // Start() gave the two stored events the numbers 1 and 2, so 50 adds a third and replaces
        // neither.
        event.event_id = 50;
        event.mjd = DAY;
        event.hour = 13;
        event.minute = 0;
        event.duration = 20;
        event.title = "Later";
        ASSERT_EQ(test::save(1, event), 0);
        post(MSG_UI_SI_EVENT_CAPTURE_NOTIFY);
        EXPECT_EQ(line(0).count, 3);
        EXPECT_EQ(focused_start(0), at(DAY, 12, 30));
    });
}

// Twenty channels make pages starting at 0, 8 and 16, the last with four lines. On every channel
// one event runs until 12:20 and the next starts then, so the start of the focused event tells
// which rule chose it.
TEST_F(GuideScreen, UpAndDownPageAtTheEdgesFocusingTheRunningEventOnEveryLine)
{
    std::vector<GuideEvent> events;
    for (int c = 0; c < 20; ++c) {
        events.push_back({c, DAY, 11, 50, 30, "Running " + std::to_string(c)});
        events.push_back({c, DAY, 12, 20, 40, "Next " + std::to_string(c)});
    }
    start(20, at(DAY, 12, 10), events, [&] {
        // Made current before opening, so that the guide opens on the second page and has pages on
        // both sides.
        set_cur_ch_index(8);
        open();
        ASSERT_EQ(chlist_page.page_start_index, 8);
        ASSERT_EQ(epg_ctx->current_line, 0u);
        EXPECT_STREQ(init_list.item_title[0], "TV 9");
        // A line change inside the page takes the event that overlaps the focused one.
        keys({RC_RIGHT, RC_DOWN});
        EXPECT_EQ(epg_ctx->current_line, 1u);
        EXPECT_EQ(focused_start(1), at(DAY, 12, 20));
        keys({RC_UP, RC_UP});
        EXPECT_EQ(chlist_page.page_start_index, 0);
        EXPECT_EQ(epg_ctx->current_line, 7u);
        for (uint32_t i = 0; i < EPG_LINES; ++i)
            EXPECT_EQ(focused_start(i), at(DAY, 11, 50)) << i;
        EXPECT_STREQ(init_list.item_title[0], "TV 1");
        keys({RC_DOWN});
        EXPECT_EQ(chlist_page.page_start_index, 8);
        EXPECT_EQ(epg_ctx->current_line, 0u);
        keys({RC_PAGE_UP});
        EXPECT_EQ(chlist_page.page_start_index, 16);
        EXPECT_EQ(chlist_page.list_fill_count, 4);
        EXPECT_EQ(line(3).count, 2);
        EXPECT_EQ(line(4).count, 0);
    });
}

TEST_F(GuideScreen, WhileRecordingsHoldBothTunersNoRowIsSkippedButOtherChannelsAreRefused)
{
    // A1, C1, B1, A2: recordings of A1 on tuner A and B1 on tuner B.
    frequencies = {346000, 362000, 354000, 346000};
    start(4, at(DAY, 12, 10), {{1, DAY, 12, 0, 60, "On C"}}, [&] {
        // The recording state is set directly, without running a recording: channel 0 on the first
        // tuner and channel 2 on the second.
        dvr_set_record_state(0, 1);
        dvr_set_record_channel(0, 0);
        dvr_set_rec_resource_status(0, 1u << 12);
        dvr_set_record_state(1, 1);
        dvr_set_record_channel(1, 2);
        dvr_set_rec_resource_status(1, 2u << 12);
        // Confirms the premise that channel 1, on a third frequency, cannot be tuned while both
        // tuners are held.
        ASSERT_EQ(ui_channel_tunable(1), 0);
        open();
        // A skipped row could not be focused, and the refusals below need the focus on the channel
        // that cannot be tuned.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(init_list.skip[row], 0) << row;
        keys({RC_DOWN});
        EXPECT_EQ(epg_ctx->current_line, 1u);
        keys({RC_OK});
        EXPECT_EQ(get_cur_ch_index(), 0);
        expect_popup(OSD_POPUP_MESSAGE, "Can't channel change while recording !");
        // OK and Info refuse with the same text but a different kind of pop-up, so the kind is
        // checked as well.
        keys({RC_INFO});
        EXPECT_EQ(ui_current_screen(), epg_handler); // no extended view
        expect_popup(OSD_POPUP_ICON_MESSAGE, "Can't channel change while recording !");
        // Row 2 is the channel recorded on the second tuner. Its frequency is already received, so
        // switching to it is allowed.
        keys({RC_DOWN, RC_OK});
        EXPECT_EQ(get_cur_ch_index(), 2);
    });
}

TEST_F(GuideScreen, RedSwitchesToTheOtherKindsListAndBackOnlyWhenItHasChannels)
{
    // Set before start(), which adds the radio channels after the three TV channels; the event on
    // channel 3 thus belongs to "Radio 1".
    radios = 2;
    start(3, at(DAY, 12, 10), {{3, DAY, 12, 0, 60, "On the radio"}}, [&] {
        open();
        ASSERT_EQ(db_access_index, 1);
        // The access index is 1 for the TV list and 0 for the radio list. The second press has a
        // last TV channel to return to, unlike the first, which takes the first radio channel.
        keys({RC_RED});
        EXPECT_EQ(db_access_index, 0);
        EXPECT_EQ(get_cur_ch_index(), 3); // the first radio channel: no last one stored
        EXPECT_EQ(chlist_page.list_fill_count, 2);
        EXPECT_EQ(line(0).count, 1);
        EXPECT_STREQ(init_list.item_title[0], "Radio 1");
        keys({RC_RED});
        EXPECT_EQ(db_access_index, 1);
        EXPECT_EQ(get_cur_ch_index(), 0); // the last TV channel
        EXPECT_EQ(chlist_page.list_fill_count, 3);
    });
}

TEST_F(GuideScreen, RedWithoutChannelsOfTheOtherKindChangesNothing)
{
    // No radio channels were added, so the switch would lead to an empty list; list, channel and
    // screen all have to stay.
    start(3, at(DAY, 12, 10), {}, [&] {
        open();
        keys({RC_RED});
        EXPECT_EQ(db_access_index, 1);
        EXPECT_EQ(get_cur_ch_index(), 0);
        EXPECT_EQ(chlist_page.list_fill_count, 3);
        EXPECT_EQ(ui_current_screen(), epg_handler);
    });
}

// ---- Reservations

TEST_F(GuideScreen, AnEventStartedAMinuteAgoIsReservedWithItsItem)
{
    // The event began at 12:09, one minute before the clock, which still counts as reservable. The
    // one that began two minutes ago in the next test does not.
    start(2, at(DAY, 12, 10), {{0, DAY, 12, 9, 31, "News"}, {0, DAY, 12, 40, 30, "Next"}}, [&] {
        db_set_channel_lock(0, 1);
        open();
        keys({RC_RECORD});
        const std::vector<manager_msg> sent = timer_messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_RTM_ADD_ITEM);
        // The message carries the address of an allocated item, and whoever receives it frees it.
        // Here the test is the receiver.
        auto *item = reinterpret_cast<uint8_t *>(sent[0].p1);
        EXPECT_EQ(item[0], 1); // the channel's lock flag
        EXPECT_EQ(item[1], RR_ONCE);
        EXPECT_EQ(rr_get_channel(item), 0);
        EXPECT_EQ(rr_get_start(item), at(DAY, 12, 9));
        EXPECT_EQ(rr_get_end(item), at(DAY, 12, 40));
        for (int i = 12; i < 32; ++i)
            EXPECT_EQ(item[i], 0) << i;
        // The title with its first free number.
        EXPECT_EQ(std::string(rr_get_name(item)), "News-001");
        kernel::free(item);
        // Taken before the answer is posted, because the answer closes the pop-up. It is compared
        // at the end with a box drawn from the expected text.
        const std::vector<uint8_t> waiting = box_pixels();
        ASSERT_FALSE(waiting.empty());
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        post(MSG_UI_RTM_ADDED);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        // The mark is set when the manager confirms, not when the key is pressed.
        EXPECT_EQ(line(0).marks[0], 1);
        // Once the focus left it, the event's box is in the reserved colour with the mark.
        keys({RC_RIGHT});
        const Vela_Region *r = epg_ctx->line_regions[0];
        // The box starts at 9 minutes x 4 pixels + 1, its mark 2 pixels further in.
        EXPECT_EQ(r->pixels[20 * r->w + 60], 192);
        EXPECT_EQ(r->pixels[(2 + 8) * r->w + 37 + 2 + 8], 238);
        // The pop-up shown while waiting was "Set DVR record Timer".
        osd_popup_open(OSD_POPUP_MESSAGE, 0, 0, br_region_chain_ptr, 200, 1, "Set DVR record Timer",
                       nullptr, 0, VELA_POPUP_CENTRED);
        EXPECT_EQ(waiting, box_pixels());
    });
}

TEST_F(GuideScreen, RunningAndPastEventsCannotBeReserved)
{
    struct Case {
        const char *what;
        uint32_t now;
        GuideEvent event;
        const char *text;
    };
    // The first event is 12:08 to 12:38, begun two minutes ago and still running. The second is
    // 11:50 to 12:08, over before 12:10, and gets the other text.
    const Case cases[] = {
        {"started two minutes ago", at(DAY, 12, 10), {0, DAY, 12, 8, 30, "A"}, "Current event"},
        {"ended", at(DAY, 12, 10), {0, DAY, 11, 50, 18, "A"}, "Past event"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::in_fresh_process([&] {
            start(1, c.now, {c.event}, [&] {
                open();
                keys({RC_RECORD});
                EXPECT_TRUE(timer_messages().empty());
                expect_popup(OSD_POPUP_MESSAGE, c.text, "Can not reserve");
            });
        });
    }
}

TEST_F(GuideScreen, AnEventThatBeganAMinuteBeforeMidnightIsReservableAtMidnight)
{
    // One minute lies between 23:59 and 00:00, but the packed values differ by 65536 - 1439 =
    // 64097. The age of an event has to be counted across the change of day, not by subtracting.
    start(1, at(DAY, 0, 0), {{0, DAY - 1, 23, 59, 61, "Midnight"}}, [&] {
        open();
        keys({RC_RECORD});
        const std::vector<manager_msg> sent = timer_messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_RTM_ADD_ITEM);
        kernel::free(reinterpret_cast<void *>(sent[0].p1));
    });
}

TEST_F(GuideScreen, AMarkedEventIsCancelledAndItsMarkGoesWithTheAnswer)
{
    start(1, at(DAY, 12, 10), {{0, DAY, 12, 30, 30, "Later"}}, [&] {
        test::use_world();
        const test::Item item = test::item(RR_ONCE, 0, at(DAY, 12, 30), at(DAY, 13, 0), "Later");
        // Added before opening, so the event already has its mark when the line is first filled.
        // The item has the same channel and times as the event.
        reserved_rec_item_add(item.data());
        open();
        ASSERT_EQ(line(0).marks[0], 1);
        keys({RC_RECORD});
        const std::vector<manager_msg> sent = timer_messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_RTM_DELETE_ITEM);
        // Unlike the message that adds an item, this one carries no allocated memory, so there is
        // nothing to free.
        EXPECT_EQ(sent[0].p1, 0u);
        const std::vector<uint8_t> waiting = box_pixels();
        ASSERT_FALSE(waiting.empty());
        post(MSG_UI_RTM_DELETED);
        EXPECT_EQ(line(0).marks[0], 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        osd_popup_open(OSD_POPUP_MESSAGE, 0, 0, br_region_chain_ptr, 200, 1,
                       "Clear DVR record Timer", nullptr, 0, VELA_POPUP_CENTRED);
        EXPECT_EQ(waiting, box_pixels());
    });
}

TEST_F(GuideScreen, AFullListAnswersAfterSetDvrRecordTimer)
{
    start(1, at(DAY, 12, 10), {{0, DAY, 12, 30, 30, "Later"}}, [&] {
        open();
        // In the menu language: English, then German.
        const char *const full[] = {"Reserved Record List is Full",
                                    "Liste geplanter Aufnahmen ist voll"};
        // The same event serves both languages: a refused reservation sets no mark, so the next
        // press asks to add it again and not to cancel it.
        for (uint8_t language : {0, 1}) {
            ui_text_select_column(language);
            keys({RC_RECORD});
            ASSERT_EQ(timer_messages().size(), 1u);
            post(MSG_UI_RTM_LIST_FULL);
            expect_popup(OSD_POPUP_MESSAGE, full[language]);
            EXPECT_EQ(line(0).marks[0], 0);
        }
        // The text column is global, so it is put back to English.
        ui_text_select_column(0);
    });
}

TEST_F(GuideScreen, NothingIsReservedOnAnEmptyLineOrWhenTheSendFails)
{
    start(2, at(DAY, 12, 10), {{0, DAY, 12, 30, 30, "Later"}}, [&] {
        open();
        focus_line(1);
        keys({RC_RECORD});
        EXPECT_TRUE(timer_messages().empty());
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        focus_line(0);
        // With the queue gone the send fails and no answer will come. The waiting pop-up is closed
        // by the answer, so it must not open in this case.
        msgQDelete(qid_rec_tmr_manager);
        keys({RC_RECORD});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE); // no "Set DVR record Timer" for ever
    });
}

TEST_F(GuideScreen, NinetyNineMegabytesFreeIsAFullDiskAndAHundredAreEnough)
{
    struct Case {
        uint64_t sectors;
        uint32_t megabytes;
        bool sent;
    };
    // The limit is 100 megabytes, with 100 itself still enough. The last case has no disk at all
    // and is refused in the same way as a full one.
    const Case cases[] = {{DISK_99_MB, 99, false}, {DISK_100_MB, 100, true}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.megabytes);
        test::in_fresh_process([&] {
            start(
                1, at(DAY, 12, 10), {{0, DAY, 12, 30, 30, "Later"}},
                [&] {
                    uint32_t megabytes = 0;
                    drv_fs_get_total_remain_space(&megabytes);
                    // Checks the premise of the case before the key is pressed; without a disk the
                    // figure stays 0.
                    ASSERT_EQ(megabytes, c.megabytes);
                    open();
                    keys({RC_RECORD});
                    const std::vector<manager_msg> sent = timer_messages();
                    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
                    for (const manager_msg &m : sent)
                        kernel::free(reinterpret_cast<void *>(m.p1));
                    // "HDD is full !" is live TV's pop-up with OK.
                    EXPECT_EQ(osd_popup_get_kind(), c.sent ? OSD_POPUP_MESSAGE : OSD_POPUP_KEY);
                },
                c.sectors);
        });
    }
}

// ---- The extended view

TEST_F(GuideScreen, TheExtendedViewPagesAndReturnsToTheSameFocusAndWindow)
{
    // Thirty lines do not fit on one page, so the second event has pages to turn while the first,
    // with a single word, has one.
    std::string long_text;
    for (int i = 0; i < 30; ++i)
        long_text += "Line " + std::to_string(i) + " of a long description.\n";
    const std::vector<GuideEvent> events = {{0, DAY, 12, 0, 30, "First", "Short."},
                                            {0, DAY, 12, 30, 30, "Second", long_text}};
    start(1, at(DAY, 12, 10), events, [&] {
        open();
        keys({RC_INFO});
        ASSERT_EQ(ui_current_screen(), epg_ext_handler);
        const uint16_t first = epg_ext_shown();
        EXPECT_EQ(epg_ext_page_count(), 1);
        // Only the next event's arrow: the previous one's place (310, 8) keeps the background.
        const Vela_Region *frame = epg_ext_frame();
        ASSERT_NE(frame, nullptr);
        // Counts the pixels in the arrow's colour in a field of 11 by 15 at the given x. A count
        // is enough to tell whether an arrow is there without fixing its exact shape.
        auto arrow_pixels = [&](int32_t x) {
            int n = 0;
            for (int32_t y = 8; y < 23; ++y)
                for (int32_t i = x; i < x + 11; ++i)
                    n += frame->pixels[y * frame->w + i] == 214;
            return n;
        };
        EXPECT_EQ(arrow_pixels(310), 0);
        EXPECT_GT(arrow_pixels(325), 50);
        // Both keys have nowhere to go: Down has no second page, and Left has no earlier event.
        keys({RC_DOWN, RC_LEFT});
        EXPECT_EQ(epg_ext_page(), 0);
        EXPECT_EQ(epg_ext_shown(), first); // no earlier event
        keys({RC_RIGHT});
        EXPECT_NE(epg_ext_shown(), first);
        EXPECT_GT(epg_ext_page_count(), 1);
        // Up on the first page must stay at 0 and not go below it.
        keys({RC_UP});
        EXPECT_EQ(epg_ext_page(), 0);
        keys({RC_DOWN});
        EXPECT_EQ(epg_ext_page(), 1);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), epg_handler);
        EXPECT_FALSE(epg_ext_is_open());
        // The extended view had moved on to "Second", but the guide keeps the focus it had when
        // the view was opened.
        EXPECT_EQ(focused_start(0), at(DAY, 12, 0));
        EXPECT_EQ(epg_ctx->window_start, at(DAY, 12, 0));
    });
}

} // namespace
