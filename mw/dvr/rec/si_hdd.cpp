// The recording-side SI manager, its section callbacks and its parser.
#include "mw/dvr/rec/si_hdd.h"

#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "mw/dvr/rec/channel_hdd.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"

uint32_t si_hdd_dropped_sections;
int (*si_hdd_largest_free_block)() = memFindMax;
uint8_t si_hdd_debug;

namespace
{

constexpr int TASK_PRIORITY = 18;
constexpr int MANAGER_STACK = 10240;
constexpr int PARSER_STACK = 15360;
constexpr int HEAP_FLOOR_BYTES = 0x4FFFF;
constexpr int DEMUXES = 3;
constexpr int BUCKETS = CHANNEL_HDD_BUCKETS;
constexpr uint32_t TABLE_COMPLETE = 1;
constexpr uint16_t NO_SECTION = 0xFFFF;
/// Table id to the end of last_section_number, and the CRC.
constexpr uint32_t LONG_HEADER_BYTES = 8;
constexpr uint32_t CRC_BYTES = 4;

struct section_node {
    uint8_t *section;
    uint32_t length;
    uint8_t bucket;
    section_node *next;
};

struct section_list {
    section_node *head;
    section_node *tail;
};

struct pmt_bookkeeping {
    uint8_t last_section;
    uint32_t loop;
    uint32_t single;
    uint16_t first_section;
    uint16_t pmt_pid;
    uint16_t program_number;
};

struct bucket_si {
    uint32_t pmt_state;
    pmt_bookkeeping pmt;
    uint8_t version_guard;
    section_list lists[2]; ///< by SI_HDD_TABLE_
};

struct si_hdd_state {
    uint32_t pat_state[DEMUXES];
    uint16_t first_pat_section[DEMUXES];
    uint8_t pat_bucket[DEMUXES]; ///< that started the demultiplexer's PAT filter last
    uint32_t pat_loop;
    bucket_si buckets[BUCKETS];
    pid_table_rec programs[BUCKETS];
};

si_hdd_state state;
os_sem_id si_hdd_semaphore;
os_task_id manager_task;
os_task_id parser_task;

class hdd_lock
{
public:
    hdd_lock() { os_wait_semaphore(si_hdd_semaphore, OS_WAIT_FOREVER); }
    ~hdd_lock() { os_signal_semaphore(si_hdd_semaphore); }
    hdd_lock(const hdd_lock &) = delete;
    hdd_lock &operator=(const hdd_lock &) = delete;
};

void free_nodes(section_node *node)
{
    while (node) {
        section_node *next = node->next;
        kernel::free(node->section);
        kernel::free(node);
        node = next;
    }
}

section_node *detach(uint8_t bucket, uint8_t table)
{
    const int key = os_enter_critical();
    section_list &list = state.buckets[bucket].lists[table];
    section_node *head = list.head;
    list = {nullptr, nullptr};
    os_exit_critical(key);
    return head;
}

void reset_pmt_bookkeeping(uint8_t bucket)
{
    state.buckets[bucket].pmt = {255, 0, 0, NO_SECTION, SI_NO_PID, SI_NO_PID};
}

void reset_program(uint8_t bucket)
{
    si_clear_program_entry(state.programs, bucket);
}

/// The part of a section that its own length covers, when that much arrived and it has the long
/// header; else the section is dropped and counted.
bool view_of(const uint8_t *data, uint32_t length, si_section *view)
{
    *view = si_section_view(data, length);
    if (view->length < LONG_HEADER_BYTES + CRC_BYTES) {
        ++si_hdd_dropped_sections;
        return false;
    }
    return true;
}

bool bucket_ok(uint8_t bucket)
{
    return bucket < BUCKETS;
}

// ---- Manager

void start_pat(uint8_t demux, uint8_t bucket, uint16_t tp)
{
    si_hdd_clear_pmt_pids(demux);
    si_hdd_set_pat_done(demux, 0);
    state.pat_state[demux] = 0;
    state.first_pat_section[demux] = NO_SECTION;
    state.pat_loop = 0;
    reset_program(bucket);
    state.pat_bucket[demux] = bucket;
    drv_demux_start_pat(demux, bucket, tp, SI_HDD_PAT_TIMEOUT_MS, si_hdd_pat_callback);
}

void start_pmt(uint8_t bucket, uint16_t tp, uint32_t mode, uint16_t service_id)
{
    const uint8_t demux = rec_bucket_demux(bucket);
    bucket_si &b = state.buckets[bucket];
    if (!si_hdd_get_pat_done(demux)) {
        start_pat(demux, bucket, tp);
        return;
    }
    const uint16_t pid = si_hdd_get_pmt_pid(demux, service_id);
    if (pid == 0 || pid == SI_NO_PID)
        start_pat(demux, bucket, tp);
    si_section_callback callback;
    if (mode == SI_HDD_PMT_CAPTURE) {
        // A new capture starts its section bookkeeping afresh too, so that a loop seen by an
        // earlier capture cannot make this one drop every section.
        reset_pmt_bookkeeping(bucket);
        si_hdd_free_pmt_section_list(bucket);
        b.pmt_state = 0;
        reset_program(bucket);
        // The PAT's numbers stay in the record: the header and the CA hand-over name them.
        state.programs[bucket].program_number = service_id;
        state.programs[bucket].pmt_pid = pid;
        callback = si_hdd_pmt_callback;
    } else if (mode == SI_HDD_PMT_WATCH) {
        drv_demux_stop_pmt(demux, bucket);
        callback = si_hdd_pmt_watch_callback;
    } else {
        kernel::printf("Invalid PMT Requset Mode : %d\n", mode);
        return;
    }
    b.pmt.pmt_pid = pid;
    b.pmt.program_number = service_id;
    drv_demux_start_pmt(demux, bucket, tp, &pid, &service_id, 1, 0, SI_HDD_PMT_TIMEOUT_MS,
                        callback);
}

void manager_message(const manager_msg &m)
{
    switch (m.code) {
    case MSG_SIHDD_START_PAT: {
        const auto demux = static_cast<uint8_t>(m.p1);
        const auto bucket = static_cast<uint8_t>(m.p2);
        if ((demux == 1 || demux == 2) && bucket_ok(bucket))
            start_pat(demux, bucket, static_cast<uint16_t>(m.p3));
        break;
    }
    case MSG_SIHDD_START_PMT:
        if (bucket_ok(static_cast<uint8_t>(m.p1))) {
            start_pmt(static_cast<uint8_t>(m.p1), static_cast<uint16_t>(m.p2), m.p3,
                      static_cast<uint16_t>(m.p4));
        }
        break;
    case MSG_SIHDD_STOP: {
        const auto bucket = static_cast<uint8_t>(m.p2);
        if (!bucket_ok(bucket))
            break;
        const uint8_t demux = rec_bucket_demux(bucket);
        drv_demux_stop_pat(demux);
        drv_demux_stop_pmt(demux, bucket);
        state.buckets[bucket].pmt_state = 0;
        reset_pmt_bookkeeping(bucket);
        break;
    }
    case MSG_SIHDD_PAT_RESULT: {
        const auto bucket = static_cast<uint8_t>(m.p2);
        if (!bucket_ok(bucket))
            break;
        const uint8_t demux = rec_bucket_demux(bucket);
        drv_demux_stop_pat(demux);
        state.pat_state[demux] = TABLE_COMPLETE;
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_RESULT_PAT, m.p1 == 1 ? 0 : 1, bucket, m.p3,
                                            0);
        break;
    }
    case MSG_SIHDD_PMT_RESULT: {
        const auto bucket = static_cast<uint8_t>(m.p2);
        if (!bucket_ok(bucket))
            break;
        uint32_t result = 1;
        if (m.p1 == 1 || m.p1 == SI_HDD_PMT_CHANGED) {
            drv_demux_stop_pmt(rec_bucket_demux(bucket), bucket);
            state.buckets[bucket].pmt_state = TABLE_COMPLETE;
            result = m.p1 == 1 ? 0 : SI_HDD_PMT_CHANGED;
        }
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_RESULT_PMT, result, bucket, m.p3, 0);
        break;
    }
    default:
        kernel::printf("Invalid SI HDD MSG : 0x%08x\n", m.code);
        break;
    }
}

void si_hdd_manager_task(uint32_t)
{
    for (;;) {
        manager_msg m{};
        if (os_receive_msg(qid_dvr_si_manager, &m, sizeof m, OS_WAIT_FOREVER) != sizeof m)
            continue;
        if (si_hdd_debug) {
            kernel::printf("SI HDD : 0x%08x p1 = 0x%x p2 = 0x%x p3 = 0x%x p4 = 0x%x\n", m.code,
                           m.p1, m.p2, m.p3, m.p4);
        }
        hdd_lock lock;
        manager_message(m);
    }
}

// ---- Parser

void parse_pat_section(uint8_t bucket, si_section section)
{
    const uint8_t *s = section.data;
    const uint16_t length = (be16(s + 1) & 0x0FFF);
    if (length <= 9)
        return;
    const uint8_t demux = rec_bucket_demux(bucket);
    const uint16_t service_id = channel_hdd_get_service_id(bucket);
    const uint32_t end = section.length - CRC_BYTES;
    for (uint32_t offset = LONG_HEADER_BYTES; offset + 4 <= end; offset += 4) {
        const uint16_t program_number = be16(s + offset);
        const uint16_t pid = be16(s + offset + 2) & 0x1FFF;
        // A PAT seen again adds no second pair, so that the 30 pairs hold 30 programs.
        if (si_hdd_get_pmt_pid(demux, program_number) != pid)
            si_hdd_add_pmt_pid(demux, pid, program_number);
        if (program_number == service_id) {
            state.programs[bucket].program_number = program_number;
            state.programs[bucket].pmt_pid = pid;
        }
    }
}

void parse_pmt_section(uint8_t bucket, si_section section)
{
    const uint16_t program_number = be16(section.data + 3);
    const uint16_t service_id = channel_hdd_get_service_id(bucket);
    if (program_number != service_id) {
        kernel::printf(" Invalid Program number (0x%x, 0x%x)", program_number, service_id);
        return;
    }
    pid_table_rec &rec = state.programs[bucket];
    if (rec.flags & SI_FLAG_VALID)
        return;
    rec.program_number = program_number;
    if (si_parse_pmt_into(rec, section, si_pmt_reader::recording) != 0)
        ++si_hdd_dropped_sections;
}

void parse_list(uint8_t bucket, uint8_t table)
{
    section_node *head = detach(bucket, table);
    for (section_node *node = head; node; node = node->next) {
        si_section view{};
        if (!view_of(node->section, node->length, &view))
            continue;
        if (table == SI_HDD_TABLE_PAT)
            parse_pat_section(bucket, view);
        else
            parse_pmt_section(bucket, view);
    }
    free_nodes(head);
}

void parser_message(const manager_msg &m)
{
    const auto bucket = static_cast<uint8_t>(m.p2);
    if (!bucket_ok(bucket))
        return;
    switch (m.code) {
    case MSG_SIHDD_PARSE_PAT:
        parse_list(bucket, SI_HDD_TABLE_PAT);
        break;
    case MSG_SIHDD_PARSE_PMT:
        parse_list(bucket, SI_HDD_TABLE_PMT);
        break;
    case MSG_SIHDD_PAT_COMPLETE:
        parse_list(bucket, SI_HDD_TABLE_PAT);
        si_hdd_set_pat_done(rec_bucket_demux(bucket), 1);
        zel_send_msg_to_si_hdd_manager(MSG_SIHDD_PAT_RESULT, m.p1, bucket, m.p3, 0);
        break;
    case MSG_SIHDD_PMT_COMPLETE:
        if (m.p1 == 1) {
            parse_list(bucket, SI_HDD_TABLE_PMT);
            zel_send_msg_to_si_hdd_manager(MSG_SIHDD_PMT_RESULT, 1, bucket, m.p3, 0);
        } else {
            zel_send_msg_to_si_hdd_manager(MSG_SIHDD_PMT_RESULT, 0, bucket, m.p3, 0);
        }
        break;
    default:
        break;
    }
}

void si_hdd_parser_task(uint32_t)
{
    for (;;) {
        manager_msg m{};
        if (os_receive_msg(qid_dvr_si_parser, &m, sizeof m, OS_WAIT_FOREVER) != sizeof m)
            continue;
        hdd_lock lock;
        parser_message(m);
    }
}

int si_hdd_parser_init()
{
    parser_task =
        os_create_task("SI_HDD_parser", si_hdd_parser_task, 0, TASK_PRIORITY, PARSER_STACK,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_dvr_si_parser);
    si_hdd_set_pat_done(1, 0);
    si_hdd_set_pat_done(2, 0);
    return parser_task && qid_dvr_si_parser ? 0 : -1;
}

/// Section numbers as the PAT callback and the capture callback follow them: sets the loop flag
/// when the first section number comes round again, keeps the first one when none is kept.
void track_first(uint16_t &first, uint32_t &loop, uint8_t number)
{
    if (first == number)
        loop = 1;
    if (first == NO_SECTION) {
        first = number;
        loop = 0;
    }
}

/// Appends the section; true when it was the first node of an empty list.
bool append_first(uint8_t bucket, uint8_t table, const uint8_t *section, uint32_t length)
{
    const bool was_empty = state.buckets[bucket].lists[table].head == nullptr;
    return make_si_hdd_section_list(bucket, table, section, length) == 0 && was_empty;
}

} // namespace

int si_hdd_manager_init()
{
    si_hdd_semaphore = os_create_semaphore(1);
    manager_task =
        os_create_task("SI_HDD_manager", si_hdd_manager_task, 0, TASK_PRIORITY, MANAGER_STACK,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_dvr_si_manager);
    const int parser = si_hdd_parser_init();
    for (int demux = 0; demux < DEMUXES; ++demux) {
        state.pat_state[demux] = 0;
        state.first_pat_section[demux] = NO_SECTION;
        si_hdd_clear_pmt_pids(demux);
    }
    for (uint8_t bucket = 0; bucket < BUCKETS; ++bucket) {
        reset_pmt_bookkeeping(bucket);
        si_hdd_free_section_lists(bucket);
        state.buckets[bucket].pmt_state = 0;
        reset_program(bucket);
    }
    return si_hdd_semaphore && manager_task && qid_dvr_si_manager && parser == 0 ? 0 : -1;
}

pid_table_rec *si_hdd_program_record(uint8_t bucket)
{
    return bucket_ok(bucket) ? &state.programs[bucket] : nullptr;
}

uint8_t si_hdd_get_pmt_version(uint8_t bucket)
{
    if (!bucket_ok(bucket) || !(state.programs[bucket].flags & SI_FLAG_VALID))
        return 255;
    return state.programs[bucket].pmt_version;
}

uint16_t si_hdd_get_program_number(uint8_t bucket)
{
    return bucket_ok(bucket) ? state.programs[bucket].program_number : SI_NO_NUMBER;
}

int make_si_hdd_section_list(uint8_t bucket, uint8_t table, const uint8_t *section, uint32_t length)
{
    if (!bucket_ok(bucket) || table > SI_HDD_TABLE_PMT)
        return -1;
    const int largest = si_hdd_largest_free_block();
    if (largest <= HEAP_FLOOR_BYTES) {
        kernel::printf("%d make_si_hdd_section_list(), The Memory left is %d KBytes.\n", table,
                       largest / 1024);
        si_hdd_free_section_lists(bucket);
        return -1;
    }
    auto *node = static_cast<section_node *>(kernel::malloc(sizeof(section_node)));
    if (!node) {
        kernel::printf("%d make_si_hdd_section_list(), Memory is not enough.\n", table);
        si_hdd_free_section_lists(bucket);
        return -1;
    }
    node->section = static_cast<uint8_t *>(kernel::malloc(length ? length : 1));
    if (!node->section) {
        kernel::printf("%d %d make_si_hdd_section_list(), Memory is not enough.\n", table,
                       static_cast<int>(length));
        kernel::free(node);
        si_hdd_free_section_lists(bucket);
        return -1;
    }
    std::memcpy(node->section, section, length);
    node->length = length;
    node->bucket = bucket;
    node->next = nullptr;
    const int key = os_enter_critical();
    section_list &list = state.buckets[bucket].lists[table];
    if (list.head)
        list.tail->next = node;
    else
        list.head = node;
    list.tail = node;
    os_exit_critical(key);
    return 0;
}

void si_hdd_free_section_lists(uint8_t bucket)
{
    if (!bucket_ok(bucket))
        return;
    free_nodes(detach(bucket, SI_HDD_TABLE_PAT));
    free_nodes(detach(bucket, SI_HDD_TABLE_PMT));
}

void si_hdd_free_pmt_section_list(uint8_t bucket)
{
    if (bucket_ok(bucket))
        free_nodes(detach(bucket, SI_HDD_TABLE_PMT));
}

void si_hdd_pat_callback(uint16_t demux, uint8_t bucket, uint16_t tp, uint32_t status,
                         const uint8_t *section, uint32_t length)
{
    if (demux >= DEMUXES)
        return;
    // The filter's time-out names no bucket: it is the one that started the filter.
    if (status == SI_STATUS_TIMEOUT)
        bucket = state.pat_bucket[demux];
    if (!bucket_ok(bucket))
        return;
    if (state.pat_state[demux] == TABLE_COMPLETE) {
        kernel::printf("pat done\n");
        return;
    }
    if (channel_hdd_get_tp(bucket) != tp) {
        kernel::printf("pat tp error: %d, %d\n", channel_hdd_get_tp(bucket), tp);
        return;
    }
    if (status == SI_STATUS_TIMEOUT) {
        kernel::printf("pat timeout\n");
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PAT_COMPLETE, 0, bucket, tp, 0);
        return;
    }
    si_section view{};
    if (!view_of(section, length, &view))
        return;
    const uint8_t number = view.data[6];
    const uint8_t last = view.data[7];
    track_first(state.first_pat_section[demux], state.pat_loop, number);
    if (number == 0 && last == 0) {
        make_si_hdd_section_list(bucket, SI_HDD_TABLE_PAT, view.data, view.length);
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PAT_COMPLETE, 1, bucket, tp, 0);
        state.first_pat_section[demux] = NO_SECTION;
    } else if (state.pat_loop) {
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PAT_COMPLETE, 1, bucket, tp, 0);
        state.pat_loop = 0;
        state.first_pat_section[demux] = NO_SECTION;
    } else if (append_first(bucket, SI_HDD_TABLE_PAT, view.data, view.length)) {
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PARSE_PAT, 0, bucket, tp, 0);
    }
}

void si_hdd_pmt_callback(uint16_t, uint8_t bucket, uint16_t tp, uint32_t status,
                         const uint8_t *section, uint32_t length)
{
    if (!bucket_ok(bucket))
        return;
    bucket_si &b = state.buckets[bucket];
    if (b.pmt_state == TABLE_COMPLETE) {
        kernel::printf("pmt done\n");
        return;
    }
    if (channel_hdd_get_tp(bucket) != tp) {
        kernel::printf("pmt tp error: %d, %d\n", channel_hdd_get_tp(bucket), tp);
        return;
    }
    if (status == SI_STATUS_TIMEOUT) {
        kernel::printf("pmt timeout\n");
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PMT_COMPLETE, 0, bucket, tp, 0);
        return;
    }
    si_section view{};
    if (!view_of(section, length, &view))
        return;
    const uint16_t program_number = be16(view.data + 3);
    if (program_number != b.pmt.program_number) {
        kernel::printf("pmt prog num err: %d, %d\n", program_number, b.pmt.program_number);
        return;
    }
    if (b.pmt.loop) {
        kernel::printf("pmt section looped\n");
        return;
    }
    const uint8_t number = view.data[6];
    const uint8_t last = view.data[7];
    track_first(b.pmt.first_section, b.pmt.loop, number);
    b.pmt.last_section = last;
    b.pmt.single = number == 0 && last == 0;
    if (b.pmt.single) {
        if (append_first(bucket, SI_HDD_TABLE_PMT, view.data, view.length))
            zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PARSE_PMT, 0, bucket, tp, 0);
        b.pmt.loop = 1;
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PMT_COMPLETE, 1, bucket, tp, 0);
    } else if (b.pmt.loop) {
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PARSE_PMT, 0, bucket, tp, 0);
    } else if (append_first(bucket, SI_HDD_TABLE_PMT, view.data, view.length)) {
        zel_send_msg_to_si_hdd_parser(MSG_SIHDD_PARSE_PMT, 0, bucket, tp, 0);
    }
}

void si_hdd_pmt_watch_callback(uint16_t, uint8_t bucket, uint16_t tp, uint32_t status,
                               const uint8_t *section, uint32_t length)
{
    if (!bucket_ok(bucket) || channel_hdd_get_state(bucket) != CHANNEL_HDD_WAIT_PMT)
        return;
    bucket_si &b = state.buckets[bucket];
    if (channel_hdd_get_tp(bucket) != tp) {
        kernel::printf("si hdd version notify: tp index error\n tp[%d] = %d, cur tp = %d", bucket,
                       channel_hdd_get_tp(bucket), tp);
        return;
    }
    if (status == SI_STATUS_TIMEOUT) {
        b.version_guard = 0;
        return;
    }
    si_section view{};
    if (!view_of(section, length, &view))
        return;
    const pid_table_rec &rec = state.programs[bucket];
    const bool valid = rec.flags & SI_FLAG_VALID;
    const uint8_t version = (view.data[5] >> 1) & 0x1F;
    if (valid && rec.pmt_version == version)
        return;
    if (be16(view.data + 3) != b.pmt.program_number || b.version_guard)
        return;
    if (!valid)
        kernel::printf("si hdd version notify: hdd pid table not valid : bucket = %d\n", bucket);
    b.version_guard = 1;
    reset_pmt_bookkeeping(bucket);
    si_hdd_free_pmt_section_list(bucket);
    zel_send_msg_to_si_hdd_manager(MSG_SIHDD_PMT_RESULT, SI_HDD_PMT_CHANGED, bucket, tp, 0);
}
