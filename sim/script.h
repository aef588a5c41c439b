// Scenario scripts and key files, as lists of steps. The commands are described in
// tests/system/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/board.h"
#include "sim/cam.h"
#include "sim/run_state.h"
#include "sim/usb_pc.h"

namespace sim
{

/// A message for the DVR manager: code and p1-p4.
using DvrRequest = std::array<uint32_t, 5>;

/// What the steps of a script act on during one boot.
struct Stage {
    Board &board;
    RunState &run;
    std::filesystem::path state_dir;
    bool unplugged = false; ///< the script has pulled the mains plug: this boot is ending
    /// Requests that the script's poster task has not yet posted.
    std::deque<DvrRequest> dvr_requests;

    /// Where the Common Interface capture goes, or null.
    CiCapture *ci_capture = nullptr;
    /// The simulated PC at the USB socket, or null without a USB controller.
    UsbPc *usb_pc = nullptr;

    /// Makes the board's models show the run's faults.
    void apply_faults();
    /// Puts the run's module into slot 1 (when the run has one) or takes it out.
    void place_cam();
    /// Notes a line of what the simulated PC saw.
    void usb_note(const std::string &line);

    /// What went wrong in the step that failed, where its line alone does not say it.
    std::string step_error = {};
};

struct Step {
    std::string source; ///< "file:line: text", for the failure report
    /// Tried again and again until it returns true; the step fails when `time` is up first.
    /// Without it the step is a wait of `time`.
    std::function<bool(Stage &)> attempt;
    Time time = 0;
    bool posts_dvr_request = false; ///< a `dvr-request` line
};

using Script = std::vector<Step>;

/// Whether a script has `dvr-request` lines, which need the poster task.
bool posts_dvr_requests(const Script &script);
/// From a task: starts the task that posts the stage's DVR requests, as the recording screens
/// will, looking for new ones every tick.
void start_dvr_request_poster(Stage &stage);

/// How long a key is down when nothing else is said: too short for it to repeat.
constexpr Time KEY_PRESS_TIME = 80 * MILLISECOND;
/// The pause after a key that lets the firmware take the next one as a new press.
constexpr Time KEY_PAUSE_TIME = 420 * MILLISECOND;

// Both throw std::runtime_error with the file and line of a mistake.
Script load_scenario(const std::filesystem::path &file);
Script load_key_file(const std::filesystem::path &file);

/// Plays a script from `position` on, for as long as the board's clock runs.
class ScriptPlayer
{
public:
    /// `on_end` is called once: with the step that failed, or with null after the last step.
    ScriptPlayer(const Script &script, ScriptPosition &position, Stage &stage,
                 std::function<void(const Step *failed)> on_end);

    /// Plays the steps that are due now and schedules the rest.
    void play();
    bool finished() const { return position_.step == script_.size(); }

private:
    const Script &script_;
    ScriptPosition &position_;
    Stage &stage_;
    std::function<void(const Step *)> on_end_;
    Event resume_;
};

} // namespace sim
