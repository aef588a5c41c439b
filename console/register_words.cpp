// What the console's decoder menus share.
#include "console/register_words.h"

#include "platform/kernel/kernel.h"

void menu_usage_error(const char *usage)
{
    kernel::printf("Incorrect number of arguments was specified\r\n");
    kernel::printf("%s", usage);
}

void menu_read_register(const char *text, int (*read)(uint32_t number, uint32_t *value),
                        const char *usage)
{
    unsigned long number;
    if (!menu_read_numbers(text, "%lx", &number)) {
        menu_usage_error(usage);
        return;
    }
    uint32_t value = 0;
    if (read(static_cast<uint32_t>(number), &value) == 0)
        kernel::printf("Read 0x%08lx from register 0x%08lx\r\n", static_cast<unsigned long>(value),
                       number);
    else
        kernel::printf("Register read for 0x%08lx failed\r\n", number);
}

void menu_write_register(const char *text, int (*write)(uint32_t number, uint32_t value),
                         const char *usage)
{
    unsigned long number, value;
    if (!menu_read_numbers(text, "%lx %lx", &number, &value)) {
        menu_usage_error(usage);
        return;
    }
    if (write(static_cast<uint32_t>(number), static_cast<uint32_t>(value)) == 0)
        kernel::printf("Written 0x%08lx to register 0x%08lx\r\n", value, number);
    else
        kernel::printf("Register write for 0x%08lx failed\r\n", number);
}
