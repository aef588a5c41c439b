// The unframed USB transfers: the file header, the chunks, the blocks and their status packets.
#include "mw/usb/usb_file.h"

#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/usb/usb_frame.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/ota_block.h"
#include "mw/dvr/dvr.h"
#include "mw/ota/image_area.h"
#include "mw/ota/ota.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/usb.h"
#include "platform/kernel/kernel.h"

uint32_t usb_notify_dropped;

namespace
{

constexpr uint32_t BLOCK_SIZE = 65536;
constexpr uint32_t HEADER_SIZE = 512;
constexpr uint32_t NAME_SIZE = 256;
constexpr uint32_t SMALLEST_IMAGE = 64;
/// Ticks (10 ms) without a chunk or bulk data after which a transfer is given up.
constexpr uint32_t IDLE_TICKS = 30 * 100;
constexpr uint8_t STORE_MODE_WRITE = 1;
constexpr uint32_t FOLDER_COUNT = 8;
constexpr uint8_t STATUS_ENDPOINT = USB_EP1_IN;

const char MODEL[] = "KORVEL_PAL_VKR_CZE_PVR_32C_24M";

enum file_kind : uint8_t {
    KIND_NONE,
    KIND_STORE1,
    KIND_STORE6,
    KIND_SOFTWARE,
    KIND_TYPE3,
    KIND_TYPE4
};

/// The fields of the 512-byte file header (`filedownheader`).
struct file_header {
    char name[NAME_SIZE];
    uint32_t file_size;
    uint32_t fav;
    uint8_t file_type;
    uint8_t file_subtype;
    uint8_t action;
    uint32_t list_index;
};

// ---- State

uint8_t filedownheader[HEADER_SIZE];
file_header header;
file_kind kind = KIND_NONE;
/// True from a header that starts a transfer until its last block, a failure or an abort.
bool transfer_open;
bool header_received;

uint8_t block_buffer[BLOCK_SIZE];
/// Where the current block lands: the block buffer, or the image's place in its heap block.
uint8_t *block_base = block_buffer;
uint32_t block_offset;
uint32_t block_length;
bool block_in_progress;
uint32_t chunk_count;
uint32_t chunk_length;
uint32_t file_totaldown;
uint8_t workout;
uint8_t transfer_request[6];
uint8_t status_packet[8];
uint8_t downinfo[8];
uint8_t usb_hdd_list[128];
uint8_t hdd_info[16];
uint8_t settop_busy;

/// Handles of every sign are valid; -1 is the store's failure.
constexpr appl_fs_handle NO_HANDLE = -1;
appl_fs_handle store_handle[2] = {NO_HANDLE, NO_HANDLE}; ///< type 1, type 6

uint8_t *image;
uint16_t flash_block_index;
uint32_t reboot_request;

int16_t busy_word;
uint32_t last_activity;
i64_hl start_time;

void set_busy(int16_t value)
{
    busy_word = value;
}

appl_fs_handle &handle_of(file_kind of)
{
    return store_handle[of == KIND_STORE6 ? 1 : 0];
}

void release_image()
{
    kernel::free(image);
    image = nullptr;
}

/// Drops an unfinished transfer: its store file, its image, the busy word.
void abort_transfer()
{
    for (appl_fs_handle &handle : store_handle) {
        if (handle != NO_HANDLE)
            drv_fs_appl_abort(handle);
        handle = NO_HANDLE;
    }
    release_image();
    transfer_open = false;
    block_in_progress = false;
    set_busy(0);
}

/// Ends the transfer after its last block or a failure; the store files are already closed or
/// aborted.
void end_transfer()
{
    release_image();
    transfer_open = false;
    block_in_progress = false;
    set_busy(0);
}

uint32_t min_u32(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

void note_activity()
{
    last_activity = tickGet();
}

/// Moves bulk packets into the current block while its chunk wants bytes; packets beyond the
/// chunk stay in the controller (NAK) until the next SET_FILE_DOWN. Interrupts masked.
void pull_packets()
{
    for (int packet = 0; packet < 2; ++packet) {
        if (!header_received) {
            logMsg("USB. something wrong. %d\n", static_cast<int>(block_offset));
            return;
        }
        if (!transfer_open || !block_in_progress || chunk_count >= chunk_length)
            return;
        uint8_t bytes[USB_MAIN_PACKET];
        const uint8_t n = usb_read_endpoint(USB_EP_MAIN_OUT, bytes, sizeof bytes);
        if (n == 0)
            return;
        note_activity();
        // Bytes past the chunk, the block or the file are neither stored nor counted.
        const uint32_t take =
            min_u32(n, min_u32(block_length - block_offset, chunk_length - chunk_count));
        std::memcpy(block_base + block_offset, bytes, take);
        chunk_count += take;
        block_offset += take;
        file_totaldown += take;
        if (chunk_count < chunk_length && block_offset < block_length)
            continue;
        uint16_t flags = USB_FLAG_CHUNK_DONE;
        if (block_offset >= block_length) {
            flags |= USB_FLAG_BLOCK_DONE;
            block_in_progress = false;
        }
        usb_flags |= flags;
        return;
    }
}

/// Discards bulk packets left in the controller by an earlier transfer.
void discard_packets()
{
    uint8_t bytes[USB_MAIN_PACKET];
    for (int packet = 0; packet < 2; ++packet)
        usb_read_endpoint(USB_EP_MAIN_OUT, bytes, sizeof bytes);
}

void print_timing(bool software)
{
    i64_hl now;
    sys_read_timebase(&now);
    uint32_t ms = sys_elapsed_ms(&now, &start_time);
    if (ms == 0)
        ms = 1;
    const uint32_t rate = header.file_size / ms * 1000;
    kernel::printf("usb bps test end.\n");
    if (software) {
        kernel::printf("usb download filesize: %d, blocks: %d\n",
                       static_cast<int>(header.file_size), flash_block_index);
        kernel::printf("usb download timen sec: %d\n", static_cast<int>(ms / 1000));
    } else {
        kernel::printf("usb download filesize: %d\n", static_cast<int>(header.file_size));
        kernel::printf("usb download time sec: %d\n", static_cast<int>(ms / 1000));
    }
    kernel::printf("usb download bps: %d\n", static_cast<int>(rate * 8));
    kernel::printf("usb download Bps: %d\n", static_cast<int>(rate));
}

/// One complete block of a store file; the result becomes `workout`.
uint8_t usb_store_block(file_kind of)
{
    appl_fs_handle &handle = handle_of(of);
    const bool logged = of == KIND_STORE1;
    const auto report = [logged](const char *text) {
        if (logged)
            logMsg("%s", text);
        else
            kernel::printf("%s", text);
    };
    const uint32_t length = block_offset;
    if (zel_dvr_is_recording() == 1) {
        abort_transfer();
        return USB_WORKOUT_RECORDING;
    }
    uint8_t result = USB_WORKOUT_STORED;
    if (file_totaldown <= BLOCK_SIZE && !usb_bps_test) {
        // Only a format makes the store, with its system file; files written into a store
        // without it could not have their counts saved.
        if (!drv_fs_appl_has_system_file()) {
            report("file create error.. the store is not formatted\n");
            end_transfer();
            return USB_WORKOUT_FAILED;
        }
        if (drv_fs_appl_change_dir(STORE_MODE_WRITE, header.fav + 1) != 0) {
            end_transfer();
            return USB_WORKOUT_FAILED;
        }
        handle = drv_fs_appl_create(header.name, STORE_MODE_WRITE);
        if (handle == NO_HANDLE) {
            report("file create error.. open list close..\n");
            end_transfer();
            return USB_WORKOUT_FAILED;
        }
    }
    if (!usb_bps_test &&
        drv_fs_appl_write(handle, block_buffer, length) != static_cast<int>(length)) {
        report("HDD write error.\n");
        result = USB_WORKOUT_FAILED;
    }
    if (result == USB_WORKOUT_STORED && file_totaldown >= header.file_size) {
        if (!usb_bps_test) {
            drv_fs_appl_close(handle);
            handle = NO_HANDLE;
        } else {
            print_timing(false);
        }
        end_transfer();
    }
    if (result == USB_WORKOUT_FAILED) {
        kernel::printf("DOWNLOAD ERROR : OPEN LIST CLOSE %s\n", header.name);
        drv_fs_appl_abort(handle);
        handle = NO_HANDLE;
        end_transfer();
    }
    return result;
}

/// One complete block of a software image. The image is checked and written at its last block.
uint8_t usb_sw_block()
{
    ++flash_block_index;
    block_base = image + file_totaldown;
    if (file_totaldown < header.file_size)
        return USB_WORKOUT_STORED;
    if (usb_bps_test) {
        print_timing(true);
        flash_block_index = 0;
        end_transfer();
        return USB_WORKOUT_STORED;
    }
    flash_block_index = 0;
    // A USB image carries no version of its own: the stored ones are kept.
    const bool written = ota_image_verify(image, header.file_size) == 1 &&
                         ota_image_write(image, header.file_size, ota_get_sw_version(),
                                         ota_get_sw_version2(), nullptr) == OTA_IMAGE_WRITTEN;
    if (!written) {
        end_transfer();
        return USB_WORKOUT_FAILED;
    }
    release_image();
    transfer_open = false;
    reboot_request = 1; // the busy word stays 1 until the restart
    return USB_WORKOUT_STORED;
}

void read_header()
{
    std::memcpy(filedownheader, usb_control_data.buffer, HEADER_SIZE);
    std::memcpy(header.name, filedownheader, NAME_SIZE);
    header.name[NAME_SIZE - 1] = '\0';
    header.file_size = be32(filedownheader + 256);
    header.fav = be32(filedownheader + 396);
    header.file_type = filedownheader[400];
    header.file_subtype = filedownheader[401];
    header.action = filedownheader[403];
    header.list_index = be32(filedownheader + 404);
}

/// Starts a transfer of `of` with blocks of up to 64 KB.
void start(file_kind of)
{
    kind = of;
    transfer_open = true;
    file_totaldown = 0;
    block_length = min_u32(header.file_size, BLOCK_SIZE);
    block_base = block_buffer;
}

/// Whether a store file's header can start a transfer: a folder 1-8 and something to send.
bool store_header_ok()
{
    return header.fav + 1 <= FOLDER_COUNT && header.file_size > 0;
}

} // namespace

// ---- The busy word

int16_t usb_get_hdd_busy()
{
    return busy_word;
}

void usb_set_hdd_busy(int16_t value)
{
    set_busy(value);
}

uint8_t usb_is_hdd_busy()
{
    return busy_word == 1 ? 1 : 0;
}

// ---- Requests

void usb_file_down_header()
{
    // A new header ends whatever the last one left unfinished.
    if (transfer_open)
        abort_transfer();
    {
        const sys_ext_int_guard masked;
        discard_packets();
        // A status packet that the PC did not take belongs to an ended transfer: left queued,
        // it would be read as this transfer's first and put every later one a block behind.
        usb_flush_endpoint(STATUS_ENDPOINT);
    }
    set_busy(1);
    note_activity();
    read_header();
    header_received = true;
    kind = KIND_NONE;
    block_offset = 0;
    block_in_progress = false;
    reboot_request = 0;
    usb_flags_clear(USB_FLAG_CHUNK_DONE | USB_FLAG_BLOCK_DONE);
    const uint8_t type = header.file_type;
    const uint8_t subtype = header.file_subtype;
    if ((type == 1 && header.action == 1 && subtype == 1) || (type == 6 && subtype == 1)) {
        if (store_header_ok()) {
            start(type == 1 ? KIND_STORE1 : KIND_STORE6);
        } else {
            workout = USB_WORKOUT_FAILED;
        }
    } else if (type == 1 && header.action == 2 && subtype == 1) {
        // The store listing has no entries: no index names a file.
        workout = USB_WORKOUT_FAILED;
    } else if (type == 2 && subtype == 2) {
        flash_block_index = 0;
        if (header.file_size >= SMALLEST_IMAGE && header.file_size <= OTA_IMAGE_AREA_SIZE)
            image = static_cast<uint8_t *>(kernel::malloc(header.file_size));
        if (image != nullptr) {
            start(KIND_SOFTWARE);
            block_base = image;
        } else {
            workout = USB_WORKOUT_FAILED;
        }
    } else if ((type == 3 && subtype == 2) || (type == 4 && subtype == 1)) {
        if (header.file_size > 0)
            start(type == 3 ? KIND_TYPE3 : KIND_TYPE4);
    } else if (type == 0 || type >= 5) {
        if (type != 6)
            kernel::printf("Unknown file type\n");
    }
    if (!transfer_open)
        set_busy(0);
    usb_control_ack();
    if (usb_bps_test) {
        kernel::printf("usb bps test start.\n");
        sys_read_timebase(&start_time);
    }
}

void usb_file_down()
{
    const sys_ext_int_guard masked;
    std::memcpy(transfer_request, usb_control_data.buffer, sizeof transfer_request);
    chunk_count = 0;
    chunk_length = static_cast<uint32_t>(transfer_request[3] | transfer_request[4] << 8);
    if (transfer_open && !block_in_progress) {
        if (kind != KIND_SOFTWARE)
            std::memset(block_buffer, 0, sizeof block_buffer);
        block_offset = 0;
        block_in_progress = block_length > 0;
    }
    note_activity();
    usb_control_ack();
    // Packets that waited for this chunk.
    pull_packets();
}

void usb_setup_dma_request()
{
    std::memcpy(transfer_request, usb_control_data.buffer, sizeof transfer_request);
    usb_control_ack();
}

void usb_send_down_flag()
{
    put_be32(downinfo, block_offset);
    downinfo[4] = workout;
    downinfo[5] = downinfo[6] = downinfo[7] = 0;
    usb_control_transmit(downinfo, sizeof downinfo);
}

void usb_send_hdd_list()
{
    std::memset(usb_hdd_list, 0, sizeof usb_hdd_list);
    uint32_t total = 0;
    uint32_t free_space = 0;
    drv_fs_appl_get_space(&total, &free_space);
    put_be32(usb_hdd_list, total);
    put_be32(usb_hdd_list + 4, free_space);
    const uint32_t folder = drv_fs_appl_get_cur_dir(STORE_MODE_WRITE);
    for (uint32_t f = 1; f <= FOLDER_COUNT; ++f) {
        drv_fs_appl_change_dir(STORE_MODE_WRITE, f);
        put_be16(usb_hdd_list + 12 + 2 * (f - 1),
                 static_cast<uint16_t>(drv_fs_appl_get_file_num(STORE_MODE_WRITE, "mp3")));
        put_be16(usb_hdd_list + 28 + 2 * (f - 1),
                 static_cast<uint16_t>(drv_fs_appl_get_file_num(STORE_MODE_WRITE, "pta")));
    }
    drv_fs_appl_change_dir(STORE_MODE_WRITE, folder);
    std::memcpy(usb_hdd_list + 44, MODEL, sizeof MODEL);
    usb_control_transmit(usb_hdd_list, sizeof usb_hdd_list);
}

void usb_send_hdd_list_notify()
{
    // Never waits: a full UI queue drops the notice.
    if (zel_send_msg_to_ui_manager(MSG_UI_USB_HDD_LIST_CHANGED, 0, 0, 0, 0, OS_NO_WAIT) != 0)
        ++usb_notify_dropped;
    usb_control_transmit(usb_hdd_list, sizeof usb_hdd_list);
}

void usb_send_settop_busy()
{
    usb_avf_print("Begin - Get is settop busy\n");
    settop_busy = (zel_dvr_is_recording() || zel_dvr_get_play_mode() != 0) ? 1 : 0;
    usb_control_transmit(&settop_busy, 1);
    usb_avf_print("End - Get is settop busy\n");
}

void usb_send_hdd_info()
{
    usb_avf_print("Begin - Get HDD info\n");
    uint32_t remain = 0;
    uint32_t total = 0;
    uint32_t free_space = 0;
    drv_fs_get_total_remain_space(&remain);
    drv_fs_appl_get_space(&total, &free_space);
    put_be32(hdd_info, drv_fs_get_total_space());
    put_be32(hdd_info + 4, remain);
    put_be32(hdd_info + 8, total);
    put_be32(hdd_info + 12, free_space);
    usb_control_transmit(hdd_info, sizeof hdd_info);
    usb_avf_print("End - Get HDD info\n");
}

// ---- Bulk data and blocks

void usb_unframed_out_isr()
{
    usb_read_last_status(USB_EP_MAIN_OUT);
    pull_packets();
}

void usb_chunk_done()
{
    if (zel_dvr_get_ata_status() == 1)
        zel_dvr_set_ata_status_idle(0);
    if (!(usb_flags & USB_FLAG_BLOCK_DONE))
        return;
    switch (kind) {
    case KIND_SOFTWARE:
        workout = usb_sw_block();
        break;
    case KIND_STORE1:
    case KIND_STORE6:
        workout = usb_store_block(kind);
        break;
    case KIND_TYPE3:
        workout = USB_WORKOUT_STORED;
        [[fallthrough]];
    case KIND_TYPE4:
        // Received and dropped.
        if (file_totaldown >= header.file_size)
            end_transfer();
        break;
    case KIND_NONE:
        return;
    }
    block_length = min_u32(header.file_size - file_totaldown, BLOCK_SIZE);
    put_be32(status_packet, file_totaldown);
    status_packet[4] = workout;
    status_packet[5] = status_packet[6] = status_packet[7] = 0;
    usb_write_endpoint(STATUS_ENDPOINT, status_packet, sizeof status_packet);
}

int usb_take_reboot_request()
{
    if (!reboot_request)
        return 0;
    reboot_request = 0;
    return 1;
}

void usb_transfer_idle()
{
    if (transfer_open && tickGet() - last_activity >= IDLE_TICKS) {
        abort_transfer();
        workout = USB_WORKOUT_FAILED;
    }
}

void usb_transfer_reset()
{
    if (transfer_open)
        abort_transfer();
    set_busy(0);
}

void usb_send_status_ack()
{
    workout = USB_WORKOUT_STORED;
    status_packet[4] = 1;
    status_packet[5] = status_packet[6] = status_packet[7] = 0;
    usb_write_endpoint(STATUS_ENDPOINT, status_packet, sizeof status_packet);
}
