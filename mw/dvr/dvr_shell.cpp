// The console's shells "dvr>" (record slots and resource masks) and "record>" (the record
// manager's trace level).
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/sys/dbg.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"

uint8_t rec_mgr_debug;

namespace
{

constexpr size_t LINE_BYTES = 128;

const char *const HELP[] = {
    "=========== DVR TEST CMD LIST =============\n",
    "quit or exit : Exit\n",
    "recstop [record_index] : rec stop func call using record_index\n",
    "imrecstop [bucket_index] : send rec stop msg to RECMGR using bucket_index\n",
    "debug : toggle the debug flag(dvrmgr_debug)\n",
    "wrecreso [record_index][resource_value] : write record resource register\n",
    "resoinfo : Display all register of resource status\n",
    "===========================================\n",
};

bool is(const char *line, const char *word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

const char *after(const char *line, const char *word)
{
    return line + std::strlen(word);
}

void record_stop(const char *text)
{
    int slot = 0;
    if (std::sscanf(text, "%d", &slot) != 1) {
        kernel::printf("input error-> 'recstop [record_index]'\n");
        return;
    }
    if (slot < 0 || slot > 3) {
        kernel::printf("error, record index should be between 0 and %d\n", 3);
        return;
    }
    const record_file_info *info = dvr_record_slot(static_cast<uint8_t>(slot));
    if (info->state == 0)
        return;
    zel_send_msg_to_rec_manager(MSG_RMGR_STOP_RECORD,
                                dvr_get_rec_resource_status(static_cast<uint8_t>(slot)),
                                info->table_index, 0, 0);
}

void immediate_stop(const char *text)
{
    int bucket = 0;
    if (std::sscanf(text, "%d", &bucket) != 1) {
        kernel::printf("input error-> 'imrecstop [bucket_index]'\n");
        return;
    }
    if (bucket < 0 || bucket > 3) {
        kernel::printf("error, bucket index should be between 1 and 4\n");
        return;
    }
    zel_send_msg_to_rec_manager(MSG_RMGR_STOP_RECORD, static_cast<uint32_t>(bucket), 0, 0, 0);
}

void write_resource(const char *text)
{
    int slot = 0, value = 0;
    if (std::sscanf(text, "%d %d", &slot, &value) != 2 || slot < 0 || slot > 3) {
        kernel::printf("input error\n");
        return;
    }
    dvr_set_rec_resource_status(static_cast<uint8_t>(slot), static_cast<uint16_t>(value));
}

void resource_info(const char *)
{
    kernel::printf("Live/Play resource status : 0x%04x\n", dvr_get_live_resource_status());
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        kernel::printf("[%d] Rec. resource status : 0x%04x\n", slot,
                       dvr_get_rec_resource_status(slot));
    kernel::printf("Main resource status : 0x%04x\n", dvr_get_main_resource_status());
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        const record_file_info *info = dvr_record_slot(slot);
        kernel::printf("record_file[%d]-[%d][ch0x%04x][dur%03d][fti0x%04d][pri%02d]\n", slot,
                       info->state, info->channel_index, info->duration, info->table_index,
                       info->kind);
    }
}

void show_help(const char *)
{
    for (const char *text : HELP)
        kernel::printf("%s", text);
}

void format_disk(const char *)
{
    drv_fs_format();
    kernel::printf("hdd format ok!\n");
}

void toggle_debug(const char *)
{
    if (dvrmgr_debug == 0)
        dvrmgr_debug = 1;
    else if (dvrmgr_debug == 1)
        dvrmgr_debug = 0;
    else
        kernel::printf("dvr debug error #01\n");
}

constexpr shell_word WORDS[] = {
    {"help", 4, show_help},           {"format", 6, format_disk}, {"recstop", 7, record_stop},
    {"imrecstop", 9, immediate_stop}, {"debug", 5, toggle_debug}, {"wrecreso", 8, write_resource},
    {"resoinfo", 8, resource_info},
};

} // namespace

int dvr_test_shell(const char *)
{
    char line[LINE_BYTES];
    for (;;) {
        kernel::printf("dvr>");
        if (!dbg_shell_gets(line, sizeof line))
            return 0;
        if (line[0] == '\0')
            continue;
        if (is(line, "quit") || is(line, "exit"))
            return 0;
        if (!shell_run_word(WORDS, line))
            kernel::printf("dvr command error: %s\n", line);
    }
}

int record_shell(const char *)
{
    char line[LINE_BYTES];
    for (;;) {
        kernel::printf("record>");
        if (!dbg_shell_gets(line, sizeof line))
            return 0;
        kernel::printf("\r\n");
        if (is(line, "exit"))
            return 0;
        if (is(line, "debug")) {
            int value = 0;
            if (std::sscanf(after(line, "debug"), "%d", &value) != 1) {
                kernel::printf("Incorrect number of arguments was specified\r\n");
                kernel::printf("Usage: debug <value>  ie. debug 3\r\n");
                continue;
            }
            kernel::printf("Input Value : %d[Old Value: %d]\n", value, rec_mgr_debug);
            rec_mgr_debug = static_cast<uint8_t>(value);
        } else {
            kernel::printf("unknow command\n");
        }
    }
}
