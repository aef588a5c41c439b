// The diagnostic console on UART0.
#pragma once

/// Prompts for command lines and runs them in the calling task. Returns only when the serial
/// download has taken UART0 over.
void debug_console_loop();
