// The syntax of a description.
#include "tools/tsbuild/statement.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tsbuild
{
namespace
{

using namespace std::chrono;

/// Removes and returns the text before the first of `delimiters`.
std::string_view take_until(std::string_view &rest, std::string_view delimiters)
{
    // When no delimiter is found, find_first_of gives npos and the head is all of `rest`, which
    // ends up empty. A delimiter that is found stays at the front of `rest` for the caller to
    // examine.
    const std::string_view head = rest.substr(0, rest.find_first_of(delimiters));
    rest.remove_prefix(head.size());
    return head;
}

/// Removes leading blanks; whether anything but a comment is left.
bool skip_blanks(std::string_view &rest)
{
    // On a text of blanks alone the search gives npos; the minimum turns that into removing
    // everything.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r"), rest.size()));
    return !rest.empty() && rest.front() != '#';
}

std::optional<uint32_t> to_number(std::string_view digits, int base)
{
    uint32_t value = 0;
    const char *end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value, base);
    // Digits must fill the whole text: "1x" stops before the end, while an empty text or a value
    // above 32 bits sets an error code.
    if (result.ec != std::errc() || result.ptr != end)
        return {};
    return value;
}

/// Whether `text` is `pattern` with a digit for each 9.
bool has_shape(std::string_view text, std::string_view pattern)
{
    // Texts of different length are unequal, so nothing can precede or follow the pattern.
    return std::ranges::equal(text, pattern, [](char c, char wanted) {
        return wanted == '9' ? c >= '0' && c <= '9' : c == wanted;
    });
}

} // namespace

// Turns the lines into a tree by their indentation, under a root that has no keyword. Values stay
// plain text here; the typed getters convert them later and mark what they read, and
// require_all_used then reports whatever nobody asked for.
Statement Statement::parse(std::string_view description)
{
    Statement root;
    // The path from the root to the latest statement, each one the parent of the next.
    std::vector<Statement *> open = {&root};
    for (int line = 1; !description.empty(); ++line) {
        std::string_view rest = take_until(description, "\n");
        description.remove_prefix(description.empty() ? 0 : 1);

        Statement statement;
        statement.line_ = line;
        statement.indent_ = rest.find_first_not_of(' ');
        const bool tabbed = statement.indent_ < rest.size() && rest[statement.indent_] == '\t';
        // Blank and comment lines are dropped before the tab check, so these may be indented with
        // tabs.
        if (!skip_blanks(rest))
            continue;
        if (tabbed)
            statement.fail("indent with blanks, not tabs");
        statement.parse_line(rest);

        // Closes statements at the same depth or deeper. After indents 0, 2, 4 a line at 2 closes
        // the last two and becomes a child of the first. The root stays open whatever the indent.
        while (open.size() > 1 && open.back()->indent_ >= statement.indent_)
            open.pop_back();
        std::vector<Statement> &siblings = open.back()->children_;
        // The first child sets the indent of its siblings. With a child at 2, a later line at 1
        // closes that child but does not line up with it, and is refused.
        if (!siblings.empty() && siblings.back().indent_ != statement.indent_)
            statement.fail("the indentation matches no line above");
        // Growing this vector may move the earlier siblings, but the loop above has already taken
        // them off the path, so the pointers in `open` remain valid.
        open.push_back(&siblings.emplace_back(std::move(statement)));
    }
    return root;
}

void Statement::parse_line(std::string_view rest)
{
    keyword_ = take_until(rest, " \t\r");
    while (skip_blanks(rest)) {
        // The key must touch its equals sign: in "id 1" it ends at the blank and the line is
        // refused.
        const std::string key(take_until(rest, "= \t\r"));
        if (key.empty() || !rest.starts_with('='))
            fail("expected key=value, found '" + key + std::string(take_until(rest, " ")) + "'");
        // Since duplicates stop here, a later search for a key can take the first match.
        if (has(key))
            fail("'" + key + "' is given twice");
        rest.remove_prefix(1);
        attributes_.push_back({key, take_value(rest)});
    }
}

std::string Statement::take_value(std::string_view &rest) const
{
    // An unquoted value runs to the next blank, so a # inside it belongs to the value.
    if (!rest.starts_with('"'))
        return std::string(take_until(rest, " \t\r"));

    std::string value;
    for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            rest.remove_prefix(i + 1);
            return value;
        }
        // Skipping the backslash adds the next character as it is, which lets a value contain
        // quotes and backslashes.
        if (rest[i] == '\\' && i + 1 < rest.size())
            ++i;
        value += rest[i];
    }
    fail("the closing quote is missing");
}

void Statement::fail(const std::string &message) const
{
    throw Error(line_, message);
}

void Statement::refuse(std::string_view key, const std::string &expected)
{
    // Quotes the value through text(), so the key has to be present.
    fail(std::string(key) + "=" + text(key) + ": expected " + expected);
}

void Statement::require_all_used() const
{
    // Call this after all reading is done, as a key or child not yet read counts as unknown. A
    // statement's own keys are checked before its children.
    for (const Attribute &attribute : attributes_) {
        if (!attribute.used)
            fail("'" + keyword_ + "' takes no '" + attribute.key + "' here");
    }
    for (const Statement &child : children_) {
        if (!child.used_) {
            child.fail("'" + child.keyword_ + "' is not known " +
                       (keyword_.empty() ? "at the top level" : "below '" + keyword_ + "'"));
        }
        child.require_all_used();
    }
}

std::vector<Statement *> Statement::children(std::initializer_list<std::string_view> keywords)
{
    std::vector<Statement *> found;
    for (Statement &child : children_) {
        if (std::ranges::find(keywords, child.keyword_) != keywords.end()) {
            // Being asked for by keyword is what makes a statement known. The pointers lead into
            // children_, in the order of the description.
            child.used_ = true;
            found.push_back(&child);
        }
    }
    return found;
}

Statement *Statement::child(std::string_view keyword)
{
    const std::vector<Statement *> found = children({keyword});
    // The error carries the line of the second statement, the one too many.
    if (found.size() > 1)
        found[1]->fail("only one '" + std::string(keyword) + "' is allowed");
    return found.empty() ? nullptr : found[0];
}

bool Statement::has(std::string_view key) const
{
    // Does not mark the key as used; a key that is merely tested for is still refused at the end.
    return std::ranges::find(attributes_, key, &Attribute::key) != attributes_.end();
}

std::string Statement::text(std::string_view key, std::optional<std::string> fallback)
{
    const auto attribute = std::ranges::find(attributes_, key, &Attribute::key);
    if (attribute != attributes_.end()) {
        attribute->used = true;
        return attribute->value;
    }
    if (!fallback)
        fail("'" + keyword_ + "' needs " + std::string(key) + "=");
    return *fallback;
}

uint32_t Statement::number(std::string_view key, uint32_t min, uint32_t max,
                           std::optional<uint32_t> fallback)
{
    // The fallback is returned without a range check, so a caller may pass a value outside min to
    // max.
    if (fallback && !has(key))
        return *fallback;
    const std::string digits = text(key);
    const std::optional<uint32_t> value =
        digits.starts_with("0x") ? to_number(digits.substr(2), 16) : to_number(digits, 10);
    if (!value || *value < min || *value > max)
        refuse(key, "a number from " + std::to_string(min) + " to " + std::to_string(max));
    return *value;
}

uint32_t Statement::choice(std::string_view key, Choices choices, std::optional<uint32_t> fallback)
{
    if (fallback && !has(key))
        return *fallback;
    std::string words;
    for (const auto &[word, value] : choices) {
        // If the key is missing and there is no fallback, the first call of text() throws. The
        // words collected along the way serve the error message.
        if (text(key) == word)
            return value;
        words += (words.empty() ? "" : ", ") + std::string(word);
    }
    refuse(key, "one of " + words);
}

Bytes Statement::hex(std::string_view key)
{
    // A missing key gives no bytes instead of an error. Blanks are dropped, so a quoted value may
    // group its digits.
    std::string digits = text(key, "");
    std::erase(digits, ' ');
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const std::optional<uint32_t> byte = to_number(digits.substr(i, 2), 16);
        // The second test catches an odd digit count: the last "c" of "abc" would otherwise pass
        // as the number 12.
        if (!byte || i + 1 == digits.size())
            refuse(key, "pairs of hexadecimal digits");
        put(bytes, *byte, 1);
    }
    return bytes;
}

Duration Statement::duration(std::string_view key, std::optional<Duration> fallback)
{
    static constexpr std::pair<std::string_view, Duration> UNITS[] = {
        {"ms", 1ms}, {"s", 1s}, {"min", 1min}, {"h", 1h}};

    if (fallback && !has(key))
        return *fallback;
    const std::string value = text(key);
    Duration total{};
    for (std::string_view rest = value; !rest.empty();) {
        // Number and unit alternate: "1h30min" splits into 1, h, 30, min and adds up to 90
        // minutes. A bare "100" leaves an empty unit name, which matches nothing and is refused.
        const std::optional<uint32_t> count = to_number(take_until(rest, "hms"), 10);
        const std::string_view name = take_until(rest, "0123456789");
        const auto unit = std::ranges::find_if(UNITS, [&](auto &u) { return u.first == name; });
        if (!count || unit == std::end(UNITS))
            refuse(key, "a duration like 250ms, 4s or 1h30min");
        total += *count * unit->second;
    }
    // An empty value skips the loop and is refused here as well.
    if (total == Duration::zero())
        refuse(key, "a duration above zero");
    return total;
}

Instant Statement::instant(std::string_view key, std::optional<Instant> fallback)
{
    if (fallback && !has(key))
        return *fallback;
    const std::string value = text(key);
    // With the shape checked first, sscanf is sure to fill all six numbers. Their ranges are still
    // open: 2026-02-30 has the right shape and fails at date.ok().
    if (has_shape(value, "9999-99-99T99:99:99")) {
        int y = 0, month = 0, d = 0, hour = 0, minute = 0, second = 0;
        std::sscanf(value.c_str(), "%d-%d-%dT%d:%d:%d", &y, &month, &d, &hour, &minute, &second);
        const year_month_day date = year(y) / month / d;
        if (date.ok() && y >= 1900 && y <= 2037 && hour < 24 && minute < 60 && second < 60)
            return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    }
    refuse(key, "a time like 2026-03-02T19:30:00, in the years 1900 to 2037");
}

minutes Statement::offset(std::string_view key, std::optional<minutes> fallback)
{
    if (fallback && !has(key))
        return *fallback;
    const std::string value = text(key);
    if (has_shape(value, "+99:99") || has_shape(value, "-99:99")) {
        // The shape fixes the positions: in "-01:30" the hours start at 1 and the minutes at 4.
        // The sign applies to the sum, giving -90 minutes.
        const hours hour(std::stoi(value.substr(1, 2)));
        const minutes minute(std::stoi(value.substr(4)));
        if (hour < 24h && minute < 60min)
            return value[0] == '-' ? -(hour + minute) : hour + minute;
    }
    refuse(key, "an offset like +01:00");
}

} // namespace tsbuild
