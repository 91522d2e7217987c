/*
 * Chooses the font of the whole screen: a fixed scale when ui.font_scale is nonzero, otherwise a
 * system font described in a small file. The description is read and parsed, edited by the
 * operator when asked for or when none could be read, then rendered, installed and written back.
 * The editing loop redraws the screen after every key with the font being tried, so what it leaves
 * installed need not be the font it returns.
 */
#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/params/user_font_file.h"
#include "core/platform/files.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/glyphs.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {

namespace {

constexpr const char* USER_FONT_FILE = "par_userfont";
constexpr int SMALLEST_SIZE = 9; // pixels: 7 to 32 points
constexpr int LARGEST_SIZE = 43;
constexpr int REGULAR = 400;
constexpr int BOLD = 700;
constexpr int FALLBACK_SCALE = 2;

// Size in pixels whatever the sign of the stored height; 0 gives 15. Clamping comes before
// std::abs because the most negative int has no positive counterpart. So -15 gives 15, 5 gives 9
// and -200 gives 43.
int pixel_size(const UserFont& font) {
    return font.height == 0
               ? 15
               : std::max(std::abs(std::clamp(font.height, -LARGEST_SIZE, LARGEST_SIZE)), SMALLEST_SIZE);
}

// Weights above 550 count as bold, so a file may hold values other than the two written here.
bool is_bold(const UserFont& font) {
    return font.weight > (REGULAR + BOLD) / 2;
}

// When the system font cannot be rendered, a fixed scale is selected instead, so there is still a
// font to draw with.
void apply_user_font(const UserFont& font) {
    if (auto glyphs = render_system_font({font.face, pixel_size(font), is_bold(font), font.italic != 0}))
        install_font(std::move(*glyphs), 0, 2);
    else
        select_font_size(FALLBACK_SCALE);
}

/// The list is drawn in the font under the cursor, so it is its own sample.
void draw_font_list(const UserFont& font, const std::vector<std::string>& faces, int chosen) {
    apply_user_font(font);
    nvr_clear_screen();
    text_at_cell(0, 0, "Select font", YELLOW);
    text_at_cell(
        0, 1,
        format("%c%c face  %c%c size (%d)", GLYPH_UP, GLYPH_DOWN, GLYPH_LEFT, GLYPH_RIGHT, pixel_size(font)));
    text_at_cell(0, 2, "B bold  I italic");
    text_at_cell(0, 3, "Enter accept  X cancel");
    constexpr int FIRST_ROW = 5;
    // Scrolls just far enough to keep the chosen face on the last row: with screen_last_row 25 and
    // chosen 22, first is 2 and the face lands on row 25.
    const int first = std::max(0, chosen - (screen_last_row - FIRST_ROW));
    for (int i = first; i < std::ssize(faces); ++i)
        text_at_cell(1, FIRST_ROW + i - first, (i == chosen ? "> " : "  ") + faces[i],
                     i == chosen ? WHITE : CYAN);
}

UserFont ask_for_font(const UserFont& before) {
    std::vector<std::string> faces = fixed_pitch_faces();
    std::erase_if(faces, [](const std::string& face) { return face.size() > MAX_FACE_NAME; });
    // Also keeps the modulo below from dividing by zero.
    if (faces.empty())
        return before;
    const int count = static_cast<int>(faces.size());
    // A face that is not in the list is found at index count, which the modulo turns into 0, the
    // first face.
    int chosen = static_cast<int>(std::ranges::find(faces, before.face) - faces.begin()) % count;
    for (UserFont font = before; !kill_all_flag;) {
        font.face = faces[chosen];
        draw_font_list(font, faces, chosen);
        switch (await_upper_key()) {
        case KEY_UP: chosen = std::max(chosen - 1, 0); break;
        case KEY_DOWN: chosen = std::min(chosen + 1, count - 1); break;
        // Sizes are stored as negative heights, so 15 becomes -14 here; at the smallest size the
        // key changes nothing.
        case KEY_LEFT: font.height = -std::max(pixel_size(font) - 1, SMALLEST_SIZE); break;
        case KEY_RIGHT: font.height = -std::min(pixel_size(font) + 1, LARGEST_SIZE); break;
        case 'B': font.weight = is_bold(font) ? REGULAR : BOLD; break;
        case 'I': font.italic = !font.italic; break;
        case KEY_ENTER: return font;
        case 'X': return before;
        default: break;
        }
    }
    return before;
}

void choose_user_font(bool ask) {
    const auto text = read_text_file(USER_FONT_FILE);
    const auto stored = text ? parse_user_font(*text) : std::nullopt;
    UserFont font = stored.value_or(UserFont{.face = "Terminal", .height = -15, .weight = BOLD});
    if (ask || !stored)
        font = ask_for_font(font);
    // Needed even after a cancel, when the last font tried in the list is still installed.
    apply_user_font(font);
    nvr_clear_screen();
    // The font is written even if it was only read, but not once the program is stopping, when the
    // choice may have been cut short.
    if (int error = 0; !kill_all_flag && !replace_file(USER_FONT_FILE, format_user_font(font), &error))
        file_create_error(USER_FONT_FILE, 0, error);
}

} // namespace

void select_configured_font() {
    if (ui.font_scale == 0)
        choose_user_font(false);
    else
        select_font_size(ui.font_scale);
}

void init_user_font() {
    if (ui.font_scale == 0)
        choose_user_font(true);
}

} // namespace nivora
