// Reception of DVB subtitles on demultiplexer 0, and the decoder's start and stop.
#include "mw/subtitle/subt_reception.h"

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/subtitle/subt_decoder.h"
#include "platform/kernel/kernel.h"

subt_reception_state subt_reception;
// Must exist before subt_main_start() or subt_main_stop() runs; both take it around their whole
// work.
subt_semaphore subt_control_mutex;

namespace
{

constexpr uint16_t XP0 = 0;

// The queue goes before the channel whose number it shares. `with_queue` is false when the queue
// was never allocated.
void free_channel(uint16_t channel, bool with_queue)
{
    if (with_queue)
        xp_queue_free(XP0, channel);
    xp_channel_free(XP0, channel);
}

/// A new reception (or none): ranges delivered before belong to the old one.
void next_generation()
{
    // Written out because ++ on a volatile is deprecated in C++20.
    subt_reception.generation = subt_reception.generation + 1;
}

} // namespace

int dvb_subt_alloc_channel(uint32_t *queue_start, uint32_t *queue_end, uint16_t *channel)
{
    const int allocated = xp_channel_allocate(XP0, SUBT_CHANNEL_KIND);
    if (allocated < 0) {
        kernel::printf("[E] dvb_subt: xp_channel_allocate fail\r\n");
        return -3;
    }
    const auto id = static_cast<uint16_t>(allocated);
    *channel = id;
    if (xp_queue_allocate(XP0, id, SUBT_QUEUE_BYTES) != 0) {
        kernel::printf("[E] dvb_subt: xp_queue_allocate fail\r\n");
        free_channel(id, false);
        return -4;
    }
    if (xp_queue_get_config(XP0, id, queue_start, queue_end) != 0) {
        kernel::printf("[E] dvb_subt: xp_queue_get_config fail\r\n");
        free_channel(id, true);
        return -4;
    }
    if (xp_queue_control(XP0, id, XP_ENABLE) != 0) {
        kernel::printf("[E] dvb_subt: xp_queue_control fail\r\n");
        free_channel(id, true);
        return -4;
    }
    if (xp_channel_set_unload_type(XP0, id, SUBT_UNLOAD_PARAMETER, SUBT_UNLOAD_TYPE) != 0) {
        kernel::printf("[E] dvb_subt: xp_channel_set_unload_type fail\r\n");
        free_channel(id, true);
        return -3;
    }
    // The notify is in place before the channel is enabled below, so no delivery can come without
    // a receiver.
    if (xp_channel_set_notify(XP0, id, 0, dvb_subt_data_notify) != 0) {
        free_channel(id, true);
        return -3;
    }
    if (xp_channel_control(XP0, id, XP_ENABLE) != 0) {
        // Taken off first, so that it is not left on a channel number that may be handed out
        // again.
        xp_channel_set_notify(XP0, id, 0, nullptr);
        free_channel(id, true);
        return -3;
    }
    return 0;
}

int dvb_subt_initialize(uint32_t *queue_start, uint32_t *queue_end, uint16_t *channel)
{
    // With a PID inserted the queue is in use, so nothing is set up and the three outputs stay
    // untouched.
    if (subt_reception.inserted)
        return 0;
    if (const int result = dvb_subt_alloc_channel(queue_start, queue_end, channel)) {
        kernel::printf("dvb_subt_initialize : %d\n", result);
        return 0;
    }
    subt_reception.read_offset = 0;
    return 1;
}

void dvb_subt_data_notify(const xp_queue_data_record *data)
{
    subt_reception_state &r = subt_reception;
    r.data_arrived = r.running ? 1 : 0;
    // The range stays held, so that the hardware cannot overwrite it before the filter has copied
    // it; the filter gives it back. Without a reader, or without room to remember it, it goes
    // back at once.
    const uint32_t in = r.ranges_in;
    // Both counters run freely and wrap, and the unsigned difference is still the number held: in
    // = 2 and out = 0xFFFFFFFE give 4. With 64 held, the next range is handed straight back. As 64
    // divides 2^32, the slot sequence continues across the wrap.
    if (!r.running || in - r.ranges_out >= SUBT_DELIVERED_RANGES) {
        xp_queue_free_data(XP0, data->channel, data->address, data->length);
        return;
    }
    // The slot has to be filled before ranges_in moves on, because the counter is what announces
    // it to the filter.
    r.ranges[in % SUBT_DELIVERED_RANGES] = {data->address, data->length, r.generation};
    r.ranges_in = in + 1;
}

int dvb_subt_set_pid(uint16_t channel, uint16_t pid)
{
    return xp_channel_set_pid(XP0, channel, pid) == 0 ? 0 : -5;
}

int dvb_subt_clear_pid(uint16_t channel)
{
    return dvb_subt_set_pid(channel, XP_PID_NONE);
}

int dvb_subt_insert_pid(uint16_t channel, uint16_t pid)
{
    // Refused before the generation changes, so ranges of the reception under way keep their
    // number.
    if (subt_reception.inserted) {
        kernel::printf("dvb_subt_started: %d\n", subt_reception.inserted);
        return 0;
    }
    next_generation();
    // Every step runs even if an earlier one failed. The codes are ORed together, so only zero or
    // not zero has a meaning: -5 | -1 is just -1.
    int results = dvb_subt_set_pid(channel, pid);
    results |= xp_queue_control(XP0, channel, XP_RESET);
    results |= xp_queue_control(XP0, channel, XP_ENABLE);
    results |= xp_channel_control(XP0, channel, XP_ENABLE);
    if (results != 0) {
        kernel::printf("dvb_subt_insert_pid : %d\n", results);
        return 0;
    }
    subt_reception.inserted = 1;
    return 1;
}

int stop_dvb_subt_reception(uint16_t channel)
{
    if (subt_reception.inserted != 1)
        return 0;
    // The PID goes first and the channel next, so nothing more flows in when the queue is reset.
    int results = dvb_subt_clear_pid(channel);
    results |= xp_channel_control(XP0, channel, XP_DISABLE);
    results |= xp_queue_control(XP0, channel, XP_RESET);
    // Counted even when a step failed, so ranges taken before the stop no longer match.
    next_generation();
    if (results != 0) {
        kernel::printf("stop_dvb_subt_reception : %d\n", results);
        return 0;
    }
    subt_reception.inserted = 0;
    return 1;
}

void subt_main_init()
{
    const STSUBT_InitParams params = {0, 0, 0};
    if (STSUBT_Init(&params) != 0)
        kernel::printf("Main: error Initializing the driver\n");
    if (STSUBT_Start() != 0)
        kernel::printf("Main: error Starting the driver\n");
    dvb_subt_initialize(&subt_reception.queue_start, &subt_reception.queue_end,
                        &subt_reception.channel);
}

void subt_main_start(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page)
{
    subt_semaphore_wait(subt_control_mutex);
    // A start while running ignores its arguments. A new stream takes effect only after a stop.
    if (!subt_reception.running) {
        const STSUBT_Stream stream = {0, composition_page, ancillary_page};
        // The decoder knows its pages before the PID lets data in.
        if (STSUBT_SetStream(&stream, 0) != 0)
            kernel::printf("Main: error setting stream.\n");
        dvb_subt_insert_pid(subt_reception.channel, pid);
        // Set last: until then the notify gives every delivery back at once.
        subt_reception.running = 1;
    }
    subt_semaphore_signal(subt_control_mutex);
}

void subt_main_stop()
{
    subt_semaphore_wait(subt_control_mutex);
    if (subt_reception.running) {
        stop_dvb_subt_reception(subt_reception.channel);
        subt_reception.running = 0;
        // Cleared after `running`, since a notify that still saw it running would set this flag
        // again.
        subt_reception.data_arrived = 0;
    }
    subt_semaphore_signal(subt_control_mutex);
}

int drv_subt_is_running()
{
    return subt_reception.running;
}

int drv_subt_is_decoding(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page)
{
    // Compared with the remembered stream, not with the decoder's own copy. All three numbers must
    // match, and the answer is 0 whenever decoding is stopped.
    return subt_reception.running && subt_reception.pid == pid &&
           subt_reception.composition_page == composition_page &&
           subt_reception.ancillary_page == ancillary_page;
}
