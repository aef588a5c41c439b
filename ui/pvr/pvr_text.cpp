// Composed lines with their character table's selector in front.
#include "ui/pvr/pvr_text.h"

#include <cstring>

namespace
{

/// The selector of three bytes holds a NUL, so a composed line can only hold its first byte.
constexpr char SELECTOR_THREE_BYTES = 0x10;

bool is_selector(char c)
{
    return c > 0 && c < 0x20;
}

} // namespace

void pvr_text_selector_first(char *text)
{
    if (!text)
        return;
    char selector = 0;
    size_t out = 0;
    for (size_t in = 0; text[in] != 0; ++in) {
        if (!is_selector(text[in])) {
            text[out++] = text[in];
            continue;
        }
        if (selector == 0 && text[in] != SELECTOR_THREE_BYTES)
            selector = text[in];
    }
    text[out] = 0;
    if (selector == 0)
        return;
    std::memmove(text + 1, text, out + 1);
    text[0] = selector;
}
