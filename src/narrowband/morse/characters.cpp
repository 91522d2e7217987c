#include "narrowband/morse/characters.h"

namespace nivora {

namespace {

/// Turns the elements from `first` up to the separator at `end` into one record. False if they are too many.
bool cw_store_character(ElementList& list, int first, int end) {
    const MorsePattern pattern = list.pattern(first, end);
    if (first >= 2 && list[first - 1].type == WORDSEP && list[first - 2].is_character())
        list[first - 1].type = ' ';
    list[first].type = morse_character(pattern);
    for (int i = first + 1; i < end; ++i)
        list[first].len += list[i].len;
    list.cw_remove_element(first + 1, end - first - (list[end].type == SPACE ? 0 : 1));
    return pattern.length <= MAX_MORSE_ELEMENTS;
}

/// The run that ends at the separator before the first new character may be one too, even if a gap lies in
/// it.
bool detect_previous_character(ElementList& list, int separator) {
    if (separator < 1 || !list[separator].is_separator())
        return false;
    int first = separator;
    while (first > 0 && list[first - 1].is_keyed())
        --first;
    if (first == separator || first == 0 || list[first].unk != 0 || !list[first - 1].is_separator())
        return false;
    return cw_store_character(list, first, separator);
}

} // namespace

int cw_make_characters(ElementList& list) {
    constexpr int NO_RUN = -1;
    int cw_decoded_chars = 0;
    int first_character = NO_RUN;
    int run = NO_RUN; // where the gapless run under way began
    for (int i = 1; i < list.size(); ++i) {
        if (list[i].unk != 0)
            run = NO_RUN;
        if (run != NO_RUN && run < i && list[i].is_separator()) {
            cw_decoded_chars += cw_store_character(list, run, i);
            i = run;
            if (first_character == NO_RUN)
                first_character = i;
        }
        if (!list[i].is_keyed())
            run = i + 1;
    }
    if (cw_decoded_chars > 0)
        cw_decoded_chars += detect_previous_character(list, first_character - 1);
    return cw_decoded_chars;
}

} // namespace nivora
