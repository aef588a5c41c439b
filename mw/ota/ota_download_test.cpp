// Tests of the over-the-air check and download: PIDs, countdowns, groups, modules and the write.
#include <map>
#include <random>
#include <set>
#include <utility>

#include "drv/common/timer/timer_drv.h"
#include "mw/db/ota_block.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/ota/image_area.h"
#include "mw/ota/ota.h"
#include "mw/ota/ota_state.h"
#include "mw/ota/testing/signed_image_testing.h"
#include "platform/cpu/cpu.h"
#include "tools/tsbuild/carousel.h"

namespace
{

using namespace test;
using testing::ElementsAre;
using testing::Pair;

// Address in the emulated memory that the stream_buffer hook hands out. The damage test reaches
// the same bytes through pointer_to, so both have to use this constant.
constexpr uint32_t STREAM_BUFFER = 0x80E00000;
// Set by run_check before each body. The group cases are built around it: 0x0100 is equal, and
// 0x0101 and above is newer.
constexpr uint16_t OWN_VERSION = 0x0100;
// Eight ticks make the four seconds a silent PID gets. One tick is also the slack allowed when a
// start time is checked.
constexpr sim::Time TICK = 500 * sim::MILLISECOND;

struct Notice {
    uint32_t code, p1;
    bool operator==(const Notice &) const = default;
};

// What the hooks saw during one test, and in pids also what they answer. It is global because the
// hooks capture nothing, and the fixture's constructor clears it.
struct Seen {
    std::vector<std::pair<uint16_t, sim::Time>> started; ///< PID, when
    std::vector<Notice> notices;
    std::vector<std::string> front;
    unsigned stops = 0;
    // Input, not a record: the candidate list served by pid_count and pid. A test that wants other
    // candidates sets it before it starts the check.
    std::vector<uint16_t> pids;
};

Seen seen;
// Gives the capture-free hooks access to the simulated clock of the running test.
Machine *machine_of_test = nullptr;

// An index past the end of the candidates yields 0x1FFF, the null-packet PID of a transport
// stream. The hooks that return a status report 0.
const ota_ops_table NOTED = {
    .pid_count = [] { return static_cast<uint16_t>(seen.pids.size()); },
    .pid = [](uint16_t i) -> uint16_t { return i < seen.pids.size() ? seen.pids[i] : 0x1FFF; },
    .start_pid =
        [](int, uint16_t, uint16_t pid) {
            // The simulated time is stored with the PID, so that a test can tell when the check
            // moved on as well as where it went.
            seen.started.emplace_back(pid, machine_of_test->now());
            return 0;
        },
    .stop_pid = [](int, uint16_t) { return 0; },
    .stop_reception =
        [](uint16_t) {
            ++seen.stops;
            return 0;
        },
    .notify_ui =
        [](uint32_t code, uint32_t p1) {
            seen.notices.push_back({code, p1});
            return 0;
        },
    .front_display =
        [](const char *text) {
            seen.front.emplace_back(text);
            return 0;
        },
    .stream_buffer = [] { return STREAM_BUFFER; },
};

using tsbuild::Sections;

/// The sections of a carousel description whose every module is `file`.
Sections carousel(const std::string &description, const Bytes &file)
{
    tsbuild::Statement root = tsbuild::Statement::parse(description);
    const tsbuild::Carousel c = tsbuild::read_carousel(*root.child("carousel"));
    // The module passed in is ignored, so the name after file= in a description has no effect and
    // two modules of one carousel carry identical bytes.
    return tsbuild::carousel_sections(c, [&](const tsbuild::CarouselModule &) { return file; });
}

// A group line is indented by two spaces, between CAROUSEL with none and MODULE with four, so a
// description is built by plain concatenation. A MODULE appended after a group belongs to that
// group.
std::string group(const std::string &attributes)
{
    return "  group id=0x80000002 oui=0x00015A " + attributes + "\n";
}

const std::string CAROUSEL = "carousel pid=0x700\n";
const std::string MODULE = "    module id=1 file=f version=1 sw_version=0x0102\n";

// Puts the recording hooks in place for each test and offers the helpers that drive a check
// section by section.
class OtaCheck : public DatabaseTest
{
protected:
    OtaCheck()
    {
        ota_ops = NOTED;
        seen = {};
        // Has to follow the reset above, which empties the list. The default candidate is the PID
        // named in CAROUSEL.
        seen.pids = {0x700};
        machine_of_test = this;
    }

    // Runs the body on the simulated machine after the timers are initialised and the own version
    // is set. Calls that start a check, feed sections or sleep belong inside the body.
    void run_check(const std::function<void()> &body)
    {
        run_empty([&] {
            os_timer_init();
            ota_set_sw_version(OWN_VERSION);
            body();
        });
    }

    void feed(const Bytes &section)
    {
        ota_download_section(section.data(), static_cast<uint32_t>(section.size()));
    }

    /// The first section only starts the state machine.
    void feed_all(const Sections &sections)
    {
        // Section 0 is the DSI, section 1 the DII when the group has modules, and the blocks
        // follow. With two blocks the check therefore sees DSI, DSI, DII, block, block.
        feed(sections.at(0));
        for (const Bytes &section : sections)
            feed(section);
    }

    bool running() const { return ota_state.tp != OTA_NO_TP; }
};

// The stored PID is tried first and the candidate list is then walked in full, so 0x702 is started
// a second time in its place there.
TEST_F(OtaCheck, ReadsTheStoredPidFirstAndGivesEachUpAfterFourSecondsWithoutASection)
{
    seen.pids = {0x701, 0x702, 0x703};
    run_check([&] {
        ota_set_pid(0x702);
        const sim::Time start = now();
        ota_check_start(5, OTA_MODE_CHECK_MANUAL);
        // Four starts of four seconds each are over after 16 seconds, which leaves a margin for
        // the final notice.
        sleep(20 * sim::SECOND);
        ASSERT_EQ(seen.started.size(), 4u);
        const uint16_t order[] = {0x702, 0x701, 0x702, 0x703};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(seen.started[i].first, order[i]);
            const sim::Time after = seen.started[i].second - start;
            // Start i is due i times four seconds after the check began and may be one tick late:
            // the last, i = 3, has to fall between 12.0 and 12.5 seconds.
            EXPECT_GE(after, sim::Time(i) * 8 * TICK) << i;
            EXPECT_LE(after, sim::Time(i) * 8 * TICK + TICK) << i;
        }
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0}}));
        EXPECT_FALSE(running());
    });
}

TEST_F(OtaCheck, GivesAPidUpWithoutADsiIn20SecondsAndEndsADownloadCheckWithItsNotice)
{
    run_check([&] {
        const Sections sections =
            carousel(CAROUSEL + group("sw_version=0x0102") + MODULE, Bytes(100, 1));
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        const sim::Time start = now();
        // Blocks only: the PID has a carousel, but no DSI is taken.
        while (running() && now() - start < 30 * sim::SECOND) {
            // A section each second keeps the four-second limit for a silent PID from ending the
            // check, so the longer limit is the one measured. The loop's own bound of 30 seconds
            // stops the test if the check never ends.
            feed(sections.back());
            sleep(sim::SECOND);
        }
        EXPECT_GE(now() - start, 20 * sim::SECOND);
        EXPECT_LE(now() - start, 22 * sim::SECOND);
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{MSG_UI_OTA_NOTHING_FOUND, 0}}));
    });
}

TEST_F(OtaCheck, NoCandidatePidIsNothingFoundAtOnce)
{
    seen.pids = {};
    run_check([&] {
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        // With no candidate at all the expected notice is the manual one, although the check was
        // started in download mode.
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0}}));
        EXPECT_FALSE(running());
        // Resuming after the check has ended must not start a PID.
        ota_check_resume();
        EXPECT_TRUE(seen.started.empty());
    });
}

struct GroupCase {
    const char *name;
    std::string groups;
    // The complete expected list. It needs at least one entry, because the test reads the first
    // one.
    std::vector<Notice> notices;
};

// A group is newer when its software version or its data version exceeds 0x0100. The notice
// carries the software version even when the data version decided, hence 0x0100 in
// HigherDataVersion. In NewerThenNot the later group decides. UpdateType55NotNewer has the
// versions of EqualVersions but counts as nothing found.
const GroupCase GROUP_CASES[] = {
    {"HigherSoftwareDescriptor",
     group("sw_version=0x0103 info_version=0x0100"),
     {{MSG_UI_OTA_NEWER_MANUAL, 0x0103}}},
    {"HigherDataVersion",
     group("sw_version=0x0100 data_version=0x0101"),
     {{MSG_UI_OTA_NEWER_MANUAL, 0x0100}}},
    {"EqualVersions",
     group("sw_version=0x0100 data_version=0x0100"),
     {{MSG_UI_OTA_NOT_NEWER_MANUAL, 0}}},
    {"NewerThenNot",
     group("sw_version=0x0105") +
         "  group id=0x80000003 oui=0x00015A sw_version=0x0100 data_version=0x0100\n",
     {{MSG_UI_OTA_NOT_NEWER_MANUAL, 0}}},
    {"OtherOui",
     "  group id=1 oui=0x00015B sw_version=0x0105\n",
     {{MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0}}},
    {"OtherModel",
     group("sw_version=0x0105 hw_model=0x31"),
     {{MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0}}},
    {"UpdateType55NotNewer",
     group("sw_version=0x0100 data_version=0x0100 update=0x55"),
     {{MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0}}},
};

class OtaGroups : public OtaCheck, public testing::WithParamInterface<GroupCase>
{
};

TEST_P(OtaGroups, DecideTheManualCheck)
{
    const GroupCase &c = GetParam();
    run_check([&] {
        const Sections sections = carousel(CAROUSEL + c.groups, {});
        ota_check_start(5, OTA_MODE_CHECK_MANUAL);
        feed(sections[0]); // right after the PID's start: not looked at
        EXPECT_TRUE(seen.notices.empty());
        // The DSI may be needed more than once, so it is repeated until the check ends, four times
        // at most.
        for (int i = 0; i < 4 && running(); ++i)
            feed(sections[0]);
        EXPECT_EQ(seen.notices, c.notices);
        EXPECT_FALSE(running());
        if (c.notices[0].code == MSG_UI_OTA_NEWER_MANUAL) {
            // A newer group makes the check store the PID it was found on, high byte first: 0x700
            // reads back as 07 00.
            EXPECT_EQ(eeprom_at(144, 2), (Bytes{0x07, 0x00}));
        }
    });
}

// The case name becomes the test name, so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(, OtaGroups, testing::ValuesIn(GROUP_CASES),
                         [](const auto &info) { return info.param.name; });

// run_check has set 0x0100, against which version 1 would be older. After the clear it is compared
// with zero and wins.
TEST_F(OtaCheck, AfterVersionClearAnyVersionAboveZeroIsNewer)
{
    run_check([&] {
        ota_version_clear();
        ota_check_start(5, OTA_MODE_CHECK_MANUAL);
        feed_all(carousel(CAROUSEL + group("sw_version=1 data_version=0"), {}));
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{MSG_UI_OTA_NEWER_MANUAL, 1}}));
    });
}

TEST_F(OtaCheck, DownloadsChecksAndWritesASignedImage)
{
    run_check([&] {
        // signed_image adds 64 bytes, so the image is 65537 bytes long: one more than a 64 KiB
        // flash block, which forces a second block for a single byte.
        const Bytes image = signed_image(65537 - 64);
        // The third flash block is kept for comparison, to show that the write stops after the two
        // it needs.
        const Bytes before = flash_at(OTA_IMAGE_AREA_ADDRESS + 2 * 0x10000, 0x10000);
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        feed_all(carousel(CAROUSEL + group("sw_version=0x0102") + MODULE, image));

        // No sleep is needed before this: checking and writing the image happen inside the call
        // that delivers the last block.
        EXPECT_FALSE(running());
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, image.size()), image);
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS + 2 * 0x10000, 0x10000), before);
        EXPECT_EQ(board.flash.erase_log().size(), 2u);
        // The group's version 0x0102, high byte first, is expected at both EEPROM places after a
        // write.
        EXPECT_EQ(eeprom_at(132, 2), (Bytes{0x01, 0x02}));
        EXPECT_EQ(eeprom_at(150, 2), (Bytes{0x01, 0x02}));
        EXPECT_EQ(eeprom_at(140, 1), Bytes{0});
        EXPECT_EQ(seen.stops, 1u);

        // 17 blocks of 4066 bytes: 80 percent at the last; then the two flash blocks.
        ASSERT_EQ(seen.notices.size(), 17u + 1 + 2 + 1 + 1);
        // Reception fills the range up to 80 percent, so the first of 17 blocks is worth 80 / 17 =
        // 4.7, cut to 4.
        EXPECT_EQ(seen.notices[0], (Notice{MSG_UI_OTA_PROGRESS, 4}));
        EXPECT_EQ(seen.notices[16], (Notice{MSG_UI_OTA_PROGRESS, 80}));
        // The write starts again at 80 and spreads the remaining 20 over the flash blocks: two
        // blocks give 10 each, so 90 follows the first and 100 the second.
        EXPECT_EQ(seen.notices[17], (Notice{MSG_UI_OTA_PROGRESS, 80}));
        EXPECT_EQ(seen.notices[18], (Notice{MSG_UI_OTA_PROGRESS, 90}));
        EXPECT_EQ(seen.notices[19], (Notice{MSG_UI_OTA_WRITE_DONE, 100}));
        EXPECT_EQ(seen.notices[20], (Notice{MSG_UI_OTA_WRITE_DONE, 100}));
        EXPECT_EQ(seen.notices[21], (Notice{MSG_UI_OTA_WRITTEN, 0}));
        EXPECT_EQ(seen.front.front(), "dn04");
        EXPECT_EQ(seen.front[16], "dn80");
        EXPECT_EQ(seen.front.back(), "done");
    });
}

struct Refusal {
    const char *name;
    std::string carousel;
    // Also selects the damage: MSG_UI_OTA_IMAGE_INVALID makes the test alter the image after
    // signing. The other cases send an intact image and are refused for their module list.
    uint32_t notice;
};

const Refusal REFUSALS[] = {
    {"NoSoftwareModule",
     CAROUSEL + group("sw_version=0x0102") + "    module id=1 file=f kind=0x55\n",
     MSG_UI_OTA_NOTHING_FOUND},
    {"TwoSoftwareModules",
     CAROUSEL + group("sw_version=0x0102") + MODULE + "    module id=2 file=f version=1\n",
     MSG_UI_OTA_NOTHING_FOUND},
    {"CompressedModule",
     CAROUSEL + group("sw_version=0x0102") +
         "    module id=1 file=f version=1 compressed_size=90000\n",
     MSG_UI_OTA_NOTHING_FOUND},
    {"BadSignature", CAROUSEL + group("sw_version=0x0102") + MODULE, MSG_UI_OTA_IMAGE_INVALID},
};

class OtaRefusals : public OtaCheck, public testing::WithParamInterface<Refusal>
{
};

TEST_P(OtaRefusals, WriteNothing)
{
    const Refusal &c = GetParam();
    run_check([&] {
        Bytes image = signed_image(20000);
        // One flipped bit inside the signed data is enough to make the signature fail, while sizes
        // and block count stay valid.
        if (c.notice == MSG_UI_OTA_IMAGE_INVALID)
            image[100] ^= 1;
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        const Sections sections = carousel(c.carousel, image);
        for (int round = 0; round < 3 && running(); ++round)
            feed_all(sections);
        EXPECT_FALSE(running());
        EXPECT_EQ(seen.notices.back(), (Notice{c.notice, 0}));
        // An empty erase log shows that the refusal came before the flash was touched.
        EXPECT_TRUE(board.flash.erase_log().empty());
        EXPECT_EQ(eeprom_at(140, 1), Bytes{0});
    });
}

INSTANTIATE_TEST_SUITE_P(, OtaRefusals, testing::ValuesIn(REFUSALS),
                         [](const auto &info) { return info.param.name; });

TEST_F(OtaCheck, RefusesAModuleLargerThanTheImageAreaAndBlockSizeZero)
{
    run_check([&] {
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        Sections sections = carousel(CAROUSEL + group("sw_version=0x0102") + MODULE,
                                     Bytes(OTA_IMAGE_AREA_SIZE + 1, 0));
        feed_all({sections[0], sections[1]});
        // The DII goes out once more because a refusal may take effect only at the next section.
        feed(sections[1]);
        EXPECT_FALSE(running());

        // Cleared so that the exact comparison below covers the second check alone. That check
        // also shows that a new one can start after a refusal.
        seen.notices.clear();
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        sections = carousel(CAROUSEL + group("sw_version=0x0102") + MODULE, Bytes(100, 0));
        Bytes &dii = sections[1];
        // The offset is 8 bytes of section header, 12 of message header and 4 of downloadId, which
        // makes 24.
        dii[24] = dii[25] = 0; // blockSize
        feed_all({sections[0], dii});
        feed(dii);
        EXPECT_FALSE(running());
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{MSG_UI_OTA_NOTHING_FOUND, 0}}));
        EXPECT_TRUE(board.flash.erase_log().empty());
    });
}

TEST_F(OtaCheck, ReceivesAModuleOfAnotherKindBesideTheSoftwareAndWritesOnlyThat)
{
    run_check([&] {
        const Bytes image = signed_image(9000);
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        feed_all(carousel(CAROUSEL + group("sw_version=0x0102") + MODULE +
                              "    module id=2 file=f version=1 kind=0x55\n",
                          image));
        EXPECT_EQ(seen.notices.back(), (Notice{MSG_UI_OTA_WRITTEN, 0}));
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, image.size()), image);
        // Both modules carry the same bytes, so the flash content cannot tell them apart. The
        // single erase does: about 9 KB fit one flash block, and writing the second module would
        // add another.
        EXPECT_EQ(board.flash.erase_log().size(), 1u);
    });
}

TEST_F(OtaCheck, AWriteThatOutlastsTheCountdownsCompletes)
{
    run_check([&] {
        board.flash.set_erase_time(700 * sim::MILLISECOND);
        // With the 64 bytes that signed_image adds, the image fills the area to its last byte.
        const Bytes image = signed_image(OTA_IMAGE_AREA_SIZE - 64);
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        const Sections sections = carousel(CAROUSEL + group("sw_version=0x0102") + MODULE, image);
        // Fed by hand instead of through feed_all, so that the time is taken after the DII and
        // covers only the blocks and the write.
        feed(sections[0]);
        feed(sections[0]);
        feed(sections[1]);
        const sim::Time start = now();
        for (size_t i = 2; i < sections.size(); ++i)
            feed(sections[i]);
        // 22 erases of 0.7 seconds are 15.4 seconds, well past the four seconds after which a
        // silent PID is given up.
        EXPECT_GT(now() - start, 22 * 700 * sim::MILLISECOND);
        EXPECT_EQ(seen.notices.back(), (Notice{MSG_UI_OTA_WRITTEN, 0}));
        EXPECT_EQ(seen.started.size(), 1u) << "no PID given up meanwhile";
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, image.size()), image);
    });
}

TEST_F(OtaCheck, CountsOneErrorForABlockOfNoModule)
{
    run_check([&] {
        const Bytes image = signed_image(9000);
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        const Sections sections = carousel(CAROUSEL + group("sw_version=0x0102") + MODULE, image);
        // Same image under module id 9, which the accepted DII does not list. Its section 2 is
        // therefore a well-formed block that belongs to no module.
        Sections foreign = carousel(
            CAROUSEL + group("sw_version=0x0102") + "    module id=9 file=f version=1\n", image);
        feed_all({sections[0], sections[1]});
        feed(foreign[2]);
        feed(foreign[2]);
        EXPECT_EQ(ota_state.errors, 2);
        // A good block is accepted between the errors but does not reset their count: the next
        // foreign block makes three.
        feed(sections[2]);
        EXPECT_TRUE(running());
        feed(foreign[2]);
        feed(sections[3]);
        EXPECT_FALSE(running()) << "three errors give the PID up at the next section";
        EXPECT_EQ(seen.notices.back(), (Notice{MSG_UI_OTA_NOTHING_FOUND, 0}));
    });
}

} // namespace

namespace
{

/// Which bytes of the stream buffer the accepted modules may fill.
std::vector<bool> module_places(OTA_STREAM_BUFFER_SIZE);
/// The places (offset, size) of the modules noted so far.
std::set<std::pair<uint32_t, uint32_t>> noted_modules;

// Has to run after each section, since a later DII can replace the module list. A place stays
// permitted once a module has held it.
void note_module_places()
{
    // The list pointer is null while no module is accepted, so it is tested before the count and
    // the entries.
    for (uint16_t i = 0; ota_state.modules != nullptr && i < ota_state.module_count; ++i) {
        const ota_module &module = ota_state.modules[i];
        if (!noted_modules.emplace(module.offset, module.size).second)
            continue;
        // at() throws if an accepted module reaches past the stream buffer, so a wrong offset or
        // size fails the test here.
        for (uint32_t b = module.offset; b < module.offset + module.size; ++b)
            module_places.at(b) = true;
    }
}

// Neighbouring bytes differ and the pattern repeats after 256: offset 0 gives 3, offset 1 gives
// 10, and offset 37 gives 262, stored as 6.
uint8_t pattern_at(uint32_t offset)
{
    return static_cast<uint8_t>(offset * 7 + 3);
}

/// One kind of damage at a place the seed picks.
Bytes damaged(Bytes section, std::mt19937 &random)
{
    // Yields 0 to n - 1. n must not be zero, which is why callers add one to a size or test for an
    // empty section first.
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    // Offsets beyond the end are ignored, so the fixed offsets below can be used on a section of
    // any length.
    const auto poke = [&](uint32_t offset, uint8_t value) {
        if (offset < section.size())
            section[offset] = value;
    };
    switch (pick(7)) {
    case 0: // a header byte
        poke(pick(48), static_cast<uint8_t>(random()));
        break;
    case 1: // section_length
        poke(1, static_cast<uint8_t>(random()));
        poke(2, static_cast<uint8_t>(random()));
        break;
    case 2: // messageLength
        // messageLength closes the 12-byte message header that follows 8 bytes of section header:
        // 8 + 10 = 18.
        poke(18, static_cast<uint8_t>(random()));
        poke(19, static_cast<uint8_t>(random()));
        break;
    case 3: // counts: numberOfGroups of a DSI, numberOfModules of a DII
        // In a DSI, 20 header bytes, 20 of serverId and two 2-byte lengths put numberOfGroups at
        // 44. In a DII, 16 bytes of fixed fields and a 2-byte compatibility length put
        // numberOfModules at 38. The two bytes are picked separately, so a pair such as 44 and 39
        // can occur.
        poke(pick(2) == 0 ? 44 : 38, static_cast<uint8_t>(random()));
        poke(pick(2) == 0 ? 45 : 39, static_cast<uint8_t>(random()));
        break;
    case 4: // sizes: a moduleSize, a block size, descriptor lengths
        // Bytes 40 to 51 of a DII hold the first module's id, its size from 42, its version, its
        // info length at 47 and the first four info bytes.
        poke(40 + pick(12), static_cast<uint8_t>(random()));
        poke(24 + pick(2), static_cast<uint8_t>(random()));
        break;
    case 5: // a cut
        // The added one makes both ends possible, from an empty section to an uncut one.
        section.resize(pick(static_cast<uint32_t>(section.size()) + 1));
        break;
    default: // any byte
        // The XOR value runs from 1 to 255 and is never 0, so the byte changes for certain.
        if (!section.empty())
            section[pick(static_cast<uint32_t>(section.size()))] ^=
                static_cast<uint8_t>(1 + pick(255));
        break;
    }
    return section;
}

class OtaDamage : public OtaCheck, public testing::WithParamInterface<unsigned>
{
};

TEST_P(OtaDamage, NeverWritesOutsideTheModulesNorTheFlashAndEnds)
{
    run_check([&] {
        // The parameter is the seed, so a failing instance can be repeated with the same image and
        // the same damage.
        std::mt19937 random(GetParam());
        uint8_t *buffer = pointer_to(STREAM_BUFFER);
        // The pattern has to be in place before the check starts, because any later difference
        // counts as a write by the download.
        for (uint32_t i = 0; i < OTA_STREAM_BUFFER_SIZE; ++i)
            buffer[i] = pattern_at(i);
        // Not signed: whatever is taken, nothing may reach the flash.
        Bytes image(30000);
        for (auto &byte : image)
            byte = static_cast<uint8_t>(random());
        // Two groups and a module of another kind give the damaged sections several module lists
        // to switch between.
        const Sections sections =
            carousel(CAROUSEL + group("sw_version=0x0102") + MODULE +
                         "    module id=2 file=f version=1 kind=0x55\n" +
                         "  group id=0x80000003 oui=0x00015A sw_version=0x0103\n" + MODULE,
                     image);
        ota_check_start(5, OTA_MODE_CHECK_DOWNLOAD);
        for (int round = 0; round < 40 && running(); ++round) {
            for (const Bytes &section : sections) {
                // About one section in three is damaged. The rest arrive intact, so the check gets
                // far enough to accept modules and store blocks.
                const Bytes sent = random() % 3 == 0 ? damaged(section, random) : section;
                ota_download_section(sent.data(), static_cast<uint32_t>(sent.size()));
                note_module_places();
            }
        }
        // Longer than the 20 seconds a PID without a usable DSI can last, so the countdowns end
        // whatever state the damage left.
        sleep(30 * sim::SECOND);
        EXPECT_FALSE(running());
        ASSERT_FALSE(seen.notices.empty());
        // Any of these endings is valid, depending on the seed. MSG_UI_OTA_WRITTEN is not among
        // them, as the image has no signature.
        EXPECT_THAT(seen.notices.back().code,
                    testing::AnyOf(MSG_UI_OTA_NOTHING_FOUND, MSG_UI_OTA_IMAGE_INVALID,
                                   MSG_UI_OTA_NOT_NEWER));
        EXPECT_TRUE(board.flash.erase_log().empty());
        uint32_t outside = 0;
        // Counts the bytes that lie in no noted module and no longer hold the pattern, so one
        // assertion covers the whole buffer.
        for (uint32_t i = 0; i < OTA_STREAM_BUFFER_SIZE; ++i)
            outside += !module_places[i] && buffer[i] != pattern_at(i);
        EXPECT_EQ(outside, 0u);
    });
}

// The upper bound is excluded: seeds 1 to 12.
INSTANTIATE_TEST_SUITE_P(, OtaDamage, testing::Range(1u, 13u));

} // namespace
