// The console's "fifo" command: the playback FIFO's lines by hand, and experiments with DMA.
#include <cstdio>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/gpio/gpio.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t DCR_BUS_BANK3 = 0x83;
constexpr uint32_t DCR_DMA0_CONTROL = 0xC0;
constexpr uint32_t DCR_DMA0_COUNT = 0xC1;
constexpr uint32_t DCR_DMA0_DESTINATION = 0xC2;
constexpr uint32_t DCR_DMA0_SOURCE = 0xC3;
constexpr uint32_t DCR_DMA_STATUS = 0xE0;

constexpr uint32_t DMA_TEST_BYTES = 4096;
constexpr uint32_t DMA_TEST_SOURCE = 0x10000;
constexpr uint32_t DMA_TEST_CONTROL = 0xC0C00103;

struct Command {
    const char *word; ///< null: the row is only a help line
    const char *help;
    void (*run)(const char *rest); ///< gets the text after the word
};

unsigned long read_dcr(uint32_t number)
{
    return sysDcrGet(number);
}

/// Writes the hexadecimal value of `text` to the register, or shows the register.
void show_or_set(const char *name, uint32_t number, const char *text)
{
    unsigned long value = 0;
    if (std::sscanf(text, "%lx", &value) == 1) {
        kernel::printf("New %s = %08lx \n", name, value);
        sysDcrSet(number, value);
    } else {
        kernel::printf("Current %s = %08lx \n", name, read_dcr(number));
    }
}

void show_interrupt_count(const char *)
{
    kernel::printf("int=%d \n", static_cast<int>(drv_fifo_get_int_count()));
}

void show_dma_status(const char *)
{
    kernel::printf("DMA status = %08lx \n", read_dcr(DCR_DMA_STATUS));
}

/// No routine serves the DMA interrupt, so none of its events is ever counted.
void show_dma_interrupts(const char *)
{
    kernel::printf("int=%d, tc=0, eot=0, err=0, ir=0, er=0, cb=0 \n",
                   static_cast<int>(drv_fifo_get_int_count()));
}

void start_dma(const char *)
{
    sysDcrSet(DCR_DMA0_COUNT, DMA_TEST_BYTES);
    sysDcrSet(DCR_DMA0_DESTINATION, FIFO_DATA_PORT);
    sysDcrSet(DCR_DMA0_SOURCE, DMA_TEST_SOURCE);
    sysDcrSet(DCR_DMA0_CONTROL, DMA_TEST_CONTROL);
}

/// Calls a function with fixed arguments.
template <auto function, auto... arguments>
void call(const char *)
{
    function(arguments...);
}

void do_nothing(const char *) {}

// The first match runs. The help of "ts1a" and "ts1b" names the opposite of the pin's real levels.
constexpr Command COMMANDS[] = {
    {"reset 0", "reset 0 ---  FIFO HDS_RST pin to Low\n", call<gpio_set_fifo_reset, 0>},
    {"reset 1", "reset 1 ---  FIFO HDS_RST pin to High\n", call<gpio_set_fifo_reset, 1>},
    {"init", "init    ---  Initializ FIFO driver (install ISR)\n", call<drv_fifo_init>},
    {"ts0a", "ts0a    ---  (Tuner A -> Demux0)\n", call<gpio_set_tss0_source, TSS_SOURCE_TUNER_A>},
    {"ts0b", "ts0b    ---  (Tuner B -> Demux0)\n", call<gpio_set_tss0_source, TSS_SOURCE_TUNER_B>},
    {"ts1a", "ts1a    ---  TS1_CTL0 pin to Low (Tuner A -> Demux1)\n",
     call<gpio_set_tss1_source, TSS_SOURCE_TUNER_A>},
    {"ts1b", "ts1b    ---  TS1_CTL0 pin to High (Tuner B -> Demux1)\n",
     call<gpio_set_tss1_source, TSS_SOURCE_TUNER_B>},
    {"cpld on", "cpld on ---  CPLD_CTL on\n", call<gpio_set_cpld_ctl, 1>},
    {"cpld off", "cpld off --  CPLD_CTL off\n", call<gpio_set_cpld_ctl, 0>},
    {nullptr, "d       ---  TS0 input from Tuner A or Tuner B\n", nullptr},
    {nullptr, "e       ---  TS0 input from CPLD / FIFO buffer\n", nullptr},
    {"intc", "intc    ---  Display Interrupt counter\n", show_interrupt_count},
    {"intd", "intd    ---  Disable FIFO Empty Flag Interupt\n", call<drv_fifo_int_set_edge>},
    {"inte", "inte    ---  Enable FIFO Empty Flag Interupt\n", call<drv_fifo_int_disable, 0>},
    {"brcr3", "brcr3   ---  FIFO EBIU BRCR3 register\n",
     [](const char *rest) { show_or_set("brcr3", DCR_BUS_BANK3, rest); }},
    {nullptr, "make    ---  make test stream data\n", nullptr},
    {"o0", "o0      ---  write 3948 byte, per 8bit\n", call<drv_fifo_send_chunk>},
    {"o1", "o1      ---  write 4096 byte, per 8bit\n", do_nothing},
    {"o2", "o2      ---  write 4096 byte, per 32bit\n", do_nothing},
    {"o3", "o3      ---  write 4095 byte, per 8bit\n", do_nothing},
    {"o4", "o4      ---  write 10 byte, per 8bit\n", do_nothing},
    {"dmacr0", "dmacr0  ---  FIFO DMA CR0 register\n",
     [](const char *rest) { show_or_set("dma0_cr0", DCR_DMA0_CONTROL, rest); }},
    {"dmas", "dmas    ---  Display DMA Satus\n", show_dma_status},
    {"dmais", "dmais   ---  Display DMA Interrupt Status\n", show_dma_interrupts},
    {"dmai", "dmai    ---  DMA initiate\n", start_dma},
};

} // namespace

void fifo_test_cmd(const char *arguments)
{
    if (starts_with(arguments, "help")) {
        for (const Command &command : COMMANDS)
            kernel::printf("%s", command.help);
        return;
    }
    for (const Command &command : COMMANDS) {
        if (command.word && starts_with(arguments, command.word))
            return command.run(arguments + std::strlen(command.word));
    }
    kernel::printf("Unknown Command. Type help to display help message. \n");
}
