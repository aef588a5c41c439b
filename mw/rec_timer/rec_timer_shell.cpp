// The console's shell "rec_timer>": the reserved-recording list, and generators of test timers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/zapping.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "platform/kernel/kernel.h"

namespace
{

// Lets someone at the console list, shift, clear and generate reserved recordings. A loop prints
// the prompt and reads one line; it handles the two leaving words itself and looks the rest up in
// a table whose rows call the functions above it. Both generators share one routine, which empties
// the list, then offers random channels at staggered times to the conflict check and stores those
// that pass. That routine also keeps the counts of its last run, which the listing prints in its
// headings.
constexpr size_t LINE_BYTES = 128;
constexpr int TIMER_MINUTES = 20;
constexpr int SAME_TIME_MINUTES = 10;
constexpr int SAME_TIME_ITEMS = 20;
constexpr int TIMER_GAP_MINUTES = 5;
constexpr int FIRST_START_MINUTES = 2;
/// A generator stops after so many picks in a row that gave no item: the channels left all
/// conflict, or there are too few of them.
constexpr int FRUITLESS_PICKS = 1000;

/// The items of each kind that the last generator run added.
struct generator_counts {
    int once, daily, weekly;
};
// Reset by generate() only after the clock was read, so a run that ends in "time error" leaves the
// earlier counts. They say nothing about items stored in other ways: `list 1` can print DAILY REC
// ITEM(0) above a daily row.
generator_counts last_run;

const char *const HELP[] = {
    "+------------------------------------------------------+\n",
    "|quit or exit : command exit\n",
    "|all_del : reserved rec item all delete\n",
    "|timer : reserved rec item generate\n",
    "|list [0-2] : display update_type\n",
    "|tc [value] : rec item time changed\n",
    "|d_start : display start rec item\n",
    "+------------------------------------------------------+\n",
};

// Compares only as many characters as the word has, so a line that merely begins with it matches
// as well: "exit now" counts as exit.
bool is(const char *line, const char *word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

struct shown_time {
    int year, month, day, hour, minute;
};

shown_time split(uint32_t time)
{
    date_ymd date;
    mjd_to_ymd(&date, rr_date(time));
    const int minute = rr_minute(time);
    // The calendar gives the year as an offset from 2000. Minute 1410 becomes 1410 / 60 = 23 and a
    // remainder of 30, so 23:30.
    return {date.year + 2000, date.month, date.day, minute / MINUTES_PER_HOUR,
            minute % MINUTES_PER_HOUR};
}

void time_change(const char *text)
{
    int value = 0;
    if (std::sscanf(text, "%d", &value) != 1 || value <= 0)
        return;
    // Only items whose minutes are both at least the value move, so that no minute of the day
    // wraps into the date.
    for (reserved_rec_entry &entry : reserved_rec_list) {
        uint8_t *item = entry.item;
        const uint32_t start = rr_get_start(item), end = rr_get_end(item);
        if (!rr_is_used(item) || rr_minute(start) < value || rr_minute(end) < value)
            continue;
        // The minute is the low half of the packed time, so the subtraction borrows nothing from
        // the date as long as the minute is at least the value: 600 less 5 gives 595. Minute 4
        // less 5 would give the day before with minute 65535.
        rr_set_start(item, start - static_cast<uint32_t>(value));
        rr_set_end(item, end - static_cast<uint32_t>(value));
    }
}

void show_started()
{
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const reserved_rec_entry &entry = reserved_rec_list[i];
        if (!rr_is_used(entry.item) || entry.status != RR_RECORDING)
            continue;
        const shown_time s = split(rr_get_start(entry.item)), e = split(rr_get_end(entry.item));
        kernel::printf("%03d :Status(%d) - %d :%d/%02d/%02d %02d : %02d ~ %d/%02d/%02d %02d : "
                       "%02d [%s]\n",
                       i, entry.status, rr_get_update_type(entry.item), s.year, s.month, s.day,
                       s.hour, s.minute, e.year, e.month, e.day, e.hour, e.minute,
                       rr_get_name(entry.item));
    }
}

void list_items(const char *text)
{
    // One above the three repeat kinds, so it equals no item's type. `list`, `list 7` and `list
    // -1` all end up here, while `list x` prints the example and lists nothing.
    constexpr int ALL = 3;
    int kind = ALL;
    if (*text != '\0' && std::sscanf(text, "%d", &kind) != 1) {
        kernel::printf("ex) list 0\n");
        return;
    }
    if (kind < 0 || kind > ALL)
        kind = ALL;
    switch (kind) {
    case RR_ONCE:
        kernel::printf("ONCE REC ITEM(%d) =========================================\n",
                       last_run.once);
        break;
    case RR_DAILY:
        kernel::printf("DAILY REC ITEM(%d) =========================================\n",
                       last_run.daily);
        break;
    case RR_WEEKLY:
        kernel::printf("WEEKLY REC ITEM(%d) ========================================\n",
                       last_run.weekly);
        break;
    default:
        kernel::printf("ALL REC ITEM(%d) ===========================================\n",
                       reserved_rec_get_count());
        break;
    }
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const reserved_rec_entry &entry = reserved_rec_list[i];
        if (!rr_is_used(entry.item) || (kind != ALL && rr_get_update_type(entry.item) != kind))
            continue;
        const shown_time s = split(rr_get_start(entry.item)), e = split(rr_get_end(entry.item));
        kernel::printf("%03d : Stat-%d Type-%d %d/%02d/%02d %02d:%02d ~ %d/%02d/%02d %02d:%02d "
                       "[%s]\n",
                       i, entry.status, rr_get_update_type(entry.item), s.year, s.month, s.day,
                       s.hour, s.minute, e.year, e.month, e.day, e.hour, e.minute,
                       rr_get_name(entry.item));
    }
}

/// How a generator chooses its items.
struct generator {
    int items;   ///< to add
    int minutes; ///< each item's length
    bool apart;  ///< each on a transponder other than the two references
};

void generate(const generator &g)
{
    uint32_t now;
    // Asked before the list is cleared, so that a box without a valid time keeps its items.
    if (!rr_now(&now)) {
        kernel::printf("time error\n");
        return;
    }
    reserved_rec_clear_all();
    // Held over the whole loop, so that no task that takes this lock can slip an item in between a
    // pick's conflict check and its storing.
    reserved_rec_lock();
    std::srand(gpt_get_ms());
    last_run = {};
    // Also the divisor of the random pick; the loop's test for 0 keeps the division from being
    // reached when there is no valid channel.
    const uint16_t valid = db_count_valid_channels();
    uint32_t start = rr_time_add(now, FIRST_START_MINUTES);
    // 0xFFFF means none yet, here and in tp_before.
    uint16_t previous = 0xFFFF;
    uint16_t tp_before = 0xFFFF;
    uint16_t tp_reference = db_get_channel_tp_index(get_cur_ch_index());
    int added = 0;
    for (int fruitless = 0; added < g.items && reserved_rec_get_count() < RR_MAX_ITEMS &&
                            valid != 0 && fruitless < FRUITLESS_PICKS;
         ++fruitless) {
        const auto channel = static_cast<uint16_t>(std::rand() % valid);
        if (channel == previous || !db_is_tv_channel(channel) || !db_is_valid_channel(channel))
            continue;
        // Set before the later tests, so a channel that fails them is not picked twice running
        // either. With a single channel the second item never comes, and the loop ends after its
        // 1000 fruitless picks.
        previous = channel;
        const uint16_t tp = db_get_channel_tp_index(channel);
        if (g.apart && (tp == tp_before || tp == tp_reference))
            continue;
        uint8_t item[RR_ITEM_BYTES];
        reserved_rec_item_clear(item);
        rr_set_update_type(item, RR_DAILY);
        rr_set_channel(item, channel);
        rr_set_start(item, start);
        rr_set_end(item, rr_time_add(start, static_cast<uint32_t>(g.minutes)));
        char name[RR_NAME_BYTES];
        std::snprintf(name, sizeof name, "CH(%02d)_TP(%02d)_%03d", channel, tp,
                      reserved_rec_get_count());
        rr_set_name(item, name);
        if (reserved_rec_check_item_conflict(item))
            continue;
        reserved_rec_store_new(item);
        ++last_run.daily;
        ++added;
        // Moves on only after an item was stored, so the starts stay exactly five minutes apart
        // however many picks fail: 10:02, 10:07, 10:12. The items are longer than this gap and
        // overlap, which is why each needs the conflict check.
        start = rr_time_add(start, TIMER_GAP_MINUTES);
        if (g.apart) {
            // Keeps the transponders of the last two items. At first the reference is the current
            // channel's; after an item on A the pair is current and A, after one on B it is A and
            // B.
            tp_reference = tp_before == 0xFFFF ? tp_reference : tp_before;
            tp_before = tp;
        }
        // The loop's own increment follows, so the next pick counts from 0.
        fruitless = -1;
    }
    kernel::printf("add_items(%d) once(%d) daily(%d) weekly(%d)\n", added, last_run.once,
                   last_run.daily, last_run.weekly);
    reserved_rec_unlock();
}

void make_timers(const char *text)
{
    int count = RR_MAX_ITEMS;
    if (std::sscanf(text, "%d", &count) != 1 || count > RR_MAX_ITEMS)
        count = RR_MAX_ITEMS;
    // No number, or one above 128, asks for a full list. A negative one asks for no items, yet
    // generate() still empties the list.
    generate({count < 0 ? 0 : count, TIMER_MINUTES, false});
}

void show_help(const char *)
{
    for (const char *text : HELP)
        kernel::printf("%s", text);
}

/// A row's action of a function of the argument text, blanks before it skipped.
template <void (*function)(const char *)>
void with_argument(const char *rest)
{
    while (*rest == ' ')
        ++rest;
    function(rest);
}

void same_time(const char *)
{
    generate({SAME_TIME_ITEMS, SAME_TIME_MINUTES, true});
}

// The number in each row is the length of its word and has to change with it.
constexpr shell_word WORDS[] = {
    {"help", 4, show_help},
    {"all_del", 7, shell_call<reserved_rec_clear_all>},
    {"tc", 2, with_argument<time_change>},
    {"d_start", 7, shell_call<show_started>},
    {"list", 4, with_argument<list_items>},
    {"timer", 5, with_argument<make_timers>},
    {"same_time", 9, same_time},
};

} // namespace

int rec_timer_shell(const char *)
{
    char line[LINE_BYTES];
    for (;;) {
        kernel::printf("rec_timer>");
        // A terminal that hung up leaves the shell; the next user starts logged out at the top.
        if (!dbg_shell_gets(line, sizeof line))
            return 0;
        if (line[0] == '\0')
            continue;
        // Tested ahead of the table, because leaving means returning from this function, which a
        // row's function cannot do.
        if (is(line, "quit") || is(line, "exit"))
            return 0;
        if (!shell_run_word(WORDS, line))
            kernel::printf("Invalid command [%s]\n", line);
    }
}
