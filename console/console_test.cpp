// Tests of the console's loop and login, as a user at the serial port sees them.
#include "console/console.h"

#include "console/login.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/uart/uart.h"
#include "mw/db/defaults.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using namespace sim;
using testing::EndsWith;

namespace
{

const std::string ID = dbg_console_id;
const std::string PASSWORD = dbg_console_password;
const std::string STARS(PASSWORD.size(), '*');

class ConsoleLoop : public test::MachineTest
{
protected:
    // The channels themselves have their own tests.
    ConsoleLoop()
    {
        console_load_test_channels = [] { kernel::printf("[test channels]"); };
    }

    void run_with_console(const std::function<void()> &body)
    {
        run([&] {
            spawn_task("console", 200, [&] {
                debug_console_loop();
                loop_ended = true;
            });
            EXPECT_EQ(answer_to(""), ">");
            body();
        });
    }

    /// Half a megabyte to the login's prompt `step` (0 identity, 1 password); see the tests below.
    /// Its 137 s on the line at 38400 baud are over 25 times the 5 s that the prompt may take for
    /// the bytes it keeps.
    void overlong_line(int step)
    {
        const std::string overlong(1 << 19, 'z');
        run_with_console([&] {
            uart0_set_baud(38400); // as start-up sets it
            const sim::Time line_time = (overlong.size() + 1) * board.uart0.byte_time();
            const sim::Time kept_time = CONSOLE_LINE_SIZE * 2 * SECOND / sysClkRateGet();
            answer_to("login\r");
            if (step == 1) {
                EXPECT_THAT(answer_to(ID + "\r"), EndsWith("passwd> "));
            }
            const sim::Time start = now();
            type(overlong + "\r");
            while (board.uart0.has_unread())
                sleep(10 * MILLISECOND);
            EXPECT_LT(now() - start, line_time + line_time / 100 + kept_time);
            // The overlong line was a wrong answer; the prompt takes the right one after it.
            const std::string &answer = step == 0 ? ID : PASSWORD;
            EXPECT_THAT(answer_to(answer + "\r"),
                        EndsWith(step == 0 ? "passwd> " : "login success\n>"));
            if (step == 0) {
                EXPECT_THAT(answer_to(PASSWORD + "\r"), EndsWith("login success\n>"));
            }
            EXPECT_EQ(dbg_login_get(), 1u);
        });
    }

    /// Types the text and returns what the console prints until it waits again, with the echo.
    std::string answer_to(const std::string &text)
    {
        type(text);
        do
            sleep(100 * MILLISECOND);
        while (board.uart0.has_unread());
        sleep(100 * MILLISECOND);
        return take_console();
    }

    bool loop_ended = false;
};

TEST_F(ConsoleLoop, LinesBeforeTheLoginAreDroppedWithoutAWord)
{
    run_with_console([&] {
        for (const std::string line : {"", "h", "reset", "clean_e2p", "db init", "pwr", "nonsense"})
            EXPECT_EQ(answer_to(line + "\r"), line + "\n>");
        EXPECT_EQ(answer_to("logout\r"), "logout\nlogout success\n>");
    });
}

TEST_F(ConsoleLoop, LoginOpensTheCommandsAndLogoutClosesThem)
{
    run_with_console([&] {
        EXPECT_EQ(answer_to("login\r"), "login\nid> ");
        EXPECT_EQ(answer_to(ID + "\r"), ID + "\npasswd> ");
        EXPECT_EQ(answer_to(PASSWORD + "\r"), STARS + "\n\nlogin success\n>");
        EXPECT_EQ(dbg_login_get(), 1u);

        EXPECT_EQ(answer_to("\r"), "\n>");
        EXPECT_EQ(answer_to("  \r"), "  \nUnknown Command:   \n>");
        EXPECT_EQ(answer_to("logout\r"), "logout\nlogout success\n>");
        EXPECT_EQ(dbg_login_get(), 0u);
    });
}

TEST_F(ConsoleLoop, ThreeWrongIdsFailAndLeaveTheFlagAsItWas)
{
    run_with_console([&] {
        for (const uint32_t flag : {0, 1}) {
            dbg_login_set(flag);
            EXPECT_EQ(answer_to("login\r\r\r\r"), "login\nid> \nid> \nid> \nid> ");
            EXPECT_THAT(answer_to(ID + "x\r"), EndsWith("\nID is wrong\nid> "));
            EXPECT_THAT(answer_to(" " + ID + "\r"), EndsWith("\nID is wrong\nid> "));
            EXPECT_EQ(answer_to("?\r"), "?\nID is wrong\n>");
            EXPECT_EQ(dbg_login_get(), flag);
        }
    });
}

TEST_F(ConsoleLoop, ThreeWrongPasswordsFailEvenWhenTheyBeginRight)
{
    run_with_console([&] {
        answer_to("login\r" + ID + "\r");
        EXPECT_EQ(answer_to("\r"), "\npasswd> ");
        EXPECT_EQ(answer_to(PASSWORD + "x\r"), STARS + "*\n1th passwd word is wrong\npasswd> ");
        EXPECT_THAT(answer_to(PASSWORD + "\b\r"), EndsWith("2th passwd word is wrong\npasswd> "));
        EXPECT_EQ(answer_to("?\n"), "*\n3th passwd word is wrong\n>");
        EXPECT_EQ(dbg_login_get(), 0u);
    });
}

std::vector<int> logins_ended;

TEST_F(ConsoleLoop, EachLoginsEndIsToldWithItsResult)
{
    console_login_ended = [](int accepted) { logins_ended.push_back(accepted); };
    run_with_console([&] {
        answer_to("login\rx\rx\rx\r");
        answer_to("login\r" + ID + "\rx\rx\rx\r");
        answer_to("login\r" + ID + "\r" + PASSWORD + "\r");
        answer_to("login\r" + ID + "\rx\rx\rx\r");
        EXPECT_EQ(dbg_login_get(), 1u);
    });
    EXPECT_EQ(logins_ended, (std::vector{0, 0, 1, 0}));
}

TEST_F(ConsoleLoop, PasswordCanBeEditedAndSucceedOnTheLastTry)
{
    run_with_console([&] {
        answer_to("login\r?\r?\r" + ID + "\r?\r?\r");
        EXPECT_EQ(answer_to("\b\x7F"), "");
        EXPECT_EQ(answer_to("xy\b\x7F"), "**\b \b\b \b");
        EXPECT_THAT(answer_to(PASSWORD + "\r"), EndsWith("login success\n>"));
    });
}

TEST_F(ConsoleLoop, LoginWorksWithEveryKindOfLineEnd)
{
    run_with_console([&] {
        for (const std::string end : {"\r", "\n", "\r\n"}) {
            dbg_login_set(0);
            answer_to("login" + end + ID + end + PASSWORD + end);
            EXPECT_EQ(dbg_login_get(), 1u);
        }
    });
}

TEST_F(ConsoleLoop, CharactersBeyondTheLineAreDropped)
{
    const std::string typed(300, 'z');
    const std::string kept(255, 'z');
    run_with_console([&] {
        dbg_login_set(1);
        EXPECT_EQ(answer_to(typed + "\r"), kept + "\nUnknown Command: " + kept + "\n>");
        answer_to("login\r" + ID + "\r");
        EXPECT_EQ(answer_to(typed + "\r"),
                  std::string(255, '*') + "\n1th passwd word is wrong\npasswd> ");
    });
}

/// The line carries a byte only once the one before it has been read, so a slow reader would hold
/// the console for as long as it takes. What the prompts keep of a line may take a tick a byte.
/// An overlong line goes to the prompt of the login's `step` (0 the identity, 1 the password); the
/// other gets its right answer (`overlong_line`).
TEST_F(ConsoleLoop, AnOverlongIdentityTakesLittleMoreThanItsTimeOnTheLine)
{
    overlong_line(0);
}

TEST_F(ConsoleLoop, AnOverlongPasswordTakesLittleMoreThanItsTimeOnTheLine)
{
    overlong_line(1);
}

TEST_F(ConsoleLoop, FactoryTestWordNeedsNoLoginAndItsLineGoesOn)
{
    const std::string loaded = "c_test_c\n\n Load Tuner Test Channel[test channels]";
    run_with_console([&] {
        EXPECT_EQ(answer_to("c_test_c\r"), loaded + ">");
        dbg_login_set(1);
        EXPECT_EQ(answer_to("c_test_c\r"),
                  loaded + "Unknown Change Program Command.\r\n"
                           "Type 'c help' for command options and format.\r\n>");
    });
}

TEST_F(ConsoleLoop, EndsBeforeTheNextPromptOnceTheDownloadOwnsThePort)
{
    run_with_console([&] {
        uart0_owner = UART0_OWNER_DOWNLOAD;
        // The line's echo is the console device's text, which it holds back from the dump's line.
        EXPECT_EQ(answer_to("\r"), "");
        EXPECT_TRUE(loop_ended);
    });
}

} // namespace
