/*
 * Writes the call database as text, reads it back, and searches it by wildcard pattern. The text
 * opens with its count of calls, and the reader takes that many lines off the front of a view. One
 * incomplete, overlong or malformed line among them makes the whole result nothing, so a caller
 * never gets a shortened list.
 */
#include "displays/eme/call_database.h"

#include "core/base/format.h"
#include "core/screen/keyboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nivora {
namespace {

/// Both coordinates of a call whose position is not known.
constexpr double UNKNOWN = 1000;

/// The next line, if it is complete and of a sane length. Empty lines after it are skipped.
std::optional<std::string_view> take_line(std::string_view& text) {
    constexpr std::size_t LONGEST = 79;
    const std::size_t end = text.find_first_of("\r\n");
    // With no line end left, `end` is npos, which is above the limit too, so this one test also
    // refuses a last line that was cut off.
    if (end > LONGEST)
        return {};
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(text.find_first_not_of("\r\n", end), text.size()));
    return line;
}

std::optional<CallRecord> parse_record(std::string_view line) {
    if (line.size() < CALL_WIDTH)
        return {};
    std::string_view numbers = line.substr(CALL_WIDTH);
    const auto latitude = take_number(numbers);
    const auto west = take_number(numbers);
    if (!latitude || !west)
        return {};
    // For a blank call field the search gives npos, and npos + 1 wraps to 0, which leaves an empty
    // call.
    CallRecord record{.call = std::string(line.substr(0, line.find_last_not_of(' ', CALL_WIDTH - 1) + 1))};
    // An unknown coordinate is written as 1000.00 and reads back as exactly 1000, so comparing
    // doubles for equality works here. The sign turns with the direction: -18.20 west becomes
    // longitude 18.2.
    if (*latitude != UNKNOWN && *west != UNKNOWN)
        record.position = {*latitude, -*west};
    return record;
}

bool matches(std::string_view call, std::string_view pattern) {
    // The '*' either stands for nothing and is dropped, or swallows one character and stays. "*AB"
    // against "XAB" fails as "AB", then swallows the X and matches.
    if (pattern.starts_with('*'))
        return matches(call, pattern.substr(1)) || (!call.empty() && matches(call.substr(1), pattern));
    if (pattern.empty() || call.empty())
        return pattern.empty() && call.empty();
    return (pattern[0] == '?' || pattern[0] == call[0]) && matches(call.substr(1), pattern.substr(1));
}

} // namespace

std::optional<double> take_number(std::string_view& text) {
    // from_chars accepts neither leading blanks nor a plus sign.
    text.remove_prefix(std::min(text.find_first_not_of(" \t+"), text.size()));
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which must not become coordinates or counts.
    if (error != std::errc() || !std::isfinite(value))
        return {};
    text.remove_prefix(end - text.data());
    return value;
}

std::string dx_data_text(const CallDatabase& calls) {
    const std::string count = format("%zu\n", calls.size());
    std::string text = count;
    for (const auto& [call, position] : calls)
        text += format("%-*s  %.2f %.2f\n", CALL_WIDTH, call.c_str(), position ? position->latitude : UNKNOWN,
                       position ? west_longitude(*position) : UNKNOWN);
    return text + count;
}

std::optional<CallDatabase> parse_dx_data(std::string_view text) {
    std::string_view first_line = take_line(text).value_or("");
    const auto count = take_number(first_line);
    if (!count || *count < 0 || *count > MAX_CALLS)
        return {};

    CallDatabase calls;
    while (calls.size() < static_cast<std::size_t>(*count)) {
        const auto record = parse_record(take_line(text).value_or(""));
        if (!record)
            return {};
        calls.push_back(*record);
    }
    return calls;
}

std::string normalise_call_pattern(std::string_view typed) {
    std::string pattern;
    for (const char character : typed) {
        // "A?*?B" becomes "A*B": the '*' removes the '?' before it, and the '?' after it is not
        // added.
        if (character == '*')
            pattern.erase(pattern.find_last_not_of("*?") + 1);
        if (character != '?' || !pattern.ends_with('*'))
            pattern += static_cast<char>(key_to_upper(character));
    }
    return pattern;
}

CallDatabase find_calls(const CallDatabase& calls, std::string_view pattern, std::size_t most) {
    CallDatabase found;
    for (const CallRecord& record : calls)
        if (found.size() < most && matches(record.call, pattern))
            found.push_back(record);
    return found;
}

} // namespace nivora
