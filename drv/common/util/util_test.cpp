// Tests of the small utilities.
#include "drv/common/util/util.h"

#include <cstring>

#include "tests/support/machine.h"

namespace
{

TEST(Crc, GivesTheCheckValues)
{
    EXPECT_EQ(crc32_mpeg("", 0), 0u);
    EXPECT_EQ(crc32_mpeg("\x01", 1), 0x04C11DB7u);
    EXPECT_EQ(crc32_mpeg("\xFF", 1), 0xB1F740B4u);
    EXPECT_EQ(crc32_mpeg("abc", 3), 0x2C17398Cu);
}

TEST(CaseInsensitiveCompare, StopsAtTheLimitTheEndOrTheFirstDifference)
{
    const struct {
        const char *a, *b;
        size_t n;
        int result;
    } cases[] = {{"cze", "CZE", 3, 0},    {"cz", "CZE", 3, -'E'}, {"cz", "CZE", 2, 0},
                 {"eng", "ENG", 99, 0},   {"a", "b", 0, 0},       {"c", "A", 1, 2},
                 {"{", "[", 1, '{' - '['}};
    for (const auto &c : cases)
        EXPECT_EQ(str_ncasecmp(c.a, c.b, c.n), c.result) << c.a << " " << c.b << " " << c.n;
}

using MemoryDump = test::MachineTest;

TEST_F(MemoryDump, PrintsTheWholeLineAroundAByte)
{
    run([&] {
        std::memcpy(pointer_to(0x80001000), "\x1f ~\x7f\x9f\xa0\xfe\xffghijklmn", 16);
        mem_dump(pointer_to(0x80001007), 1);
        EXPECT_EQ(console(), "\n0x80001000  1f 20 7e 7f 9f a0 fe ff  67 68 69 6a 6b 6c 6d 6e "
                             " \". ~..\xa0\xfe.ghijklmn\"\n");
    });
}

} // namespace
