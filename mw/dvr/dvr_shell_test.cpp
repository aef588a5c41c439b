// The console's shells "dvr>" and "record>".
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/testing/rec_testing.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;
using testing::HasSubstr;

class DvrShellTest : public MachineTest
{
protected:
    /// Types the lines and "exit" into `shell`; what it printed.
    std::string dialogue(int (*shell)(const char *), const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            type(line + "\r");
        type("exit\r");
        take_console();
        shell("");
        return take_console();
    }
};

TEST_F(DvrShellTest, StopsMasksAndResourceInfo)
{
    run([&] {
        start_empty_database();
        qid_dvr_rec_manager = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
        dvr_resource_init();
        const std::string fresh = dialogue(dvr_test_shell, {"resoinfo"});
        EXPECT_THAT(fresh, HasSubstr("Live/Play resource status : 0x1100\n"));
        EXPECT_THAT(fresh, HasSubstr("record_file[0]-[0][ch0xffff][dur000][fti0x65535][pri00]\n"));

        EXPECT_THAT(dialogue(dvr_test_shell, {"recstop 5"}),
                    HasSubstr("error, record index should be between 0 and 3\n"));
        EXPECT_THAT(dialogue(dvr_test_shell, {"recstop"}),
                    HasSubstr("input error-> 'recstop [record_index]'\n"));
        dialogue(dvr_test_shell, {"recstop 2"});
        EXPECT_EQ(receive(qid_dvr_rec_manager, 50).code, 0u) << "a free slot";

        dialogue(dvr_test_shell, {"imrecstop 2"});
        const manager_msg stop = receive(qid_dvr_rec_manager, 50);
        EXPECT_EQ(stop.code, MSG_RMGR_STOP_RECORD);
        EXPECT_EQ(stop.p1, 2u);
        EXPECT_EQ(stop.p2, 0u);
        EXPECT_THAT(dialogue(dvr_test_shell, {"imrecstop 4"}),
                    HasSubstr("error, bucket index should be between 1 and 4\n"));

        EXPECT_THAT(dialogue(dvr_test_shell, {"wrecreso 1 4356", "resoinfo"}),
                    HasSubstr("[1] Rec. resource status : 0x1104\n"));
        EXPECT_THAT(dialogue(dvr_test_shell, {"wrecreso 1"}), HasSubstr("input error\n"));

        const uint8_t debug = dvrmgr_debug;
        dialogue(dvr_test_shell, {"debug"});
        EXPECT_NE(dvrmgr_debug, debug);
        dialogue(dvr_test_shell, {"debug"});
        EXPECT_EQ(dvrmgr_debug, debug);
        EXPECT_THAT(dialogue(dvr_test_shell, {"bogus"}), HasSubstr("dvr command error: bogus\n"));
    });
}

TEST_F(DvrShellTest, RecordTraceLevel)
{
    run([&] {
        EXPECT_THAT(dialogue(record_shell, {"debug 3"}),
                    HasSubstr("Input Value : 3[Old Value: 0]\n"));
        EXPECT_EQ(rec_mgr_debug, 3);
        const std::string bad = dialogue(record_shell, {"debug", "what"});
        EXPECT_THAT(bad, HasSubstr("Incorrect number of arguments was specified\r\n"
                                   "Usage: debug <value>  ie. debug 3\r\n"));
        EXPECT_THAT(bad, HasSubstr("unknow command\n"));
    });
}

} // namespace
