// The console's MP3 test players.
#include "ui/media/mp3_test_menu.h"

#include <cstdio>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/xp/xp_channel_table.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/media/media.h"

namespace
{

// Runs two separate MP3 players from console lines, each playing in a task of its own. The first
// only opens the file through the kernel and ends at its size query. The second reads the file
// from the application store in blocks and pushes them to the audio decoder until the data ends, a
// step fails or a stop is asked for. Menu and task share one static state per player, whose
// playing flag is claimed before a play and cleared when it ends, so a second start meanwhile is
// refused.
constexpr int TASK_PRIORITY = 8;
constexpr uint32_t PLAY_BUFFER_BYTES = 32768;
// Two play buffers: the stop key is due when at most two more full reads remain.
constexpr int32_t STOP_KEY_BELOW = 65536;
constexpr uint8_t KEY_STOP = 64;
constexpr uint16_t LIVE_AUDIO_CHANNEL = 30;
constexpr uint16_t NO_PID = 0x1FFF;
constexpr int READ_ONLY = 0;
constexpr int FILE_MODE = 0x1A4; ///< rw-r--r--
// Set by audio_stop, while a play that reaches the end of its data sets mode 0. In the task it
// only decides whether one closing message is printed.
constexpr uint8_t MODE_STOPPED = 2;

const char WRONG_ARGUMENTS[] = "Incorrect number of arguments was specified\n\r";
const char OPEN_FAILED[] = "\nFailed to open file.\n\r";

// The debug line is optional because only mp2_test_menu handles that command.
void print_help(bool with_debug)
{
    kernel::printf(
        "-MP3 Test Menu ---------------------------------------------------------------\n\r");
    kernel::printf(
        "help              - MP3 Help Menu      |a pause           - audio pause       \n\r");
    kernel::printf(
        "play <filename>   - MP3 play file      |a resume          - audio resume      \n\r");
    kernel::printf(
        "stop              - MP3 stop           |a mute            - audio mute        \n\r");
    kernel::printf(
        "                                       |a unmute          - audio unmute      \n\r");
    if (with_debug)
        kernel::printf("debug <1 or 0>    - debug on off       |\t\t\t\t\t\t\t\t      \n\r");
    kernel::printf(
        "------------------------------------------------------------------------------\n\r");
}

/// The text after the first `skip` characters of the line, or an empty one when it is shorter.
const char *after(const char *line, size_t skip)
{
    // strnlen stops at the terminator, so no pointer past the end of a short line is formed. For
    // "play" with 5 to skip it returns 4, the result is empty and the caller's sscanf finds no
    // name.
    return strnlen(line, skip) < skip ? "" : line + skip;
}

/// Runs the audio driver's start-up again and starts the decoder.
void restart_audio()
{
    mpeg_a_init(&decoder_mem_map);
    mpeg_a_hw_aud_play();
}

/// Sets `*flag` unless it is set already, inside the critical section; false when it was set.
bool claim(uint32_t *flag)
{
    const int key = os_enter_critical();
    const bool free = *flag == 0;
    if (free)
        *flag = 1;
    os_exit_critical(key);
    return free;
}

// ---- The first player

struct first_player {
    // The task receives the address of this buffer, so it must outlive the menu call. The player
    // works on its own copy in name, taken after the claim.
    char argument[256];
    char name[256];
    os_task_id task;
    uint32_t verbose = 1;
    uint32_t playing;
};
// Static storage starts the members without an initialiser at zero, so the first claim finds
// playing free.
first_player mp3;

// The do-while makes the macro a single statement, so it also fits an if without braces.
#define MP3_VERBOSE(...)                                                                           \
    do {                                                                                           \
        if (mp3.verbose)                                                                           \
            kernel::printf(__VA_ARGS__);                                                           \
    } while (0)

/// The size query of this player: the board has no way to it.
int get_file_size(int)
{
    kernel::printf("\nFailed to locate file\n\r");
    return -2;
}

// Returns -1 when a play is running and otherwise -2, whether the open fails or the size query
// gives its fixed -2.
int first_play(const char *name)
{
    if (!claim(&mp3.playing)) {
        MP3_VERBOSE("\nCurrently playing %s\n", mp3.name);
        MP3_VERBOSE("Stop playing (mp3 stop) first\n");
        return -1;
    }
    restart_audio();
    // Copies the full 256 bytes whatever the length of the text, so name must point to a buffer at
    // least that large, as the menu's argument does. The last byte is then forced to a terminator.
    std::memcpy(mp3.name, name, sizeof mp3.name);
    mp3.name[sizeof mp3.name - 1] = 0;
    MP3_VERBOSE("\nLet's play %s MP3 file\n", mp3.name);
    int result = -2;
    const int file = kernel::open(mp3.name, READ_ONLY, FILE_MODE);
    if (file < 0) {
        kernel::printf("%s", OPEN_FAILED);
        MP3_VERBOSE("\nADC: %s not found\n", mp3.name);
    } else {
        result = get_file_size(file);
        MP3_VERBOSE("\nGetFileSize returned -> %d\n", result);
        kernel::close(file);
    }
    MP3_VERBOSE("\nFinished playing\n");
    mp3.playing = 0;
    // Cleared after the last message, which still depends on it; the menu sets it again for the
    // next play.
    mp3.verbose = 0;
    return result;
}

void first_task(uint32_t argument)
{
    first_play(reinterpret_cast<const char *>(argument));
}

// ---- The second player

struct second_player {
    char argument[100];
    char name[100];
    os_task_id task;
    uint32_t debug = 1;
    uint32_t playing;
    uint32_t stop;
    appl_fs_handle handle;
    appl_fs_handle open_handle; ///< the handle while its file is open, else 0
    // Bytes read so far. After each block the decoder accepts, this and dwBytesRemaining add up to
    // sz_mp3_total.
    int32_t sz_mp3_play;
    int32_t sz_mp3_total;
    int32_t dwBytesRemaining;
    uint8_t mode;
};
second_player mp2;

#define MP2_VERBOSE(...)                                                                           \
    do {                                                                                           \
        if (mp2.debug)                                                                             \
            kernel::printf(__VA_ARGS__);                                                           \
    } while (0)

// Closes mp2.handle but clears only open_handle, which is what audio_open_file checks to see
// whether a file is still open.
void close_file()
{
    kernel::printf("\n\r close name %s handle %x", mp2.name, unsigned(mp2.handle));
    drv_fs_appl_close(mp2.handle);
    mp2.open_handle = 0;
}

// Turns the store's failure value -1 into 0, the value audio_start tests for.
appl_fs_handle audio_open_file()
{
    // A play whose mpeg_a_clip_done() did not return 1 leaves its file open, and it is closed here
    // before the next open. mp2.handle still holds the old handle, as audio_start assigns the new
    // one only after the return.
    if (mp2.open_handle != 0) {
        kernel::printf("\n\r file open state");
        close_file();
    }
    const appl_fs_handle handle = drv_fs_appl_open(mp2.name, APPL_FS_READ, 0);
    kernel::printf("\n\r openfile %s handle %x", mp2.name, unsigned(handle));
    if (handle == -1) {
        kernel::printf("%s", OPEN_FAILED);
        return 0;
    }
    mp2.open_handle = handle;
    return handle;
}

/// The stop key goes to the MP3 screens only, which end the play on it.
bool mp3_screen_current()
{
    return ui_current_screen() == mp3_list_handler || ui_current_screen() == mp3_play_handler;
}

// Starts with the file open and playing claimed by audio_start, so each way out has to clear
// playing, or later starts would be refused. The argument is not used; the task reads mp2.
void second_task(uint32_t)
{
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(PLAY_BUFFER_BYTES));
    if (!buffer) {
        MP2_VERBOSE("\nMemory Allocation failure\n");
        close_file();
        mp2.playing = 0;
        return;
    }
    mp2.sz_mp3_play = 0;
    mp2.sz_mp3_total = mp2.dwBytesRemaining = int32_t(drv_fs_appl_get_file_size(mp2.handle));
    kernel::printf("\n\r mp3_repeat_one_mode %d", 0);
    kernel::printf("\n\r mp3_repeat_one_mode %d ab_mode %d", 0, 0);
    kernel::printf("\n\r audio_play_a() handle %x, dwBytesRemaining %d %s", unsigned(mp2.handle),
                   mp2.dwBytesRemaining, mp2.name);
    uint16_t pid = NO_PID;
    // Remembers the PID of the live audio so it can be set again after the play. If the lookup
    // fails, NO_PID skips both the stop here and the change back at the end.
    if (xp_channel_get_pid(0, LIVE_AUDIO_CHANNEL, &pid) != 0)
        pid = NO_PID;
    if (pid != NO_PID)
        cchan_stop_audio();
    bool clip_ready = mpeg_a_clip_init() == 0;
    if (!clip_ready) {
        MP2_VERBOSE("\nmpeg_a_clip_init() failed\n");
        kernel::free(buffer);
        close_file();
    } else {
        bool key_sent = false;
        // The stop flag is looked at between blocks, so a block already being read or pushed is
        // finished with first.
        while (!mp2.stop) {
            // Asks for a full buffer or, at the end, just the rest. A file of 70000 bytes is read
            // as 32768, 32768 and 4464.
            const uint32_t want =
                mp2.dwBytesRemaining < int32_t(PLAY_BUFFER_BYTES)
                    ? uint32_t(mp2.dwBytesRemaining < 0 ? 0 : mp2.dwBytesRemaining)
                    : PLAY_BUFFER_BYTES;
            const int got = drv_fs_appl_read(mp2.handle, buffer, want);
            kernel::printf("\n\r file %s read handle %x", mp2.name, unsigned(mp2.handle));
            // A result of 0 counts as an error too, since the loop leaves by itself once nothing
            // remains. A count above the buffer size is refused before it reaches the decoder.
            if (got <= 0 || got > int(PLAY_BUFFER_BYTES)) {
                kernel::printf("\n\r e1");
                mp2.sz_mp3_play = mp2.sz_mp3_total = mp2.dwBytesRemaining = 0;
                MP2_VERBOSE("\nError reading file, size %d \n", got);
                break;
            }
            mp2.sz_mp3_play += got;
            if (mpeg_a_push_clip_data(buffer, uint32_t(got), 0) != 0) {
                MP2_VERBOSE("\nmpeg_a_push_clip() failed\n\r");
                break;
            }
            // Counted down only after the decoder has taken the block, so a failed push leaves its
            // bytes in the remainder.
            mp2.dwBytesRemaining -= got;
            // Sent once per play, before the data ends: with 70000 bytes, 37232 remain after the
            // first block and the key is due then. The flag is set before the screen is checked,
            // so a play that passes this point on another screen sends no key later.
            if (mp2.dwBytesRemaining <= STOP_KEY_BELOW && !key_sent) {
                key_sent = true;
                kernel::printf("send message : REMOTE_STOP\n");
                if (mp3_screen_current()) {
                    const ui_msg key{MSG_UI_KEY, KEY_STOP, 0, 0, 0, 0};
                    ui_ring_put(&key);
                }
            }
            if (mp2.dwBytesRemaining <= 0) {
                kernel::printf("\n\r e2");
                mp2.sz_mp3_play = 0;
                mp2.mode = 0;
                break;
            }
        }
        // Reached after the end of the data, a stop or an error alike. The file is closed only on
        // a result of 1; otherwise open_handle stays set and the next audio_open_file closes it.
        if (mpeg_a_clip_done() == 1) {
            kernel::printf("close open file... \n");
            close_file();
        } else {
            MP2_VERBOSE("\nmpeg_a_clip_done() failed\n");
        }
        kernel::free(buffer);
    }
    // Also runs when the clip could not be started, because the live audio was stopped before that
    // attempt.
    if (pid != NO_PID)
        cchan_change_audio_pid(pid);
    MP2_VERBOSE("\nFinished playing\n");
    mp2.playing = 0;
    mp2.debug = 0;
    kernel::printf("\n\r mp3_end _mp3_playing = %d ", int(mp2.playing));
    kernel::printf("\n\r ========================");
    kernel::printf("\n\r audio_play_cmd()");
    kernel::printf("\n\r MP3_MODE_REPEAT_NONE");
    if (mp2.mode != MODE_STOPPED)
        kernel::printf("\n\r repeat initial, play or none");
    kernel::printf("\n\r stop chek");
}

} // namespace

void mp3h_command_stub() {}

void mp3_test_menu(const char *line)
{
    if (std::strncmp(line, "play", 4) == 0) {
        // The width 255 leaves room for the terminator in the 256 bytes. %s ends at white space,
        // so a name with a blank is cut there.
        if (std::sscanf(after(line, 5), "%255s", mp3.argument) != 1) {
            kernel::printf("%s", WRONG_ARGUMENTS);
            return;
        }
        mp3.verbose = 1;
        mp3.task = os_create_process("MP3PLAY", first_task,
                                     reinterpret_cast<uint32_t>(mp3.argument), 0, 0, TASK_PRIORITY);
    } else if (std::strncmp(line, "stop", 4) == 0) {
        // This player has no stop flag, so the abort of the decoder is its whole stop.
        mpeg_a_clip_abort();
    } else {
        print_help(false);
    }
}

// Returns 0 once the task is created, -1 when a play is running or the task cannot be created, and
// -2 when the file does not open. The name is copied as a block of 100 bytes, so the caller's
// buffer must be at least that large.
int audio_start(const char *name)
{
    // Set before the claim so that a refusal is printed even after an earlier play has switched
    // the messages off.
    mp2.debug = 1;
    if (!claim(&mp2.playing)) {
        MP2_VERBOSE("\nCurrently playing %s\n", mp2.name);
        MP2_VERBOSE("Stop playing (mp3 stop) first\n");
        return -1;
    }
    // Cleared only after the claim, so a refused start cannot undo a stop the running task has yet
    // to see.
    mp2.stop = 0;
    restart_audio();
    std::memcpy(mp2.name, name, sizeof mp2.name);
    mp2.name[sizeof mp2.name - 1] = 0;
    MP2_VERBOSE("\nLet's play %s MP3 file\n", mp2.name);
    kernel::printf("\n\r audio_start() audio_OpenFile( %s)", mp2.name);
    mp2.handle = audio_open_file();
    if (mp2.handle == 0) {
        MP2_VERBOSE("\nADC: %s not found\n", mp2.name);
        mp2.playing = 0;
        return -2;
    }
    mp2.task = os_create_process("MP3PLAY", second_task, reinterpret_cast<uint32_t>(mp2.name), 0, 0,
                                 TASK_PRIORITY);
    if (mp2.task == 0) {
        // No task exists to clean up, so the file and the claim are released here.
        close_file();
        mp2.playing = 0;
        return -1;
    }
    return 0;
}

// Sets the flag before the abort, so the task does not go on to another block once it is back at
// its loop condition. It does not wait for the task: playing stays set until that ends, and a
// start in between returns -1.
void audio_stop()
{
    const int key = os_enter_critical();
    mp2.stop = 1;
    os_exit_critical(key);
    mpeg_a_clip_abort();
    kernel::printf("\n\r audio_stop _mp3_stop %d", int(mp2.stop));
    mp2.mode = MODE_STOPPED;
}

void mp2_test_menu(const char *line)
{
    if (std::strncmp(line, "play", 4) == 0) {
        if (std::sscanf(after(line, 5), "%99s", mp2.argument) != 1) {
            kernel::printf("%s", WRONG_ARGUMENTS);
            return;
        }
        audio_start(mp2.argument);
    } else if (std::strncmp(line, "stop", 4) == 0) {
        audio_stop();
    } else if (std::strncmp(line, "debug", 5) == 0) {
        int flag = 0;
        // Needs a number after "debug ": "debug 1" gives 1, and "debug" alone is reported as wrong
        // arguments. The setting holds until the next audio_start sets it to 1 or a finished play
        // sets it to 0.
        if (std::sscanf(after(line, 6), "%d", &flag) != 1) {
            kernel::printf("%s", WRONG_ARGUMENTS);
            return;
        }
        kernel::printf("\n\r debug state %d \n\r", flag);
        mp2.debug = uint32_t(flag);
    } else {
        print_help(true);
    }
}
