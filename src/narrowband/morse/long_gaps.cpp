// A long gap is guessed from both ends: every way to go on from the character before it is tried with every
// way to lead into the character after it, and the pair that a smooth carrier explains best is taken.

#include "narrowband/morse/gap_guesses.h"
#include "narrowband/morse/slot_lattice.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace nivora {

namespace {

// Keying is spelt a letter for each dot length: '#' key down, '_' key up, '?' left open.
// An element is two or four letters and ends with the key up; "__" is a space.

/// The first four dot lengths of a gap. The last two ways end in the middle of a dash.
constexpr std::string_view low_guesses[] = {"____", "__#_", "#___", "#_#_", "###_", "__##", "#_##"};
/// The last five. Only two of these dot lengths are certain to make a whole element, or four for a dash.
constexpr std::string_view high_guesses[] = {"_____", "_#___", "___#_", "_#_#_", "_###_"};

constexpr int SHORTEST_GAP = 6;
constexpr int LONGEST_WHOLE_GAP = 8; ///< that the two ends cover between them
constexpr int LONGEST_GAP = 14;
constexpr int CONTEXT_DOTS = 9;

struct Piece {
    std::uint8_t type;
    int slot; ///< of its centre, from the gap's start
};

/// The whole elements that `keying`, which begins at slot `first`, consists of; nothing if it is not Morse.
std::optional<std::vector<Piece>> pieces_of(std::string_view keying, int first) {
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < keying.size(); at += nominal_length(pieces.back().type)) {
        const std::string_view rest = keying.substr(at);
        const int slot = first + static_cast<int>(at);
        if (rest.starts_with("###_"))
            pieces.push_back({DASH, slot + 1});
        else if (rest.starts_with("____") && at % 4 == 0)
            pieces.push_back({WORDSEP, slot + 1});
        else if (rest.starts_with("#_") || rest.starts_with("__"))
            pieces.push_back({rest[0] == '#' ? DOT : SPACE, slot});
        else
            return std::nullopt;
    }
    return pieces;
}

bool is_separator(Piece piece) {
    return piece.type == SPACE || piece.type == WORDSEP;
}

MorsePattern pattern_of(auto first, auto end) {
    MorsePattern pattern;
    for (; first != end; ++first)
        pattern = pattern + (first->type == DASH ? DASH_PATTERN : DOT_PATTERN);
    return pattern;
}

/// A gap between the known beginning of one character and the known end of another.
struct Gap {
    int after; ///< index of the element behind it
    int dots;
    MorsePattern low;
    MorsePattern high;

    bool can_end_with(MorsePattern added) const {
        const std::uint8_t code = morse_character(low + added);
        if (added.length == 0)
            return code != ONLY_A_BEGINNING;
        return low.length < 4 || code != NO_CHARACTER;
    }

    bool can_begin_with(MorsePattern added) const {
        const MorsePattern whole = added + high;
        return (high.length < 5 && whole.length < MAX_MORSE_ELEMENTS) ||
               morse_character(whole) != NO_CHARACTER;
    }

    /// Whether the Morse table has room for these elements after the low and before the high character.
    bool admits(const std::vector<Piece>& early, const std::vector<Piece>& late) const {
        const auto first_separator = std::ranges::find_if(early, is_separator);
        const auto after_last_separator = std::find_if(late.rbegin(), late.rend(), is_separator).base();
        if (&early == &late && first_separator == early.end())
            return is_morse_character(low + pattern_of(early.begin(), early.end()) + high);
        return can_end_with(pattern_of(early.begin(), first_separator)) &&
               can_begin_with(pattern_of(after_last_separator, late.end()));
    }
};

struct Guess {
    std::string keying;
    std::vector<Piece> pieces; ///< to be inserted
};

/// In a gap that the two ends cover, the guesses are all the keyings that fit it.
std::vector<Guess> whole_guesses(const Gap& gap) {
    std::vector<Guess> guesses;
    for (unsigned bits = 0; bits < 1u << gap.dots; ++bits) {
        std::string keying;
        for (int slot = 0; slot < gap.dots; ++slot)
            keying += bits >> slot & 1 ? '#' : '_';
        if (const auto pieces = pieces_of(keying, 0); pieces && gap.admits(*pieces, *pieces))
            guesses.push_back({keying, *pieces});
    }
    return guesses;
}

std::vector<Guess> end_guesses(const Gap& gap) {
    std::vector<Guess> guesses;
    for (const std::string_view low : low_guesses)
        for (const std::string_view high : high_guesses) {
            const bool open_dash = low.ends_with("##");
            std::vector<Piece> early = *pieces_of(std::string(low) + (open_dash ? "#_" : ""), 0);
            std::vector<Piece> late = *pieces_of(high.substr(1), gap.dots - 4);
            if (!gap.admits(early, late))
                continue;
            if (open_dash)
                early.pop_back();
            early.push_back(late.back().type == WORDSEP ? Piece{SPACE, gap.dots - 2} : late.back());
            guesses.push_back({std::string(low) + std::string(gap.dots - 9, '?') + std::string(high), early});
        }
    return guesses;
}

/// The slots of a gap and of about nine dot lengths of known keying on each side.
class Lattice {
public:
    Lattice(const ElementList& list, const Waveforms& waveforms, const Gap& gap)
        : waveforms_(waveforms), dot_(list.cwbit_pts) {
        int first = gap.after - 1;
        for (int dots = list[first].len; first > 1 && list[first].unk == 0 && dots <= CONTEXT_DOTS;)
            dots += list[--first].len;
        for (int i = first; i < gap.after; ++i)
            cw_msig_add(list[i]);

        // Each half of the gap keeps time with the keying next to it.
        gap_start_ = msig_.size();
        const double start = msig_.back().pos + dot_;
        const double end = list[gap.after].mid - (list[gap.after].type == DASH ? dot_ : 0);
        for (int slot = 0; slot < gap.dots; ++slot)
            add_key_up(slot < gap.dots / 2 ? start + slot * dot_ : end - (gap.dots - slot) * dot_);

        for (int i = gap.after, dots = 0;
             i < list.size() && dots <= CONTEXT_DOTS && (i == gap.after || list[i].unk == 0); ++i) {
            cw_msig_add(list[i]);
            dots += list[i].len;
        }
    }

    Element element(Piece piece) const {
        const Slot& slot = msig_[gap_start_ + piece.slot];
        return {piece.type, slot.pos,
                piece.type == DASH  ? waveforms_.dash_at(slot.pos).value
                : piece.type == DOT ? slot.value
                                    : 0};
    }

    double score(const Guess& guess) const {
        std::vector<Slot> slots = msig_;
        Slot* gap = &slots[gap_start_];
        for (std::size_t i = 0; i < guess.keying.size(); ++i)
            gap[i].weight = guess.keying[i] == '#'   ? 1
                            : guess.keying[i] == '_' ? Slot::KEY_UP
                                                     : Slot::UNDECIDED;
        for (const Piece piece : guess.pieces)
            if (piece.type == DASH) {
                gap[piece.slot] = {gap[piece.slot].pos, element(piece).raw, 3};
                gap[piece.slot - 1].weight = gap[piece.slot + 1].weight = Slot::UNDECIDED;
            }
        return cw_guess_fit(slots);
    }

private:
    void add_key_up(double pos) { msig_.push_back({pos, waveforms_.dot_at(pos).value, Slot::KEY_UP}); }

    void cw_msig_add(const Element& element) {
        const int reach = element.len / 2 - 1;
        for (int slot = -reach; slot <= reach; ++slot) {
            if (element.is_keyed())
                msig_.push_back(
                    {element.mid + slot * dot_, element.raw, slot == 0 ? element.len - 1 : Slot::UNDECIDED});
            else
                add_key_up(element.mid + slot * dot_);
        }
        add_key_up(msig_.back().pos + dot_);
    }

    const Waveforms& waveforms_;
    float dot_;
    std::vector<Slot> msig_;
    std::size_t gap_start_ = 0;
};

/// The gap before element `after`, if it is one to be guessed.
std::optional<Gap> gap_before(const ElementList& list, int after) {
    int first = after;
    while (first > 0 && list[first - 1].is_keyed() && list[first - 1].unk == 0)
        --first;
    int end = after + 1;
    while (end < list.size() && list[end].is_keyed() && list[end].unk == 0)
        ++end;
    const bool bounded = first > 0 && list[first - 1].is_separator() && end < list.size() &&
                         list[end].is_separator() && list[end].unk == 0;
    const Gap gap{after, list[after].unk, list.pattern(first, after), list.pattern(after, end)};
    if (bounded && list[after].is_keyed() && gap.dots >= SHORTEST_GAP && gap.dots <= LONGEST_GAP &&
        morse_character(gap.low) != NO_CHARACTER && gap.high.length <= MAX_MORSE_ELEMENTS)
        return gap;
    return std::nullopt;
}

int fill_gap(ElementList& list, const Waveforms& waveforms, const Gap& gap) {
    const Lattice lattice(list, waveforms, gap);
    std::vector<Piece> best;
    double best_score = 0;
    for (const Guess& guess : gap.dots <= LONGEST_WHOLE_GAP ? whole_guesses(gap) : end_guesses(gap))
        if (const double score = lattice.score(guess); score > best_score) {
            best_score = score;
            best = guess.pieces;
        }
    return static_cast<int>(std::ranges::count_if(
        best, [&](Piece piece) { return list.cw_insert_element(lattice.element(piece)); }));
}

} // namespace

int cw_character_guesses(ElementList& list, const Waveforms& waveforms) {
    int inserted = 0;
    for (int i = 1; i < list.size(); ++i)
        if (const auto gap = gap_before(list, i)) {
            const int added = fill_gap(list, waveforms, *gap);
            inserted += added;
            i += added;
        }
    return inserted;
}

} // namespace nivora
