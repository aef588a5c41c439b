// The control layer of DVB subtitles: start-up, the driver operations that the channel manager,
// the recording engine and the screens call, and the task DVB_subtM that starts, stops and
// restarts on request by message.
#include "mw/subtitle/subt_control.h"

#include "drv/common/os/os.h"
#include "mw/si/si.h"
#include "mw/subtitle/subt_osd.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int TASK_PRIORITY = 18;
constexpr int TASK_STACK_BYTES = 10240;
constexpr int TASK_MESSAGES = 30;

os_queue_id control_queue;

uint32_t word_of(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void put_word(uint8_t *bytes, uint32_t word)
{
    bytes[0] = static_cast<uint8_t>(word >> 24);
    bytes[1] = static_cast<uint8_t>(word >> 16);
    bytes[2] = static_cast<uint8_t>(word >> 8);
    bytes[3] = static_cast<uint8_t>(word);
}

void osd_layer_enable(uint8_t on)
{
    if (subt_osd_layer.enable_display)
        subt_osd_layer.enable_display(on);
}

} // namespace

subt_ctrl_msg subt_ctrl_msg_make(uint32_t code, uint32_t word_1, uint32_t word_2, uint32_t word_3,
                                 uint32_t word_4, uint32_t word_5)
{
    subt_ctrl_msg message{};
    const uint32_t words[SUBT_CTRL_WORDS] = {code, word_1, word_2, word_3, word_4, word_5};
    for (int i = 0; i < SUBT_CTRL_WORDS; ++i)
        put_word(message.bytes + 4 * i, words[i]);
    return message;
}

uint32_t subt_ctrl_msg_word(const subt_ctrl_msg &message, int word)
{
    return word_of(message.bytes + 4 * word);
}

uint32_t subt_main_show()
{
    subt_semaphore_wait(subt_control_mutex);
    uint32_t result = 0;
    if (subt_reception.running && !subt_reception.shown) {
        result = STSUBT_Show();
        if (result != 0)
            kernel::printf("Main: error Enabling Display2\n");
        subt_reception.shown = 1;
    }
    subt_semaphore_signal(subt_control_mutex);
    return result;
}

uint32_t subt_main_hide()
{
    subt_semaphore_wait(subt_control_mutex);
    uint32_t result = 0;
    if (subt_reception.running && subt_reception.shown == 1) {
        osd_layer_enable(0);
        subt_reception.shown = 0;
        result = STSUBT_Hide();
        if (result != 0)
            kernel::printf("Main: error Disabling Display\n");
    }
    subt_semaphore_signal(subt_control_mutex);
    return result;
}

int subt_main_receive(subt_ctrl_msg *message)
{
    return os_receive_msg(control_queue, message->bytes, sizeof message->bytes, OS_WAIT_FOREVER);
}

void subt_ctrl_handle(const subt_ctrl_msg &message)
{
    switch (subt_ctrl_msg_word(message, 0)) {
    case SUBT_CTRL_STOP:
        drv_subt_stop();
        break;
    case SUBT_CTRL_START:
        drv_subt_start(static_cast<uint16_t>(subt_ctrl_msg_word(message, 1)),
                       static_cast<uint16_t>(subt_ctrl_msg_word(message, 2)),
                       static_cast<uint16_t>(subt_ctrl_msg_word(message, 3)));
        break;
    case SUBT_CTRL_RESTART:
        drv_subt_restart();
        break;
    default:
        break;
    }
}

void dvb_subt_task(uint32_t)
{
    for (;;) {
        subt_ctrl_msg message{};
        if (subt_main_receive(&message) != static_cast<int>(sizeof message.bytes))
            continue;
        subt_ctrl_handle(message);
    }
}

void drv_subt_init()
{
    subt_init_default_cluts();
    subt_display_semaphore = subt_semaphore_create(1);
    os_create_task("DVB_subtM", dvb_subt_task, 0, TASK_PRIORITY, TASK_STACK_BYTES, TASK_MESSAGES,
                   sizeof(subt_ctrl_msg::bytes), &control_queue);
    subt_control_mutex = subt_semaphore_create(1);
    subt_main_init();
}

void drv_subt_start(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page)
{
    osd_ttxt_subtitle_stop();
    subt_reception.pid = pid;
    subt_reception.composition_page = composition_page;
    subt_reception.ancillary_page = ancillary_page;
    subt_main_start(pid, composition_page, ancillary_page);
}

void drv_subt_stop()
{
    subt_main_hide();
    subt_main_stop();
}

void drv_subt_restart()
{
    osd_ttxt_subtitle_stop();
    subt_main_start(subt_reception.pid, subt_reception.composition_page,
                    subt_reception.ancillary_page);
}

int drv_subt_show()
{
    return static_cast<int>(subt_main_show() & 0xFF);
}

int drv_subt_hide()
{
    return static_cast<int>(subt_main_hide() & 0xFF);
}

int drv_subt_is_shown()
{
    return subt_reception.shown;
}

void drv_subt_set_shown(uint8_t shown)
{
    subt_reception.shown = shown;
}

int drv_subt_send_msg(uint32_t code, uint32_t word_1, uint32_t word_2, uint32_t word_3,
                      uint32_t word_4, uint32_t word_5)
{
    const subt_ctrl_msg message = subt_ctrl_msg_make(code, word_1, word_2, word_3, word_4, word_5);
    return os_send_msg(control_queue, message.bytes, sizeof message.bytes, OS_WAIT_FOREVER, 0);
}

void drv_subt_suspend()
{
    drv_subt_hide();
    if (subt_reception.running) {
        subt_reception.suspended = 1;
        drv_subt_stop();
    }
}

void drv_subt_resume()
{
    if (subt_reception.suspended == 1) {
        subt_reception.suspended = 0;
        drv_subt_restart();
    }
}

int drv_subt_get_kind(uint16_t program, uint16_t entry)
{
    const uint8_t type = entry ? si_get_dvb_subtitle_type(program, entry - 1) : 0xFF;
    if (type >= 0x10 && type <= 0x13)
        return 0;
    if (type >= 0x20 && type <= 0x23)
        return 1;
    return 2;
}

uint8_t drv_subt_osd_hook(uint8_t keep)
{
    if (keep != 0)
        return keep;
    osd_layer_enable(0);
    if (subt_osd_layer.release_display)
        subt_osd_layer.release_display();
    return 0;
}
