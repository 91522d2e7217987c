#include "displays/eme/eme_files.h"

#include "core/base/format.h"
#include "core/params/par_file.h"
#include "core/platform/clock.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "displays/eme/call_import.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr const char* DX_DATA_FILE = "nivora_dxdata";

std::string eme_path(const std::string& name) {
    return user_folder(Folder::EME) + name;
}

/// When the file cannot be written, the screen names it and gives the system's reason; the old file stays.
bool write_or_refuse(const std::string& path, std::string_view text, std::string_view purpose) {
    int error = 0;
    if (replace_file(path, text, &error))
        return true;
    show_refusal_screen(write_refusal(path, error, purpose) + "\nIt is in the EME folder, " +
                        user_folder(Folder::EME));
    return false;
}

/// The lists come from systems that do not care about the case of a file's name.
std::optional<std::string> read_import_file(std::string_view name) {
    for (const std::string& present : list_folder(user_folder(Folder::EME)))
        if (std::ranges::equal(present, name, {}, key_to_upper, key_to_upper))
            return read_text_file(eme_path(present));
    return {};
}

/// The database stays as it was, so the operator can mend the list and save again.
void report(const ImportFault& fault) {
    int row = 0;
    for (const std::string& line : fault.explanation) {
        text_at_cell(0, row, line);
        row += 2;
    }
    show_error_text(row, fault.code);
}

} // namespace

std::int64_t OwnStation::utc_now() const {
    return nvr_utc_seconds() + 3600 * utc_correction;
}

std::string own_info_path() {
    return eme_path("own_info");
}

std::optional<OwnStation> parse_own_info(std::string_view text, bool only_if_automatic) {
    constexpr std::size_t TOO_LONG = 4096;
    OwnStation station;
    const Parameter lines[] = {
        {OWN_STATION_KEYS[0], &station.auto_init},
        {OWN_STATION_KEYS[1], &station.utc_correction, {.min = -23, .max = 23}},
        {OWN_STATION_KEYS[2], &station.latitude, {.min = -90, .max = 90}},
        {OWN_STATION_KEYS[3], &station.longitude, {.min = -180, .max = 180}},
    };
    if (text.size() >= TOO_LONG || !parse_parameters(text, Parameters(lines).first(1)))
        return {};
    if (only_if_automatic && station.auto_init == 0)
        return station;
    return parse_parameters(text, lines) && within_limits(lines) ? std::optional(station) : std::nullopt;
}

namespace {

bool write_own_info() {
    const auto& [auto_init, correction, latitude, longitude] = OWN_STATION_KEYS;
    return write_or_refuse(own_info_path(),
                           format("%s [%d]\n%s [%d]\n%s [%f]\n%s [%f]\n", auto_init, own_station.auto_init,
                                  correction, own_station.utc_correction, latitude, own_station.latitude,
                                  longitude, own_station.longitude),
                           "the position");
}

/// What became of the database.
struct Build {
    enum { WRITTEN, NOT_WRITTEN, NO_LIST, DAMAGED_LIST } result;
    std::optional<ImportFault> fault; ///< of a damaged list
};

Build build_call_database() {
    CallImport lists;
    bool any_list = false;
    for (const CallImport::Source& source : CallImport::SOURCES) {
        const auto text = read_import_file(source.file);
        any_list |= text.has_value();
        if (auto fault = lists.read(source, text.value_or("")))
            return {Build::DAMAGED_LIST, std::move(fault)};
    }
    if (!any_list)
        return {Build::NO_LIST}; // an empty database would throw away the calls of an earlier build
    if (!lists.conflicts().empty() &&
        !write_or_refuse(eme_path("location_errors.txt"), lists.conflicts(), "the list of conflicts"))
        return {Build::NOT_WRITTEN};
    const bool written =
        write_or_refuse(eme_path(DX_DATA_FILE), dx_data_text(lists.database()), "the call database");
    return {written ? Build::WRITTEN : Build::NOT_WRITTEN};
}

} // namespace

bool save_eme_files() {
    nvr_clear_screen();
    const Build build = build_call_database();
    // The position is saved before the screen says so.
    if (build.result == Build::NOT_WRITTEN || !write_own_info())
        return false;
    nvr_clear_screen();
    if (build.fault) {
        report(*build.fault);
    } else if (build.result == Build::NO_LIST) {
        text_at_cell(0, 0,
                     "No call list (allcalls.dta, eme.dta, dir.skd or CALL3.TXT) is in the EME folder.");
        text_at_cell(0, 2, "Your position has been saved; the call database is as it was.");
        text_at_cell(0, 4, PRESS_ANY_KEY);
        await_key();
    }
    return true;
}

CallDatabase load_call_database() {
    const auto text = read_text_file(eme_path(DX_DATA_FILE));
    if (!text)
        return CallDatabase(); // no list has been saved yet
    if (auto calls = parse_dx_data(*text))
        return std::move(*calls);
    // The run goes on as without a database; the file stays for the next build to replace.
    note_file_fault(
        format("%s in the EME folder is damaged: no calls known. M, M, 9 builds it anew", DX_DATA_FILE));
    return CallDatabase();
}

} // namespace nivora
