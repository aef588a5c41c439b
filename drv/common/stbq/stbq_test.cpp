// Tests of the bounded queues.
#include "drv/common/stbq/stbq.h"

#include "tests/support/machine.h"

using testing::ElementsAre;

namespace
{

using BoundedQueue = test::MachineTest;

int put(stbq_control_block *queue, int value)
{
    return stbq_put(queue, &value, sizeof value);
}

TEST_F(BoundedQueue, BlocksWhenFullAndKeepsOrderAcrossTheWrap)
{
    run([&] {
        stbq_control_block *queue = stbq_create(sizeof(int), 4);
        int sent = 0;
        sim::spawn_task("producer", 20, [&] {
            while (sent < 7 && put(queue, sent) == 0)
                ++sent;
        });
        os_delay(50);
        EXPECT_EQ(sent, 4);

        std::vector<int> received(7);
        EXPECT_EQ(stbq_get(queue, &received[0], sizeof(int)), 3);
        os_delay(50);
        EXPECT_EQ(sent, 5);
        for (int i = 1; i < 7; ++i)
            stbq_get(queue, &received[i], sizeof(int));
        EXPECT_THAT(received, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    });
}

TEST_F(BoundedQueue, PeeksWithoutRemoving)
{
    run([] {
        stbq_control_block *queue = stbq_create(sizeof(int), 3);
        int value = -1;
        EXPECT_EQ(stbq_peek(queue, 0, &value, sizeof value), 0);
        EXPECT_EQ(value, -1);

        put(queue, 9);
        stbq_get(queue, &value, sizeof value);
        for (int element : {10, 11, 12})
            put(queue, element);
        for (auto [index, expected] : {std::pair{0, 10}, {1, 11}, {2, 12}, {99, 12}}) {
            EXPECT_EQ(stbq_peek(queue, index, &value, sizeof value), 3);
            EXPECT_EQ(value, expected);
        }
    });
}

TEST_F(BoundedQueue, CopiesAtMostOneElement)
{
    run([] {
        stbq_control_block *queue = stbq_create(2, 1);
        char text[] = "....";
        stbq_put(queue, "abcd", 4);
        stbq_get(queue, text, 4);
        EXPECT_STREQ(text, "ab..");
    });
}

TEST_F(BoundedQueue, RefusesWhatIsNotAQueue)
{
    run([] {
        stbq_control_block foreign{};
        for (stbq_control_block *queue : std::array{&foreign, STBQ_INVALID}) {
            int value = 0;
            EXPECT_EQ(put(queue, 1), -1);
            EXPECT_EQ(stbq_get(queue, &value, sizeof value), -1);
            EXPECT_EQ(stbq_peek(queue, 0, &value, sizeof value), -1);
            EXPECT_EQ(stbq_count(queue), 0);
            stbq_delete(queue);
        }
    });
}

TEST_F(BoundedQueue, DeletionFreesWaitersAndLeavesOtherQueuesUsable)
{
    run([&] {
        const size_t heap_before = board.kernel.heap_in_use();
        stbq_control_block *queues[] = {stbq_create(4, 2), stbq_create(4, 2), stbq_create(4, 2)};
        int result = 0;
        sim::spawn_task("consumer", 255, [&] { result = stbq_get(queues[2], &result, 4); });

        stbq_delete(queues[2]);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(put(queues[0], 1), 0);
        EXPECT_EQ(put(queues[1], 1), 0);

        stbq_delete(nullptr);
        EXPECT_EQ(board.kernel.heap_in_use(), heap_before);
    });
}

TEST_F(BoundedQueue, WaiterWokenJustBeforeTheDeletionTouchesNothing)
{
    run([&] {
        stbq_control_block *empty = stbq_create(4, 1);
        stbq_control_block *full = stbq_create(4, 1);
        put(full, 1);
        int value = 0, got = 0, was_put = 0;
        sim::spawn_task("consumer", 10, [&] { got = stbq_get(empty, &value, sizeof value); });
        sim::spawn_task("producer", 10, [&] { was_put = put(full, 2); });
        os_task_delay(10);

        put(empty, 3);
        stbq_get(full, &value, sizeof value);
        stbq_delete(nullptr);
        stbq_control_block *successor = stbq_create(4, 1); // likely at one of their addresses
        os_task_delay(10);
        EXPECT_EQ(got, -1);
        EXPECT_EQ(was_put, -1);
        EXPECT_EQ(stbq_count(successor), 0);
    });
}

TEST_F(BoundedQueue, DeletionLeavesAChainedBlockWithoutItsMagicAlone)
{
    run([&] {
        stbq_control_block *queue = stbq_create(4, 1);
        const size_t heap_before = board.kernel.heap_in_use();
        queue->magic[0] = '?';
        stbq_delete(queue);
        EXPECT_EQ(board.kernel.heap_in_use(), heap_before);
    });
}

TEST_F(BoundedQueue, FailedCreationKeepsNothing)
{
    run([&] {
        const size_t heap_before = board.kernel.heap_in_use();
        for (unsigned successes = 0; successes < 3; ++successes) {
            board.kernel.fail_allocations(successes);
            EXPECT_EQ(stbq_create(8, 4), STBQ_INVALID);
        }
        EXPECT_EQ(stbq_create(0x10000, 0x10000), STBQ_INVALID);
        EXPECT_EQ(board.kernel.heap_in_use(), heap_before);
    });
}

} // namespace
