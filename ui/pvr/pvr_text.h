// Texts the recording screens compose from UI texts, names and figures.
#pragma once

/// A composed line takes the character table of the first text in it that selects one: its
/// one-byte selector (below 0x20) moves to the front and the selectors of later texts are
/// dropped, as is the first byte of a three-byte selector (0x10), which formatting has cut. The
/// line keeps its length or gets shorter.
void pvr_text_selector_first(char *text);
