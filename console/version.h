// The console words that identify the software: "model", "bootprint" and "bootchange".
#pragma once

/// Prints the model, the build's date and time and the software versions.
void dbg_print_version();

/// Prints the 30-character name in the header of the application image in flash.
void dbg_boot_header_print();
/// Replaces that name with the first 30 characters of `text`, which must have that many, begin
/// with 'K' and hold no line end among them. Rewrites the image's first flash block, during which
/// the whole system stands still. Prints the new name, or what went wrong.
void dbg_boot_header_change(const char *text);
