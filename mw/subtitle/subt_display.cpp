// The display controller: the engine DVB_ENGINE, which drops late pages and forwards the others to
// the display queue, and the display timer DVB_TIMER, which shows each page at its presentation
// tick and hides it at its time-out.
#include "drv/common/os/os.h"
#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_decoder.h"
#include "platform/kernel/kernel.h"

namespace
{

/// A deadline this far ahead stands for none.
constexpr uint32_t NO_DEADLINE = 0x0FFFFFFF;
/// The longest single wait for a page's presentation, in ticks.
constexpr uint32_t MAX_WAIT_TICKS = 512;

/// a - b as a signed tick difference.
int32_t ticks_between(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

/// Sets the task's running flag and lets it leave its park.
uint32_t start_running(volatile uint32_t &running, subt_semaphore start)
{
    running = 1;
    subt_semaphore_signal(start);
    return 0;
}

/// Clears the running flag; false, with the line, when the task was not running.
bool stop_running(volatile uint32_t &running, const char *not_running_line)
{
    if (!running) {
        kernel::printf("%s", not_running_line);
        return false;
    }
    running = 0;
    return true;
}

bool spawn(const char *name, os_task_entry entry)
{
    return os_create_process(name, entry, 0, 0, SUBT_TASK_STACK_BYTES, SUBT_TASK_PRIORITY) != 0;
}

// ---- Engine

void Engine(uint32_t)
{
    for (;;) {
        subt_semaphore_signal(SubtHandle.engine_stopped);
        subt_semaphore_wait(SubtHandle.engine_start);
        auto *const prepare = SubtHandle.service.prepare;
        void *const handle = SubtHandle.service_handle;
        uint32_t late = 0;
        while (SubtHandle.engine_running) {
            PageRecord page{};
            const int removed = fcBuffer_Remove(SubtHandle.page_queue, &page);
            if (!SubtHandle.engine_running)
                break;
            if (removed != FCBUFFER_OK) {
                subt_task_delay(1);
                continue;
            }
            if (page.sequence != SubtHandle.sequence) {
                subt_page_done(&page);
                continue;
            }
            const uint32_t now = subt_time_now();
            if (ticks_between(now, page.presentation_tick + SubtHandle.ticks_per_second / 4) > 0) {
                subt_page_done(&page);
                ++late;
                if (late % 3 == 0)
                    SubtHandle.state = DECODER_ACQUIRING;
                if (late % 9 == 0)
                    kernel::printf("## Engine: decoder is definitely too slow\n");
                continue;
            }
            late = 0;
            DisplayItem item{};
            // A page that plans its epoch came here in mode 1, before the automatic standard
            // switched: its regions were not all known when it was queued, so it goes on as in
            // mode 1 and the timer binds and prepares it at its presentation time.
            if (subt_mode() == STSUBT_MODE_EDS && page.kind != PAGE_KIND_PLAN) {
                const uint32_t error = prepare ? prepare(&page, handle, &item.display) : 1;
                subt_page_done(&page);
                if (error != 0) {
                    kernel::printf("## Engine: Error preparing display ##\n");
                    continue;
                }
            } else {
                item.page = page;
                item.page.regions = SubtHandle.comp->regions;
            }
            item.presentation_tick = page.presentation_tick;
            item.timeout_tick = page.timeout_tick;
            item.sequence = SubtHandle.sequence;
            fcBuffer_Insert(SubtHandle.display_queue, &item);
        }
    }
}

// ---- Timer

struct timer_state {
    void *shown; ///< the display on screen, or null
    uint32_t deadline;
    void *handle;
    SubtDisplayService service;

    void hide()
    {
        if (shown && service.hide)
            service.hide(handle, shown);
        shown = nullptr;
        deadline = subt_time_now() + NO_DEADLINE;
    }
};

/// Waits on the wake semaphore for up to MAX_WAIT_TICKS.
void timer_sleep(int32_t ticks)
{
    const int32_t wait = ticks > static_cast<int32_t>(MAX_WAIT_TICKS) ? MAX_WAIT_TICKS : ticks;
    if (wait > 0)
        subt_semaphore_wait_timeout(SubtHandle.timer_wake, &wait);
}

/// A page whose presentation tick has passed is dropped when its time-out comes before it or
/// more than half of its display time has gone.
bool too_late(const DisplayItem &item)
{
    const uint32_t presentation = item.presentation_tick;
    const uint32_t timeout = item.timeout_tick;
    if (ticks_between(presentation, subt_time_now()) > 0)
        return false;
    const uint32_t middle = presentation + (timeout - presentation) / 2;
    return ticks_between(timeout, presentation) < 0 || ticks_between(subt_time_now(), middle) > 0;
}

/// One item of the display queue. False when the timer is to park.
bool timer_item(timer_state &timer, DisplayItem &item)
{
    if (item.sequence + 3 < SubtHandle.sequence) {
        kernel::printf("## Timer: Obsolete Display %d", static_cast<int>(item.sequence));
        subt_page_done(&item.page);
        return true;
    }
    const uint32_t presentation = item.presentation_tick;
    if (ticks_between(presentation, timer.deadline) > 0) {
        const int32_t ahead = ticks_between(timer.deadline, subt_time_now());
        if (ahead > 0) {
            timer_sleep(ahead);
            if (!SubtHandle.timer_running)
                return false;
        }
        timer.hide();
    }
    const int32_t until = ticks_between(presentation, subt_time_now());
    if (until > 0) {
        timer_sleep(until);
        if (!SubtHandle.timer_running)
            return false;
    } else if (too_late(item)) {
        subt_page_done(&item.page);
        return true;
    }
    if (subt_mode() == STSUBT_MODE_NO_EDS && item.sequence == SubtHandle.sequence) {
        // The wait for the objects ends, and the page is dropped, once the page is as late as a
        // late page: objects that never come would otherwise hold every later page back until the
        // next page composition.
        while (SubtHandle.objects_pending != 0) {
            if (too_late(item)) {
                subt_page_done(&item.page);
                return true;
            }
            subt_task_delay(SubtHandle.ticks_per_second / 100);
            if (!SubtHandle.timer_running)
                return false;
        }
    }
    if (!item.display) {
        // The region list taken when the page was queued may predate region compositions of the
        // same display set; a page of the current epoch binds against the epoch's list as it is.
        if (item.page.kind == PAGE_KIND_PLAN && item.sequence == SubtHandle.sequence)
            item.page.regions = SubtHandle.comp->regions;
        if (item.page.kind == PAGE_KIND_PLAN && CompBuffer_BoundVisibleRegions(&item.page) != 0) {
            subt_page_done(&item.page);
            return true;
        }
        const uint32_t error = timer.service.prepare
                                   ? timer.service.prepare(&item.page, timer.handle, &item.display)
                                   : 1;
        subt_page_done(&item.page);
        if (error != 0) {
            kernel::printf("## Timer: Error preparing display ##\n");
            timer.deadline = subt_time_now() + NO_DEADLINE;
            return true;
        }
    }
    if (timer.service.show)
        timer.service.show(timer.handle, item.display);
    timer.shown = item.display;
    timer.deadline = item.timeout_tick;
    return true;
}

void Timer(uint32_t)
{
    timer_state timer{};
    for (;;) {
        timer.hide();
        subt_semaphore_signal(SubtHandle.timer_stopped);
        subt_semaphore_wait(SubtHandle.timer_start);
        // A wake-up given by the last stop must not cut the first wait of this run short.
        const int32_t no_wait = 0;
        while (subt_semaphore_wait_timeout(SubtHandle.timer_wake, &no_wait) == 0) {
        }
        timer.service = SubtHandle.service;
        timer.handle = SubtHandle.service_handle;
        timer.deadline = subt_time_now() + NO_DEADLINE;
        while (SubtHandle.timer_running) {
            const int32_t left = ticks_between(timer.deadline, subt_time_now());
            DisplayItem item{};
            int removed = FCBUFFER_TIMEOUT;
            if (left > 0)
                removed = fcBuffer_Remove_Timeout(SubtHandle.display_queue, &item, left);
            if (!SubtHandle.timer_running)
                break;
            if (removed != FCBUFFER_OK) {
                timer.hide(); // the page's time-out
                continue;
            }
            if (!timer_item(timer, item))
                break;
        }
    }
}

} // namespace

void subt_page_done(const PageRecord *page)
{
    if (page->visible && page->visible->owner > SubtHandle.done_serial)
        SubtHandle.done_serial = page->visible->owner;
}

uint32_t Engine_Create()
{
    SubtHandle.engine_start = subt_semaphore_create_fifo(0);
    SubtHandle.engine_stopped = subt_semaphore_create_fifo(0);
    SubtHandle.engine_running = 0;
    if (!SubtHandle.engine_start || !SubtHandle.engine_stopped || !spawn("DVB_ENGINE", Engine)) {
        kernel::printf("Engine_Create: impossible to create  engine task!\n");
        return STSUBT_ERROR_NO_MEMORY;
    }
    subt_semaphore_wait(SubtHandle.engine_stopped);
    return 0;
}

uint32_t Engine_Start()
{
    return start_running(SubtHandle.engine_running, SubtHandle.engine_start);
}

uint32_t Engine_Stop()
{
    if (!stop_running(SubtHandle.engine_running,
                      "** Engine_Stop: Error: Engine is not running **\n"))
        return STSUBT_ERROR_NOT_RUNNING;
    fcBuffer_AbortRemove(SubtHandle.page_queue);
    fcBuffer_AbortInsert(SubtHandle.display_queue);
    const int32_t wait = static_cast<int32_t>(SubtHandle.ticks_per_second * 5);
    if (subt_semaphore_wait_timeout(SubtHandle.engine_stopped, &wait) != 0)
        kernel::printf("## Engine_Stop: Engine Did Not Stop ##\n");
    return 0;
}

uint32_t Timer_Create()
{
    SubtHandle.timer_start = subt_semaphore_create_fifo(0);
    SubtHandle.timer_stopped = subt_semaphore_create_fifo(0);
    SubtHandle.timer_wake = subt_semaphore_create_fifo(0);
    SubtHandle.timer_running = 0;
    if (!SubtHandle.timer_start || !SubtHandle.timer_stopped || !SubtHandle.timer_wake ||
        !spawn("DVB_TIMER", Timer)) {
        kernel::printf("Timer_Create: Impossible to create Timer task!\n");
        return STSUBT_ERROR_NO_MEMORY;
    }
    subt_semaphore_wait(SubtHandle.timer_stopped);
    return 0;
}

uint32_t Timer_Start()
{
    return start_running(SubtHandle.timer_running, SubtHandle.timer_start);
}

uint32_t Timer_Stop()
{
    if (!stop_running(SubtHandle.timer_running,
                      "** Timer_Stop: Error: Display Timer is not running **\n"))
        return STSUBT_ERROR_NOT_RUNNING;
    fcBuffer_AbortRemove(SubtHandle.display_queue);
    subt_semaphore_signal(SubtHandle.timer_wake);
    const int32_t wait = static_cast<int32_t>(SubtHandle.ticks_per_second * 8);
    subt_semaphore_wait_timeout(SubtHandle.timer_stopped, &wait);
    return 0;
}
