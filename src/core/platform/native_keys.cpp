#include "core/platform/native_keys.h"

#include "core/screen/keyboard.h"

#include <SDL_keycode.h>

#include <utility>

namespace nivora {

namespace {

constexpr std::pair<int, int> editing_keys[] = {
    {SDLK_RETURN, KEY_ENTER},
    {SDLK_KP_ENTER, KEY_ENTER},
    {SDLK_BACKSPACE, KEY_BACKSPACE},
    {SDLK_TAB, '\t'},
    {SDLK_UP, KEY_UP},
    {SDLK_DOWN, KEY_DOWN},
    {SDLK_RIGHT, KEY_RIGHT},
    {SDLK_LEFT, KEY_LEFT},
    {SDLK_HOME, KEY_HOME},
    {SDLK_INSERT, KEY_INSERT},
    {SDLK_DELETE, KEY_DELETE},
    {SDLK_END, KEY_END},
    {SDLK_PAGEUP, KEY_PAGE_UP},
    {SDLK_PAGEDOWN, KEY_PAGE_DOWN},
};

/// Some systems send a text for Alt with a letter as well; the press has then said it all.
bool press_was_translated = false;

int function_key(int number, bool shifted) {
    if (!shifted)
        return number <= 9 ? KEY_F1 + number - 1 : number == 10 ? KEY_NONE : KEY_F11 + number - 11;
    if (number <= 2)
        return KEY_SHIFT_F1 + number - 1;
    return number <= 8 ? KEY_SHIFT_F3 + number - 3 : KEY_NONE;
}

int translate_press(int key, int modifiers) {
    const bool printable = key >= ' ' && key < 127;
    if (modifiers & KMOD_LALT) // the right one composes characters on many keyboards
        return printable ? KEY_ALT_OFFSET + key_to_upper(key) : KEY_NONE;
    if ((modifiers & KMOD_CTRL) && key >= 'a' && key <= 'z')
        return key - 'a' + 1;
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return function_key(key - SDLK_F1 + 1, modifiers & KMOD_SHIFT);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_0) // digits, with or without NumLock
        return '0' + (key - SDLK_KP_1 + 1) % 10;
    for (const auto& [native, code] : editing_keys)
        if (native == key)
            return code;
    return KEY_NONE;
}

} // namespace

int key_without_text(int sdl_key, int sdl_modifiers) {
    const int code = translate_press(sdl_key, sdl_modifiers);
    press_was_translated = code != KEY_NONE;
    return code;
}

std::vector<int> keys_of_text(std::string_view text) {
    std::vector<int> keys;
    if (std::exchange(press_was_translated, false))
        return keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            keys.push_back(lead);
        else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size())
            keys.push_back((lead & 3) << 6 | (text[++i] & 0x3F));
    }
    return keys;
}

} // namespace nivora
