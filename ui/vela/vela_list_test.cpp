// Tests of the Vela list: row placement, focus movement over skipped rows and value cycling.
#include "ui/vela/vela_list.h"

#include <vector>

#include "tests/support/machine.h"
#include "ui/framework/ui.h"

namespace
{

using test::MachineTest;

// Records what the list asks its cell callbacks to draw and checks those records together with
// region positions, focus and value indices. The callbacks append to one global vector, so a test
// clears it after creating a list, which already draws its rows. A fixture object owns the row
// objects, and a helper builds lists with fixed geometry on one shared static chain. Lists are
// deleted before their rows go out of scope, which also leaves the chain empty for the next test.
struct list_drawn {
    int32_t row, focus;
    std::string text;
    bool value;
};
std::vector<list_drawn> draws;

void item_cell(Vela_List *, int32_t row, int32_t focus, const char *text, uint32_t, uint32_t,
               Vela_List_Object *, Vela_List_Object **)
{
    draws.push_back({row, focus, text, false});
}

void value_cell(Vela_List *, int32_t row, int32_t focus, const char *text, uint32_t, uint32_t,
                Vela_List_Object *, Vela_List_Object **)
{
    draws.push_back({row, focus, text, true});
}

// Owns the row objects and frees them in its destructor, so it is handed around by reference; a
// copy would free them twice.
struct rows {
    std::vector<char *> values;
    std::vector<Vela_List_Object *> objects;
    explicit rows(int count, std::vector<int> skipped = {})
    {
        // Static arrays, because the objects keep pointers to these texts, and writable ones,
        // because the value table holds char pointers.
        static char a[] = "a", b[] = "b", c[] = "c";
        values = {a, b, c};
        for (int i = 0; i < count; ++i) {
            bool skip = false;
            for (int s : skipped)
                skip |= s == i;
            objects.push_back(Vela_List_Create_Object(skip, 0, 0, 0, "row", values.data(), 3, 0));
        }
    }
    ~rows()
    {
        for (Vela_List_Object *o : objects)
            Vela_List_Delete_Object(o);
    }
};

// A chain without OSD regions: enough for regions that are only made and drawn into.
Vela_Region_Chain *plain_chain()
{
    static Vela_Region_Chain chain{0, 0, 720, 576, nullptr, nullptr, 0, 255, 0, nullptr};
    return &chain;
}

// The first row lies at y = 50 + 10 = 60, items at x = 100 + 8 = 108 and values at x = 100 + 210 =
// 310. No frame callback is given.
Vela_List *make(rows &r, Vela_Region_Chain *chain, uint8_t mode, int32_t focus = 0)
{
    return Vela_List_Create(100, 50, 400, 300, int32_t(r.objects.size()), 24, 200, 150, 8, 210, 10,
                            focus, r.objects.data(), item_cell, value_cell, nullptr, chain, 0,
                            mode);
}

TEST_F(MachineTest, RowsLieByTheGapOfTheValueMode)
{
    run([&] {
        ui_ring_init();
        Vela_Region_Chain *chain = plain_chain();
        rows r(3);
        // Pairs of value mode and expected row distance, the row height of 24 plus the gap.
        for (auto [mode, step] : {std::pair{0, 27}, {1, 24}, {5, 29}}) {
            Vela_List *list = make(r, chain, uint8_t(mode));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->items[0]->y, 60);
            EXPECT_EQ(list->items[1]->y - list->items[0]->y, step) << mode;
            EXPECT_EQ(list->items[0]->x, 108);
            EXPECT_EQ(list->has_values, mode != 0);
            if (mode != 0) {
                EXPECT_EQ(list->values[1]->x, 310);
            }
            Vela_List_Delete(list, chain);
        }
        // Empty again only if deletion unlinked the frame and all item and value regions.
        EXPECT_EQ(chain->first, nullptr);
    });
}

TEST_F(MachineTest, FocusWrapsAndPassesSkippedRows)
{
    run([&] {
        ui_ring_init();
        Vela_Region_Chain *chain = plain_chain();
        {
            rows r(5);
            Vela_List *list = make(r, chain, 1, 4);
            // Moving down from the last of five rows wraps to row 0.
            Vela_List_Focus_Down(list);
            EXPECT_EQ(list->focus, 0);
            Vela_List_Delete(list, chain);
        }
        {
            rows r(5, {0, 1});
            Vela_List *list = make(r, chain, 1, 4);
            // Drops the ten cell draws made while creating the list.
            draws.clear();
            Vela_List_Focus_Down(list);
            // From row 4 the search wraps, passes rows 0 and 1 and stops at 2; moving up retraces
            // it to 4.
            EXPECT_EQ(list->focus, 2);
            // Old row unfocused (value first), new row focused.
            ASSERT_EQ(draws.size(), 4u);
            EXPECT_TRUE(draws[0].value && draws[0].row == 4 && draws[0].focus == 0);
            EXPECT_TRUE(!draws[3].value && draws[3].row == 2 && draws[3].focus == 1);
            Vela_List_Focus_Up(list);
            EXPECT_EQ(list->focus, 4);
            Vela_List_Delete(list, chain);
        }
        {
            rows r(3, {0, 1, 2});
            Vela_List *list = make(r, chain, 1, 1);
            Vela_List_Focus_Down(list);
            // With all rows skipped the search ends where it began.
            EXPECT_EQ(list->focus, 1);
            Vela_List_Delete(list, chain);
        }
    });
}

TEST_F(MachineTest, ValuesCycleBothWaysAndModeZeroHasNone)
{
    run([&] {
        ui_ring_init();
        Vela_Region_Chain *chain = plain_chain();
        rows r(2);
        Vela_List *list = make(r, chain, 1);
        // Set directly in the object, which the list reads at the next step: (2 + 3 + 1) % 3 = 0,
        // the text "a".
        r.objects[0]->current = 2;
        draws.clear();
        Vela_List_Value_Right(list);
        EXPECT_EQ(r.objects[0]->current, 0u);
        // One record only, since cycling leaves the item cell alone.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].text, "a");
        Vela_List_Value_Left(list);
        EXPECT_EQ(r.objects[0]->current, 2u);
        Vela_List_Delete(list, chain);

        // The new list uses the same objects, so index 2 carries over and must survive the ignored
        // step below.
        list = make(r, chain, 0);
        draws.clear();
        Vela_List_Value_Right(list);
        Vela_List_Draw_Value(list, 0, 1);
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(r.objects[0]->current, 2u);
        Vela_List_Draw_Row(list, 1, 0);
        // Without value regions a row draw reaches the item callback alone, although a value
        // callback was supplied.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_FALSE(draws[0].value);
        Vela_List_Delete(list, chain);
    });
}

} // namespace
