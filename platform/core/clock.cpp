// The event queue: a sorted list, since few events are scheduled at once and the frequent ones
// are near its head.
#include "platform/core/clock.h"

#include <algorithm>

namespace sim
{

bool Clock::run_next()
{
    Event *event = first_;
    if (!event)
        return false;
    now_ = event->when_;
    last_run_ = now_;
    event->when_ = NEVER;
    first_ = event->next_;
    next_ = first_ ? first_->when_ : NEVER;
    event->action_();
    return true;
}

void Event::schedule_at(Time when)
{
    // Compared in general registers, not moved through vector ones.
    in_general_registers(when);
    cancel();
    if (when == NEVER)
        return;
    if (when < clock_.now_)
        when = clock_.now_;
    when_ = when;
    Event **link = &clock_.first_;
    while (*link && (*link)->when_ <= when)
        link = &(*link)->next_;
    next_ = *link;
    *link = this;
    clock_.next_ = clock_.first_->when_;
}

void Event::cancel()
{
    if (!scheduled())
        return;
    Event **link = &clock_.first_;
    while (*link != this)
        link = &(*link)->next_;
    *link = next_;
    when_ = NEVER;
    clock_.next_ = clock_.first_ ? clock_.first_->when_ : NEVER;
}

} // namespace sim
