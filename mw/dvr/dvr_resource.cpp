// Who holds which tuner, TS input, record bucket and the playback path.
#include "drv/minta/gpio/gpio.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_state.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "platform/kernel/kernel.h"

namespace
{

// Keeps the account of tuners, TS inputs and record buckets as 16-bit masks and picks a free
// combination for a new recording, descramble pass or playback. Bits 12-13 name the tuner, bits
// 8-9 the input and bits 2-5 the four buckets, two per demultiplexer. Each record slot has a mask,
// live TV and playback share another, and the main mask is the union that
// dvr_update_main_resource() rebuilds from them. The allocators hand a mask back to the caller
// without storing it in a slot, though the descramble one may move live TV to the other input on
// the way. Which transponder a slot uses is looked up from its channel.
constexpr uint16_t LIVE_DEFAULT_A = 0x1100;
constexpr uint16_t LIVE_DEFAULT_B = 0x2100;
constexpr uint16_t NO_TP = 0xFFFF;

// Bucket 0 is 0x04, bucket 3 is 0x20. Buckets 0 and 1 belong to demux 1, buckets 2 and 3 to demux
// 2.
uint16_t bucket_bit(uint8_t bucket)
{
    return static_cast<uint16_t>(1u << (bucket + 2));
}

/// A slot recording a service (requested or in use): one whose mask names a transponder.
bool records_service(uint8_t slot)
{
    const uint16_t channel = record_file[slot].channel_index;
    return channel != DVR_NO_CHANNEL && channel != DVR_DESCRAMBLE_CHANNEL;
}

// Meaningful only for a slot that records_service() accepts, since the two special channel values
// name no transponder. slot_on_tp() tests that first.
uint16_t tp_of_slot(uint8_t slot)
{
    return db_get_channel_tp_index(record_file[slot].channel_index);
}

bool slot_on_tp(uint8_t slot, uint16_t tp)
{
    return records_service(slot) && tp_of_slot(slot) == tp;
}

void print_mask(const char *title, uint16_t mask)
{
    // For 0x1104 the fields read (1|1|04): tuner, input, and the low byte with the buckets.
    kernel::printf("%s:0x%04x(%01x|%01x|%02x)\n", title, mask, mask >> 12 & 0xF, mask >> 8 & 0xF,
                   mask & 0xFF);
}

/// A bucket of the demultiplexer whose field `field` the slot's mask has, free in main: 0-3 or 255.
uint8_t join_bucket(uint16_t slot_mask)
{
    // Looks in the main mask rather than in the slot's own, because the neighbouring bucket may
    // belong to any other slot. With 0x1104 as the only recording, bucket 0 is taken and the
    // answer is 1.
    const uint16_t main = dvr.main_resource;
    if (slot_mask & DVR_RESO_DEMUX1) {
        if (!(main & bucket_bit(0)))
            return 0;
        if (!(main & bucket_bit(1)))
            return 1;
    }
    if (slot_mask & DVR_RESO_DEMUX2) {
        if (!(main & bucket_bit(2)))
            return 2;
        if (!(main & bucket_bit(3)))
            return 3;
    }
    return 255;
}

/// 1 when a slot recording another transponder than `tp` holds one of `bits`.
bool held_elsewhere(uint16_t tp, uint16_t bits)
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (records_service(slot) && tp_of_slot(slot) != tp && (dvr.rec_resource[slot] & bits))
            return true;
    return false;
}

/// What a recording of live TV's transponder `tp` shares of live TV: its tuner (or input) among
/// `a` and `b`. Live TV may still hold one that a recording of another transponder carries, until
/// the tuner manager has moved it away: that one is never retuned, and the other is taken, when
/// no such recording holds it either. 0 when there is none.
uint16_t share_live(uint16_t tp, uint16_t live, uint16_t a, uint16_t b)
{
    // A live mask of 0x1100 gives tuner A, or TSS-0 when asked about the inputs. The first of the
    // pair wins if both bits are set.
    const uint16_t shared = (live & a) ? a : (live & b) ? b : 0;
    // The factory-test set routes each channel to its fixed tuner and input, whatever the mask.
    if (!shared || db_is_factory_test_db() || !held_elsewhere(tp, shared))
        return shared;
    // If another transponder's recording holds tuner A, tuner B is offered instead, and 0 when a
    // recording elsewhere holds B as well.
    const uint16_t other = shared == a ? b : a;
    return held_elsewhere(tp, other) ? 0 : other;
}

} // namespace

void dvr_resource_init()
{
    for (uint16_t &mask : dvr.rec_resource)
        mask = 0;
    // Both defaults start on TSS-0 and differ only in the tuner.
    dvr.live_resource = DB_GET_LIVE_TUNER_ID() == 2 ? LIVE_DEFAULT_B : LIVE_DEFAULT_A;
    dvr.main_resource = dvr.live_resource;
    dvr.ts_used[0] = dvr.ts_used[1] = 0;
    if (dvrmgr_debug) {
        kernel::printf("main resource : 0x%04x\n", dvr.main_resource);
        for (int slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            kernel::printf(" -record resource[%d] : 0x%04x\n", slot, dvr.rec_resource[slot]);
        kernel::printf(" -live/play resource : 0x%04x\n", dvr.live_resource);
    }
}

uint8_t dvr_reso_bit(uint16_t mask, int n)
{
    return mask >> n & 1;
}

uint8_t dvr_reso_field2(uint16_t mask, int n)
{
    // Reads a two-bit field: 0x2204 at bit 12 gives 2 for tuner B, at bit 8 gives 2 for TSS-1. A
    // result of 3 means both bits are set.
    return mask >> n & 3;
}

uint16_t dvr_get_main_resource_status()
{
    return dvr.main_resource;
}

void dvr_set_main_resource_status(uint16_t mask)
{
    // Lasts only until the next dvr_update_main_resource(), which builds the main mask anew from
    // the slots and live TV.
    dvr.main_resource = mask;
}

uint16_t dvr_get_rec_resource_status(uint8_t slot)
{
    return slot < DVR_RECORD_SLOTS ? dvr.rec_resource[slot] : 0;
}

void dvr_set_rec_resource_status(uint8_t slot, uint16_t mask)
{
    // Leaves the main mask as it was, so the caller has to follow with dvr_update_main_resource().
    // A slot out of range is ignored.
    if (slot < DVR_RECORD_SLOTS)
        dvr.rec_resource[slot] = mask;
}

uint16_t dvr_get_live_resource_status()
{
    return dvr.live_resource;
}

void dvr_set_live_resource_status(uint16_t mask)
{
    // The main mask does not follow by itself, unlike in zel_dvr_set_live_resource().
    dvr.live_resource = mask;
}

void dvr_update_main_resource()
{
    // A requested slot (state still 0) keeps its mask in the union: the start has ORed it in, and
    // a live tune while the record manager starts it must not hand its bucket out again. A freed
    // slot's mask is 0.
    uint16_t rec = 0;
    for (uint16_t mask : dvr.rec_resource)
        rec |= mask;
    dvr.main_resource = rec | dvr.live_resource;
    if (dvrmgr_debug)
        kernel::printf("chekc main resource, rec:0x%04x, live/play:0x%04x, main:0x%04x\n", rec,
                       dvr.live_resource, dvr.main_resource);
}

int zel_dvr_set_live_resource(uint8_t tuner, uint8_t input)
{
    // `tuner` is the field value, 1 for A and 2 for B, while `input` counts from 0. Tuner 2 with
    // input 1 gives 0x2200, and the low byte of the old mask is kept.
    dvr.live_resource =
        static_cast<uint16_t>(tuner << 12 | (input + 1) << 8 | (dvr.live_resource & 0xFF));
    dvr_update_main_resource();
    return 0;
}

int dvr_is_tuner_recording(uint8_t tuner)
{
    // `tuner` is compared as a field value, so 1 stands for A and 2 for B. Requested slots count
    // too, since their mask is already set.
    for (uint16_t mask : dvr.rec_resource)
        if (dvr_reso_field2(mask, 12) == tuner)
            return 1;
    return 0;
}

void dvr_set_ts_used_by_rec(uint8_t input, uint8_t v)
{
    // These flags stand apart from the masks: the allocators here do not read them, and a change
    // of mask does not update them.
    if (input < 2)
        dvr.ts_used[input] = v;
}

int zel_dvr_is_ts_used_by_rec(uint8_t input)
{
    return input < 2 ? dvr.ts_used[input] : 0;
}

uint8_t dvr_get_rec_bucket(uint8_t slot)
{
    if (slot >= DVR_RECORD_SLOTS)
        return 255;
    // Returns the lowest bucket in the mask, so 0x2210 gives 2. A free slot has mask 0 and gives
    // 255.
    for (uint8_t bucket = 0; bucket < 4; ++bucket)
        if (dvr.rec_resource[slot] & bucket_bit(bucket))
            return bucket;
    return 255;
}

uint8_t dvr_alloc_record_slot(uint8_t, uint8_t *slot)
{
    // A requested slot (its start not yet confirmed) is taken: its channel field is set, and the
    // one start request block is in flight for it.
    for (uint8_t s = 0; s < DVR_RECORD_SLOTS; ++s) {
        // The lowest free slot wins. When none is free, `*slot` is left untouched and the result
        // is 0.
        if (!dvr_is_slot_taken(s)) {
            *slot = s;
            return 1;
        }
    }
    kernel::printf("rec start fail, record index is full\n");
    return 0;
}

uint8_t dvr_alloc_resource(uint8_t action, uint16_t tp, uint16_t *mask)
{
    switch (action) {
    case DVR_ALLOC_RECORD:
        return dvr_alloc_rec_resource(tp, mask);
    case DVR_ALLOC_DESCRAMBLE:
        return dvr_alloc_descramble_resource(mask);
    case DVR_ALLOC_PLAY:
        return dvr_alloc_play_resource(mask);
    default:
        kernel::printf("Wrong action\n");
        return 0;
    }
}

uint8_t dvr_alloc_play_resource(uint16_t *mask)
{
    *mask = static_cast<uint16_t>((dvr.live_resource & 0xFF00) | DVR_RESO_PLAY);
    return 1;
}

// Chooses tuner, input and bucket in turn for a recording on transponder `tp`. A transponder
// already being recorded is joined, live TV's own is shared, and another one gets what live TV
// does not hold. On 0 nothing was written to `mask`, and on 1 the caller still has to enter it in
// the slot and the main mask. Example: with live TV and a first recording on `tp` as 0x1104, a
// second one gets the same tuner and input with bucket 1, 0x1108.
uint8_t dvr_alloc_rec_resource(uint16_t tp, uint16_t *mask)
{
    if ((dvr.main_resource & DVR_RESO_BUCKETS) == DVR_RESO_BUCKETS) {
        kernel::printf("Rec start fail.. Bucket is full\n");
        return 0;
    }
    const uint16_t live = dvr.live_resource;
    const bool live_on_tp = db_get_channel_tp_index(get_cur_ch_index()) == tp;
    // Any slot on the transponder will do to find its tuner, since a tuner receives one
    // transponder at a time.
    int first = -1;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS && first < 0; ++slot)
        if (slot_on_tp(slot, tp))
            first = slot;

    // Tuner.
    uint16_t tuner = 0;
    bool fresh_tuner = false;
    if (first >= 0) {
        const uint16_t held = dvr.rec_resource[first];
        if (held & DVR_RESO_TUNER_A) {
            tuner = DVR_RESO_TUNER_A;
        } else if (held & DVR_RESO_TUNER_B) {
            tuner = DVR_RESO_TUNER_B;
        } else {
            kernel::printf("tuner is not select\n");
            return 0;
        }
    } else if (!live_on_tp) {
        // Marks a tuner picked only because live TV does not hold it. Whether a recording holds it
        // is tested at the end: with live TV at 0x1100 and another transponder recorded at 0x2204,
        // a third transponder would pick tuner B and be refused there.
        fresh_tuner = true;
        if (!(live & DVR_RESO_TUNER_A)) {
            tuner = DVR_RESO_TUNER_A;
        } else if (!(live & DVR_RESO_TUNER_B)) {
            tuner = DVR_RESO_TUNER_B;
        } else {
            kernel::printf("tuner is not selete\n");
            return 0;
        }
    } else if (!(tuner = share_live(tp, live, DVR_RESO_TUNER_A, DVR_RESO_TUNER_B))) {
        kernel::printf("record start fail, tuner resource is full(i=%d) 1\n", DVR_RECORD_SLOTS);
        return 0;
    }

    // Input.
    uint16_t input = 0;
    bool fresh_input = false;
    // The input must be the one the transponder's stream already arrives on, so every slot on it
    // is asked before a new input is considered.
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS && !input; ++slot) {
        if (!slot_on_tp(slot, tp))
            continue;
        const uint16_t held = dvr.rec_resource[slot];
        if (held & DVR_RESO_TSS0)
            input = DVR_RESO_TSS0;
        else if (held & DVR_RESO_TSS1)
            input = DVR_RESO_TSS1;
    }
    if (!input) {
        if (!live_on_tp) {
            fresh_input = true;
            if (!(live & DVR_RESO_TSS0)) {
                input = DVR_RESO_TSS0;
            } else if (!(live & DVR_RESO_TSS1)) {
                input = DVR_RESO_TSS1;
            } else {
                kernel::printf("ts_select is not selete\n");
                return 0;
            }
        } else if (!(input = share_live(tp, live, DVR_RESO_TSS0, DVR_RESO_TSS1))) {
            kernel::printf("record start fail, tuner resource is full(i=%d) 4\n", DVR_RECORD_SLOTS);
            return 0;
        }
    }

    // Bucket: join a demultiplexer of this transponder, else open a whole free one.
    uint8_t bucket = 255;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS && bucket == 255; ++slot)
        if (slot_on_tp(slot, tp))
            bucket = join_bucket(dvr.rec_resource[slot]);
    if (bucket == 255) {
        // A new transponder needs a demultiplexer with both buckets free, because the two buckets
        // of one share its input. One bucket left over on another transponder's demultiplexer is
        // of no use.
        if (!(dvr.main_resource & DVR_RESO_DEMUX1)) {
            bucket = 0;
        } else if (!(dvr.main_resource & DVR_RESO_DEMUX2)) {
            bucket = 2;
        } else {
            kernel::printf("record start fail, dmx-bucket resource is full\n");
            return 0;
        }
    }

    // A tuner or input chosen as the one live TV does not hold may still carry another
    // transponder's recording: retuning it would cut that recording.
    if ((fresh_tuner && held_elsewhere(tp, tuner)) || (fresh_input && held_elsewhere(tp, input))) {
        kernel::printf(
            "record start fail, tuner/ts resource is used by another tp(0x%04x|0x%04x)\n", tuner,
            input);
        return 0;
    }

    *mask = static_cast<uint16_t>(tuner | input | bucket_bit(bucket));
    if (dvrmgr_debug)
        print_mask("rec resource", *mask);
    return 1;
}

// A descramble recording takes no tuner: its mask is TSS-0 plus a bucket, or a bucket alone when
// another descramble recording already holds TSS-0. If live TV sits on TSS-0 it is moved to TSS-1
// first. With live TV at 0x1100 and no recording, live becomes 0x1200 and the mask is 0x0104.
uint8_t dvr_alloc_descramble_resource(uint16_t *mask)
{
    // TSS-0 cannot be taken from a service being recorded, only from live TV. Past this loop, a
    // service that is recorded comes in on TSS-1.
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (records_service(slot) && (dvr.rec_resource[slot] & DVR_RESO_TSS0)) {
            kernel::printf("Descramble Rec start fail.. TSS-0 is not free\n");
            return 0;
        }
    }
    uint16_t input = 0;
    const uint16_t live = dvr.live_resource;
    if (!(dvr.main_resource & DVR_RESO_TSS0)) {
        input = DVR_RESO_TSS0;
    } else if (!(live & DVR_RESO_TSS0)) {
        input = 0; // another descramble recording holds TSS-0
    } else {
        bool recording = false;
        for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            recording |= records_service(slot);
        const uint8_t live_tuner = dvr_reso_field2(live, 12);
        if (!recording) {
            // TSS-1 gets live TV's tuner as its source before the demultiplexer is switched over
            // to it, so live TV continues on the same tuner.
            gpio_set_tss1_source(live_tuner);
            dvr_change_ts_to_demux(1, 0);
            dvr.live_resource = static_cast<uint16_t>((live & 0xFCFF) | DVR_RESO_TSS1);
            dvr_update_main_resource();
        } else {
            const uint16_t live_tp = db_get_channel_tp_index(get_cur_ch_index());
            int on_live = -1;
            for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS && on_live < 0; ++slot)
                if (slot_on_tp(slot, live_tp))
                    on_live = slot;
            // TSS-1 then carries another transponder's recording, and moving live TV there would
            // either cut that recording or show the wrong stream.
            if (on_live < 0)
                return 0;
            // Live TV goes over to that recording's tuner and TSS-1, which it takes its stream
            // from.
            const uint8_t tuner = dvr_reso_field2(dvr.rec_resource[on_live], 12);
            dvr_change_ts_to_demux(1, 0);
            db_set_live_tuner_id(tuner);
            dvr.live_resource =
                static_cast<uint16_t>((live & 0xCCFF) | tuner << 12 | DVR_RESO_TSS1);
            dvr_update_main_resource();
        }
        input = DVR_RESO_TSS0;
    }
    // Counts the recordings' masks only, not live TV's, and asks for a demultiplexer without any
    // recording on it.
    uint16_t recorded = 0;
    for (uint16_t held : dvr.rec_resource)
        recorded |= held;
    uint8_t bucket = 0;
    if (!(recorded & DVR_RESO_DEMUX1)) {
        bucket = 0;
    } else if (!(recorded & DVR_RESO_DEMUX2)) {
        bucket = 2;
    } else {
        kernel::printf("Descramble Rec start fail.. All demux is busy\n");
        return 0;
    }
    *mask = static_cast<uint16_t>(input | bucket_bit(bucket));
    if (dvrmgr_debug)
        print_mask("Descramble Rec resource", *mask);
    return 1;
}

// Tells whether recording `channel` would need a transponder more than can be received. The result
// is 0 when it fits, 1 when it conflicts and 2 when the slots already cover more than two
// transponders. `*tp` is written only with 1.
uint8_t dvr_check_tp_overlap(uint16_t channel, uint16_t *tp)
{
    struct group {
        bool used = false;
        uint16_t tp = NO_TP;
        uint8_t kind = 0;
    } groups[2];
    bool any = false;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (!records_service(slot))
            continue;
        any = true;
        const uint16_t slot_tp = tp_of_slot(slot);
        const uint8_t kind = record_file[slot].kind;
        group *g = nullptr;
        for (group &candidate : groups) {
            if (candidate.used && candidate.tp == slot_tp) {
                g = &candidate;
                break;
            }
            if (!candidate.used) {
                candidate.used = true;
                candidate.tp = slot_tp;
                g = &candidate;
                break;
            }
        }
        if (!g) {
            kernel::printf("tp overlap: rec_tp_index(%d) tp_overlap_0(%d) tp_overlap_1(%d)\n",
                           slot_tp, groups[0].tp, groups[1].tp);
            return 2;
        }
        // A transponder ranks as high as the highest kind recorded on it, so an instant recording
        // (4) outweighs a time shift (3) beside it.
        if (kind > g->kind)
            g->kind = kind;
    }
    if (!any)
        return 0;
    const uint16_t r = db_get_channel_tp_index(channel);
    if ((groups[0].used && groups[0].tp == r) || (groups[1].used && groups[1].tp == r))
        return 0;
    // Live TV's transponder is already being received, so it fits as long as the recordings cover
    // just one other.
    if (r == db_get_channel_tp_index(get_cur_ch_index()) && (!groups[0].used || !groups[1].used))
        return 0;
    // Names the transponder of lower rank, and the second one on a tie: kinds 3 and 4 give the
    // first group's. With a single recorded transponder there is none to choose between, and `*tp`
    // is 0xFFFF.
    if (groups[1].used && groups[0].kind < groups[1].kind)
        *tp = groups[0].tp;
    else
        *tp = groups[1].used ? groups[1].tp : NO_TP;
    return 1;
}

// Finds a move that brings two recordings of one transponder together on one demultiplexer, which
// leaves the other one whole for a new transponder. It only proposes: the return value is the slot
// to move, with its old and new mask, or DVR_NO_SLOT with both masks 0. The slot table is not
// changed here.
uint8_t dvr_realloc_rec_resource(uint16_t *old, uint16_t *fresh)
{
    *old = *fresh = 0;
    uint8_t taken[DVR_RECORD_SLOTS];
    int count = 0;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (record_file[slot].state != 0)
            taken[count++] = slot;
    // With one recording there is nothing to join, and with three both demultiplexers stay in use
    // whatever is moved.
    if (count != 2)
        return DVR_NO_SLOT;
    const uint8_t a = taken[0], b = taken[1];
    const uint16_t both = dvr.rec_resource[a] | dvr.rec_resource[b];
    if (!records_service(a) || !records_service(b) || tp_of_slot(a) != tp_of_slot(b))
        return DVR_NO_SLOT;
    // A field of 3 means both buckets of that demultiplexer are taken, so the two recordings are
    // already side by side.
    if (dvr_reso_field2(both, 2) == 3 || dvr_reso_field2(both, 4) == 3)
        return DVR_NO_SLOT;
    const uint8_t bucket = dvr_get_rec_bucket(a);
    if (bucket == 255)
        return DVR_NO_SLOT;
    // Flipping the lowest bit gives the other bucket of the same demultiplexer: 0 and 1, 2 and 3.
    // The moved slot takes over the first slot's tuner and input as well, so 0x1104 and 0x2210
    // turn the latter into 0x1108.
    const uint8_t partner = bucket ^ 1;
    *old = dvr.rec_resource[b];
    *fresh = static_cast<uint16_t>((dvr.rec_resource[a] & 0xFFC3) | bucket_bit(partner));
    if (dvrmgr_debug)
        kernel::printf("Re allocate resource[id:%d, old:0x%04x, new:0x%04x]\n", b, *old, *fresh);
    return b;
}

void dvr_change_ts_to_demux(uint8_t input, uint8_t demux)
{
    // Switches the route only. The masks are the caller's to update, as the descramble allocation
    // does right after its call.
    bucket_set_demux_input(input, demux);
    if (dvrmgr_debug)
        kernel::printf("change connet TS%d to DMX %d\n", input, demux);
}
