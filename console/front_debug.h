// The console's key injection ("k", "front NAME") and its front-panel test commands ("front f...").
#pragma once

#include <cstdint>

/// The key code of the first table name that the text begins with ("fs" only as the whole text,
/// "tshift" already from "tshif"), or 255 after printing "Not exist key\n". Case counts.
uint8_t dbg_key_lookup(const char *name);
/// Posts the named key to the user interface as a key press, waiting for room in its queue for
/// ever. 0, or -1 for an unknown name (nothing is posted) or a failed post. Console task only.
int dbg_key_send(const char *name);
/// Runs one front-panel test command (the text after "front f"); unknown text does nothing and
/// prints nothing. Returns 0. Console task only.
int front_debug_menu(const char *word);
