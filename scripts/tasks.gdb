# gdb commands for the simulated kernel's tasks. Load with: source scripts/tasks.gdb
#
# task-bt NAME: the backtrace of a task that is not running, e.g. `task-bt tLogTask`. A plain `bt`
# shows the running task. The registers are put back afterwards.
define task-bt
  set $task_context = ((unsigned *(*)(const char *)) &kernel_saved_context)("$arg0")
  if $task_context == 0
    echo no suspended task of that name\n
  else
    set $task_saved_sp = $sp
    set $task_saved_pc = $pc
    set $task_saved_bp = $ebp
    set $ebp = $task_context[5]
    set $pc = $task_context[6]
    set $sp = $task_context + 7
    bt
    set $sp = $task_saved_sp
    set $pc = $task_saved_pc
    set $ebp = $task_saved_bp
  end
end
document task-bt
Shows the stack of the suspended task NAME.
end
