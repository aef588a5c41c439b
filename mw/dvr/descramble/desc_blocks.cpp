// The scrambled-block list of a recording header.
#include "mw/dvr/descramble/desc_blocks.h"

#include "drv/common/util/endian.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"

namespace
{

// Maintains the list of blocks still to be descrambled, directly in the bytes of a recording
// header. Marking a block takes it out of its range, which shrinks, disappears or splits; the
// search moves a position by one group and then to the nearest listed range in its direction. Both
// work through `range_list`, which holds no copy, so each change is in the caller's buffer at
// once. The searches rely on ranges in rising order without overlap, and they repair the list when
// no range fits the position.
constexpr uint32_t GROUP_SECTORS = REC_GROUP_BLOCKS * REC_BLOCK_SECTORS;

/// The list in the header, read and written field by field.
struct range_list {
    uint8_t *header;

    uint32_t count() const
    {
        // A count above the limit in the header is cut to ten, so that loops over the list stay
        // within its entries.
        const uint32_t n = be32(header + FH_SCRAMBLE_BLOCK_NUM);
        return n < DESC_MAX_RANGES ? n : DESC_MAX_RANGES;
    }
    void set_count(uint32_t n) { put_be32(header + FH_SCRAMBLE_BLOCK_NUM, n); }
    uint32_t first(uint32_t i) const { return be32(header + FH_SCRAMBLE_BLOCK_START + 4 * i); }
    uint32_t last(uint32_t i) const { return be32(header + FH_SCRAMBLE_BLOCK_END + 4 * i); }
    void set_first(uint32_t i, uint32_t v)
    {
        put_be32(header + FH_SCRAMBLE_BLOCK_START + 4 * i, v);
    }
    void set_last(uint32_t i, uint32_t v) { put_be32(header + FH_SCRAMBLE_BLOCK_END + 4 * i, v); }

    /// The range holding `block`, or count().
    uint32_t find(uint32_t block) const
    {
        // A range whose first block lies beyond its last matches nothing. An open end is the
        // largest 32-bit value, so such a range holds every block from its first on.
        for (uint32_t i = 0; i < count(); ++i)
            if (first(i) <= block && block <= last(i))
                return i;
        return count();
    }

    // Closes the gap by moving later ranges down, which keeps their order. `i` must be below
    // count(), so the list cannot be empty here.
    void remove(uint32_t i)
    {
        const uint32_t n = count();
        for (uint32_t k = i; k + 1 < n; ++k) {
            set_first(k, first(k + 1));
            set_last(k, last(k + 1));
        }
        set_count(n - 1);
    }
};

uint32_t round_down(uint32_t block)
{
    // Integer division drops the rest: block 32 gives 32 / 6 * 6 = 30.
    return block / REC_GROUP_BLOCKS * REC_GROUP_BLOCKS;
}

/// Steps 3 and 4 of the forward search: 0 inside a range, 1 moved to a range's start, -1 none.
int32_t place_forward(const range_list &list, uint32_t *position)
{
    const uint32_t p = *position;
    if (list.find(p) != list.count())
        return 0;
    for (uint32_t i = 0; i < list.count(); ++i) {
        // The first range has no predecessor to compare with; for the others the position must lie
        // in the gap between two ranges. From 12, a range of 32 to 41 moves the position to 30,
        // the start of its group and so slightly before the range.
        const bool before = i == 0 ? p < list.first(0) : list.last(i - 1) < p && p < list.first(i);
        if (before) {
            *position = round_down(list.first(i));
            return 1;
        }
    }
    return -1;
}

int32_t find_backward(range_list &list, uint32_t *position, uint32_t whole)
{
    if (*position == 0 && list.count() == 0)
        return -3;
    // A step back from inside the first group stops at 0, as the unsigned value would otherwise
    // wrap.
    const uint32_t p = *position >= REC_GROUP_BLOCKS ? *position - REC_GROUP_BLOCKS : 0;
    *position = p;
    if (list.find(p) != list.count())
        return 0;
    for (uint32_t i = list.count(); i-- > 0;) {
        if (list.last(i) < p || (list.last(i) == DESC_OPEN_END && list.first(i) < p)) {
            const uint32_t end = list.last(i) == DESC_OPEN_END ? whole - 1 : list.last(i);
            *position = round_down(end);
            return 1;
        }
    }
    // Going from the end down, a removal moves only ranges that have been looked at already.
    for (uint32_t i = list.count(); i-- > 0;)
        if (list.first(i) > list.last(i))
            list.remove(i);
    return list.count() == 0 ? -4 : 2;
}

} // namespace

uint32_t desc_whole_blocks(const uint8_t *header)
{
    // A partial group at the end does not count: 1000 sectors give 1000 / 390 = 2 groups, or 12
    // blocks.
    return be32(header + FH_FILE_SIZE) / GROUP_SECTORS * REC_GROUP_BLOCKS;
}

int32_t set_descramble_block(uint32_t block, uint8_t *header)
{
    range_list list{header};
    const uint32_t whole = desc_whole_blocks(header);
    if (block > whole) {
        kernel::printf("#Error: set_descramble_block: packet_ptr = %d, end_packet_blk = %d\n",
                       block, whole);
        return 0;
    }
    const uint32_t i = list.find(block);
    if (i == list.count())
        return 0;
    const uint32_t first = list.first(i), last = list.last(i);
    // Tested before the last block, so that a one-block range is removed here. Further down the
    // range has at least two blocks, and shortening it cannot leave it reversed.
    if (block == first) {
        if (first < last) {
            list.set_first(i, first + 1);
            return 0;
        }
        list.remove(i);
        return list.count() == 0 ? 1 : 0;
    }
    if (block == last) {
        list.set_last(i, last - 1);
        return 0;
    }
    const uint32_t n = list.count();
    if (n >= DESC_MAX_RANGES)
        return -2;
    // Copies from the top down, so that no range is overwritten before it has moved, and frees
    // entry `i + 1`. Marking 5 in {0-11, 30-41} moves 30-41 up and leaves {0-4, 6-11, 30-41}.
    for (uint32_t k = n; k > i + 1; --k) {
        list.set_first(k, list.first(k - 1));
        list.set_last(k, list.last(k - 1));
    }
    list.set_last(i, block - 1);
    list.set_first(i + 1, block + 1);
    // Uses the end read before the split, since entry `i` has just been shortened. An open end
    // passes to the upper half.
    list.set_last(i + 1, last);
    list.set_count(n + 1);
    return 0;
}

int32_t find_next_descramble_block(uint32_t *position, uint8_t direction, uint8_t *header)
{
    range_list list{header};
    const uint32_t whole = desc_whole_blocks(header);
    if (whole < DESC_MIN_BLOCKS)
        return -1;
    if (direction != 1)
        return find_backward(list, position, whole);
    uint32_t p = *position + REC_GROUP_BLOCKS;
    if (p >= whole) {
        if (list.count() == 0)
            return 2;
        const uint32_t last = list.count() - 1;
        // The last range starts within the file, so its end is set to the last whole block and the
        // search goes back to its start. With 120 blocks, a range open from 60 becomes 60 to 119
        // and the position 60.
        if (list.first(last) < whole) {
            list.set_last(last, whole - 1);
            *position = round_down(list.first(last));
            return 1;
        }
        // The last range lies wholly beyond the file. It is dropped, and the search starts again
        // from block 0 with the others.
        list.remove(last);
        if (list.count() == 0)
            return 2;
        p = 0;
    }
    *position = p;
    const int32_t placed = place_forward(list, position);
    if (placed >= 0)
        return placed;
    // Repair: ranges whose first block lies beyond their last go.
    bool removed = false;
    // After a removal the next range has moved into entry `i`, so the index stays.
    for (uint32_t i = 0; i < list.count();) {
        if (list.first(i) > list.last(i)) {
            kernel::printf(
                "#Error: find_next_descramble_block: block erase: num=%d, i=%d, start=%d, end=%d\n",
                list.count(), i, list.first(i), list.last(i));
            list.remove(i);
            removed = true;
        } else {
            ++i;
        }
    }
    if (!removed && list.count() != 0) {
        // The position lies behind every range.
        kernel::printf("# checke point: find_next_descramble_block: %d\n", list.count());
        list.set_count(0);
    }
    if (list.count() == 0)
        return -2;
    kernel::printf("#ERROR :: find_next_descramble_block() 2: block num = %d\n", p);
    // The removed ranges may have hidden a gap that fits, so the same position is tried once more.
    const int32_t again = place_forward(list, position);
    if (again >= 0)
        return again;
    kernel::printf("find_next_descramble_block: a very strange case.....\n");
    return -1;
}

// Works in two passes, rounding first and then removing, because rounding can make both ends
// equal. A range of 30 to 33 becomes 30 to 30 and goes, while 1 to 13 becomes 0 to 12 and stays.
void check_descramble_block(uint8_t *header)
{
    range_list list{header};
    for (uint32_t i = 0; i < list.count(); ++i) {
        if (list.first(i) % REC_GROUP_BLOCKS != 0) {
            kernel::printf("check_descramble_block #1\n");
            list.set_first(i, round_down(list.first(i)));
        }
        // An open end stays open: the search closes it at the file's end.
        if (list.last(i) != DESC_OPEN_END && list.last(i) % REC_GROUP_BLOCKS != 0) {
            kernel::printf("check_descramble_block #2\n");
            list.set_last(i, round_down(list.last(i)));
        }
    }
    for (uint32_t i = 0; i < list.count();) {
        if (list.first(i) >= list.last(i)) {
            kernel::printf("check_descramble_block #3\n");
            list.remove(i);
        } else {
            ++i;
        }
    }
}
