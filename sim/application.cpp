// Runs a piece of host code as a firmware task.
#include "sim/application.h"

#include <list>

#include "drv/common/os/os.h"

namespace sim
{

namespace
{

/// The bodies of the present run's tasks; a list, because tasks hold their addresses.
std::list<std::function<void()>> bodies;

void run_body(uint32_t address)
{
    (*pointer_to<std::function<void()>>(address))();
}

} // namespace

uint32_t spawn_task(const char *name, int priority, std::function<void()> body)
{
    bodies.push_back(std::move(body));
    return os_create_process(name, run_body, address_of(&bodies.back()), 0, 0, priority);
}

Halt run_as_task(Board &board, const std::function<void()> &body, int priority)
{
    const Halt reason = board.kernel.run([&] {
        spawn_task("main", priority, [&] {
            body();
            board.cpu.halt(Halt::Stopped);
        });
    });
    board.flush_disks();
    bodies.clear();
    return reason;
}

} // namespace sim
