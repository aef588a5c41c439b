// The console's "usb" menu: the controller's commands and ports, the connect state and switches.
#include "mw/usb/usb_debug.h"

#include <cstdio>
#include <cstring>

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/usb/usb_frame.h"
#include "mw/usb/usb_file.h"
#include "platform/chip_regs/usb.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t DCR_EBC_BANK4 = 0x84;
constexpr uint32_t DCR_EBC_BANK5 = 0x85;

const char *const HELP[] = {"usb detect\n", "usb int\n", "usb a0 [data]\n", "usb on\n",
                            "usb off\n",    "usb bps\n", "usb com\n"};

const uint8_t PATTERN[8] = {'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'};

bool begins(const char *args, const char *word)
{
    return std::strncmp(args, word, std::strlen(word)) == 0;
}

/// The number after the word and one blank.
bool number_after(const char *args, const char *word, int *value)
{
    return std::sscanf(args + std::strlen(word), "%d", value) == 1;
}

/// The endpoint's packet size, so that a test write never overruns its buffer.
uint8_t packet_size(int ep)
{
    return ep >= USB_EP_MAIN_OUT ? USB_MAIN_PACKET : USB_CONTROL_PACKET;
}

bool valid_endpoint(int ep)
{
    return ep >= 0 && ep < USB_EP_COUNT;
}

void port_test()
{
    kernel::printf("usb inport test \n");
    for (int v = 0; v < 256; ++v) {
        usb_set_dma(uint8_t(v));
        uint8_t read = 0;
        for (int round = 0; round < 4; ++round) {
            gpio_set_usb_a0(1);
            usb_port_write(USB_COMMAND_PORT, USB_CMD_SET_DMA);
            gpio_set_usb_a0(0);
            read = usb_port_read(USB_DATA_PORT);
            if (round == 0)
                kernel::printf("usb test outport : %x  usb test inport : %x \n", v, read);
            if (round < 3)
                usb_set_dma(uint8_t(v));
        }
    }
}

} // namespace

int usb_debug_menu(const char *args)
{
    if (args == nullptr)
        args = "";
    int a = 0;
    int b = 0;
    if (args[0] == '\0' || args[0] == ' ' || begins(args, "help")) {
        for (const char *line : HELP)
            kernel::printf("%s", line);
    } else if (begins(args, "detect")) {
        kernel::printf("detect: %d\n", usb_detect());
    } else if (begins(args, "new_usb_state")) {
        kernel::printf("g_usb_new_main_tx_size = %d\n, g_usb_new_main_tx_count = %d\n, "
                       "g_usb_new_main_rx_size = %d\n, g_usb_new_main_rx_count = %d\n, "
                       "is_usb_new_main_rx_started = %d\n",
                       int(g_usb_new_main_tx_size), int(g_usb_new_main_tx_count),
                       int(g_usb_new_main_rx_size), int(g_usb_new_main_rx_count),
                       int(is_usb_new_main_rx_started));
    } else if (begins(args, "new_usb_rx_start")) {
        new_usb_rx_start();
    } else if (begins(args, "intreg")) {
        kernel::printf("ReadInterruptRegister : %x\n", usb_read_interrupt_register());
    } else if (begins(args, "int")) {
        kernel::printf("intr port: %d\n", gpio_get_usb_intr());
    } else if (begins(args, "a0")) {
        if (number_after(args, "a0", &a)) {
            gpio_set_usb_a0(a);
            kernel::printf("A0 port: %d\n", a);
        } else {
            kernel::printf("Usage: usb a0 [data]\n");
        }
    } else if (begins(args, "init")) {
        drv_usb_init();
    } else if (begins(args, "on")) {
        usb_connect();
        kernel::printf("usb connect\n");
    } else if (begins(args, "off")) {
        usb_disconnect();
        kernel::printf("usb disconnect\n");
    } else if (begins(args, "control")) {
        for (int i = 0; i < USB_CONTROL_BUFFER_SIZE; ++i) {
            kernel::printf("%02x ", usb_control_data.buffer[i]);
            if (i % 16 == 15)
                kernel::printf("\n");
        }
    } else if (begins(args, "io")) {
        // No unframed transfer sends bulk IN data: nothing to show.
    } else if (begins(args, "set4")) {
        kernel::printf("usb set 4 \n");
        usb_set_mode(USB_MODE_CONNECT_CONFIG, USB_MODE_CLOCK_4MHZ);
    } else if (begins(args, "set12")) {
        kernel::printf("usb set 12\n");
        usb_set_mode(USB_MODE_CONNECT_CONFIG, USB_MODE_CONNECT_CLOCK);
    } else if (begins(args, "inp")) {
        port_test();
    } else if (begins(args, "bps")) {
        usb_bps_test = usb_bps_test ? 0 : 1;
        kernel::printf(usb_bps_test ? "usb_bps_test ON\n" : "usb_bps_test OFF\n");
    } else if (begins(args, "com")) {
        if (number_after(args, "com", &a))
            usb_port_write(USB_DATA_PORT, uint8_t(a));
        else
            kernel::printf("Usage: usb com [data]\n");
    } else if (begins(args, "upinit")) {
        if (number_after(args, "upinit", &a) && valid_endpoint(a))
            usb_write_endpoint(uint8_t(a), PATTERN, sizeof PATTERN);
        else
            kernel::printf("error data1: %d\n", a);
    } else if (begins(args, "setendp")) {
        if (std::sscanf(args + 7, "%d %d", &a, &b) == 2 && valid_endpoint(a))
            usb_set_endpoint_status(uint8_t(a), uint8_t(b));
        else
            kernel::printf("setendp error: %d, %d\n", a, b);
    } else if (begins(args, "sendresume")) {
        usb_send_resume();
    } else if (begins(args, "read")) {
        if (number_after(args, "read", &a) && valid_endpoint(a)) {
            uint8_t buffer[8] = {};
            kernel::printf("read ret: %d\n", usb_read_endpoint(uint8_t(a), buffer, sizeof buffer));
            dbg_hex_dump("read", buffer, sizeof buffer);
        } else {
            kernel::printf("read error: %d\n", a);
        }
    } else if (begins(args, "mainread")) {
        uint8_t buffer[128] = {};
        kernel::printf("mainread ret: %d\n", usb_read_main_endpoint(buffer));
        dbg_hex_dump("read", buffer, 8);
    } else if (begins(args, "write")) {
        if (number_after(args, "write", &a) && valid_endpoint(a))
            usb_write_endpoint(uint8_t(a), PATTERN, packet_size(a) < 8 ? packet_size(a) : 8);
        else
            kernel::printf("write error: %d\n", a);
    } else if (begins(args, "list")) {
        // The store listing has no entries.
    } else if (begins(args, "ack")) {
        usb_send_status_ack();
        logMsg("USB test --> %d\n", 3056);
    } else if (begins(args, "single")) {
        usb_write_endpoint(USB_EP1_IN, nullptr, 0);
    } else if (begins(args, "brcr4")) {
        kernel::printf("Current brcr4 = %08lx \n",
                       static_cast<unsigned long>(sysDcrGet(DCR_EBC_BANK4)));
    } else if (begins(args, "brcr5")) {
        kernel::printf("Current brcr5 = %08lx \n",
                       static_cast<unsigned long>(sysDcrGet(DCR_EBC_BANK5)));
    } else if (std::strcmp(args, "recv") == 0) {
        auto *buffer = static_cast<uint8_t *>(kernel::malloc(65536));
        if (buffer == nullptr) {
            kernel::printf("malloc error\n");
        } else {
            int more = 0;
            new_usb_main_recv(buffer, 65536, &more);
            kernel::free(buffer);
        }
    } else if (begins(args, "resume")) {
        usb_send_resume();
    } else if (begins(args, "stall0")) {
        usb_set_endpoint_status(USB_EP_MAIN_OUT, 0);
    } else if (begins(args, "stall1")) {
        usb_set_endpoint_status(USB_EP_MAIN_OUT, 1);
    } else if (begins(args, "mainrx")) {
        new_usb_rx_start();
    } else if (begins(args, "new_main_send_ack")) {
        new_usb_main_send_ack();
    } else if (begins(args, "new_main_send_nack")) {
        new_usb_main_send_nack();
    } else if (std::strncmp(args, "avf_up_down_dbg", 11) == 0) {
        avf_up_down_dbg = avf_up_down_dbg ? 0 : 1;
        kernel::printf(avf_up_down_dbg ? "avf up down debug: on\n" : "avf up down debug: off\n");
    } else {
        kernel::printf("unknown command: %s\n", args);
    }
    return 0;
}
