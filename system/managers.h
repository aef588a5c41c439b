// Starting the manager tasks.
#pragma once

/// Creates each manager's task and queue. A manager that cannot start reports that itself.
void zel_start_managers();
