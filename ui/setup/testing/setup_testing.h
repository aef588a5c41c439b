// The fixture of the set-up screens' tests: default settings, the main chain with the main menu,
// screens opened as the main menu opens them, keys and what the screens post to themselves.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "tests/support/machine.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_list.h"

namespace setup_testing
{

class SetupScreenTest : public test::MachineTest
{
protected:
    /// `body` runs on default settings (menu language Czech) and empty tables.
    void start(const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            main_menu_create();
            main_menu_set_ci_label();
            ui_switch_screen(livetv_handler, 0);
            body();
        });
    }

    /// As the main menu opens its item `id`.
    void open(where_menu id, ui_screen_handler handler)
    {
        main_menu_active = 1;
        ui_switch_screen(main_menu_handler, 1);
        ui_set_state(id);
        main_menu_hide();
        open_init_list(br_region_chain_ptr, id, INIT_LIST_EVENT_INIT);
        ui_switch_screen(handler, 1);
    }

    /// Calls the current screen while the ring holds messages.
    static void pump()
    {
        for (int i = 0; i < 100 && ui_ring_count() > 0; ++i)
            ui_current_screen()();
    }

    static void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t key : codes) {
            ui_ring_put_key(key);
            pump();
        }
    }

    static void post(uint32_t code, uint32_t p1, uint32_t p2 = 0)
    {
        const ui_msg message{code, p1, p2, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }

    /// Byte `offset` of the settings block in the EEPROM.
    uint8_t setting(size_t offset) const { return board.eeprom.bytes()[256 + offset]; }

    static int focus() { return init_list_object ? init_list_object->focus : -1; }
    static const Vela_List_Object *row(int r)
    {
        return init_list_object && r < init_list_object->row_count ? init_list_object->rows[r]
                                                                   : nullptr;
    }
    /// The text the row shows.
    static std::string shown(int r)
    {
        const Vela_List_Object *object = row(r);
        if (!object || !object->values || object->current >= object->value_count)
            return "";
        return object->values[object->current];
    }
    static std::string title(int r)
    {
        const Vela_List_Object *object = row(r);
        return object && object->title ? object->title : "";
    }
};

} // namespace setup_testing
