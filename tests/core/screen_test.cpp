/*
 * Draws into a 640 by 480 frame buffer and reads the pixels back, to pin down what lines, boxes,
 * scrolling and text do at the edges. One test keeps its own copy of the window, fed from the
 * refreshed rows, and compares it with the buffer. Others queue keys first and then run the line
 * editors, which take them from that queue. The last one reads help entries from a file it writes
 * itself and does not use the fixture.
 */
#include "core/platform/files.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/info_file.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/screen_bitmap.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <map>
#include <ranges>
#include <set>

namespace nivora {
namespace {

class Screen : public testing::Test {
protected:
    Screen() {
        create_frame_buffer(640, 480);
        select_font_size(2);
    }

    // Reads back the whole screen and counts what is not black, so 0 proves that a refused figure
    // left no part of itself behind.
    static int lit_pixels() {
        Bytes pixels(640 * 480);
        nvr_get_box(0, 0, 640, 480, pixels);
        return static_cast<int>(pixels.size() - std::ranges::count(pixels, BLACK));
    }

    // The keys are queued before the editor runs on this same thread, so the string must include
    // whatever ends the edit.
    static void type(std::string_view keys) {
        for (const char key : keys)
            nvr_store_key(key);
    }
};

TEST_F(Screen, LinesRoundTowardsTheirDirection) {
    // Drawn upwards, the line lands one row above its nominal ends, at 9 and 4 instead of 10 and
    // 5. Drawn back downwards it meets them exactly.
    nvr_line(0, 10, 20, 5, RED);
    EXPECT_TRUE(nvr_get_pixel(0, 9) == RED && nvr_get_pixel(20, 4) == RED);
    nvr_line(20, 5, 0, 10, BLUE);
    EXPECT_TRUE(nvr_get_pixel(20, 5) == BLUE && nvr_get_pixel(0, 10) == BLUE);
    EXPECT_EQ(nvrerr_code, 0);
    nvr_line(5, 5, 5, -5, RED);
    EXPECT_EQ(nvrerr_code, 10007);
}

TEST_F(Screen, FiguresOutsideAreRefusedWhole) {
    // Row 471 plus 10 rows ends one row below the screen. The INT_MAX box has a position and size
    // whose sum does not fit an int.
    nvr_fill_box(0, 471, 10, 10, RED);
    nvr_fill_box(0, -1, 10, 10, RED);
    nvr_fill_box(INT_MAX, INT_MAX, INT_MAX, INT_MAX, RED);
    nvr_set_pixel(0, INT_MIN, RED);
    // The third argument is the last column, not a length: 639 is the furthest allowed.
    nvr_hline(0, 0, 640, RED);
    text_at_pixel(0, 468, "low");
    text_at_cell(80, 0, "right");
    EXPECT_EQ(lit_pixels(), 0);
    nvr_fill_box(0, 0, 640, 480, RED);
    EXPECT_EQ(lit_pixels(), 640 * 480);
}

TEST_F(Screen, AScrolledBoxKeepsItsRowsInBothDirections) {
    for (const int rows : {2, -2}) {
        // Each row gets its own number as colour, so after the scroll a pixel tells which row it
        // came from. Source and target overlap, so rows copied in the wrong order for the
        // direction would be overwritten before they had moved.
        for (int y = 10; y < 20; ++y)
            nvr_hline(0, y, 9, y);
        nvr_scroll_box(0, 10, 10, 10, rows);
        for (int y = 10; y < 20; ++y)
            EXPECT_EQ(nvr_get_pixel(9, y + rows), y);
    }
}

TEST_F(Screen, TheWindowIsHandedEveryRowDrawnOnAndNoOther) {
    Bytes window(640 * 480, BLACK);
    // Of each row handed over: its first column and the number of pixels.
    using Handed = std::map<int, std::pair<int, std::size_t>>;
    const auto take = [&window] {
        Handed rows;
        take_refreshed_rows(false, [&](int y, int x, std::span<const std::uint8_t> pixels) {
            rows[y] = {x, pixels.size()};
            std::ranges::copy(pixels, &window[y * 640 + x]);
        });
        return rows;
    };
    const auto refresh = [&] {
        nvr_refresh_screen();
        return take();
    };
    // The result is dropped: rows pending from before the drawing must not count among those
    // checked below.
    refresh();
    nvr_set_pixel(3, 2, RED);
    nvr_hline(0, 240, 639, RED);
    nvr_fill_box(10, 300, 5, 3, GREEN);
    nvr_line(100, 100, 140, 130, BLUE);
    text_at_pixel(620, 440, "W");
    const Handed rows = refresh();

    Bytes drawn(640 * 480);
    nvr_get_box(0, 0, 640, 480, drawn);
    EXPECT_TRUE(window == drawn);
    std::set<int> lit;
    for (int y = 0; y < 480; ++y)
        if (std::any_of(drawn.begin() + y * 640, drawn.begin() + (y + 1) * 640,
                        [](std::uint8_t pixel) { return pixel != BLACK; }))
            lit.insert(y);
    const auto handed_rows = std::views::keys(rows);
    EXPECT_EQ(std::set<int>(handed_rows.begin(), handed_rows.end()), lit);
    EXPECT_EQ(rows.at(2), std::pair(3, std::size_t{1}));
    EXPECT_EQ(rows.at(240), std::pair(0, std::size_t{640}));
    EXPECT_EQ(rows.at(301), std::pair(10, std::size_t{5}));

    // The same box in the same colour changes no pixel, so no row may be handed over.
    nvr_fill_box(10, 300, 5, 3, GREEN);
    EXPECT_TRUE(refresh().empty());

    // Refreshes that the window has not taken yet add up; only what changed is handed over.
    nvr_set_pixel(600, 50, RED);
    nvr_refresh_screen();
    nvr_set_pixel(5, 50, RED);
    nvr_set_pixel(7, 50, RED);
    // Black and then red again leaves this pixel as the first refresh had it. The span still has
    // to reach it, because the window has not taken that refresh: columns 5 to 600 make 596
    // pixels.
    nvr_set_pixel(600, 50, BLACK);
    nvr_set_pixel(600, 50, RED);
    EXPECT_EQ(refresh(), (Handed{{50, {5, 596}}}));
    nvr_get_box(0, 0, 640, 480, drawn);
    EXPECT_TRUE(window == drawn);
}

TEST_F(Screen, NumberFieldsKeepTheirLimits) {
    // A minus sign counts only if the minimum is negative, so -7 gives 7 with minimum 0. In the
    // fourth case the empty Enter and the x are ignored, two backspaces remove 42, and 8 remains.
    for (const auto& [keys, minimum, value] : {std::tuple{"123\n", -5, 100},
                                               {"-9\n", -5, -5},
                                               {"-7\n", 0, 7},
                                               {"\n4x2\b\b8\n", 0, 8},
                                               {"3\n", 10, 10},
                                               {"5!", 2, 2}}) {
        type(keys);
        EXPECT_EQ(enter_int(0, 0, 4, minimum, 100), value) << keys;
    }
    // A comma serves as decimal point, and 0.75.25 gives 0.25, what follows the first number's
    // second point.
    for (const auto& [keys, value] :
         {std::pair{"2\n", 1.5}, {"0.75.25\n", 0.25}, {"-3\n", -1}, {"!.5\n", 0.5}, {"0,75\n", 0.75}}) {
        type(keys);
        EXPECT_EQ(enter_float(0, 0, 6, -1, 1.5), value) << keys;
    }
    type("/a b(_1.raw\n");
    EXPECT_EQ(enter_file_name(0, 0), "/ab_1.raw");
}

TEST_F(Screen, AKeyTooManyIsDroppedAndTheOthersStay) {
    type(std::string(63, 'a') + "b");
    int taken = 0;
    while (poll_key() == 'a')
        ++taken;
    EXPECT_EQ(taken, 63);
    // Had the b been kept, it would have ended the loop and would stand here.
    EXPECT_EQ(nvr_inkey, KEY_NONE);
}

TEST(InfoFile, GivesTheEntryOrSaysWhyNot) {
    const TempFolder folder;
    using Lines = std::vector<std::string>;
    // The file starts with its version, 58. The endless number must not pass for entry 1, nor may
    // [12] or [120] match it by their first digit. Entry 12 loses its carriage return and ends at
    // the blank line.
    ASSERT_TRUE(
        replace_file("help.nvr", "58    [" + std::string(999, '1') + "[12] one\r\ntwo\n\n[120] last"));
    EXPECT_EQ(info_entry(HELP_FILE, 12), (Lines{"[12] one", "two"}));
    EXPECT_EQ(info_entry(HELP_FILE, 120), Lines{"[120] last"});
    EXPECT_EQ(info_entry(HELP_FILE, 1),
              (Lines{"Could not find info no 1", "Error[1] No info available in help.nvr"}));
    ASSERT_TRUE(replace_file("help.nvr", "57    [12] one"));
    EXPECT_EQ(info_entry(HELP_FILE, 12)[0], "Error 12. Wrong version number in help.nvr");

    // There, but not to be had: standard input, output and error take all the descriptors allowed.
    rlimit before;
    getrlimit(RLIMIT_NOFILE, &before);
    // The hard limit stays as it was, since an unprivileged process could not raise it again
    // afterwards.
    const rlimit none_left{3, before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none_left);
    const Lines lines = info_entry(HELP_FILE, 12);
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(lines[0], "Could not read help.nvr: Too many open files");
}

} // namespace
} // namespace nivora
