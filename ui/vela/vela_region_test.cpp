// Tests of regions, their chain and the composition of their pixels.
#include <algorithm>
#include <vector>

#include "tests/support/machine.h"
#include "ui/vela/vela.h"

namespace
{

using test::MachineTest;

constexpr int SCREEN_W = 720, SCREEN_H = 576;

// The front and back buffers stay null, since these tests compose into a plain vector. Background
// 255 equals the colour key and the initial pixels of a new region, so undrawn parts count as
// see-through.
Vela_Region_Chain make_chain()
{
    Vela_Region_Chain chain{};
    chain.w = SCREEN_W;
    chain.h = SCREEN_H;
    chain.background = 255;
    return chain;
}

// The target is filled with background here because composition only lays regions over what it
// finds. Each call also advances moving regions by one step, so a test must count its calls. No
// copy callback is passed.
std::vector<uint8_t> compose(Vela_Region_Chain &chain)
{
    std::vector<uint8_t> target(SCREEN_W * SCREEN_H, 255);
    vela_compose_regions(&chain, target.data(), nullptr);
    return target;
}

// Rectangle coordinates are relative to the region, so 0, 0, w, h covers all of it wherever it
// sits on the plane. Visibility has to be set by hand, as a new region starts hidden.
Vela_Region *filled(Vela_Region_Chain &chain, int x, int y, int w, int h, int depth, uint8_t colour)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, &chain);
    Vela_GR_Draw_Rectangle(region, 0, 0, w, h, colour);
    region->visible = 1;
    return region;
}

TEST_F(MachineTest, RegionsStartInvisibleAndLinkByDepth)
{
    run([&] {
        Vela_Region_Chain chain = make_chain();
        Vela_Region *a = Vela_GR_Create_Region(0, 0, 4, 4, 10, 7, &chain);
        Vela_Region *b = Vela_GR_Create_Region(0, 0, 4, 4, 5, 0, &chain);
        Vela_Region *c = Vela_GR_Create_Region(0, 0, 4, 4, 10, 0, &chain);
        EXPECT_EQ(a->visible, 0);
        EXPECT_EQ(a->state, VELA_STATE_STATIC);
        EXPECT_EQ(a->blend, VELA_BLEND_TRANSPARENT);
        EXPECT_EQ(a->colour_key, 255);
        EXPECT_EQ(a->tag, 7u);
        // The last of the 4 x 4 pixels: the whole buffer starts as background.
        EXPECT_EQ(a->pixels[15], 255);
        // Depth order, and the newest of equal depths first.
        EXPECT_EQ(chain.first, b);
        EXPECT_EQ(b->next, c);
        EXPECT_EQ(c->next, a);
        EXPECT_EQ(a->prev, c);
        EXPECT_EQ(Vela_GR_Get_Top_Depth(&chain), 10);
        EXPECT_TRUE(compose(chain) ==
                    std::vector<uint8_t>(SCREEN_W * SCREEN_H, 255)); // nothing visible

        // Deletion is tried at the head, then at the tail, then on the sole region left, so that
        // both the neighbours' links and chain.first are seen to be mended.
        Vela_GR_Delete_Region(b, &chain);
        EXPECT_EQ(chain.first, c);
        EXPECT_EQ(c->prev, nullptr);
        Vela_GR_Delete_Region(a, &chain);
        EXPECT_EQ(c->next, nullptr);
        EXPECT_EQ(Vela_GR_Delete_Region(nullptr, &chain), 0);
        Vela_GR_Delete_Region(c, &chain);
        EXPECT_EQ(chain.first, nullptr);
        EXPECT_EQ(Vela_GR_Get_Top_Depth(&chain), 0);
        EXPECT_EQ(Vela_GR_Get_Top_Depth(nullptr), 0);
    });
}

TEST_F(MachineTest, TheEarlierOfEqualDepthsIsOnTopAndBackgroundShowsThrough)
{
    run([&] {
        Vela_Region_Chain chain = make_chain();
        filled(chain, 10, 10, 20, 20, 50, 1);
        Vela_Region *later = filled(chain, 10, 10, 20, 20, 50, 2);
        Vela_GR_Draw_Rectangle(later, 0, 0, 5, 5, 255); // a hole shows what lies below
        const auto screen = compose(chain);
        // The chain is drawn from first to last and the newest of equal depths is linked first, so
        // colour 2 is laid down before colour 1 and covered by it.
        EXPECT_EQ(screen[20 * SCREEN_W + 20], 1);
        EXPECT_EQ(screen[10 * SCREEN_W + 10], 1);
        filled(chain, 0, 0, 5, 5, 60, 3);
        EXPECT_EQ(compose(chain)[2 * SCREEN_W + 2], 3);
    });
}

TEST_F(MachineTest, RegionsOffThePlaneAreClipped)
{
    run([&] {
        Vela_Region_Chain chain = make_chain();
        // Columns 0 to 9 fall left of the plane, so screen column x shows region column 10 + x.
        // Each pixel holds its own column number, which exposes a wrong source offset as well as a
        // wrong width.
        Vela_Region *left = Vela_GR_Create_Region(-10, 100, 20, 2, 1, 0, &chain);
        for (int x = 0; x < 20; ++x)
            left->pixels[x] = left->pixels[20 + x] = static_cast<uint8_t>(x);
        left->visible = 1;
        // Rows 570 to 599 are asked for and the plane ends at 575, which leaves six rows. The
        // region is 3 wide, so y * 3 is the first pixel of row y.
        Vela_Region *bottom = filled(chain, 100, 570, 3, 30, 1, 9);
        for (int y = 0; y < 30; ++y)
            bottom->pixels[y * 3] = static_cast<uint8_t>(100 + y);
        // These two lie wholly outside. Unclipped, x = 800 in row 0 would wrap to column 80 of row
        // 1, and y = -20 would write ahead of the buffer; colour 8 must therefore appear nowhere.
        filled(chain, 800, 0, 10, 10, 1, 8);
        filled(chain, 0, -20, 10, 10, 1, 8);
        const auto screen = compose(chain);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(screen[100 * SCREEN_W + x], 10 + x);
        EXPECT_EQ(screen[100 * SCREEN_W + 10], 255);
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(screen[(570 + y) * SCREEN_W + 100], 100 + y);
        EXPECT_EQ(std::count(screen.begin(), screen.end(), 8), 0);
    });
}

TEST_F(MachineTest, TransparentRegionsCopyEachDrawnPixelOverWhatLiesBelow)
{
    // Rows of drawn pixels, of background and of both, at widths around the copy's steps of 16 and
    // 64 pixels, with the usual background and another.
    struct Pattern {
        const char *name;
        int background_in; ///< one pixel in this many is background; 0: none, 1: all
    };
    constexpr Pattern PATTERNS[] = {
        {"drawn", 0}, {"empty", 1}, {"sparse", 97}, {"half", 2}, {"holes", 9}};
    // The fixed seed repeats the same pixels on every run. Unsigned arithmetic may wrap freely,
    // and the shift drops the low bits, which vary least in such a generator.
    uint32_t seed = 1;
    const auto random = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
    run([&] {
        // Random content below makes a pixel that is wrongly written or wrongly skipped show up in
        // the comparison.
        std::vector<uint8_t> below(SCREEN_W * SCREEN_H);
        for (uint8_t &pixel : below)
            pixel = static_cast<uint8_t>(random());
        // 2 backgrounds, 5 patterns, 13 widths and 4 positions give 520 cases. At x = -3 the
        // narrowest region is wholly off the plane, and at 700 only 20 columns fit, so clipping
        // also produces copy widths that are not in the list.
        for (const int background : {255, 0}) {
            for (const Pattern &pattern : PATTERNS) {
                for (const int w : {1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 80, 720}) {
                    for (const int x : {-3, 0, 5, 700}) {
                        Vela_Region_Chain chain = make_chain();
                        chain.background = background;
                        Vela_Region *region = Vela_GR_Create_Region(x, 3, w, 5, 1, 0, &chain);
                        // Never yields the background: the remainder lies in 0 to 254, which
                        // excludes 255, and with background 0 a drawn 0 becomes 255.
                        const auto drawn = [&] {
                            const auto pixel = static_cast<uint8_t>(random() % 255);
                            return static_cast<uint8_t>(pixel == background ? 255 : pixel);
                        };
                        for (int i = 0; i < w * 5; ++i) {
                            // The order of the tests matters: the remainder is taken only for
                            // values above 1, so "drawn" with its 0 never divides by zero.
                            const bool is_background = pattern.background_in == 1 ||
                                                       (pattern.background_in > 1 &&
                                                        random() % pattern.background_in == 0);
                            region->pixels[i] = is_background ? background : drawn();
                        }
                        // A row that starts with background, rows of background but for their last
                        // or first pixel, and a row that ends with background.
                        region->pixels[w * 2] = background;
                        // Row 1 keeps only its last pixel and row 4 only its first; row 0 keeps
                        // the plain pattern. The markers 1 and 2 differ from both backgrounds.
                        std::fill_n(region->pixels + w, w, background);
                        region->pixels[2 * w - 1] = 1;
                        region->pixels[4 * w - 1] = background;
                        std::fill_n(region->pixels + 4 * w, w, background);
                        region->pixels[4 * w] = 2;
                        region->visible = 1;

                        std::vector<uint8_t> target = below;
                        std::vector<uint8_t> expected = below;
                        // A plain pixel-by-pixel model of the result. Rows 3 to 7 are on the
                        // plane, so only columns need a bounds check.
                        for (int row = 0; row < 5; ++row) {
                            for (int column = 0; column < w; ++column) {
                                const uint8_t pixel = region->pixels[row * w + column];
                                if (pixel != background && x + column >= 0 && x + column < SCREEN_W)
                                    expected[(3 + row) * SCREEN_W + x + column] = pixel;
                            }
                        }
                        vela_compose_regions(&chain, target.data(), nullptr);
                        EXPECT_TRUE(target == expected) << pattern.name << " " << w << " at " << x
                                                        << " over background " << background;
                        Vela_GR_Delete_Region(region, &chain);
                    }
                }
            }
        }
    });
}

TEST_F(MachineTest, BackFlagsKeepRegionsOutOfTheComposition)
{
    run([&] {
        Vela_Region_Chain chain = make_chain();
        Vela_Region *kept = filled(chain, 0, 0, 4, 4, 1, 5);
        // Only the region is flagged, not the chain. As the target is fresh, the skipped region
        // leaves background there.
        kept->back_flag = 1;
        filled(chain, 10, 0, 4, 4, 1, 6);
        const auto screen = compose(chain);
        EXPECT_EQ(screen[0], 255);
        EXPECT_EQ(screen[10], 6);
        Vela_GR_Clear_Back_Flag(&chain);
        EXPECT_EQ(kept->back_flag, 0);
        EXPECT_EQ(compose(chain)[0], 5);
    });
}

TEST_F(MachineTest, MovingRegionsStopAtTheirTarget)
{
    run([&] {
        Vela_Region_Chain chain = make_chain();
        Vela_Region *region = filled(chain, 0, 0, 2, 2, 1, 4);
        region->state = VELA_STATE_MOVING;
        region->dx = 30;
        region->dy = -5;
        region->target_x = 50;
        region->target_y = -8;
        // The second step would reach 60, -10 and is held at the target 50, -8 on both axes, which
        // ends the movement.
        compose(chain);
        EXPECT_EQ(region->x, 30);
        EXPECT_EQ(region->y, -5);
        compose(chain);
        EXPECT_EQ(region->x, 50);
        EXPECT_EQ(region->y, -8);
        EXPECT_EQ(region->state, VELA_STATE_STATIC);

        static constexpr int32_t points[] = {0, 0, 10, 0, 20, 0, 30, 0};
        // Four points, stored as eight numbers in x, y pairs.
        Vela_Region_Path path{4, points};
        region->path = &path;
        region->state = VELA_STATE_PATH;
        region->path_index = 0;
        region->path_step = 2;
        region->path_end = 3;
        // Index 0 plus step 2 gives point 2, x = 20. The next step would give 4, past the end 3,
        // so it stops at point 3, x = 30.
        compose(chain);
        EXPECT_EQ(region->x, 20);
        compose(chain);
        EXPECT_EQ(region->x, 30);
        EXPECT_EQ(region->state, VELA_STATE_STATIC);
        EXPECT_EQ(region->visible, 0); // the path's last point hides it
    });
}

} // namespace
