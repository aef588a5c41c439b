// The scrambled-block list as the descramble pass marks and searches it.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "drv/common/util/endian.h"
#include "mw/dvr/descramble/desc_blocks.h"
#include "mw/pxf/pxf.h"
#include "tests/support/machine.h"

namespace
{

/// kernel::printf needs a running kernel.
class DescBlocks : public test::MachineTest
{
};

using ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// A header image in memory, zero except for the file size and the range list. It writes and reads
// the big-endian fields directly rather than through the code under test, so a mistake there
// cannot cancel itself out in the comparison.
struct header {
    uint8_t bytes[2560] = {};

    /// A file of `groups` whole groups with the ranges.
    header(uint32_t groups, const ranges &list)
    {
        // A group is 390 sectors or 6 blocks, so the 20 groups used in most cases make 120 blocks,
        // numbered 0 to 119.
        put_be32(bytes + FH_FILE_SIZE, groups * 390);
        put_be32(bytes + FH_SCRAMBLE_BLOCK_NUM, static_cast<uint32_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            put_be32(bytes + FH_SCRAMBLE_BLOCK_START + 4 * i, list[i].first);
            put_be32(bytes + FH_SCRAMBLE_BLOCK_END + 4 * i, list[i].second);
        }
    }

    ranges list() const
    {
        ranges out;
        // Uses the stored count as it is, without the limit of ten, so a wrong count shows up as a
        // wrong list.
        for (uint32_t i = 0; i < be32(bytes + FH_SCRAMBLE_BLOCK_NUM); ++i)
            out.emplace_back(be32(bytes + FH_SCRAMBLE_BLOCK_START + 4 * i),
                             be32(bytes + FH_SCRAMBLE_BLOCK_END + 4 * i));
        return out;
    }
};

// Covers each way a mark can end: a range shortened at either end, split or removed, and a list
// left as it was.
TEST_F(DescBlocks, MarkingShrinksSplitsAndEmptiesTheList)
{
    run([&] {
        struct mark_case {
            const char *what;
            ranges before;
            uint32_t block;
            int32_t result;
            ranges after;
        };
        // The list is full, and block 40 lies strictly inside 36 to 47. Marking it would need an
        // eleventh range, so the result is -2 and the list must stay unchanged.
        const ranges ten{{0, 5},   {12, 17}, {24, 29},  {36, 47},   {60, 65},
                         {72, 77}, {84, 89}, {96, 101}, {108, 113}, {120, 125}};
        const mark_case cases[] = {
            {"the first block of a range", {{0, 11}}, 0, 0, {{1, 11}}},
            {"the last block of a range", {{0, 11}}, 11, 0, {{0, 10}}},
            {"a block in no range", {{0, 11}}, 20, 0, {{0, 11}}},
            {"a block inside: split", {{0, 11}, {30, 41}}, 5, 0, {{0, 4}, {6, 11}, {30, 41}}},
            {"the last block of the list", {{7, 7}}, 7, 1, {}},
            {"one of two one-block ranges", {{7, 7}, {9, 9}}, 7, 0, {{9, 9}}},
            {"ten ranges and a split", ten, 40, -2, ten},
            {"past the whole blocks", {{0, 0xFFFFFFFF}}, 200, 0, {{0, 0xFFFFFFFF}}},
        };
        for (const mark_case &c : cases) {
            SCOPED_TRACE(c.what);
            // Every case gets a fresh header, because marking changes it in place.
            header h(20, c.before);
            EXPECT_EQ(set_descramble_block(c.block, h.bytes), c.result);
            EXPECT_EQ(h.list(), c.after);
        }
    });
}

// The search adds 6 to the position before it looks: a start at 6 searches from 12, and a start at
// 114 reaches 120, the end of a 20-group file.
TEST_F(DescBlocks, TheSearchStepsAGroupAndJumpsToTheNextRange)
{
    run([&] {
        struct search_case {
            const char *what;
            uint32_t groups;
            ranges before;
            uint32_t position;
            int32_t result;
            uint32_t position_after;
            ranges after;
        };
        // In the last case the search from 96 finds no place, removes the reversed range 40 to 30
        // and tries again. The remaining range ends at 91, before the position, so the result is
        // -1 and that range is kept. Where no reversed range is found, as with {0-5} searched from
        // 36, the whole list is emptied and the result is -2.
        const search_case cases[] = {
            {"inside a range", 20, {{0, 41}}, 0, 0, 6, {{0, 41}}},
            {"from 12 to the next range at 30", 20, {{30, 41}}, 6, 1, 30, {{30, 41}}},
            {"a range starting inside a group", 20, {{32, 41}}, 6, 1, 30, {{32, 41}}},
            {"the end closes the open range", 20, {{60, 0xFFFFFFFF}}, 114, 1, 60, {{60, 119}}},
            {"the end with nothing left", 20, {}, 114, 2, 114, {}},
            {"the end drops a range beyond the file",
             20,
             {{6, 11}, {200, 210}},
             114,
             1,
             6,
             {{6, 11}}},
            {"a file of five groups", 5, {{0, 29}}, 0, -1, 0, {{0, 29}}},
            {"behind every range: emptied", 20, {{0, 5}}, 30, -2, 36, {}},
            {"a reversed range goes, and the rest does not fit",
             20,
             {{40, 30}, {80, 91}},
             90,
             -1,
             96,
             {{80, 91}}},
        };
        for (const search_case &c : cases) {
            SCOPED_TRACE(c.what);
            header h(c.groups, c.before);
            uint32_t position = c.position;
            EXPECT_EQ(find_next_descramble_block(&position, 1, h.bytes), c.result);
            // Checked for failures too: the position has then already moved on by a group, except
            // where the file is too short or nothing is left at its end.
            EXPECT_EQ(position, c.position_after);
            EXPECT_EQ(h.list(), c.after);
        }
    });
}

TEST_F(DescBlocks, TheCheckAlignsToGroupsAndDropsEmptyRanges)
{
    run([&] {
        // The first range is rounded to 0 to 12. The second and fourth shrink to 30 to 30 and 90
        // to 90 and are dropped, and the open end is not rounded.
        header h(20, {{1, 13}, {30, 33}, {42, 0xFFFFFFFF}, {90, 95}});
        check_descramble_block(h.bytes);
        EXPECT_EQ(h.list(), (ranges{{0, 12}, {42, 0xFFFFFFFF}}));
    });
}

TEST_F(DescBlocks, ABackwardSearchStepsBackToThePreviousRange)
{
    run([&] {
        header h(20, {{0, 11}, {60, 71}});
        // The step back gives 30, which lies in no range. The nearest range before it ends at 11,
        // so the position becomes 6, the start of that block's group.
        uint32_t position = 36;
        EXPECT_EQ(find_next_descramble_block(&position, 0, h.bytes), 1);
        EXPECT_EQ(position, 6u);
        header empty(20, {});
        // The result -3 needs both block 0 and an empty list, so the position left by the first
        // search has to be reset.
        position = 0;
        EXPECT_EQ(find_next_descramble_block(&position, 0, empty.bytes), -3);
    });
}

} // namespace
