/*
 * Reads call lists of four layouts and merges them into one map with the call as key. `read` turns
 * CR LF into LF and passes the text to the source's reader, which cuts calls and positions off the
 * front of a view and gives them to `add`. An empty Result means that reading may go on; a fault
 * ends the reader at once, but the calls added before it stay in the map. The map and the conflict
 * text grow from one `read` to the next, and the order of the lists affects the averaged
 * positions.
 */
#include "displays/eme/call_import.h"

#include "core/base/format.h"
#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int ERR_ALLCALLS_CALL_TOO_LONG = 1122;
constexpr int ERR_TOO_MANY_CALLS = 1123;
constexpr int ERR_DIR_SKD_FIELD_TOO_LONG = 1124;
constexpr int ERR_CALL3_FIELD_TOO_LONG = 1230;

constexpr std::size_t LONGEST_CALL = CALL_WIDTH - 1;
constexpr std::string_view LINE_ENDS = "\r\n";

/// The text up to the first of `ends`, or all of it. `text` then begins with that character.
std::string_view take_until(std::string_view& text, std::string_view ends) {
    const std::string_view taken = text.substr(0, text.find_first_of(ends));
    text.remove_prefix(taken.size());
    return taken;
}

struct CommaField {
    std::string_view text;
    bool complete; ///< it ended with a comma rather than with the file
};

CommaField take_field(std::string_view& text) {
    // Braced initialisers are evaluated from left to right, so `text.empty()` is asked after
    // `take_until` has moved `text` up to the comma or the end.
    const CommaField field{take_until(text, ","), !text.empty()};
    text.remove_prefix(field.complete ? 1 : 0);
    return field;
}

void skip_line(std::string_view& text) {
    take_until(text, LINE_ENDS);
    // Skips a whole run of line ends, so blank lines between entries never reach a reader.
    text.remove_prefix(std::min(text.find_first_not_of(LINE_ENDS), text.size()));
}

bool is_one_of(char character, std::string_view set) {
    return set.find(character) != std::string_view::npos;
}

std::optional<GeoPosition> on_earth(double north, double east) {
    if (std::abs(north) > 90 || std::abs(east) > 360)
        return {};
    // Folds the longitude into -180 to 180; 270 east becomes -90.
    return GeoPosition{north, std::remainder(east, 360)};
}

/// Columns 166 to 180 of a block hold something like "59.5N 18.2E".
std::optional<GeoPosition> eme_dta_position(std::string_view block) {
    constexpr std::size_t FIRST_COLUMN = 166;
    constexpr std::size_t LAST_NORTH_COLUMN = 174;
    constexpr std::size_t LAST_EAST_COLUMN = 180;
    // Without an N or S, `north_at` is npos and `north_at + 1` wraps to 0, so the next search
    // begins at the block's start. Its result does not matter, because the test below refuses
    // npos. The caller passes whole blocks, so column 166 exists.
    const std::size_t north_at = block.find_first_of("NSns", FIRST_COLUMN + 1);
    const std::size_t east_at = block.find_first_of("EWew", north_at + 1);
    if (north_at > LAST_NORTH_COLUMN || east_at > LAST_EAST_COLUMN)
        return {};
    // Each number ends at its letter: "59.5N 18.2E" gives 59.5, and the text after the N gives
    // 18.2.
    std::string_view latitude_text = block.substr(FIRST_COLUMN);
    std::string_view longitude_text = block.substr(north_at + 1);
    const auto latitude = take_number(latitude_text);
    const auto longitude = take_number(longitude_text);
    if (!latitude || !longitude)
        return {};
    return on_earth(is_one_of(block[north_at], "Ss") ? -*latitude : *latitude,
                    is_one_of(block[east_at], "Ee") ? *longitude : -*longitude);
}

/// The number in `field`, negated if the last of its letters among `usual` and `opposite` is one of the
/// latter.
double signed_degrees(std::string_view field, std::string_view usual, std::string_view opposite) {
    // In a longitude field of dir.skd the opposite letters are "Ee", so "18.2E" gives -18.2,
    // counted westward. A field without a number gives 0.
    const std::size_t letter = field.find_last_of(std::string(usual).append(opposite));
    const bool negate = letter != std::string_view::npos && is_one_of(field[letter], opposite);
    return (negate ? -1 : 1) * take_number(field).value_or(0);
}

} // namespace

const CallImport::Source CallImport::SOURCES[] = {
    {"allcalls.dta", &CallImport::read_allcalls},
    {"eme.dta", &CallImport::read_eme_dta},
    {"dir.skd", &CallImport::read_dir_skd},
    {"CALL3.TXT", &CallImport::read_call3},
};

// Bytes from 0x80 up are negative as signed characters and sort before ASCII. Calls that this
// order finds equal are one key of the map.
bool CallImport::SignedByteOrder::operator()(const std::string& a, const std::string& b) const {
    return std::ranges::lexicographical_compare(fit_text(a, CALL_WIDTH), fit_text(b, CALL_WIDTH),
                                                [](signed char x, signed char y) { return x < y; });
}

CallImport::Result CallImport::read(const Source& source, std::string_view text) {
    std::string plain;
    for (const char character : text) {
        // Only a CR right before a LF goes; a lone CR stays and still ends a line. The fixed
        // blocks of eme.dta are cut after this step, so a CR LF inside one counts as a single
        // character.
        if (character == '\n' && plain.ends_with('\r'))
            plain.pop_back();
        plain += character;
    }
    return (this->*source.read)(plain);
}

CallImport::Result CallImport::read_allcalls(std::string_view text) {
    // `skip_line` leaves no line end at the front, so the test of `text[0]` matters only for a
    // text that begins with one: nothing is read from it.
    for (; !text.empty() && !is_one_of(text[0], LINE_ENDS); skip_line(text)) {
        const std::string_view call = take_until(text, LINE_ENDS);
        if (call.size() > LONGEST_CALL)
            return ImportFault{ERR_ALLCALLS_CALL_TOO_LONG};
        if (const Result fault = add(call, {}))
            return fault;
    }
    return {};
}

CallImport::Result CallImport::read_eme_dta(std::string_view text) {
    constexpr std::size_t BLOCK = 277;
    // As a signed character, a byte from 0x80 up is negative and does not end the call, whereas a
    // lower-case letter does. Without any such end, all 11 characters are the call.
    const auto ends_call = [](signed char character) {
        return character == ' ' || character == '(' || character > '`';
    };
    // A backslash at the start of a block ends the list, and a last block of fewer than 277
    // characters is ignored.
    for (; text.size() >= BLOCK && text[0] != '\\'; text.remove_prefix(BLOCK)) {
        const std::string_view start = text.substr(0, LONGEST_CALL);
        const std::string_view call(start.begin(), std::ranges::find_if(start, ends_call));
        if (const Result fault = add(call, eme_dta_position(text.substr(0, BLOCK))))
            return fault;
    }
    return {};
}

CallImport::Result CallImport::read_dir_skd(std::string_view text) {
    constexpr std::size_t LONGEST_ANGLE = 9;
    for (; !text.empty() && text[0] != ','; skip_line(text)) {
        const CommaField call = take_field(text);
        const CommaField latitude = take_field(text);
        const CommaField longitude = take_field(text);
        // No comma after the longitude means that the text ended inside this entry. Its fields are
        // still checked for length, the longitude without its trailing line ends, and only then is
        // the entry dropped, so an overlong tail is a fault and not a quiet end.
        const bool cut_off = !longitude.complete;
        const std::size_t longitude_size =
            cut_off ? longitude.text.find_last_not_of(LINE_ENDS) + 1 : longitude.text.size();
        if (call.text.size() > LONGEST_CALL || latitude.text.size() > LONGEST_ANGLE ||
            longitude_size > LONGEST_ANGLE)
            return ImportFault{ERR_DIR_SKD_FIELD_TOO_LONG};
        if (cut_off)
            break;
        const double north = signed_degrees(latitude.text, "Nn", "Ss");
        const double west = signed_degrees(longitude.text, "Ww", "Ee");
        // Zero for both angles, which two empty fields also give, means that the position is not
        // known. The call itself is kept, as it is when an angle is out of range.
        if (const Result fault =
                add(call.text, north == 0 && west == 0 ? std::nullopt : on_earth(north, -west)))
            return fault;
    }
    return {};
}

CallImport::Result CallImport::read_call3(std::string_view text) {
    while (text.starts_with('/'))
        skip_line(text);
    for (; !text.empty() && text[0] != ','; skip_line(text)) {
        const CommaField call = take_field(text);
        if (call.text.size() > LONGEST_CALL)
            return ImportFault{
                ERR_CALL3_FIELD_TOO_LONG,
                {"This line is in error (field too long)", std::string(call.text.substr(0, 13))}};
        if (call.text == "ZZZZZZ" || !call.complete)
            break;
        // The comma stays in `text`; `skip_line` removes it with the rest of the line.
        const std::string_view locator = take_until(text, ",");
        if (locator.size() > LOCATOR_LENGTH)
            return ImportFault{ERR_CALL3_FIELD_TOO_LONG,
                               {std::string(call.text), "field too long", std::string(locator.substr(0, 8))}};
        const auto position =
            has_valid_square(locator) ? std::optional(lonlat_from_locator(locator)) : std::nullopt;
        if (const Result fault = add(call.text, position))
            return fault;
    }
    return {};
}

// A call with a control character is passed over without a fault. The test takes bytes as
// unsigned, since signed ones from 0x80 up would count as below a blank.
CallImport::Result CallImport::add(std::string_view call, std::optional<GeoPosition> position) {
    // A line end within a call, from a line that lacks its comma, would make the database unreadable.
    if (std::ranges::any_of(call, [](unsigned char character) { return character < ' '; }))
        return {};
    // `try_emplace` leaves an existing entry untouched, so a repeated call without a position does
    // not erase a known one.
    const auto entry = calls_.try_emplace(std::string(call)).first;
    auto& [name, known] = *entry;
    if (position)
        known = known ? merge_duplicate_call(name, *known, *position) : *position;
    // The fault comes as soon as the map holds 10000 different calls, so at most 9999 get through.
    return calls_.size() < MAX_CALLS ? Result() : ImportFault{ERR_TOO_MANY_CALLS};
}

// `known` may already be an average, and each new position weighs half: latitudes 10, 20 and 40
// give 15, then 27.5. The distance, too, is measured from that average.
GeoPosition CallImport::merge_duplicate_call(const std::string& call, GeoPosition known, GeoPosition other) {
    constexpr double SUSPICIOUS_KM = 200;
    if (const double km = great_circle(known, other).km; km > SUSPICIOUS_KM)
        conflicts_ += format("%-*s %d km   lon %.2f lat %.2f          [lon %.2f lat %.2f]\n", CALL_WIDTH,
                             call.c_str(), saturate(km), west_longitude(known), known.latitude,
                             west_longitude(other), other.latitude);
    // Takes the shorter way round, so that positions on both sides of the date line average
    // correctly. From 179 to -179 the difference of -358 becomes 2, and the middle is 180; a plain
    // mean would give 0.
    const double eastward = std::remainder(other.longitude - known.longitude, 360);
    return {(known.latitude + other.latitude) / 2, std::remainder(known.longitude + eastward / 2, 360)};
}

CallDatabase CallImport::database() const {
    CallDatabase records;
    for (const auto& [call, position] : calls_)
        records.push_back({call, position});
    return records;
}

} // namespace nivora
