/*
 * Keeps the default places of windows in a small text file, one line for each kind. Nothing is
 * cached: a lookup parses the whole file, and a change reads it, alters the map and writes it all
 * back. One mutex covers each of these sequences, so that two threads cannot lose each other's
 * entries.
 */
#include "core/screen/window_places.h"

#include "core/base/format.h"
#include "core/params/graph_file.h"
#include "core/platform/files.h"

#include <map>
#include <mutex>
#include <sstream>

namespace nivora {
namespace {

constexpr std::size_t MOST_BYTES = 4096;

using Places = std::map<std::string, WindowPlace, std::less<>>;

/// Windows are made on several threads.
std::mutex places_lock;

std::string places_file() {
    return graph_file_stem() + "_places";
}

Places read_places(const std::string& name) {
    Places places;
    // Asks for one byte more than is allowed, so that a file that is too long shows itself and is
    // ignored whole instead of being cut in the middle of a line.
    const std::optional<std::string> text = read_text_file(name, MOST_BYTES + 1);
    if (!text || text->size() > MOST_BYTES)
        return places;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        WindowPlace place;
        std::string rest;
        // Exactly a word and five numbers: a line with too few fields or with anything after the
        // fifth number is skipped. Of two lines for one kind the later wins.
        if (fields >> kind >> place.rect.ytop >> place.rect.ybottom >> place.rect.xleft >>
                place.rect.xright >> place.yborder &&
            !(fields >> rest))
            places[kind] = place;
    }
    return places;
}

std::string places_text(const Places& places) {
    std::string text;
    for (const auto& [kind, place] : places)
        text += format("%s %d %d %d %d %d\n", kind.c_str(), place.rect.ytop, place.rect.ybottom,
                       place.rect.xleft, place.rect.xright, place.yborder);
    return text;
}

} // namespace

std::optional<WindowPlace> remembered_default_place(std::string_view kind) {
    const std::lock_guard lock(places_lock);
    const Places places = read_places(places_file());
    const auto found = places.find(kind);
    return found != places.end() ? std::optional(found->second) : std::nullopt;
}

void remember_window_place(std::string_view kind, const WindowPlace& place, bool by_hand) {
    const std::lock_guard lock(places_lock);
    const std::string name = places_file();
    Places places = read_places(name);
    const auto found = places.find(kind);
    // Nothing to write when a place to forget is not there, or the place to remember is already
    // stored. It also ensures that the erase below has a valid iterator.
    if (by_hand ? found == places.end() : found != places.end() && found->second == place)
        return;
    if (by_hand)
        places.erase(found);
    else
        places.insert_or_assign(std::string(kind), place);
    // Only a help for the next start: a file that cannot be written leaves the windows where they are then.
    replace_file(name, places_text(places));
}

} // namespace nivora
