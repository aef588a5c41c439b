// Tests of what stbsim reads: options, channel files, scripts and keystrokes.
#include "sim/keyboard.h"
#include "sim/network.h"
#include "sim/options.h"
#include "sim/script.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

using namespace sim;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace
{

struct RunnerInput : testing::Test {
    std::filesystem::path file_with(std::string_view text)
    {
        test::write_file(folder.path() / "input", text);
        return folder.path() / "input";
    }

    TempDir folder;
};

TEST_F(RunnerInput, OptionsAreChecked)
{
    const Options options = parse_options(
        std::array{"--run-for", "1.5", "--date", "2008-02-29T23:59", "--script", "s"});
    EXPECT_EQ(options.run_for, 1500 * MILLISECOND);
    EXPECT_EQ(options.date, (FrontPanel::DateTime{8, 2, 29, 23, 59}));
    EXPECT_TRUE(options.virtual_time);

    const std::vector<const char *> bad[] = {{"--bogus"},
                                             {"--state"},
                                             {"--run-for", "-1"},
                                             {"--run-for", "nan"},
                                             {"--run-for", "3x"},
                                             {"--console-port", "65536"},
                                             {"--date", "2007-02-29T00:00"}};
    for (const auto &arguments : bad)
        EXPECT_THROW(parse_options(arguments), std::runtime_error) << arguments.back();
}

TEST_F(RunnerInput, ChannelFileGivesStreamsAndTheirRates)
{
    const std::string block = "[CHANNEL]\r\n\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tINNER_FEC = NONE\n"
                              "\tFREQUENCY = 306000000\n\tSYMBOL_RATE = 6900000\n"
                              "\tMODULATION = QAM/64\n\tSTREAM = a.ts\n";
    const auto network = load_network(file_with("# two\n" + block + block + "STREAM_RATE=1000\n"));
    ASSERT_EQ(network.size(), 2u);
    EXPECT_THAT(network[0],
                testing::FieldsAre(306'000'000, 6'900'000, 64, folder.path() / "a.ts", 38'152'941));
    EXPECT_EQ(network[1].bits_per_second, 1000u);

    for (const char *text : {"FREQUENCY = 1", "[A]\nFREQUENCY = 1", "[A]\nMODULATION = QPSK"})
        EXPECT_THROW(load_network(file_with(text)), std::runtime_error) << text;
    EXPECT_THROW(load_network(folder.path() / "missing"), std::runtime_error);
}

TEST_F(RunnerInput, ScriptMistakesNameTheirLine)
{
    for (const std::string line :
         {"jump", "key nokey", "expect \"open", "expect \"\\q\"", "expect a b", "wait",
          "wait 1s 2s", "fault dead-demux 3", "write-image ../x 0 a", "include input"}) {
        EXPECT_THAT([&] { load_scenario(file_with("# comment\n" + line)); },
                    ThrowsMessage<std::runtime_error>(HasSubstr("input:2: ")))
            << line;
    }
    EXPECT_THAT([&] { load_key_file(file_with("1 up 2s\n2 down")); },
                ThrowsMessage<std::runtime_error>(HasSubstr("input:2: ")));
}

TEST(RunnerKeyboard, MapsKeystrokesAndSkipsUnknownSequences)
{
    std::vector<uint8_t> codes;
    for (Key key : keys_of_keystrokes("\033[A7\033[1;5C?m\033["))
        codes.push_back(key.code);
    EXPECT_THAT(codes, testing::ElementsAre(find_key("up")->code, find_key("7")->code,
                                            find_key("menu")->code));
}

TEST(RunnerTranscript, KeepsItsMarkWhenOldTextIsForgotten)
{
    TextTail<8> text;
    for (char c : std::string_view("abcdefgh"))
        text.append(c);
    text.advance(6);
    text.append('i');
    EXPECT_EQ(text.read(), "ef");
    EXPECT_EQ(text.unread(), "ghi");
}

} // namespace
