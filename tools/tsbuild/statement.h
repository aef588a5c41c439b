// The syntax of a description: indented lines of `keyword key=value ...`, and the forms of values.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

using Duration = std::chrono::milliseconds;
using Instant = std::chrono::sys_seconds;

/// One line and the lines indented below it. Each getter marks what it gives as used, and throws
/// Error when the value is malformed, or is missing and has no fallback.
class Statement
{
public:
    using Choices = std::initializer_list<std::pair<std::string_view, uint32_t>>;

    /// A root whose children are the lines that are not indented.
    static Statement parse(std::string_view description);

    int line() const { return line_; }
    [[noreturn]] void fail(const std::string &message) const;
    /// Throws for the first key or line, here or below, that no getter asked for.
    void require_all_used() const;

    std::vector<Statement *> children(std::initializer_list<std::string_view> keywords);
    /// Null when there is none; throws when there are two.
    Statement *child(std::string_view keyword);
    const std::string &keyword() const { return keyword_; }

    bool has(std::string_view key) const;
    std::string text(std::string_view key, std::optional<std::string> fallback = {});
    /// Decimal, or hexadecimal after 0x.
    uint32_t number(std::string_view key, uint32_t min, uint32_t max,
                    std::optional<uint32_t> fallback = {});
    uint32_t choice(std::string_view key, Choices choices, std::optional<uint32_t> fallback = {});
    /// Pairs of hexadecimal digits, with blanks as wanted; empty when missing.
    Bytes hex(std::string_view key);
    /// Like 250ms, 4s or 1h30min; more than zero.
    Duration duration(std::string_view key, std::optional<Duration> fallback = {});
    /// Like 2026-03-02T19:30:00, within the range of a 16-bit Modified Julian Date.
    Instant instant(std::string_view key, std::optional<Instant> fallback = {});
    /// Like +01:00 or -03:30.
    std::chrono::minutes offset(std::string_view key,
                                std::optional<std::chrono::minutes> fallback = {});

private:
    struct Attribute {
        std::string key;
        std::string value;
        bool used = false;
    };

    void parse_line(std::string_view rest);
    std::string take_value(std::string_view &rest) const;
    [[noreturn]] void refuse(std::string_view key, const std::string &expected);

    int line_ = 0;
    size_t indent_ = 0;
    bool used_ = false;
    std::string keyword_;
    std::vector<Attribute> attributes_;
    std::vector<Statement> children_;
};

} // namespace tsbuild
