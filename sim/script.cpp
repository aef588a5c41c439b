// Reading and playing scenario scripts and key files.
#include "sim/script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "drv/common/msg/msg.h"
#include "sim/application.h"
#include "sim/screen.h"
#include "sim/text.h"
#include "sim/usb_pc_records.h"
#include "tools/applcheck/appl_put.h"

namespace sim
{

namespace
{

// Turns scenario scripts and key files into a flat list of steps and plays that list against the
// simulated board. Parser cuts each line into words, checks them and pushes steps whose lambdas
// hold the parsed values, so a malformed line throws while loading. ScriptPlayer::play later runs
// the lambdas on the Stage, retries a check until it holds or its time is up, and resumes through
// the board's clock. Fault and module steps first record what they want in Stage::run;
// Stage::apply_faults and Stage::place_cam then carry it over to the devices.
constexpr Time DEFAULT_TIME_LIMIT = 10 * SECOND;
// How long play waits, on the board's clock, before it tries an unmet check again.
constexpr Time RETRY_TIME = 10 * MILLISECOND;
// The first file has depth 0, so eight includes can be nested. The limit also ends a file that
// includes itself.
constexpr int DEEPEST_INCLUDE = 8;
constexpr unsigned VIDEO_BAD_WORD = 100; ///< the microcode word of fault video-microcode

/// The words of a line. One in double quotes may hold blanks and \n, \r, \t, \xHH, \" and \\.
class Words
{
public:
    // Keeps a view, so the line must outlive this object. The line has to start with its first
    // word, as blanks are dropped only after a word.
    explicit Words(std::string_view line) : rest_(line) {}

    bool at_end() const { return rest_.empty(); }

    // Takes the next word; `what` names it in the error when the line has ended. A quoted "" is a
    // valid empty word, so callers test at_end, not the result, to learn whether a word is there.
    std::string next(const char *what)
    {
        if (at_end())
            throw std::runtime_error(std::string(what) + " is missing");
        std::string word;
        if (rest_.front() == '"') {
            take();
            // The quote is tested on the raw character, and an escaped quote is consumed by
            // escaped(), so it does not end the word. take() throws at the end of the line, which
            // ends the loop when the closing quote is missing.
            for (char c; (c = take()) != '"';)
                word += c == '\\' ? escaped() : c;
        } else {
            // Without a blank find_first_of gives npos, and substr then takes the whole rest.
            word = rest_.substr(0, rest_.find_first_of(" \t"));
            rest_.remove_prefix(word.size());
        }
        // Dropping the blanks here is what lets at_end tell that no word is left.
        rest_ = trim(rest_);
        return word;
    }

    /// An optional "KEYWORD DURATION" at the end of the line.
    Time duration_after(std::string_view keyword, Time otherwise)
    {
        if (at_end())
            return otherwise;
        // Another word at this place is an error, not a reason to use the default, so a misspelt
        // keyword is noticed. Other options of the line must therefore be read before this one.
        if (next("") != keyword)
            throw std::runtime_error("expected '" + std::string(keyword) + "' and a duration");
        return parse_duration(next("the duration"));
    }

    /// Takes the next word when it is `keyword`.
    bool take_keyword(std::string_view keyword)
    {
        // Looks at the word without taking it, so a mismatch leaves the line for the next option.
        // Quotes count as part of the word here: "at" in quotes is not the keyword at.
        if (at_end() || rest_.substr(0, rest_.find_first_of(" \t")) != keyword)
            return false;
        next("");
        return true;
    }

    Key key()
    {
        const std::string name = next("the key");
        if (const std::optional<Key> key = find_key(name))
            return *key;
        throw std::runtime_error("there is no key '" + name + "'");
    }

    void expect_end() const
    {
        if (!at_end())
            throw std::runtime_error("unexpected '" + std::string(rest_) + "'");
    }

private:
    char take()
    {
        if (at_end())
            throw std::runtime_error("the closing quote is missing");
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }

    char escaped()
    {
        switch (const char c = take()) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'x':
            // The braces fix the order of the two take() calls from left to right, which a
            // function call's parentheses would not. For \x41 the string is 0x41, giving the
            // character A.
            return static_cast<char>(parse_number(std::string{'0', 'x', take(), take()}));
        case '"':
        case '\\':
            return c;
        default:
            throw std::runtime_error(std::string("unknown escape \\") + c);
        }
    }

    std::string_view rest_;
};

/// "NAME OFFSET BYTES": bytes of a file in the state folder.
struct ImageBytes {
    explicit ImageBytes(Words &words)
        : name(words.next("the image")), offset(parse_number(words.next("the offset"))),
          bytes(words.next("the text"))
    {
        // A name must equal its own last component, so a/b is refused. The name .. and the empty
        // name pass that comparison and need tests of their own.
        if (name != name.filename() || name == ".." || name.empty())
            throw std::runtime_error("an image is named without a folder");
    }

    // A missing file, or one that ends before the last byte wanted, gives false like a mismatch,
    // so an expectation keeps trying until the bytes are there.
    bool are_in(const std::filesystem::path &folder) const
    {
        std::ifstream file(folder / name, std::ios::binary);
        std::string found(bytes.size(), '\0');
        return file.seekg(offset).read(found.data(), found.size()) && found == bytes;
    }

    bool write_to(const std::filesystem::path &folder) const
    {
        std::ofstream(folder / name, std::ios::app); // creates it
        // Opening with both in and out keeps the present content, where out alone would empty the
        // file. That mode does not create a file, hence the line before.
        std::fstream file(folder / name, std::ios::binary | std::ios::in | std::ios::out);
        // The flush comes before good() so that an error in writing the buffered bytes is part of
        // the result.
        return file.seekp(offset).write(bytes.data(), bytes.size()).flush().good();
    }

    // The constructor reads its words in the order in which these three members are declared, not
    // in that of its initializer list. Reordering them would change the script's syntax.
    std::filesystem::path name;
    uint32_t offset;
    std::string bytes;
};

// The result indexes run.faults.tuners, and apply_faults pairs index 0 with tuner_a and 1 with
// tuner_b.
size_t tuner_number(Words &words)
{
    const std::string name = words.next("the tuner");
    if (name != "a" && name != "b")
        throw std::runtime_error("expected tuner 'a' or 'b'");
    return name == "a" ? 0 : 1;
}

size_t transfer_kind(const std::string &name)
{
    // The position in this list indexes a tuner's refusals and is cast to CableTuner::Transfer in
    // apply_faults, so the order here must agree with that enum.
    constexpr const char *KINDS[] = {"register-write", "register-read", "pll-write", "pll-read"};
    for (size_t kind = 0; kind < std::size(KINDS); ++kind) {
        if (name == KINDS[kind])
            return kind;
    }
    throw std::runtime_error("unknown transfer '" + name + "'");
}

/// Turns the lines of a file into steps.
class Parser
{
public:
    void read_scenario(const std::filesystem::path &file, int depth = 0);
    void read_key_file(const std::filesystem::path &file);

    Script script;

private:
    // A step without an attempt is a pause: play goes on once the time has passed.
    void wait(Time time) { script.push_back({source_, nullptr, time}); }
    void check(Time limit, std::function<bool(Stage &)> attempt)
    {
        // With an attempt, the time is the limit for it to return true. A limit of 0 still gives
        // one try, because play runs the attempt before it looks at the deadline.
        script.push_back({source_, std::move(attempt), limit});
    }
    void act(const std::function<void(Stage &)> &action)
    {
        // Returning true at the first try makes a plain action a check that is met at once.
        check(0, [action](Stage &stage) {
            action(stage);
            return true;
        });
    }
    /// A check with the line's optional "within DURATION".
    void expect(Words &words, std::function<bool(Stage &)> attempt)
    {
        check(words.duration_after("within", DEFAULT_TIME_LIMIT), std::move(attempt));
    }
    /// A check that a log of the run has shown the text after the last text expected there.
    template <size_t CAPACITY>
    void expect_text(Words &words, TextTail<CAPACITY> RunState::*log)
    {
        // The text is taken while this argument is built, before the body of expect looks for
        // "within", so the text stands first on the line.
        expect(words, [log, text = words.next("the text")](Stage &stage) {
            TextTail<CAPACITY> &tail = stage.run.*log;
            const size_t found = tail.unread().find(text);
            // Only a match moves the read position, to just behind the text. Expectations thus
            // consume the log in order: expecting ok twice needs two of them in the log, while a
            // failed try loses nothing.
            if (found != text.npos)
                tail.advance(found + text.size());
            return found != text.npos;
        });
    }

    /// expect-screen while the references are renewed (STBSIM_RENEW_SCREENS set): a reference
    /// that the screen does not show is replaced by the screen's rectangle once the rectangle
    /// shows the reference's picture in other colours (at least 95% of its pixels follow one
    /// mapping of old colours to new ones) and has held still for 100 ms.
    static std::function<bool(Stage &)> renewing(const std::filesystem::path &file,
                                                 const Image &reference, ScreenRect rect,
                                                 unsigned tolerance)
    {
        // The rectangle as last seen, and when it last changed.
        struct still {
            Image part;
            Time since = 0;
        };
        // Shared, because the retries must see each other's state: the captures of this lambda are
        // const, and a std::function may be copied.
        auto last = std::make_shared<still>();
        return [file, reference, rect, tolerance, last](Stage &stage) {
            const Image shot = stage.board.display.capture();
            if (compare_screen(shot, reference, rect, tolerance).empty())
                return true;
            Image part = crop(shot, rect);
            const Time now = stage.board.clock.now();
            // On the first try last->part is empty, so the screen counts as changed and the time
            // starts to run.
            if (part.rgb != last->part.rgb) {
                last->part = std::move(part);
                last->since = now;
                return false;
            }
            // A rectangle that last changed at 2.00 s can be taken from 2.10 s on. A "within"
            // shorter than 100 ms therefore leaves no time for a renewal.
            if (now - last->since < 100 * MILLISECOND || !recoloured(reference, last->part))
                return false;
            write_png(file, last->part);
            std::fprintf(stderr, "stbsim: renewed %s\n", file.c_str());
            return true;
        };
    }

    /// Whether `part` is `reference` in other colours: for each colour of the reference, the
    /// colour most of its pixels now show; at least 95% of all pixels show that, and no two
    /// colours that each cover 1% of the reference became one.
    static bool recoloured(const Image &reference, const Image &part)
    {
        // The counting below walks both pictures with one index, so they must have the same size.
        if (reference.width != part.width || reference.height != part.height)
            return false;
        // Packs a colour into one number: 1, 2, 3 becomes 0x010203.
        const auto key = [](const uint8_t *p) { return uint32_t(p[0]) << 16 | p[1] << 8 | p[2]; };
        // For each old colour, how often each new colour stands in its place.
        std::map<uint32_t, std::map<uint32_t, size_t>> seen;
        for (size_t i = 0; i + 2 < reference.rgb.size(); i += 3)
            ++seen[key(&reference.rgb[i])][key(&part.rgb[i])];
        const size_t pixels = size_t(reference.width) * reference.height;
        size_t following = 0;
        std::set<uint32_t> taken; // the new colours of the reference's larger areas
        // Say 90 of 100 pixels were blue and 10 white. If 88 of the blue ones are now green, 2
        // grey, and the white ones stayed white, following is 88 + 10 = 98 and the picture passes.
        for (const auto &[old_colour, now] : seen) {
            uint32_t colour = 0;
            size_t most = 0, all = 0;
            for (const auto &[c, count] : now) {
                all += count;
                // On a tie the smaller colour value wins, because the map is sorted and only a
                // greater count replaces the choice.
                if (count > most) {
                    most = count;
                    colour = c;
                }
            }
            following += most;
            // Two colours of the old picture that both cover a part of it stay two colours.
            if (all * 100 >= pixels && !taken.insert(colour).second)
                return false;
        }
        // Whole numbers avoid rounding: of 10000 pixels at least 9500 must follow.
        return following * 100 >= pixels * 95;
    }

    /// The optional "at X Y W H" and "tolerance N" of the screen comparisons.
    static std::pair<ScreenRect, unsigned> screen_options(Words &words)
    {
        // The options have a fixed order: "at" before "tolerance", and a "within" read by expect
        // after both.
        ScreenRect rect;
        if (words.take_keyword("at")) {
            // Braces evaluate from left to right, so the four words are taken as X, Y, W, H.
            rect = {parse_number(words.next("x")), parse_number(words.next("y")),
                    parse_number(words.next("the width")), parse_number(words.next("the height"))};
        }
        const unsigned tolerance =
            words.take_keyword("tolerance") ? parse_number(words.next("the tolerance"), 255) : 0;
        return {rect, tolerance};
    }

    void press(Key key, Time hold);
    bool add_action(const std::string &command, Words &words);
    bool add_expectation(const std::string &command, Words &words);
    void add_fault(Words &words);
    void add_usb_pc(Words &words);
    void add_applput(Words &words);
    bool add_usb_pc_recordings(const std::string &what, Words &words);
    void add_cam_fault(const std::string &name, Words &words);

    // Copied into each step. Key files leave it empty.
    std::string source_;
    std::filesystem::path folder_; ///< of the scenario being read
};

// Each line is offered to add_action first and then to add_expectation; what neither knows is an
// error.
void Parser::read_scenario(const std::filesystem::path &file, int depth)
{
    if (depth > DEEPEST_INCLUDE)
        throw std::runtime_error("includes are nested too deeply");
    for_each_line(file, [&](std::string_view line, const std::string &place) {
        // Both are set again for each line, since an include on the line before leaves the values
        // of the included file here.
        source_ = place + ": " + std::string(line);
        folder_ = file.parent_path();
        Words words(line);
        const std::string command = words.next("the command");
        if (command == "include")
            read_scenario(file.parent_path() / words.next("the file"), depth + 1);
        else if (!add_action(command, words) && !add_expectation(command, words))
            throw std::runtime_error("unknown command '" + command + "'");
        words.expect_end();
    });
}

// The file gives times from its start, and the steps need gaps. A key at 1000 ms held for 200 ms
// and the next at 1500 ms become a wait of 1000, the press with its hold of 200, and a wait of
// 300.
void Parser::read_key_file(const std::filesystem::path &file)
{
    Time released = 0;
    for_each_line(file, [&](std::string_view line, const std::string &) {
        Words words(line);
        const Time when = parse_duration(words.next("the time"));
        const Key key = words.key();
        const Time hold = words.at_end() ? KEY_PRESS_TIME : parse_duration(words.next(""));
        words.expect_end();
        // A key may go down at the very moment the one before is released; the wait is then 0. An
        // earlier time would make the difference below negative.
        if (when < released)
            throw std::runtime_error("the key before is still down at this time");
        wait(when - released);
        press(key, hold);
        released = when + hold;
    });
}

// Three steps and not one action, so that the board runs on between key down and key up while play
// waits on the clock.
void Parser::press(Key key, Time hold)
{
    act([key](Stage &stage) { stage.board.front.key_down(key); });
    wait(hold);
    act([](Stage &stage) { stage.board.front.key_up(); });
}

bool Parser::add_action(const std::string &command, Words &words)
{
    if (command == "type") {
        // The carriage return stands for the Enter key at the terminal.
        act([line = words.next("the text") + "\r"](Stage &stage) {
            stage.board.uart0.send_text_to_uart(line);
        });
    } else if (command == "key") {
        const Key key = words.key();
        const Time hold =
            words.take_keyword("for") ? parse_duration(words.next("the duration")) : KEY_PRESS_TIME;
        const Time pause = words.duration_after("pause", KEY_PAUSE_TIME);
        press(key, hold);
        wait(pause);
    } else if (command == "wait") {
        wait(parse_duration(words.next("the duration")));
    } else if (command == "power-cycle") {
        act([](Stage &stage) {
            // Stops play before the next step without a call of on_end_. The position already
            // points behind this step, so playing can go on from there.
            stage.unplugged = true;
            stage.board.cpu.halt(Halt::PowerOff);
        });
    } else if (command == "fault") {
        add_fault(words);
    } else if (command == "screenshot") {
        // A file that cannot be written fails the step, as an expectation that is not met does.
        check(0, [file = std::filesystem::path(words.next("the file"))](Stage &stage) {
            try {
                write_png(file, stage.board.display.capture());
                return true;
            } catch (const std::runtime_error &error) {
                stage.step_error = error.what();
                return false;
            }
        });
    } else if (command == "cable") {
        const std::string state = words.next("'in' or 'out'");
        if (state != "in" && state != "out")
            throw std::runtime_error("expected 'in' or 'out'");
        act([out = state == "out"](Stage &stage) {
            // Recorded as well as set, because apply_faults sets the cable again from this value.
            stage.run.cable_out = out;
            stage.board.tuner_a.set_cable(!out);
            stage.board.tuner_b.set_cable(!out);
        });
    } else if (command == "ci-insert") {
        std::string file = words.at_end() ? std::string() : words.next("the module file");
        // One byte must stay free for the terminating zero, as place_cam hands the array over as a
        // plain pointer: an array of 8 would take 7 characters.
        if (file.size() >= CamState{}.cis_file.size())
            throw std::runtime_error("the module file's name is too long");
        act([file](Stage &stage) {
            CamState &cam = stage.run.cam;
            cam.inserted = true;
            // Clears the rest of a longer name set before.
            cam.cis_file.fill(0);
            std::copy(file.begin(), file.end(), cam.cis_file.begin());
            stage.place_cam();
        });
    } else if (command == "ci-remove") {
        act([](Stage &stage) {
            stage.run.cam.inserted = false;
            stage.place_cam();
        });
    } else if (command == "usb-pc") {
        add_usb_pc(words);
    } else if (command == "dvr-request") {
        DvrRequest request{};
        // The first word is the code and each further element a parameter; none may be left out.
        request[0] = parse_number(words.next("the code"));
        for (size_t i = 1; i < request.size(); ++i)
            request[i] = parse_number(words.next("a parameter"));
        act([request](Stage &stage) { stage.dvr_requests.push_back(request); });
        // Marks the step that act has just added; posts_dvr_requests looks for this mark.
        script.back().posts_dvr_request = true;
    } else if (command == "applput") {
        add_applput(words);
    } else if (command == "write-image") {
        check(0, [image = ImageBytes(words)](Stage &stage) {
            // The file first gets what the disk wrote before.
            stage.board.flush_disks();
            return image.write_to(stage.state_dir);
        });
    } else {
        // No word has been taken on this path, so read_scenario can offer the same line to
        // add_expectation.
        return false;
    }
    return true;
}

void Parser::add_applput(Words &words)
{
    // The bound refuses numbers above 8; 0 needs the test that follows.
    const uint32_t folder = parse_number(words.next("the folder"), 8);
    if (folder == 0)
        throw std::runtime_error("the folder is one of 1 to 8");
    const std::filesystem::path file = folder_ / words.next("the file");
    const std::string name = words.at_end() ? file.filename().string() : words.next("the name");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // Read while the script loads, so a missing file is reported before anything plays. Copies of
    // the step share the one buffer.
    auto data = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    check(0, [folder, name, data](Stage &stage) {
        AtaDisk *disk = stage.board.disk();
        // With a limit of 0 there is no second try, so a board without a disk fails the step.
        if (!disk)
            return false;
        DiskImage &image = disk->image();
        const auto read = [&](uint64_t lba, uint32_t count, uint8_t *out) {
            return image.read(lba, count, out);
        };
        const auto write = [&](uint64_t lba, uint32_t count, const uint8_t *bytes) {
            return image.write(lba, count, bytes);
        };
        // A store that is not formatted is formatted first, as applput does.
        std::string refused;
        if (!applcheck::check(read).formatted)
            refused = applput::format(read, write);
        if (refused.empty())
            refused = applput::add(read, write, folder, name, *data);
        if (!refused.empty())
            std::fprintf(stderr, "stbsim: applput %s: %s\n", name.c_str(), refused.c_str());
        // Synced after a refusal too, since the formatting may already have written to the image.
        image.sync();
        return refused.empty();
    });
}

void Parser::add_usb_pc(Words &words)
{
    const std::string what = words.next("plug, unplug or send");
    if (what == "plug" || what == "unplug") {
        act([plug = what == "plug"](Stage &stage) {
            // Recorded even when there is no PC object to tell.
            stage.run.usb_pc_plugged = plug;
            if (!stage.usb_pc)
                return;
            if (plug)
                stage.usb_pc->plug();
            else
                stage.usb_pc->unplug();
        });
        return;
    }
    // Takes further words only if it knows `what`, so "send" finds its own words untouched.
    if (add_usb_pc_recordings(what, words))
        return;
    if (what != "send")
        throw std::runtime_error("expected plug, unplug, send or a rec- word");
    const uint32_t type = parse_number(words.next("the file type"), 255);
    const std::filesystem::path file = folder_ / words.next("the file");
    uint32_t fav = 0;
    if (!words.at_end()) {
        const std::string option = words.next("fav=N");
        // rfind with position 0 tests the prefix only; of fav=12 the part from index 4 on is
        // parsed as 12.
        if (option.rfind("fav=", 0) != 0)
            throw std::runtime_error("expected fav=N");
        fav = parse_number(option.substr(4));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    auto data = std::make_shared<const UsbPc::Bytes>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    const std::string name = file.filename().string();
    // The PC sends into the store only what tools/mediapack made.
    const std::string refusal =
        type == 1 || type == 6 ? UsbPc::store_file_refusal(name, *data) : std::string();
    // The step succeeds as soon as the transfer is handed over. How it went is found in the usb
    // log, which expect-usb reads.
    act([type, fav, data, name, refusal](Stage &stage) {
        if (!stage.usb_pc)
            return;
        if (!refusal.empty()) {
            std::fprintf(stderr, "stbsim: usb-pc send: %s is not a store file: %s\n", name.c_str(),
                         refusal.c_str());
            stage.usb_note("send refused");
            return;
        }
        const uint8_t subtype = type == 2 || type == 3 ? 2 : 1;
        UsbPc::Download download;
        download.header =
            UsbPc::file_header(name, uint32_t(data->size()), fav, uint8_t(type), subtype);
        download.data = *data;
        // The callbacks run after this lambda has returned, so they hold a pointer to the Stage,
        // which must outlive the transfer.
        Stage *at = &stage;
        // A send is done when its last status packet says the block was stored.
        auto stored = std::make_shared<bool>(false);
        download.on_status = [at, stored](uint32_t total, uint8_t workout) {
            *stored = workout == 1;
            at->usb_note("status " + std::to_string(total) + " " + std::to_string(workout));
        };
        download.done = [at, stored](const UsbPc::Result &result) {
            at->usb_note(result.ok() && *stored ? "send done" : "send failed");
        };
        stage.usb_pc->download(std::move(download));
    });
}

bool Parser::add_usb_pc_recordings(const std::string &what, Words &words)
{
    // Files of the recording words are in the state folder, where the uploads put them.
    if (what == "rec-list") {
        act([](Stage &stage) {
            if (stage.usb_pc)
                usb_pc_rec_list(*stage.usb_pc,
                                [at = &stage](const std::string &line) { at->usb_note(line); });
        });
    } else if (what == "rec-up") {
        // Limited to 0xFFFF because the step narrows the index to 16 bits.
        const uint32_t index = parse_number(words.next("the list index"), 0xFFFF);
        const std::string file = words.next("the file");
        act([index, file](Stage &stage) {
            if (stage.usb_pc)
                usb_pc_rec_up(*stage.usb_pc, uint16_t(index), stage.state_dir / file,
                              [at = &stage](const std::string &line) { at->usb_note(line); });
        });
    } else if (what == "rec-cancel") {
        act([](Stage &stage) {
            if (stage.usb_pc)
                usb_pc_rec_cancel(*stage.usb_pc,
                                  [at = &stage](const std::string &line) { at->usb_note(line); });
        });
    } else if (what == "rec-down") {
        const std::string stream = words.next("the stream file");
        const std::string header = words.next("the header file");
        const std::string tail = words.next("the tail file");
        act([stream, header, tail](Stage &stage) {
            if (stage.usb_pc)
                usb_pc_rec_down(*stage.usb_pc, stage.state_dir / stream, stage.state_dir / header,
                                stage.state_dir / tail,
                                [at = &stage](const std::string &line) { at->usb_note(line); });
        });
    } else {
        return false;
    }
    return true;
}

void Parser::add_cam_fault(const std::string &name, Words &words)
{
    using Knob = bool CamFaults::*;
    // Each word maps to the flag it sets, so a further on/off fault needs just an entry here.
    const std::pair<const char *, Knob> switches[] = {
        {"ci-silent", &CamFaults::silent},         {"ci-write-error", &CamFaults::write_error},
        {"ci-never-free", &CamFaults::never_free}, {"ci-no-size", &CamFaults::no_size_data},
        {"ci-size-65535", &CamFaults::size_65535}, {"ci-endless-more", &CamFaults::endless_more},
    };
    for (const auto &[word, knob] : switches) {
        if (name == word) {
            // Only records the flag. The return leaves this function alone, and add_fault still
            // adds the step that applies it.
            act([knob](Stage &stage) { stage.run.cam.faults.*knob = true; });
            return;
        }
    }
    if (name == "ci-requests") {
        const unsigned count = parse_number(words.next("the count"), 255);
        act([count](Stage &stage) { stage.run.cam.faults.connection_requests = count; });
    } else if (name == "ci-slow-ready") {
        const unsigned ms = parse_number(words.next("the milliseconds"), 60000);
        act([ms](Stage &stage) { stage.run.cam.faults.ready_ms = ms; });
    } else if (name == "ci-clear") {
        act([](Stage &stage) { stage.run.cam.faults = {}; });
    } else {
        throw std::runtime_error("unknown fault '" + name + "'");
    }
}

// Each fault line becomes two kinds of step: one that acts or records the fault in Stage::run, and
// a last one that applies all recorded faults. Neither takes board time.
void Parser::add_fault(Words &words)
{
    const std::string name = words.next("the fault");
    if (name == "eeprom-absent") {
        act([](Stage &stage) { stage.run.faults.eeprom_absent = true; });
    } else if (name == "usb-absent") {
        act([](Stage &stage) { stage.run.faults.usb_absent = true; });
    } else if (name == "dead-demux") {
        // The highest core number is CORE_COUNT - 1, which keeps the index within the set of dead
        // cores.
        const uint32_t core = parse_number(words.next("the core"), Xp::CORE_COUNT - 1);
        act([core](Stage &stage) { stage.run.faults.dead_demux_cores.set(core); });
    } else if (name == "tuner-nack") {
        const size_t tuner = tuner_number(words);
        const size_t kind = transfer_kind(words.next("the transfer"));
        const unsigned count =
            words.at_end() ? CableTuner::FOREVER : parse_number(words.next("the count"));
        act([tuner, kind, count](Stage &stage) {
            stage.run.faults.tuners[tuner].refusals[kind] = count;
        });
    } else if (name == "tuner-pll-unlocked") {
        act([tuner = tuner_number(words)](Stage &stage) {
            stage.run.faults.tuners[tuner].pll_stuck = true;
        });
    } else if (name == "video-microcode") {
        act([](Stage &stage) { stage.run.faults.video_microcode = true; });
    } else if (name == "video-busy") {
        act([](Stage &stage) { stage.run.faults.video_busy = true; });
    } else if (name == "disk-stall") {
        act([](Stage &stage) {
            // Told to the disk directly and not recorded in run.faults, so apply_faults does not
            // repeat it.
            if (AtaDisk *disk = stage.board.disk())
                disk->stall_next_dma();
        });
    } else if (name == "disk-bad-sectors") {
        const uint32_t first = parse_number(words.next("the first sector"));
        const uint32_t count = parse_number(words.next("the count"));
        act([first, count](Stage &stage) {
            Faults &faults = stage.run.faults;
            // Ranges of several fault lines add up as far as the array has room.
            if (faults.disk_bad_sector_ranges < faults.disk_bad_sectors.size())
                faults.disk_bad_sectors[faults.disk_bad_sector_ranges++] = {first, count};
        });
    } else if (name == "none") {
        // Clears the board's faults only; those of the module live in run.cam.faults and are
        // cleared by ci-clear.
        act([](Stage &stage) { stage.run.faults = {}; });
    } else if (name.rfind("ci-", 0) == 0) {
        add_cam_fault(name, words);
    } else {
        throw std::runtime_error("unknown fault '" + name + "'");
    }
    act(&Stage::apply_faults);
}

bool Parser::add_expectation(const std::string &command, Words &words)
{
    if (command == "expect") {
        expect_text(words, &RunState::transcript);
    } else if (command == "expect-no") {
        const std::string text = words.next("the text");
        // Waits the whole time and then looks once. Text that was already unread before the wait
        // counts too, and the read position does not move, so a later expect still sees the same
        // log.
        wait(words.duration_after("for", SECOND));
        check(0, [text](Stage &stage) {
            return stage.run.transcript.unread().find(text) == text.npos;
        });
    } else if (command == "expect-usb") {
        expect_text(words, &RunState::usb_log);
    } else if (command == "expect-cam") {
        expect_text(words, &RunState::cam_log);
    } else if (command == "expect-display") {
        expect(words, [text = words.next("the text")](Stage &stage) {
            return stage.board.front.display_text() == text;
        });
    } else if (command == "expect-power") {
        const std::string state = words.next("'on' or 'off'");
        if (state != "on" && state != "off")
            throw std::runtime_error("expected 'on' or 'off'");
        expect(words, [on = state == "on"](Stage &stage) {
            // Power is on when the processor is not halted, so the two values must differ.
            return stage.board.cpu.halted().has_value() != on;
        });
    } else if (command == "expect-boot") {
        expect(words, [number = parse_number(words.next("the boot's number"))](Stage &stage) {
            return stage.run.boots == number;
        });
    } else if (command == "expect-init-done") {
        expect(words, [](Stage &stage) { return !stage.board.cpu.halted() && stage.run.prompted; });
    } else if (command == "expect-screen") {
        const std::filesystem::path file = folder_ / words.next("the reference");
        // Read while loading, so a missing reference stops the script before it plays.
        const Image reference = read_png(file);
        const auto [rect, tolerance] = screen_options(words);
        // Being set is enough; the variable's value is not looked at.
        if (std::getenv("STBSIM_RENEW_SCREENS")) {
            expect(words, renewing(file, reference, rect, tolerance));
            return true;
        }
        expect(words, [reference, rect, tolerance](Stage &stage) {
            return compare_screen(stage.board.display.capture(), reference, rect, tolerance)
                .empty();
        });
    } else if (command == "expect-screen-as") {
        // A screenshot this scenario took before: read when the check first runs.
        const std::filesystem::path file = words.next("the screenshot");
        const auto [rect, tolerance] = screen_options(words);
        // Filled at the first try and kept for the retries. The lambda's captures are const, so
        // the picture sits behind a pointer.
        auto reference = std::make_shared<std::optional<Image>>();
        expect(words, [file, reference, rect, tolerance](Stage &stage) {
            if (!*reference)
                *reference = read_png(file);
            return compare_screen(stage.board.display.capture(), **reference, rect, tolerance)
                .empty();
        });
    } else if (command == "expect-image") {
        expect(words, [image = ImageBytes(words)](Stage &stage) {
            stage.board.flush_disks(); // the file as the disk holds it
            return image.are_in(stage.state_dir);
        });
    } else {
        return false;
    }
    return true;
}

} // namespace

Script load_scenario(const std::filesystem::path &file)
{
    Parser parser;
    parser.read_scenario(file);
    return parser.script;
}

Script load_key_file(const std::filesystem::path &file)
{
    Parser parser;
    parser.read_key_file(file);
    return parser.script;
}

bool posts_dvr_requests(const Script &script)
{
    return std::ranges::any_of(script, &Step::posts_dvr_request);
}

// Steps only queue their requests; this task sends them, in the order posted. It loops without end
// and refers to the stage, which must outlive it.
void start_dvr_request_poster(Stage &stage)
{
    spawn_task("tDvrRequest", STARTUP_PRIORITY, [&stage] {
        for (;;) {
            while (!stage.dvr_requests.empty()) {
                const DvrRequest request = stage.dvr_requests.front();
                stage.dvr_requests.pop_front();
                zel_send_msg_to_dvr_manager(request[0], request[1], request[2], request[3],
                                            request[4]);
            }
            // Lets other tasks run between two looks at the queue.
            taskDelay(1);
        }
    });
}

// Makes slot 1 agree with run.cam.inserted. Where it already agrees, a call changes nothing.
void Stage::place_cam()
{
    CiSlots &slots = *board.ci;
    if (!run.cam.inserted) {
        // Reported only if a module is really there, and before it is removed.
        if (slots.module(1) && ci_capture)
            ci_capture->hardware_event(board.clock.now(), CiCapture::CAM_OUT);
        slots.remove(1);
        return;
    }
    // A module in the slot stays, so a new module file takes effect only after a ci-remove.
    if (slots.module(1))
        return;
    std::unique_ptr<CamModule> module = make_cam(board.clock, run.cam.cis_file.data());
    apply_cam_faults(*module, run.cam.faults);
    if (CamApplication *application = module->application()) {
        // The callback holds this Stage, which must therefore outlive the module. The lines end up
        // in the log that expect-cam searches.
        application->on_log = [this](const CamLogEntry &entry) {
            const std::string line = cam_log_line(entry);
            if (line.empty())
                return;
            for (const char c : line + "\n")
                run.cam_log.append(c);
        };
    }
    if (ci_capture) {
        // Has to come before the insert below, which moves the module away and leaves the pointer
        // empty.
        ci_capture->watch(board.clock, *module);
        ci_capture->hardware_event(board.clock.now(), CiCapture::CAM_IN);
    }
    slots.insert(1, std::move(module));
}

// The newline keeps one note from running into the next when expect-usb searches the log.
void Stage::usb_note(const std::string &line)
{
    for (const char c : line + "\n")
        run.usb_log.append(c);
}

// Carries the recorded faults over to the devices. It runs after every fault line, so it must
// stand being repeated.
void Stage::apply_faults()
{
    if (CamModule *module = board.ci->module(1))
        apply_cam_faults(*module, run.cam.faults);
    // Set in both directions, so that clearing the flag brings the device back.
    board.eeprom.set_present(!run.faults.eeprom_absent);
    if (board.usb)
        board.usb->set_present(!run.faults.usb_absent);
    CableTuner *const tuners[] = {&board.tuner_a, &board.tuner_b};
    for (size_t i = 0; i < std::size(tuners); ++i) {
        const TunerFaults &faults = run.faults.tuners[i];
        tuners[i]->set_cable(!run.cable_out);
        tuners[i]->set_pll_stuck(faults.pll_stuck);
        for (size_t kind = 0; kind < faults.refusals.size(); ++kind)
            tuners[i]->refuse(static_cast<CableTuner::Transfer>(kind), faults.refusals[kind]);
    }
    if (run.faults.video_microcode)
        board.video.corrupt_microcode_word(VIDEO_BAD_WORD);
    if (run.faults.video_busy)
        board.video.stick_commands();
    for (unsigned core = 0; core < Xp::CORE_COUNT; ++core) {
        if (run.faults.dead_demux_cores[core])
            board.xp.stick_in_reset(core);
    }
    if (AtaDisk *disk = board.disk()) {
        // The list is rebuilt from the record each time; without this, every later fault line
        // would add the same ranges again.
        disk->clear_bad_sectors();
        for (size_t i = 0; i < run.faults.disk_bad_sector_ranges; ++i)
            disk->add_bad_sectors(run.faults.disk_bad_sectors[i].first,
                                  run.faults.disk_bad_sectors[i].count);
    }
}

// The position comes from the caller, so playing can begin in the middle of a script. resume_
// calls play again when the scheduled time has come.
ScriptPlayer::ScriptPlayer(const Script &script, ScriptPosition &position, Stage &stage,
                           std::function<void(const Step *)> on_end)
    : script_(script), position_(position), stage_(stage), on_end_(std::move(on_end)),
      resume_(stage.board.clock, [this] { play(); })
{
}

void ScriptPlayer::play()
{
    const Time now = stage_.board.clock.now();
    // A step that is met moves on at the same clock time, so one call can run many steps. The next
    // step's time counts from now, not from the deadline of the one before.
    for (; !stage_.unplugged; position_ = {position_.step + 1, now}) {
        // A null step tells the caller that the script came to its end.
        if (finished())
            return on_end_(nullptr);
        const Step &step = script_[position_.step];
        const Time deadline = position_.step_start + step.time;
        if (step.attempt ? step.attempt(stage_) : now >= deadline)
            continue;
        // Only an unmet check gets here, as a pause whose time has passed went on above. The
        // caller is given the step that failed.
        if (now >= deadline)
            return on_end_(&step);
        // A pause sleeps straight to its end. A check is retried every 10 ms, with the last try
        // exactly at the deadline: a limit of 25 ms gives tries at 0, 10, 20 and 25.
        return resume_.schedule_at(step.attempt ? std::min(now + RETRY_TIME, deadline) : deadline);
    }
}

} // namespace sim
