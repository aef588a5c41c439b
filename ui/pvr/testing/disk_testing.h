// The fixture of the recording screens' tests: a board with a disk whose two areas are formatted
// and mounted, the main menu, English texts, screens opened as the main menu opens them, and what
// UI_mgr would receive fed to the current screen.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "tests/support/machine.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/vela_list.h"

namespace pvr_testing
{

using sim::DiskConfig;

constexpr uint64_t DISK_SECTORS = 8'000'000;
constexpr uint64_t NO_DISK = 0;

class DiskScreenTest : public testing::Test
{
protected:
    /// A board with a disk of `sectors` (none for 0), both areas formatted and mounted, the main
    /// menu made, English texts; then `body`.
    void start(const std::function<void()> &body, uint64_t sectors = DISK_SECTORS,
               std::vector<std::pair<uint64_t, uint64_t>> bad_sectors = {})
    {
        sim::BoardConfig config;
        if (sectors) {
            config.disk.master = DiskConfig::Device::Ata;
            config.disk.new_sectors = sectors;
            config.disk.bad_sectors = std::move(bad_sectors);
        }
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = 3 * sim::HOUR;
        machine->run([&] {
            test::start_empty_database();
            set_menu_language(0);
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            OsdRequestQueue = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
            main_menu_create();
            main_menu_set_ci_label();
            ui_switch_screen(livetv_handler, 0);
            if (sectors) {
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
                ASSERT_EQ(drv_fs_appl_format(), 0);
                drv_fs_appl_init();
                // A disk whose label cannot be written is left without a volume.
                if (config.disk.bad_sectors.empty()) {
                    ASSERT_EQ(drv_fs_format(), 0);
                    ASSERT_EQ(drv_fs_mount(), 0);
                }
            }
            body();
        });
    }

    /// As the main menu opens its item `id`.
    static void open(where_menu id, ui_screen_handler handler)
    {
        main_menu_active = 1;
        ui_switch_screen(main_menu_handler, 1);
        main_menu_hide();
        open_init_list(br_region_chain_ptr, id, INIT_LIST_EVENT_INIT);
        ui_switch_screen(handler, 1);
    }

    /// What UI_mgr received goes into the ring, answering pop-up time-outs; the current screen
    /// runs while the ring holds messages.
    static void pump()
    {
        for (int i = 0; i < 100; ++i) {
            manager_msg m;
            while (os_receive_msg(OsdRequestQueue, &m, sizeof m, 0) == sizeof m) {
                if (m.code == MSG_UI_POPUP_TIMEOUT) {
                    osd_popup_time_out(m.p1);
                    continue;
                }
                const ui_msg message{m.code, m.p1, m.p2, m.p3, m.p4, 0};
                ui_ring_put(&message);
            }
            if (ui_ring_count() == 0)
                return;
            ui_current_screen()();
        }
    }

    static void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t key : codes) {
            ui_ring_put_key(key);
            pump();
        }
    }

    void wait_ms(int ms)
    {
        machine->sleep(ms * sim::MILLISECOND);
        pump();
    }

    static int focus() { return init_list_object ? init_list_object->focus : -1; }
    static std::string shown(int r)
    {
        if (!init_list_object || r >= init_list_object->row_count)
            return "";
        const Vela_List_Object *object = init_list_object->rows[r];
        if (!object->values || object->current >= object->value_count)
            return "";
        return object->values[object->current];
    }
    static std::string title(int r)
    {
        if (!init_list_object || r >= init_list_object->row_count)
            return "";
        return init_list_object->rows[r]->title;
    }

    static uint32_t recordings()
    {
        uint32_t count = 0;
        EXPECT_EQ(drv_fs_get_total_file_num(&count), 0);
        return count;
    }
    static uint32_t store_files() { return drv_fs_appl_get_file_num(APPL_FS_WRITE, "mp3"); }
    static void make_recording()
    {
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "rec", PXF_MODE_WRITE), 0);
        ASSERT_EQ(drv_fs_fclose(file), 0);
    }
    static void make_store_file()
    {
        const appl_fs_handle handle = drv_fs_appl_create("song.mp3", APPL_FS_WRITE);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
    }

    /// A chosen value of the value pop-up.
    static void post_value(uint32_t value)
    {
        const ui_msg message{MSG_UI_POPUP_LIST_ANSWER, 2, value, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }

    static bool popup_open() { return osd_popup_get_kind() != OSD_POPUP_NONE; }

    std::unique_ptr<test::Machine> machine;
};

} // namespace pvr_testing
