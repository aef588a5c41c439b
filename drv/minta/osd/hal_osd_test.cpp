// Tests of the OSD driver: pools, regions, drawing, palettes, and what the display then shows.
#include "drv/minta/osd/hal_osd.h"

#include <cstring>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/denc/denc.h"
#include "tests/support/machine.h"

namespace
{

// Drives the OSD calls on the test machine and checks them from three sides: the pool's counters
// and headers, the bytes in control blocks, palettes and pixel memory, and pixels captured from
// the display. The helpers set up three adjoining areas, the still one ending at 0xA00D0000 where
// the graphics one begins, and that one ending at 0xA01A0000. A test calls start() before it makes
// a region, and empties the console with take_console() before it compares messages.
constexpr uint32_t STILL_BASE = 0xA0000000, GRAPHICS_BASE = 0xA00D0000, CURSOR_BASE = 0xA01A0000;
// The members run x0, x1, y0, y1, not corner by corner. At one byte per pixel this is 414720
// bytes, so a graphics area of 851968 holds two such regions and no third.
constexpr hal_osd_rect FULL_SCREEN = {0, 720, 0, 576};

class Osd : public test::MachineTest
{
protected:
    static void start()
    {
        ASSERT_EQ(hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, GRAPHICS_BASE, STILL_BASE,
                                      CURSOR_BASE, 0),
                  0);
    }
    static hal_osd_pool *pool(int area)
    {
        // The pool calls change the record, hence the cast. A copy would not do: the record's
        // address is the head of the free list, and links in chip memory name it.
        return const_cast<hal_osd_pool *>(&hal_osd_get_area(area)->pool);
    }
    static hal_osd_region *graphics(hal_osd_rect rect)
    {
        return hal_osd_create_region(HAL_OSD_KIND_GRAPHICS, &rect, 1, nullptr);
    }
};

TEST_F(Osd, TwoFullScreenGraphicsRegionsFitAndGiveTheirMemoryBack)
{
    run([&] {
        start();
        hal_osd_pool *p = pool(HAL_OSD_AREA_GRAPHICS);
        EXPECT_EQ(p->capacity, 0xD0000u - 4);
        hal_osd_region *front = graphics(FULL_SCREEN);
        hal_osd_region *back = graphics(FULL_SCREEN);
        ASSERT_TRUE(front && back);
        // 851964 - 18332 is 833632, or 416816 a region: 414720 of pixels and 2096 for the control
        // block, palette, headers and alignment.
        EXPECT_EQ(p->free_bytes, 18332u);
        EXPECT_EQ(front->control_block % 512, 0u);
        EXPECT_EQ(front->pixel_buffer % 512, 0u);
        EXPECT_EQ(front->palette, front->control_block + 32);
        take_console();
        EXPECT_EQ(graphics(FULL_SCREEN), nullptr);
        EXPECT_EQ(take_console(), "NOT_ENOUGH_MEMORY!!!\n");
        EXPECT_EQ(p->free_bytes, 18332u);
        EXPECT_EQ(hal_osd_delete_region(front), 0);
        EXPECT_EQ(hal_osd_delete_region(back), 0);
        EXPECT_EQ(p->free_bytes, p->capacity);
        // The first free block spans the whole capacity and links back to the record, so the
        // pieces have merged into one; the free count alone would not show that.
        EXPECT_EQ(be32(pointer_to(p->first_free + 4)), p->capacity);
        EXPECT_EQ(be32(pointer_to(p->first_free)), address_of(p));
    });
}

TEST_F(Osd, PoolKeepsSmallRestsAndRefusesForeignBlocks)
{
    run([&] {
        start();
        hal_osd_pool *p = pool(HAL_OSD_AREA_CURSOR);
        EXPECT_EQ(hal_osd_pool_alloc(p, 0), 0u);
        EXPECT_EQ(hal_osd_pool_free(p, 0), 0);
        // Leaves a rest of 8 bytes: the allocation takes and records the whole block.
        const uint32_t whole = hal_osd_pool_alloc(p, p->capacity - 20);
        ASSERT_NE(whole, 0u);
        EXPECT_EQ(p->free_bytes, 0u);
        // The capacity is 53244, and 53224 bytes need 53236 with header and rounding. The size
        // word, 4 bytes below the returned address, must record 53244, or the release would lose
        // the 8 bytes left over.
        EXPECT_EQ(be32(pointer_to(whole - 4)), p->capacity);
        const uint32_t free_before = p->free_bytes;
        take_console();
        EXPECT_EQ(hal_osd_pool_free(p, whole + 16), -1);
        EXPECT_THAT(take_console(), testing::HasSubstr("not an allocated block"));
        EXPECT_EQ(p->free_bytes, free_before);
        EXPECT_EQ(hal_osd_pool_free(p, whole), 0);
        EXPECT_EQ(p->free_bytes, p->capacity);
        const uint32_t a = hal_osd_pool_alloc(p, 100);
        const uint32_t b = hal_osd_pool_alloc(p, 100);
        const uint32_t c = hal_osd_pool_alloc(p, 100);
        EXPECT_LT(b, a); // cut from the end of the free block
        // Each request takes 112 bytes, with c lowest and a highest. Released first, a stays
        // apart; c joins the large block below it; b then closes the gap and merges on both sides:
        // 53020 + 112 + 112 = 53244.
        hal_osd_pool_free(p, a);
        hal_osd_pool_free(p, c);
        hal_osd_pool_free(p, b);
        EXPECT_EQ(p->free_bytes, p->capacity);
        EXPECT_EQ(be32(pointer_to(p->first_free + 4)), p->capacity);
    });
}

TEST_F(Osd, CreationChecksKindDepthAndWidth)
{
    run([&] {
        start();
        const hal_osd_rect odd = {0, 718, 0, 10}, still_odd = {0, 7, 0, 2}, narrow = {0, 12, 0, 4};
        take_console();
        EXPECT_EQ(graphics(odd), nullptr);
        EXPECT_EQ(hal_osd_create_region(HAL_OSD_KIND_STILL, &still_odd, 64, nullptr), nullptr);
        EXPECT_EQ(hal_osd_create_region(HAL_OSD_KIND_GRAPHICS, &narrow, 64, nullptr), nullptr);
        EXPECT_EQ(hal_osd_create_region(7, &narrow, 1, nullptr), nullptr);
        EXPECT_EQ(take_console(), "");
        EXPECT_EQ(hal_osd_create_region(HAL_OSD_KIND_CURSOR, &narrow, 1, nullptr), nullptr);
        EXPECT_EQ(hal_osd_create_region(HAL_OSD_KIND_CURSOR, nullptr, 4, nullptr), nullptr);
        EXPECT_EQ(take_console(), "default return NULL!1\np_rect = NULL --> return NULL!!\n");
        // Kind and depth are right here, but a width of 12 is not the multiple of 8 that 4-bit
        // pixels need.
        EXPECT_EQ(hal_osd_create_region(HAL_OSD_KIND_CURSOR, &narrow, 4, nullptr), nullptr);
        const hal_osd_rect cursor = {460, 652, 60, 100};
        hal_osd_region *region = hal_osd_create_region(HAL_OSD_KIND_CURSOR, &cursor, 4, nullptr);
        ASSERT_NE(region, nullptr);
        // The 16-bit fields are big-endian: 192 is 652 - 460 and 40 is 100 - 60, while x0 stands
        // at both offset 8 and offset 16.
        const uint8_t *block = pointer_to(region->control_block);
        EXPECT_EQ(be16(block), 2);
        EXPECT_EQ(block[2], 2);
        EXPECT_EQ(block[3], 3);
        EXPECT_EQ(be16(block + 4), 192);
        EXPECT_EQ(be16(block + 8), 460);
        EXPECT_EQ(be16(block + 10), 60);
        EXPECT_EQ(be16(block + 12), 192);
        EXPECT_EQ(be16(block + 14), 40);
        EXPECT_EQ(be16(block + 16), 460);
    });
}

TEST_F(Osd, FillsCheckTheirRectangle)
{
    run([&] {
        start();
        hal_osd_region *region = graphics({0, 16, 0, 4});
        // Only the low byte of the colour reaches 8-bit pixels: 0x107 writes 7, up to the last
        // byte, 63.
        EXPECT_EQ(hal_osd_fill_region(region, 0x107, nullptr), 0);
        EXPECT_EQ(pointer_to(region->pixel_buffer)[16 * 4 - 1], 7);
        // As x1 is exclusive it may equal the width: edge ends at 16 and is accepted, wide ends at
        // 17 and is refused.
        const hal_osd_rect edge = {8, 16, 1, 2}, empty = {3, 3, 0, 1}, wide = {0, 17, 0, 1};
        EXPECT_EQ(hal_osd_fill_region(region, 9, &edge), 0);
        // Row 1 starts at byte 16, so byte 24 is the first one filled and byte 23 keeps the 7 of
        // the earlier fill.
        EXPECT_EQ(pointer_to(region->pixel_buffer)[16 + 8], 9);
        EXPECT_EQ(pointer_to(region->pixel_buffer)[16 + 7], 7);
        EXPECT_EQ(hal_osd_fill_region(region, 9, &empty), -1);
        EXPECT_EQ(hal_osd_fill_region(region, 9, &wide), -1);
        EXPECT_EQ(hal_osd_fill_region(nullptr, 9, nullptr), -1);

        const hal_osd_rect cursor_rect = {0, 16, 0, 2};
        hal_osd_region *cursor =
            hal_osd_create_region(HAL_OSD_KIND_CURSOR, &cursor_rect, 4, nullptr);
        EXPECT_EQ(hal_osd_fill_region(cursor, 5, nullptr), -1); // not loaded yet
        hal_osd_activate_region(cursor);
        EXPECT_EQ(hal_osd_fill_region(cursor, 0, nullptr), 0);
        const hal_osd_rect odd = {3, 8, 1, 2};
        // Two pixels share a byte, so 16 pixels make rows of 8 bytes and row 1 starts at byte 8.
        // The index goes into both halves: 0xA gives 0xAA.
        EXPECT_EQ(hal_osd_fill_region(cursor, 0xA, &odd), 0);
        EXPECT_EQ(pointer_to(cursor->pixel_buffer)[8 + 0], 0);
        EXPECT_EQ(pointer_to(cursor->pixel_buffer)[8 + 1], 0xAA); // from x0 / 2
        EXPECT_EQ(pointer_to(cursor->pixel_buffer)[8 + 2], 0xAA);
        EXPECT_EQ(pointer_to(cursor->pixel_buffer)[8 + 3], 0);
    });
}

TEST_F(Osd, PalettesAndCursorAttributes)
{
    run([&] {
        start();
        hal_osd_region *region = graphics({0, 8, 0, 2});
        hal_osd_palette_entry entries[256] = {};
        for (int i = 0; i < 5; ++i)
            entries[i] = {uint8_t(i), 2, 3, uint8_t(i)};
        EXPECT_EQ(hal_osd_set_palette(region, entries, 255), 0);
        const uint8_t *palette = pointer_to(region->palette);
        const uint8_t alphas[] = {255, 191, 127, 63, 255};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(palette[4 * i], alphas[i]) << i;
        EXPECT_EQ(palette[4 * 255], 0);
        EXPECT_EQ(palette[4 * 2 + 1], 2);
        const uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(hal_osd_set_palette_entry_raw(region, 256, raw, 0), -1);
        // The position counts 4-byte entries in the source, so 1 picks {5, 6, 7, 8} for entry 9,
        // whose last byte is 8.
        EXPECT_EQ(hal_osd_set_palette_entry_raw(region, 9, raw, 1), 0);
        EXPECT_EQ(palette[4 * 9 + 3], 8);

        const hal_osd_rect still_rect = {0, 720, 0, 576};
        hal_osd_region *still = hal_osd_create_region(HAL_OSD_KIND_STILL, &still_rect, 64, nullptr);
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(hal_osd_set_palette(still, entries, 0), -1);

        uint8_t y, cb, cr;
        hal_osd_rgb_to_ycbcr(255, 255, 255, &y, &cb, &cr);
        EXPECT_EQ(y, 234); // the formula truncates
        EXPECT_EQ(cb, 128);
        EXPECT_EQ(cr, 128);

        const hal_osd_rect cursor_rect = {0, 16, 0, 2};
        hal_osd_region *cursor =
            hal_osd_create_region(HAL_OSD_KIND_CURSOR, &cursor_rect, 4, nullptr);
        // The cursor calls below take no region; they act on this one's control block once it is
        // active.
        hal_osd_activate_region(cursor);
        hal_osd_cursor_reset();
        hal_osd_cursor_set_color(0, 5);
        hal_osd_cursor_set_color(9, 3);
        hal_osd_cursor_set_color(3, 8);
        take_console();
        hal_osd_cursor_set_color(16, 1);
        EXPECT_EQ(take_console(), "Incorrect number of arguments was specified\n\r");
        // Each index has one bit in three byte groups at offsets 0, 4 and 8, which hold bits 2, 1
        // and 0 of its value. Index 0 is bit 0x80 of a group's first byte, and 5 is binary 101:
        // set, clear, set. Index 9 is bit 0x40 of the second byte, and 3 is binary 011, so bytes 5
        // and 9 carry it.
        const uint8_t *attributes = pointer_to(cursor->control_block + 96);
        EXPECT_EQ(attributes[0], 0x80);
        EXPECT_EQ(attributes[4], 0x00);
        EXPECT_EQ(attributes[5], 0x40);
        EXPECT_EQ(attributes[8], 0x80);
        EXPECT_EQ(attributes[9], 0x40);
    });
}

TEST_F(Osd, ActiveRegionsAppearOnTheScreen)
{
    run([&] {
        denc_setstat(4);
        start();
        hal_osd_region *front = graphics(FULL_SCREEN);
        hal_osd_region *back = graphics(FULL_SCREEN);
        hal_osd_palette_entry entries[256] = {};
        entries[1] = {255, 0, 0, 0};
        entries[2] = {0, 0, 255, 0};
        hal_osd_set_palette(front, entries, 255);
        hal_osd_fill_region(front, 255, nullptr);
        const hal_osd_rect box = {100, 200, 50, 60};
        hal_osd_fill_region(front, 1, &box);
        hal_osd_fill_region(back, 2, nullptr);
        EXPECT_EQ(hal_osd_activate_region(front), 0);
        sim::Image image = board.display.capture();
        EXPECT_EQ(image.pixel(150, 55)[0], 255);
        EXPECT_EQ(image.pixel(150, 55)[2], 0);
        EXPECT_NE(image.pixel(10, 10)[0], 255); // transparent
        // The page flip shows the other buffer from then on.
        EXPECT_EQ(hal_osd_set_region_buffer(front, back->pixel_buffer), 0);
        // The palette still comes from front, where index 2 is blue; back's own palette was never
        // loaded.
        EXPECT_EQ(board.display.capture().pixel(10, 10)[2], 255);
        EXPECT_EQ(hal_osd_deactivate_region(front), 0);
        EXPECT_NE(board.display.capture().pixel(10, 10)[2], 255);
    });
}

TEST_F(Osd, ImageBlitsLayTheirRowsAsOneRowAfterTheOtherWouldAlsoFromTheRegionItself)
{
    run([&] {
        start();
        hal_osd_region *region = graphics(FULL_SCREEN);
        ASSERT_NE(region, nullptr);
        uint8_t *pixels = pointer_to(region->current_pixel_buffer);
        // One row after the other, the source read as it is at its row's move (where it is the
        // region's own, with the rows moved before).
        const auto reference = [](std::vector<uint8_t> plane, const hal_osd_rect &r,
                                  int32_t row_bytes, const uint8_t *image, bool from_region) {
            // Works on its own copy of the plane. When the source is the region, it starts at row
            // 100 of that same copy, so a row moved earlier is read in its new state.
            for (int32_t k = 0; k < r.y1 - r.y0; ++k)
                std::memmove(&plane[size_t(r.y0 + k) * 720 + size_t(r.x0)],
                             (from_region ? plane.data() + 100 * 720 : image) + k * row_bytes,
                             size_t(row_bytes));
            return plane;
        };
        std::vector<uint8_t> image(720 * 300);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + i / 720);
        // Order matters in the last case: row 150 + k comes from row 100 + k, so from k = 50 on
        // the source has already been written over, and the old rows 100 to 149 appear four times
        // in rows 150 to 349. One memmove of the whole block would carry the old rows 100 to 299
        // across instead. With the target at row 50, each source row is read before it is
        // overwritten.
        const struct {
            hal_osd_rect rect;
            int32_t row_bytes;
            bool from_region; ///< the source rows are the region's own, 100 rows further down
        } cases[] = {
            {{0, 720, 0, 300}, 720, false},   // whole rows
            {{0, 720, 276, 576}, 720, false}, // down to the last row
            {{100, 400, 10, 200}, 300, false},
            {{0, 720, 50, 250}, 720, true}, // the source overlaps the rows written
            {{0, 720, 150, 350}, 720, true},
        };
        for (const auto &c : cases) {
            for (size_t i = 0; i < 720 * 576; ++i)
                pixels[i] = uint8_t(i * 13 + 5);
            const std::vector<uint8_t> before(pixels, pixels + 720 * 576);
            const uint8_t *from = c.from_region ? pixels + 100 * 720 : image.data();
            const std::vector<uint8_t> expected =
                reference(before, c.rect, c.row_bytes, image.data(), c.from_region);
            ASSERT_EQ(hal_osd_blit_image(region, c.row_bytes, &c.rect, from), 0);
            // The whole region is compared, so a byte written outside the rectangle fails as well.
            EXPECT_TRUE(std::vector<uint8_t>(pixels, pixels + 720 * 576) == expected)
                << c.rect.y0 << " " << c.from_region;
        }
        EXPECT_EQ(hal_osd_delete_region(region), 0);
    });
}

TEST_F(Osd, TheStillPlaneShowsItsFillWordsAndBlitsUnderTheGraphicsPlane)
{
    run([&] {
        denc_setstat(4);
        start();
        hal_osd_region *still =
            hal_osd_create_region(HAL_OSD_KIND_STILL, &FULL_SCREEN, 64, nullptr);
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(hal_osd_fill_region(still, 0x515BEF, nullptr), 0); // Y << 16 | Cr << 8 | Cb
        const hal_osd_rect hole = {436, 612, 191, 335};
        EXPECT_EQ(hal_osd_fill_region(still, 0x108080, &hole), 0);
        // A 176 x 144 picture of two planes: luma rows, then Cb, Cr pairs per two pixels.
        std::vector<uint8_t> luma(176 * 144, 235), chroma(176 * 144, 128);
        // One pair per two pixels makes a chroma row as long as a luma row, 176 bytes, so one row
        // length serves both planes. Only row 0 is coloured; 128 elsewhere is neutral.
        for (size_t i = 0; i < 176; i += 2) {
            chroma[i] = 0x5A;     // Cb, in the first row
            chroma[i + 1] = 0xF0; // Cr
        }
        const hal_osd_rect thumbnail = {436, 612, 191, 335};
        const void *const planes[2] = {luma.data(), chroma.data()};
        EXPECT_EQ(hal_osd_blit_m2s(still, 176, &thumbnail, planes), 0);
        EXPECT_EQ(hal_osd_activate_region(still), 0);

        hal_osd_region *front = graphics(FULL_SCREEN);
        hal_osd_palette_entry entries[256] = {};
        entries[1] = {0, 255, 0, 0};
        hal_osd_set_palette(front, entries, 255);
        hal_osd_fill_region(front, 1, nullptr);
        // Four pixels larger than the picture on each side, so a frame of the still's fill shows
        // between the picture and the green.
        const hal_osd_rect window = {432, 616, 187, 339};
        hal_osd_fill_region(front, 255, &window);
        EXPECT_EQ(hal_osd_activate_region(front), 0);

        const sim::Image image = board.display.capture();
        const auto rgb = [&](unsigned x, unsigned y) {
            return std::vector<uint8_t>(image.pixel(x, y), image.pixel(x, y) + 3);
        };
        EXPECT_EQ(rgb(10, 10), (std::vector<uint8_t>{0, 255, 0}));     // the graphics plane
        EXPECT_EQ(rgb(433, 188), (std::vector<uint8_t>{17, 62, 255})); // 0x515BEF in the hole
        EXPECT_EQ(rgb(500, 250), (std::vector<uint8_t>{255, 255, 255}));
        EXPECT_EQ(rgb(437, 191), (std::vector<uint8_t>{255, 179, 178})); // Y 235, Cb 0x5A, Cr 0xF0
        EXPECT_EQ(hal_osd_deactivate_region(front), 0);
        EXPECT_EQ(board.display.capture().pixel(10, 10)[2], 255); // the still's blue alone
    });
}

} // namespace
