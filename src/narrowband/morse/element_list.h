#pragma once

#include "dsp/complex.h"
#include "narrowband/morse/morse_table.h"

#include <cstdint>
#include <vector>

namespace nivora {

// Any lower type is the code of a decoded character.
inline constexpr std::uint8_t DASH = 252;
inline constexpr std::uint8_t DOT = 253;
inline constexpr std::uint8_t SPACE = 254;
inline constexpr std::uint8_t WORDSEP = 255;

constexpr int nominal_length(std::uint8_t type) {
    return type == DASH || type == WORDSEP ? 4 : 2;
}

struct Element {
    std::uint8_t type;
    double mid;                     ///< position of its centre
    Complex raw;                    ///< amplitude and phase in the unfiltered signal
    Complex coh;                    ///< the same in the coherent signal; 0 when it was only guessed
    int len = nominal_length(type); ///< dot lengths, with the one of spacing that follows
    int unk = 0;                    ///< undecoded dot lengths before it, an even number

    bool is_keyed() const { return type == DASH || type == DOT; }
    bool is_separator() const { return type == SPACE || type == WORDSEP; }
    bool is_character() const { return type < DASH; }
};

/// The keying that has been recognised, in time order, on a grid of dot lengths.
class ElementList {
public:
    explicit ElementList(int capacity) : capacity_(capacity) {}

    float cwbit_pts = 0; ///< the dot length in samples
    double origin = 0;   ///< the position from which the first element's gap is counted

    int size() const { return static_cast<int>(cw_list_.size()); }
    const Element& operator[](int index) const { return cw_list_[index]; }
    Element& operator[](int index) { return cw_list_[index]; }
    auto begin() const { return cw_list_.begin(); }
    auto end() const { return cw_list_.end(); }

    /// Samples from the previous element's centre.
    double sep(int index) const {
        return cw_list_[index].mid - (index > 0 ? cw_list_[index - 1].mid : origin);
    }
    /// The dots and dashes from `first` up to `end`.
    MorsePattern pattern(int first, int end) const;

    /// Puts the element in its place. A full list drops it and is `overflowed` until it is cleared.
    bool cw_insert_element(const Element& element);
    void cw_remove_element(int index, int count = 1);
    void clear();
    bool overflowed() const { return overflowed_; }

    /// Works out `unk` anew for that element, if there is one.
    void measure_gap(int index);

    /// Fits the dot length to the stretches whose gaps are clean, and measures all gaps with it.
    void decoded_cwspeed();

private:
    double gap_in_dots(int index) const;

    std::vector<Element> cw_list_;
    int capacity_;
    bool overflowed_ = false;
};

} // namespace nivora
