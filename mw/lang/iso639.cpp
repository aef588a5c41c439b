// The language code table and the menu language's code.
#include "mw/lang/iso639.h"

#include <cstring>

#include "mw/db/settings.h"

namespace
{

// Three letters a row, back to back.
constexpr char FORM1[] = "XXXAFRALBARAARMAZEBAQBATBENBULBURCATCAUCELCHICZEDANDUTEGYENGESTFINFRE"
                         "GAEGEOGERGREHUNICEIRIITAJAVKURLATLAVLITMACMAOMAYMLTNOROTOPERPOLPORRON"
                         "RUSSCOSCRSLKSLVSOMSPASUNSWETGLTHATIBTUKTURUKRURDUZBWELYIDWWW";
constexpr char FORM2[] = "XXXAFRSQIARAHYEAZEEUSBATBENBGRMYACATCAUCELZHOCESDANNDLEGYENGESTFINFRA"
                         "GDHKATDEUELLHUNISLGAIITAJAWKURLATLAVLITMKEMRIMSAMLTNOROTOFASPOLPORRUM"
                         "RUSSCOSCRSLOSLVSOMESLSUNSVETGLTHABODTUKOTAUKRURDUZBCYMYIDWWW";
static_assert(sizeof FORM1 == 3 * ISO639_ROWS + 1 && sizeof FORM2 == sizeof FORM1);

// The UI text of each language's name, rows 0-64.
constexpr uint16_t NAMES[ISO639_ROWS - 1] = {
    564, 30,  31,  47,  49,  70,  77,  73,  80,  87,  88,  112, 113, 116, 144, 177, 179,
    235, 256, 260, 278, 320, 329, 337, 342, 343, 348, 372, 374, 401, 403, 405, 420, 427,
    428, 436, 457, 471, 463, 465, 567, 589, 604, 619, 620, 705, 707, 727, 756, 792, 793,
    800, 802, 832, 836, 847, 855, 860, 896, 895, 908, 916, 928, 954, 962,
};

// The code folded as the table compares it; stops at a zero byte.
void fold(const char *code, char *out)
{
    for (int i = 0; i < 3; ++i) {
        const char c = code[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        if (c == 0)
            break;
    }
    out[3] = 0;
}

uint16_t find(const char *table, const char *folded)
{
    for (int row = 0; row < ISO639_ROWS - 1; ++row)
        if (std::strncmp(folded, table + 3 * row, 3) == 0)
            return static_cast<uint16_t>(row);
    return ISO639_NOT_FOUND;
}

} // namespace

uint16_t iso639_code_index(const char *code)
{
    char folded[4] = {};
    fold(code, folded);
    // A zero byte ends the folded copy, so a short code matches no row.
    if (std::strlen(folded) < 3)
        return ISO639_NOT_FOUND;
    const uint16_t row = find(FORM1, folded);
    return row != ISO639_NOT_FOUND ? row : find(FORM2, folded);
}

void iso639_get_code(uint8_t row, char *out)
{
    if (row < ISO639_ROWS)
        std::memcpy(out, FORM1 + 3 * row, 3);
    else
        std::memset(out, ' ', 3);
}

uint16_t iso639_name_text(uint8_t row)
{
    return row < ISO639_ROWS - 1 ? NAMES[row] : 0xFFFF;
}

// The menu languages, in the order of the setting and of the UI text columns.
const char *const menu_language_codes[4] = {"ENG", "GER", "CZE", "SLK"};

const char *get_menu_language_code()
{
    const uint8_t language = get_menu_language();
    return menu_language_codes[language < 4 ? language : 0];
}

int iso639_is_menu_language(const char *code)
{
    char folded[4] = {};
    fold(code, folded);
    return std::strncmp(folded, get_menu_language_code(), 3) == 0 ? 1 : 0;
}
