// Access to the demultiplexer cores' internal registers.
#include "drv/minta/xp/xp_dcr.h"

#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/minta/xp/xp_channel_table.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"

namespace
{

// Internal registers are not mapped directly: each core has an address and a data register at
// fixed offsets from its base, and an internal register is reached by selecting its number first.
constexpr uint32_t DCR_BASE[XP_CORE_COUNT] = {XP_DCR_BASE_0, XP_DCR_BASE_1, XP_DCR_BASE_2};

constexpr uint32_t WORDS_PER_CHANNEL = XP_CHANNEL_CONFIG_STRIDE;
constexpr uint32_t WORDS_PER_QUEUE = XP_QUEUE_POINTERS_STRIDE;
constexpr uint32_t WORDS_PER_BLOCK = XP_FILTER_BLOCK_STRIDE;

/// The register that a field is in, for a given index.
enum class place {
    pid,
    word_a,
    word_b,
    queue_1,
    queue_2,
    queue_3,
    status,
    // The bit depends on the channel, so the shift and width in FIELDS are not used for these;
    // xp_dcr_set_channel_bit() builds the bit itself.
    channel_bit,
    bucket,
    block
};

struct field_layout {
    place where;
    uint8_t shift;
    uint8_t width;
    uint8_t value_shift = 0; ///< the low bits of the value that the field leaves out

    // The width must be 1 to 32, as a width of 0 would shift by 32, which is undefined. A width of
    // 5 gives 0x1F.
    constexpr uint32_t mask() const { return 0xFFFFFFFF >> (32 - width); }
};

/// In the order of the field codes, from 1.
constexpr field_layout FIELDS[] = {
    {place::pid, 0, 32},        // PID_WORD
    {place::pid, 17, 1},        // DESCRAMBLE
    {place::pid, 16, 1},        // DESCRAMBLE_MODE
    {place::pid, 13, 3},        // KEY_SLOT
    {place::pid, 0, 13},        // PID
    {place::word_a, 20, 12},    // QUEUE_END
    {place::word_a, 8, 12},     // QUEUE_START
    {place::word_a, 0, 8},      // UNLOAD_PARAMETER
    {place::word_b, 16, 16, 8}, // READ_LIMIT
    {place::word_b, 14, 1},     // NO_PARAMETER
    {place::word_b, 8, 6},      // FIRST_BLOCK
    {place::word_b, 6, 2},      // RECORD_QUEUE
    {place::word_b, 5, 1},      // TYPE_3_OR_4
    {place::word_b, 4, 1},      // QUEUE_ENABLE
    {place::word_b, 0, 4},      // UNLOAD_TYPE
    {place::queue_1, 0, 24},    // RESYNC_POSITION
    {place::queue_2, 0, 32},    // QUEUE_WORD
    {place::queue_3, 0, 24},    // WRITE_POSITION
    {place::status, 0, 32},     // STATUS
    {place::channel_bit, 0, 1}, // INT_ENABLE
    {place::channel_bit, 0, 1}, // DISABLE_STROBE
    {place::channel_bit, 0, 1}, // RESET_STROBE
    {place::bucket, 8, 1},      // BUCKET_FLAG
    {place::bucket, 12, 1},     // BUCKET_ENABLE
    {place::bucket, 0, 6},      // BUCKET_CHANNEL
    {place::block, 24, 5},      // FILTER_SLOT
    {place::block, 9, 1},       // BLOCK_ENABLE
    {place::block, 8, 1},       // CONTINUATION
    {place::block, 0, 6},       // NEXT_BLOCK
};
// Catches a row added or removed without its code, but not two rows in the wrong order.
// layout_of() relies on that order.
static_assert(sizeof FIELDS / sizeof FIELDS[0] == XP_FIELD_NEXT_BLOCK);

/// The field codes that one accessor takes.
struct field_group {
    xp_field first;
    xp_field last;

    // This check also keeps the index into FIELDS in range, since no group reaches beyond codes 1
    // to 29.
    bool contains(int field) const { return field >= first && field <= last; }
};

// The groups are ranges of codes, so the codes of one accessor must stay consecutive in xp_field.
constexpr field_group PID_FIELDS = {XP_FIELD_PID_WORD, XP_FIELD_PID};
constexpr field_group CHANNEL_FIELDS = {XP_FIELD_QUEUE_END, XP_FIELD_UNLOAD_TYPE};
constexpr field_group QUEUE_FIELDS = {XP_FIELD_RESYNC_POSITION, XP_FIELD_STATUS};
// The order within this group also selects the row of CHANNEL_BIT_REGISTERS.
constexpr field_group CHANNEL_BITS = {XP_FIELD_INT_ENABLE, XP_FIELD_RESET_STROBE};
constexpr field_group BUCKET_FIELDS = {XP_FIELD_BUCKET_FLAG, XP_FIELD_BUCKET_CHANNEL};
constexpr field_group FILTER_FIELDS = {XP_FIELD_FILTER_SLOT, XP_FIELD_NEXT_BLOCK};

/// For each of CHANNEL_BITS: the register of channels 0-31, and that of the channels above.
constexpr uint32_t CHANNEL_BIT_REGISTERS[][2] = {
    {XP_REG_CHANNEL_INT_ENABLE, XP_REG_CHANNEL_INT_ENABLE_2},
    {XP_REG_DISABLE, XP_REG_DISABLE_2},
    {XP_REG_QUEUE_RESET, XP_REG_QUEUE_RESET_2},
};

constexpr uint16_t BUCKET_INDEX_COUNT = 3;
// Indexes 0 and 2 lead to the same register, so what is set through one is read back through the
// other.
constexpr uint32_t BUCKET_REGISTERS[BUCKET_INDEX_COUNT] = {XP_REG_BUCKET_2, XP_REG_BUCKET_1,
                                                           XP_REG_BUCKET_2};

// Zero until xp_dcr_sem_create() has succeeded for the core; register_guard takes zero to mean
// that there is nothing to wait for.
os_sem_id register_semaphores[XP_CORE_COUNT];

/// Holds the core's register semaphore to the end of the scope.
class register_guard
{
public:
    // For a core out of range the guard holds nothing, and the primitive accesses then ignore that
    // core. No guarded body here calls another setter, which would take the same semaphore a
    // second time.
    explicit register_guard(uint16_t xp)
        : semaphore_(xp < XP_CORE_COUNT ? register_semaphores[xp] : 0)
    {
        if (semaphore_)
            os_wait_semaphore(semaphore_, OS_WAIT_FOREVER);
    }
    ~register_guard()
    {
        if (semaphore_)
            os_signal_semaphore(semaphore_);
    }
    // A copy would signal the semaphore a second time and let two tasks in at once.
    register_guard(const register_guard &) = delete;
    register_guard &operator=(const register_guard &) = delete;

private:
    os_sem_id semaphore_;
};

// Codes start at 1 and the table at 0. The code is not checked here: accessors pass it through
// field_group::contains() first.
const field_layout &layout_of(int field)
{
    return FIELDS[field - 1];
}

// Bits that the field leaves out come back as zero: a READ_LIMIT of 0x7123 in the register reads
// as 0x712300.
uint32_t extract(uint32_t word, int field)
{
    const field_layout &layout = layout_of(field);
    return (word >> layout.shift & layout.mask()) << layout.value_shift;
}

// Each channel has two adjacent words, A and then B. Channel 3 has them at 0x2206 and 0x2207.
uint32_t word_a_of(uint16_t channel)
{
    return XP_REG_CHANNEL_CONFIG + WORDS_PER_CHANNEL * channel;
}

uint32_t word_b_of(uint16_t channel)
{
    return word_a_of(channel) + 1;
}

uint32_t control_word_of(uint16_t block)
{
    return XP_REG_FILTER_BLOCK + WORDS_PER_BLOCK * block;
}

// The audio and video paths have PID registers of their own and are not allocated like channels,
// so they must bypass the channel check, which covers all other numbers.
int find_pid_register(uint16_t xp, uint16_t channel, uint32_t *reg)
{
    if (channel != XP_AUDIO_PATH && channel != XP_VIDEO_PATH)
        return xp_dcr_get_channel_addr(xp, channel, reg);
    *reg = channel == XP_AUDIO_PATH ? XP_REG_AUDIO_PID : XP_REG_VIDEO_PID;
    return 0;
}

// Turns a field code and an index into a register number, or returns an error with `*reg` unset.
// Only the PID and bucket cases check the index; for the others the caller must pass one in range,
// or the number computed belongs to some other register.
int find_register(uint16_t xp, field_group group, int field, uint16_t index, uint32_t *reg)
{
    if (!group.contains(field))
        return XP_ERR_BAD_FIELD;

    // The first register of the queue's group of four, used by the three queue cases below. For
    // queue 2 they give 0x2809, 0x280A and 0x280B.
    const uint32_t pointers = XP_REG_QUEUE_POINTERS + WORDS_PER_QUEUE * index;
    switch (layout_of(field).where) {
    case place::pid:
        return find_pid_register(xp, index, reg);
    case place::word_a:
        *reg = word_a_of(index);
        break;
    case place::word_b:
        *reg = word_b_of(index);
        break;
    case place::queue_1:
        *reg = pointers + 1;
        break;
    case place::queue_2:
        *reg = pointers + 2;
        break;
    case place::queue_3:
        *reg = pointers + 3;
        break;
    case place::status:
        *reg = XP_REG_CHANNEL_STATUS + index;
        break;
    case place::channel_bit:
        *reg = CHANNEL_BIT_REGISTERS[field - CHANNEL_BITS.first][index >= XP_CHANNEL_COUNT];
        break;
    case place::bucket:
        if (index >= BUCKET_INDEX_COUNT)
            return XP_ERR_FAILED;
        *reg = BUCKET_REGISTERS[index];
        break;
    case place::block:
        *reg = control_word_of(index);
        break;
    }
    return 0;
}

// Needs no semaphore, because the field comes from a single read of one register.
int get_field(uint16_t xp, field_group group, int field, uint16_t index, uint32_t *value)
{
    uint32_t reg = 0;
    if (const int error = find_register(xp, group, field, index, &reg))
        return error;
    *value = extract(xp_dcr_read(xp, reg), field);
    return 0;
}

int set_field(uint16_t xp, field_group group, int field, uint16_t index, uint32_t value)
{
    // Held from before the read until after the write, so that two tasks changing different fields
    // of one register cannot undo each other's change. The early return releases it as well.
    const register_guard guard(xp);
    uint32_t reg = 0;
    if (const int error = find_register(xp, group, field, index, &reg))
        return error;
    // For a field of 32 bits nothing of this word survives the insertion. A write to
    // XP_FIELD_STATUS therefore clears the bits passed in and not others that happened to be set.
    const uint32_t word = xp_dcr_read(xp, reg);
    xp_dcr_write(xp, reg, xp_field_insert(word, static_cast<xp_field>(field), value));
    return 0;
}

} // namespace

// Works on a plain word without touching the core, so several fields can be combined before one
// write. Putting 9 into the three-bit KEY_SLOT keeps 9 & 7 = 1 and sets only bit 13 of bits 13-15.
uint32_t xp_field_insert(uint32_t word, xp_field field, uint32_t value)
{
    const field_layout &layout = layout_of(field);
    // The low bits go first, then the high ones: for READ_LIMIT, 0x12345678 becomes 0x123456 and
    // then 0x3456.
    const uint32_t bits = value >> layout.value_shift & layout.mask();
    return (word & ~(layout.mask() << layout.shift)) | bits << layout.shift;
}

// ---- Primitive accesses

uint32_t xp_dcr_read(uint16_t xp, uint32_t reg)
{
    if (xp >= XP_CORE_COUNT)
        return 0;
    // Selecting the register and moving the data are two accesses. An interrupt handler that
    // selected another register between them would make this one read the wrong register.
    const int key = os_enter_critical();
    sysDcrSet(DCR_BASE[xp] + XP_DCR_ADDRESS, reg);
    const uint32_t value = sysDcrGet(DCR_BASE[xp] + XP_DCR_DATA);
    os_exit_critical(key);
    return value;
}

void xp_dcr_write(uint16_t xp, uint32_t reg, uint32_t value)
{
    if (xp >= XP_CORE_COUNT)
        return;
    // As in xp_dcr_read(), the selection must still stand when the data is written, or the value
    // would land in another register.
    const int key = os_enter_critical();
    sysDcrSet(DCR_BASE[xp] + XP_DCR_ADDRESS, reg);
    sysDcrSet(DCR_BASE[xp] + XP_DCR_DATA, value);
    os_exit_critical(key);
}

// Read and write are separate critical sections, so a change made by someone else in between is
// overwritten. The setters below that use this hold the register guard around it.
void xp_dcr_write_bits(uint16_t xp, uint32_t reg, uint32_t bits, bool on)
{
    const uint32_t word = xp_dcr_read(xp, reg);
    xp_dcr_write(xp, reg, on ? word | bits : word & ~bits);
}

uint32_t xp_dcr_read_int_status(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return 0;
    const int key = os_enter_critical();
    // Only the bits seen here are written back, so an interrupt raised after this read is not
    // acknowledged unseen.
    const uint32_t status = sysDcrGet(DCR_BASE[xp] + XP_DCR_INT_STATUS);
    sysDcrSet(DCR_BASE[xp] + XP_DCR_INT_STATUS, status);
    os_exit_critical(key);
    return status;
}

int xp_dcr_sem_create(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_INTERNAL;
    register_semaphores[xp] = os_create_semaphore(1);
    return register_semaphores[xp] ? 0 : XP_ERR_INTERNAL;
}

// `*reg` is set only on success. Channel 29 gives 0x11D.
int xp_dcr_get_channel_addr(uint16_t xp, uint16_t channel, uint32_t *reg)
{
    if (const int error = xp_channel_valid(xp, channel)) {
        os_report("xp_dcr_get_channel_addr:: xp_channel_valid error\n");
        return error;
    }
    *reg = XP_REG_CHANNEL_PID + channel;
    return 0;
}

// ---- Getters

int xp_dcr_get_pid_field(uint16_t xp, int field, uint16_t channel, uint32_t *value)
{
    return get_field(xp, PID_FIELDS, field, channel, value);
}

int xp_dcr_get_channel_field(uint16_t xp, int field, uint16_t channel, uint32_t *value)
{
    return get_field(xp, CHANNEL_FIELDS, field, channel, value);
}

int xp_dcr_get_queue_field(uint16_t xp, int field, uint16_t queue, uint32_t *value)
{
    return get_field(xp, QUEUE_FIELDS, field, queue, value);
}

int xp_dcr_get_bucket_field(uint16_t xp, int field, uint16_t bucket, uint32_t *value)
{
    return get_field(xp, BUCKET_FIELDS, field, bucket, value);
}

int xp_dcr_get_filter_field(uint16_t xp, int field, uint16_t block, uint32_t *value)
{
    return get_field(xp, FILTER_FIELDS, field, block, value);
}

void xp_dcr_get_queue_bounds(uint16_t xp, uint16_t channel, uint32_t *end, uint32_t *start)
{
    // Both bounds come from one read, so they belong together even if a task sets new ones
    // meanwhile; two field reads could give an old end with a new start.
    const uint32_t word = xp_dcr_read(xp, word_a_of(channel));
    *end = extract(word, XP_FIELD_QUEUE_END);
    *start = extract(word, XP_FIELD_QUEUE_START);
}

// ---- Setters

int xp_dcr_set_pid_field(uint16_t xp, int field, uint16_t channel, uint32_t value)
{
    return set_field(xp, PID_FIELDS, field, channel, value);
}

int xp_dcr_set_channel_field(uint16_t xp, int field, uint16_t channel, uint32_t value)
{
    return set_field(xp, CHANNEL_FIELDS, field, channel, value);
}

int xp_dcr_set_queue_field(uint16_t xp, int field, uint16_t queue, uint32_t value)
{
    return set_field(xp, QUEUE_FIELDS, field, queue, value);
}

int xp_dcr_set_bucket_field(uint16_t xp, int field, uint16_t bucket, uint32_t value)
{
    return set_field(xp, BUCKET_FIELDS, field, bucket, value);
}

int xp_dcr_set_filter_field(uint16_t xp, int field, uint16_t block, uint32_t value)
{
    return set_field(xp, FILTER_FIELDS, field, block, value);
}

// The enable register holds the state of many channels, so one bit is merged into it. The strobe
// registers trigger an action for each bit written, so merging could repeat it for other channels;
// they get this channel's bit alone.
int xp_dcr_set_channel_bit(uint16_t xp, int field, uint16_t channel, uint32_t value)
{
    const register_guard guard(xp);
    uint32_t reg = 0;
    if (const int error = find_register(xp, CHANNEL_BITS, field, channel, &reg))
        return error;
    // Only bit 0 of the value counts, so 2 means off. For a strobe, off writes 0, which names no
    // channel.
    const bool on = value & 1;
    if (field == XP_FIELD_INT_ENABLE)
        xp_dcr_write_bits(xp, reg, xp_channel_bit(channel), on);
    else
        xp_dcr_write(xp, reg, on ? xp_channel_bit(channel) : 0);
    return 0;
}

void xp_dcr_set_queue_bounds(uint16_t xp, uint16_t channel, uint32_t end, uint32_t start)
{
    const register_guard guard(xp);
    uint32_t a = xp_dcr_read(xp, word_a_of(channel));
    uint32_t b = xp_dcr_read(xp, word_b_of(channel));
    // The type must already be in word B when this is called, because the TYPE_3_OR_4 flag is
    // derived from it here; setting XP_FIELD_UNLOAD_TYPE later does not update the flag.
    const uint32_t type = extract(b, XP_FIELD_UNLOAD_TYPE);
    a = xp_field_insert(a, XP_FIELD_QUEUE_END, end);
    a = xp_field_insert(a, XP_FIELD_QUEUE_START, start);
    // Pages become a byte address, of which the field keeps bits 8-23: an end of 0x702 gives
    // 0x702000 and is stored as 0x7020.
    b = xp_field_insert(b, XP_FIELD_READ_LIMIT, end * XP_QUEUE_PAGE_BYTES);
    b = xp_field_insert(b, XP_FIELD_QUEUE_ENABLE, 0);
    b = xp_field_insert(b, XP_FIELD_TYPE_3_OR_4, type == 3 || type == 4);
    xp_dcr_write(xp, word_a_of(channel), a);
    xp_dcr_write(xp, word_b_of(channel), b);
}

// Zero in both words also clears the queue enable bit, the first block and the unload type.
void xp_dcr_clear_channel_config(uint16_t xp, uint16_t channel)
{
    const register_guard guard(xp);
    xp_dcr_write(xp, word_a_of(channel), 0);
    xp_dcr_write(xp, word_b_of(channel), 0);
}

int xp_dcr_set_filter_link(uint16_t xp, uint16_t block, uint32_t next, uint32_t continuation)
{
    const register_guard guard(xp);
    // The filter slot and the block enable bit share this word and must survive the change of
    // link.
    uint32_t control = xp_dcr_read(xp, control_word_of(block));
    control = xp_field_insert(control, XP_FIELD_NEXT_BLOCK, next);
    control = xp_field_insert(control, XP_FIELD_CONTINUATION, continuation);
    xp_dcr_write(xp, control_word_of(block), control);
    return 0;
}

void xp_dcr_write_filter_block(uint16_t xp, uint16_t block, uint32_t control, uint32_t match,
                               uint32_t mask, uint32_t fourth)
{
    const register_guard guard(xp);
    // The four words go to consecutive registers, control first: block 5 takes 0x2314 to 0x2317.
    uint32_t reg = control_word_of(block);
    for (const uint32_t word : {control, match, mask, fourth})
        xp_dcr_write(xp, reg++, word);
}

int xp_dcr_set_pcr_enable(uint16_t xp, int on)
{
    if (xp != XP_LIVE_CORE)
        return XP_ERR_BAD_FIELD;
    const register_guard guard(xp);
    // Merged, because the same register holds the input fields that xp_dcr_set_config() writes.
    xp_dcr_write_bits(xp, XP_REG_INPUT_CONFIG, XP_INPUT_CONFIG_PCR_ENABLE, on != 0);
    return 0;
}
