// Texts in the character tables a head-end may choose, on the whole firmware: a receiver set up
// with the one service of networks/charsets.tsd, whose name comes in the default table (ISO 6937
// diacritic pairs, no selector) and whose events' titles after the selector 10 00 02 and in
// ISO 6937 pairs. The banner, the channel list and the guide draw the same decoded texts: the
// ISO 8859-2 letters in table 6, as the toolkit reports the lines it draws.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "mw/si/dvb_charset.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

/// One line drawn: its table and its characters after the selector.
struct drawn_line {
    int charset;
    std::string text;
};
std::vector<drawn_line> lines_drawn;

void note_line(const Vela_Text_Drawn &d)
{
    int charset = 0;
    const char *text = dvb_text_skip_selector(d.text, &charset);
    lines_drawn.push_back({charset, text});
}

// "Čmelák", "Žlutá ponožka" and "Čaj o páté" in ISO 8859-2.
const std::string NAME = "\xC8mel\xE1k";
const std::string PRESENT = "\xAElut\xE1 pono\xBEka";
const std::string FOLLOWING = "\xC8\x61j o p\xE1t\xE9";

/// Whether a line drawn since the last clear holds `text` in table 6; what was drawn when not.
testing::AssertionResult drawn_in_latin2(const std::string &text)
{
    std::string seen;
    for (const drawn_line &line : lines_drawn) {
        if (line.text.find(text) != std::string::npos) {
            if (line.charset == DVB_TEXT_DEFAULT_CHARSET)
                return testing::AssertionSuccess();
            seen += " (table " + std::to_string(line.charset) + ")";
        }
        seen += " " + testing::PrintToString(line.text);
    }
    return testing::AssertionFailure()
           << testing::PrintToString(text) << " not drawn; drawn:" << seen;
}

class TextsInTheirTables : public system_testing::DemoChannelsTest
{
protected:
    /// The lines drawn by pressing `key`.
    void press_and_collect(const char *key)
    {
        lines_drawn.clear();
        press(key);
        sleep(2 * sim::SECOND);
    }
};

TEST_F(TextsInTheirTables, BannerAndChannelListDrawNameAndTitlesAsTheGuideDoes)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(CHARSET_CHANNELS) / image,
                                   state.path() / image);
    test::in_fresh_process([&] {
        vela_text_drawn_notify = note_line;
        boot(state.path(), CHARSET_NETWORK, [&] {
            // The events have come with the stream's first EIT.
            press_and_collect("guide");
            EXPECT_TRUE(drawn_in_latin2(NAME)) << "guide";
            EXPECT_TRUE(drawn_in_latin2(PRESENT)) << "guide";
            press("exit");
            sleep(2 * sim::SECOND);

            press_and_collect("info");
            EXPECT_TRUE(drawn_in_latin2(NAME)) << "banner";
            EXPECT_TRUE(drawn_in_latin2(PRESENT)) << "banner";
            EXPECT_TRUE(drawn_in_latin2(FOLLOWING)) << "banner";
            press("exit");
            sleep(2 * sim::SECOND);

            press_and_collect("ok");
            EXPECT_TRUE(drawn_in_latin2(NAME)) << "channel list";
            press("exit");
        });
        vela_text_drawn_notify = nullptr;
    });
}

// REC during the present event, whose title comes after the selector 10 00 02, names the
// recording with the title as the banner draws it: in table 6, the one-byte selector before it
// (no longer the selector's first byte alone, "\x10-001"), on the disk as in the record slot.
TEST_F(TextsInTheirTables, ARecordingIsNamedAfterTheTitleInItsTable)
{
    test::TempDir state;
    test::in_fresh_process([&] {
        boot_on_a_formatted_disk(state.path(), CHARSET_CHANNELS, CHARSET_NETWORK, [&] {
            sleep(3 * sim::SECOND);
            press("record");
            uint8_t slot = 0;
            ASSERT_TRUE(wait_for([&] {
                for (slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
                    if (dvr_get_record_file_index(slot) != 0xFFFF)
                        return true;
                return false;
            }));
            const std::string name = "\x06" + PRESENT + "-001";
            EXPECT_EQ(std::string(dvr_get_record_name(slot)), name);
            press("stop");
            sleep(3 * sim::SECOND);
            char stored[40] = {};
            uint32_t count = 0;
            drv_fs_get_total_file_num(&count);
            ASSERT_EQ(count, 1u);
            file_get_file_name(0, stored);
            EXPECT_EQ(std::string(stored), name);
        });
    });
}

} // namespace
