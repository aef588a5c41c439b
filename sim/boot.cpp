// One boot of the receiver under stbsim.
#include "sim/boot.h"

#include <deque>
#include <unistd.h>
#include <utility>

#include "console/console.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/uart/uart.h"
#include "platform/core/format.h"
#include "platform/kernel/kernel.h"
#include "sim/host.h"
#include "sim/keyboard.h"
#include "sim/live_page.h"
#include "sim/screen.h"
#include "sim/sound.h"

namespace sim
{

namespace
{

/// How often the host is served, in simulated time.
constexpr Time REAL_TIME_PERIOD = 10 * MILLISECOND;
constexpr Time VIRTUAL_TIME_PERIOD = 100 * MILLISECOND;

// The code a terminal sends for Ctrl-R: 0x52 & 0x1F is 0x12.
constexpr char SWITCH_KEYBOARD = 'R' & 0x1F;
// Console input is left with the host while at least this much output waits in the UART.
constexpr size_t OUTPUT_BACKLOG_BYTES = 16 << 10;
constexpr size_t REPORTED_READ_BYTES = 600;
constexpr size_t REPORTED_UNREAD_BYTES = 4000;

std::string_view tail(std::string_view text, size_t length)
{
    // The length is cut to the text's own size, so a short text comes back whole instead of the
    // start position wrapping. For 10 characters and a length of 4, the result starts at 6.
    return text.substr(text.size() - std::min(text.size(), length));
}

// A sector count of 0 means no disk at all. Time and front panel come from the run's state, so a
// later boot goes on where the last one ended; fields not set here keep their defaults.
BoardConfig board_config(const RunSetup &setup, const RunState &run)
{
    const Options &options = setup.options;
    BoardConfig config;
    config.network = setup.network;
    config.state_dir = options.state_dir;
    config.start_time = run.now;
    config.front = run.front;
    config.disk.master = options.disk_sectors ? DiskConfig::Device::Ata : DiskConfig::Device::None;
    config.disk.new_sectors = options.disk_sectors;
    config.decode_all = options.decode_all;
    return config;
}

// Runs the machine from power-on or reset until it halts, and serves the host meanwhile. The
// constructor builds the board and hooks its outputs; run() schedules the events and enters the
// kernel. From then on events on the board's clock do the host work: one repeating event writes
// output, paces time and reads input, others take screenshots and end the run. What must outlast
// the boot is kept in run_, and save_for_next_boot() puts the last of it there.
class Boot
{
public:
    Boot(const RunSetup &setup, RunState &run);

    BootEnd run();

private:
    void stay_off();
    void save_for_next_boot();
    void end_run(BootEnd result);
    void scenario_ended(const Step *failed);

    void take_screenshot();
    void serve_host();
    void wait_for_host();
    void take_keystrokes(std::string_view input);
    void type(std::string_view input);
    void take_console_stream(std::string_view input);
    void take_client_bytes(std::string_view bytes);
    void login_ended(bool accepted);
    void tell_relay(char event);
    void tell_login_state();
    void flush_console();
    void report(const std::string &message);

    const RunSetup &setup_;
    const Options &options_;
    RunState &run_;
    // Declared before the stage, players, events and attachments, which refer to it or its clock,
    // so it is made before them and destroyed after them.
    Board board_;
    Stage stage_;
    HostInput terminal_;
    HostInput socket_;
    KeyPresser presser_;
    ScriptPlayer keys_;
    std::optional<ScriptPlayer> scenario_;
    Event serve_host_;
    Event time_up_;
    Event screenshot_;
    std::optional<LivePage> live_;
    std::optional<SoundFile> sound_;
    std::optional<CiCapture> ci_capture_;
    std::optional<UsbPc> usb_pc_;
    Image live_picture_; ///< composed again for each picture the page shows
    std::string output_;
    bool line_start_ = true; ///< the console's last byte ended a line, or there is none yet
    bool line_is_open_ = false;
    // Kept between calls of type(), since a carriage return and its line feed may come in separate
    // reads.
    bool after_carriage_return_ = false;
    // The TCP console's relay is told how the login stands (console_stream), in its place among
    // the output: after what was printed before.
    uint64_t transmitted_ = 0;                           ///< console bytes sent in this boot
    std::deque<std::pair<uint64_t, char>> relay_events_; ///< due once that many bytes are sent
    char login_state_told_ = 0;
    // The first result set is the one that counts. If the machine halts with none set, the
    // receiver boots again.
    std::optional<BootEnd> result_;
};

// The login callback is a lambda without a capture and finds its boot through this pointer, which
// is set only when there is a console socket.
Boot *running_boot;

Boot::Boot(const RunSetup &setup, RunState &run)
    : setup_(setup), options_(setup.options), run_(run),
      board_(board_config(setup, run)), stage_{board_, run, options_.state_dir, false, {}},
      terminal_(setup.scenario ? -1 : STDIN_FILENO), socket_(setup.console_socket),
      presser_(board_.clock, board_.front),
      keys_(setup.keys, run.keys, stage_, [](const Step *) {}),
      serve_host_(board_.clock, [this] { serve_host(); }),
      time_up_(board_.clock,
               [this] {
                   // Running out of time in the middle of a scenario is a failure at the current
                   // step. It is recorded first, and the Finished that follows cannot replace it.
                   if (scenario_ && !scenario_->finished())
                       scenario_ended(&setup_.scenario->at(run_.scenario.step));
                   end_run(BootEnd::Finished);
               }),
      screenshot_(board_.clock, [this] { take_screenshot(); })
{
    if (setup.scenario) {
        scenario_.emplace(*setup.scenario, run.scenario, stage_,
                          [this](const Step *failed) { scenario_ended(failed); });
    }
    board_.uart0.on_transmit = [this](uint8_t byte) {
        run_.transcript.append(static_cast<char>(byte));
        // An escape byte printed by the console is doubled on the socket, so that the relay can
        // tell it from the start of an event.
        if (setup_.console_socket >= 0 && byte == uint8_t(console_stream::ESCAPE))
            output_ += console_stream::ESCAPE;
        output_ += static_cast<char>(byte);
        ++transmitted_;
        // An event follows the byte it was waiting for. One queued when 100 bytes were sent and 5
        // were waiting is due at 105, and goes out right behind the 105th byte.
        for (; !relay_events_.empty() && relay_events_.front().first <= transmitted_;
             relay_events_.pop_front())
            output_ += {console_stream::ESCAPE, relay_events_.front().second};
        // The console's prompt begins a line.
        if (byte == '>' && line_start_)
            run_.prompted = true;
        // Set after the prompt test, which needs to know what came before this byte.
        line_start_ = byte == '\n';
    };
    board_.front.on_display = [this](const std::string &text) { report("display [" + text + "]"); };
    if (!options_.sound.empty()) {
        // The constructor runs before run() raises the boot count, so 0 means the first boot here.
        sound_.emplace(options_.sound, run_.boots == 0);
        board_.audio.set_output([this](uint64_t first, const int16_t *samples, size_t frames) {
            sound_->write(first, samples, frames, board_.av_switch.tv_volume_gain());
        });
    }
    if (!options_.ci_capture.empty()) {
        ci_capture_.emplace(options_.ci_capture, run_.boots > 0);
        stage_.ci_capture = &*ci_capture_;
    }
    // The options put the module in only at the first boot; later boots take it as run_ holds it.
    if (options_.cam && run_.boots == 0) {
        const std::string file = options_.cam_file.string();
        // The name must be shorter than the array, so at least one element stays behind it: an
        // array of 16 takes 15 characters at most.
        if (file.size() >= run_.cam.cis_file.size())
            throw std::runtime_error("the module file's name is too long");
        run_.cam.inserted = true;
        std::copy(file.begin(), file.end(), run_.cam.cis_file.begin());
    }
    stage_.place_cam();
    if (board_.usb) {
        usb_pc_.emplace(board_.clock, *board_.usb);
        usb_pc_->set_capture(!options_.usb_pcap.empty());
        usb_pc_->on_enumerated = [this](bool ok) {
            stage_.usb_note(ok ? "enumerated" : "enumeration failed");
        };
        stage_.usb_pc = &*usb_pc_;
    }
    if (options_.live_port) {
        // An open page goes on after a power cycle or a reset: on the port it has.
        live_.emplace(run_.live_port ? run_.live_port : *options_.live_port, options_.live_token);
        // The port really in use is kept, so that the next boot asks for the same one.
        run_.live_port = live_->port();
        if (run_.boots == 0)
            report("the live page is on http://127.0.0.1:" + std::to_string(live_->port()) +
                   "/?t=" + options_.live_token);
    }
    if (setup.console_socket >= 0) {
        running_boot = this;
        console_login_ended = [](int accepted) { running_boot->login_ended(accepted != 0); };
    }
}

BootEnd Boot::run()
{
    // From here on the first boot has number 1, which is why the USB capture below tests for more
    // than 1 where the constructor tests for more than 0.
    ++run_.boots;
    run_.prompted = false;
    stage_.apply_faults();
    if (usb_pc_ && run_.usb_pc_plugged)
        usb_pc_->plug();
    if (setup_.console_socket >= 0)
        board_.uart0.set_carrier(run_.console_client);
    // Input that the last boot received but did not read is typed again, ahead of anything the key
    // script or the host adds.
    board_.uart0.send_text_to_uart(run_.typed.unread());
    run_.typed.advance(run_.typed.unread().size());
    keys_.play();
    if (scenario_)
        scenario_->play();
    serve_host_.schedule_in(0);
    time_up_.schedule_at(options_.run_for);
    // The count of screenshots goes on across boots, so a new boot continues with the first one
    // not yet taken.
    if (run_.screenshots_taken < options_.screenshots.size())
        screenshot_.schedule_at(options_.screenshots[run_.screenshots_taken].time);

    const bool posts = setup_.scenario && posts_dvr_requests(*setup_.scenario);
    // The lambda runs in the kernel's root task. The call returns only once the machine has
    // halted, so everything below works on a stopped processor.
    const Halt reason = board_.kernel.run([this, posts] {
        if (posts)
            start_dvr_request_poster(stage_);
        usrAppInit();
    });
    board_.flush_disks();
    // The UART's remaining bytes go out first and release the events that wait for them; events
    // still queued then go behind all the output.
    board_.uart0.flush_output();
    for (; !relay_events_.empty(); relay_events_.pop_front())
        output_ += {console_stream::ESCAPE, relay_events_.front().second};
    if (sound_) {
        board_.audio.flush_output();
        // Gives the sound file its length in frames from the simulated time, so 2.5 s makes 2.5
        // times the sample rate. Multiplying before dividing keeps the part of a second.
        sound_->finish(uint64_t(board_.clock.now()) * AudioDecoder::SAMPLE_RATE / uint64_t(SECOND));
    }
    if (usb_pc_ && !options_.usb_pcap.empty() &&
        !usb_pc_->write_pcap(options_.usb_pcap.string(), run_.boots > 1))
        report("cannot write " + options_.usb_pcap.string());
    if (reason == Halt::Reset)
        report("reset");
    else if (reason == Halt::PowerOff)
        stay_off();
    flush_console();
    save_for_next_boot();
    return result_.value_or(BootEnd::BootAgain);
}

void Boot::stay_off()
{
    report("power off");
    // The front ends and the chip have no power either.
    board_.tuner_a.set_cable(false);
    board_.tuner_b.set_cable(false);
    board_.audio.power_off();
    // No firmware runs here, but the clock's events do, so the host is still served and keys still
    // reach the front panel. The wait ends when the run has a result, the receiver is unplugged or
    // main power comes on.
    while (!result_ && !stage_.unplugged && !board_.front.main_power())
        board_.clock.run_next();
    if (!result_)
        report("power on");
}

void Boot::save_for_next_boot()
{
    // Let go before the front panel's state is copied, so that a key held at the halt is not taken
    // over as pressed.
    presser_.release();
    run_.now = board_.clock.now();
    run_.front = board_.front.state();
    // Unplugging loses the front panel's state except for its clock value, from which a cold start
    // is made.
    if (stage_.unplugged)
        run_.front = FrontPanel::cold_start(run_.front.clock, 0, run_.now);
    for (uint8_t byte : board_.uart0.unread())
        run_.typed.append(static_cast<char>(byte));
}

void Boot::end_run(BootEnd result)
{
    // Keeps an earlier result. Halting the processor makes the kernel return to run(), while in
    // stay_off() the result itself ends the wait.
    result_ = result_.value_or(result);
    board_.cpu.halt(Halt::Stopped);
}

void Boot::scenario_ended(const Step *failed)
{
    // A null step means success. A failure is reported only while no result is set, so one that
    // comes after the end stays silent.
    if (failed && !result_) {
        const std::string why = stage_.step_error.empty() ? "" : " (" + stage_.step_error + ")";
        report("the scenario failed at " + failed->source + why +
               "\n--- console, up to the last match\n" +
               std::string(tail(run_.transcript.read(), REPORTED_READ_BYTES)) +
               "\n--- console, since then\n" +
               std::string(tail(run_.transcript.unread(), REPORTED_UNREAD_BYTES)) + "\n---");
    }
    end_run(failed ? BootEnd::ScenarioFailed : BootEnd::Finished);
    time_up_.cancel();
}

void Boot::take_screenshot()
{
    // The index moves on before the file is written, so a failed screenshot is reported and not
    // tried again.
    const Options::Screenshot &shot = options_.screenshots[run_.screenshots_taken++];
    try {
        write_png(shot.file, board_.display.capture());
        report("screenshot " + shot.file.string());
    } catch (const std::runtime_error &error) {
        report(error.what());
    }
    if (run_.screenshots_taken < options_.screenshots.size())
        screenshot_.schedule_at(options_.screenshots[run_.screenshots_taken].time);
}

// ---- The host

void Boot::serve_host()
{
    // Output goes out before the wait, so the user sees it without the delay of the sleep.
    flush_console();
    wait_for_host();
    // Console input stays with the host while the firmware is behind with reading it, or the line
    // with carrying the answers.
    const bool console_has_room =
        !board_.uart0.has_unread() && board_.uart0.unsent_bytes() < OUTPUT_BACKLOG_BYTES;
    // A terminal is read even when the console has no room, because its keystrokes may be remote
    // control keys or the switch between the two modes.
    if (console_has_room || isatty(STDIN_FILENO))
        take_keystrokes(terminal_.read());
    if (console_has_room)
        take_console_stream(socket_.read());
    if (setup_.console_socket >= 0)
        tell_login_state();
    if (live_) {
        for (Key key : live_->take_keys())
            presser_.press(key);
        if (live_->wanted()) {
            board_.display.capture(live_picture_);
            live_->show(live_picture_);
        }
    }
    // The event schedules itself again each time, and the period counts simulated time. This also
    // keeps it going while the receiver is off.
    serve_host_.schedule_in(options_.virtual_time ? VIRTUAL_TIME_PERIOD : REAL_TIME_PERIOD);
}

/// Real time is virtual time that is never let ahead of the host's clock. Virtual time stands
/// still only when the receiver is off and nothing but the keyboard could switch it on.
void Boot::wait_for_host()
{
    if (!options_.virtual_time) {
        // The host start and the simulated time add up to the moment to wait for: with a start at
        // 100 s and a clock at 2.5 s, the boot sleeps until 102.5 s. The clock goes on from boot
        // to boot, so one start serves the whole run.
        host_sleep_until(run_.host_start + board_.clock.now());
    } else if (board_.cpu.halted() && !scenario_ && keys_.finished() && presser_.idle() &&
               !time_up_.scheduled() && board_.front.state().alarm_time == NEVER) {
        // Input that has ended or is not a terminal is not waited for, and the run finishes
        // instead.
        if (terminal_.ended() || !isatty(STDIN_FILENO)) {
            report("nothing is left to switch the receiver on");
            end_run(BootEnd::Finished);
        } else {
            terminal_.wait();
        }
    }
}

void Boot::take_keystrokes(std::string_view input)
{
    for (;;) {
        // The input is split at each switch byte, and each part goes to the mode in force at that
        // point. In "ab", Ctrl-R, "cd", the first two go to the old mode and the last two to the
        // new one. The mode is kept in run_ and so survives a reboot.
        const size_t switch_at = input.find(SWITCH_KEYBOARD);
        const std::string_view part = input.substr(0, switch_at);
        if (run_.keyboard_is_remote) {
            for (Key key : keys_of_keystrokes(part))
                presser_.press(key);
        } else {
            type(part);
        }
        if (switch_at == input.npos)
            return;
        input.remove_prefix(switch_at + 1);
        run_.keyboard_is_remote = !run_.keyboard_is_remote;
        report(run_.keyboard_is_remote ? "the keyboard is the remote control\n" + keyboard_legend()
                                       : "the keyboard is the console's");
    }
}

/// Types like a serial terminal, which ends a line with one carriage return.
void Boot::type(std::string_view input)
{
    for (char c : input) {
        // A line feed becomes a carriage return unless one came just before it, in which case it
        // is dropped. "a\r\nb\n" is thus typed as "a\rb\r".
        if (!std::exchange(after_carriage_return_, c == '\r') || c != '\n')
            board_.uart0.send_text_to_uart(c == '\n' ? "\r" : std::string_view(&c, 1));
    }
}

/// A client's coming and going is the terminal's carrier going on and off. What a client sends
/// after its login failed is dropped until the next one comes.
void Boot::take_console_stream(std::string_view input)
{
    std::string text;
    for (const char c : input) {
        // The escape flag is kept in run_, since a read can end between the escape byte and the
        // one that gives it its meaning.
        if (!std::exchange(run_.console_escaped, false)) {
            run_.console_escaped = c == console_stream::ESCAPE;
            if (!run_.console_escaped && !run_.console_refused)
                text += c;
        } else if (c == console_stream::ESCAPE) {
            if (!run_.console_refused)
                text += c;
        } else {
            // Text received before the event is delivered first, so it still belongs to the
            // carrier state it was sent under.
            take_client_bytes(std::exchange(text, {}));
            run_.console_client = c == console_stream::CONNECTED;
            // Only a new connection lifts the refusal; the refused client's leaving does not.
            run_.console_refused = run_.console_refused && !run_.console_client;
            board_.uart0.set_carrier(run_.console_client);
        }
    }
    take_client_bytes(text);
}

/// A client types lines as a terminal does, until the serial dump has the port: from then on its
/// bytes are a PC tool's commands and reach the line as they are.
void Boot::take_client_bytes(std::string_view bytes)
{
    if (uart0_owner == UART0_OWNER_DOWNLOAD)
        board_.uart0.send_text_to_uart(bytes);
    else
        type(bytes);
}

/// A failed login hangs up at once, with what the client typed ahead: on TCP, the console's
/// three tries would otherwise cost nothing to repeat.
void Boot::login_ended(bool accepted)
{
    if (accepted) {
        tell_relay(console_stream::LOGGED_IN);
        // Noted as told, so the next tell_login_state() does not send the same state again.
        login_state_told_ = console_stream::LOGGED_IN;
    } else if (!dbg_login_get()) {
        // Drops what was typed ahead before the carrier goes, so the next client does not find it
        // as input.
        board_.uart0.drop_input();
        board_.uart0.set_carrier(false);
        run_.console_client = false;
        run_.console_refused = true;
        tell_relay(console_stream::REFUSED);
    }
}

void Boot::tell_relay(char event)
{
    // With nothing waiting in the UART the event can go out now. Otherwise it is tied to the count
    // at which the last waiting byte will have been sent.
    const size_t unsent = board_.uart0.unsent_bytes();
    if (unsent == 0)
        output_ += {console_stream::ESCAPE, event};
    else
        relay_events_.emplace_back(transmitted_ + unsent, event);
}

void Boot::tell_login_state()
{
    // The serial dump's hold on the port comes before the login state, and a message goes out only
    // when the state differs from the last one told.
    const char state = uart0_owner == UART0_OWNER_DOWNLOAD ? console_stream::UNGUARDED
                       : dbg_login_get()                   ? console_stream::LOGGED_IN
                                                           : console_stream::LOGGED_OUT;
    if (std::exchange(login_state_told_, state) != state)
        tell_relay(state);
}

void Boot::flush_console()
{
    if (output_.empty())
        return;
    const bool on_terminal = setup_.console_socket < 0;
    write_all(on_terminal ? STDOUT_FILENO : setup_.console_socket, output_);
    // Remembers whether the terminal's cursor is left in mid-line, so that report() can begin on a
    // new one. Output to a socket does not touch the terminal.
    line_is_open_ = on_terminal && output_.back() != '\n';
    output_.clear();
}

void Boot::report(const std::string &message)
{
    // Waiting console output is written first, so a message appears after the text that was
    // printed before it.
    flush_console();
    if (std::exchange(line_is_open_, false))
        write_all(STDERR_FILENO, "\n");
    tell(format("%.3f s: %s", static_cast<double>(board_.clock.now()) / SECOND, message.c_str()));
}

} // namespace

BootEnd run_boot(const RunSetup &setup, RunState &run)
{
    // The boot is a temporary, so its board and kernel are gone when this returns, and the next
    // boot can make its own.
    return Boot(setup, run).run();
}

} // namespace sim
