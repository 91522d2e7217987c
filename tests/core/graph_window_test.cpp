#include "core/params/graph_file.h"
#include "core/screen/background_texts.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/keyboard.h"
#include "core/screen/mouse_thread.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace nivora {
namespace {

class TestWindow : public GraphWindow {
public:
    TestWindow(WindowRect place, FrameStyle style) : GraphWindow(record, style), record(place) {}

    WindowRect record;
    int clicks = 0;
    int saves = 0;
    double typed = 0;
    /// Where each press's action was told to act, at each poll and at the release.
    std::vector<std::pair<MouseButton, std::pair<int, int>>> acted_at;

private:
    WindowSize min_size() const override { return {100, 60}; }
    MouseAction press_inside(MousePress press) override {
        const auto note = [this, button = press.button] {
            const auto [x, y] = action_pointer();
            acted_at.push_back({button, {x, y}});
        };
        return {note, note};
    }
    void save() override { ++saves; }
    void lay_out() override {
        add_letter_button(record.xleft + 20, record.ytop + 20, '+', 7, [this] { ++clicks; });
        add_control(
            {.area = {record.xleft + 40, record.xleft + 90, record.ytop + 10, record.ytop + 30},
             .entry = {NUM_ENTRY_DOUBLE, 6, [this](const EntryValue& value) { typed = value.as_double(); }}});
    }
};

/// Along the right edge of the screen, as wide as a third of it.
class RightEdgeWindow : public TestWindow {
public:
    RightEdgeWindow() : TestWindow({}, {.type = WINTYPE_MG}) {}

    /// As the window's reader leaves the record: the file's place, or else the default one.
    void start(std::optional<WindowRect> in_file) {
        record = in_file.value_or(default_place()->rect);
        open();
    }

private:
    std::optional<WindowPlace> default_place() const override {
        return WindowPlace{{100, 300, screen_width - 1 - screen_width / 3, screen_width - 1}};
    }
};

class Windows : public testing::Test {
protected:
    void SetUp() override {
        create_frame_buffer(640, 480);
        select_font_size(2);
        thread_entry[THREAD_SCRE].connect([] {
            while (await_wake(THREAD_SCRE)) {
            }
        });
        nvr_start_thread(THREAD_SCRE);
        ASSERT_TRUE(wait_until([] { return thread_alive(THREAD_SCRE); }));
        sizable.open();
        movable.open();
    }

    void TearDown() override { stop_thread(THREAD_SCRE); }

    static void poll() {
        serve_mouse(MouseServer::WIDEBAND);
        serve_mouse(MouseServer::NARROWBAND);
    }

    /// So quick that no poll sees the button down.
    static void click(int x, int y) {
        handle_mouse_event({WindowEvent::BUTTON_DOWN, WindowEvent::LEFT, x, y});
        handle_mouse_event({WindowEvent::BUTTON_UP, WindowEvent::LEFT, x, y});
    }

    static void drag(int x1, int y1, int x2, int y2) {
        handle_mouse_event({WindowEvent::BUTTON_DOWN, WindowEvent::LEFT, x1, y1});
        poll();
        handle_mouse_event({WindowEvent::BUTTON_UP, WindowEvent::LEFT, x2, y2});
        poll();
    }

    TestWindow sizable{{0, 200, 0, 300}, {.type = WINTYPE_WG, .edge_help = 100}};
    TestWindow movable{{300, 360, 400, 500}, {.type = WINTYPE_CG, .fixed_size = true}};
};

TEST_F(Windows, QuickClicksAreServedByTheWindowsOwnThread) {
    click(20, 20);
    click(20, 20);
    serve_mouse(MouseServer::NARROWBAND);
    EXPECT_EQ(sizable.clicks, 0);
    poll();
    poll();
    EXPECT_EQ(sizable.clicks, 2);
    EXPECT_EQ(sizable.saves, 3);
    EXPECT_FALSE(mouse_busy());
    EXPECT_EQ(sizable.help_at(20, 20), 7);
    EXPECT_EQ(sizable.help_at(299, 100), 100);
}

TEST_F(Windows, AClickServedLateActsWhereItWasMadeAndNotWhereTheNextClickIs) {
    using enum MouseButton;
    handle_mouse_event({WindowEvent::BUTTON_DOWN, WindowEvent::LEFT, 150, 100});
    poll();
    handle_mouse_event({WindowEvent::POINTER_MOVED, 0, 160, 100});
    poll(); // the drag follows the pointer
    handle_mouse_event({WindowEvent::BUTTON_UP, WindowEvent::LEFT, 170, 100});
    // A right click comes before the thread that serves the window has seen the release.
    handle_mouse_event({WindowEvent::POINTER_MOVED, 0, 250, 150});
    handle_mouse_event({WindowEvent::BUTTON_DOWN, WindowEvent::RIGHT, 250, 150});
    handle_mouse_event({WindowEvent::BUTTON_UP, WindowEvent::RIGHT, 250, 150});
    handle_mouse_event({WindowEvent::POINTER_MOVED, 0, 60, 180});
    poll();
    poll();
    const std::vector<std::pair<MouseButton, std::pair<int, int>>> expected{
        {LEFT, {150, 100}}, {LEFT, {160, 100}},  {LEFT, {170, 100}},
        {LEFT, {170, 100}}, {RIGHT, {250, 150}}, {RIGHT, {250, 150}}};
    EXPECT_EQ(sizable.acted_at, expected);
    EXPECT_FALSE(mouse_busy());
}

TEST_F(Windows, AnEntryHoldsTheMouseUntilEnter) {
    click(50, 20);
    poll();
    for (const char key : std::string_view("-1.x.5\bE29"))
        edit_num_entry(key);
    click(20, 20);
    poll();
    EXPECT_TRUE(mouse_busy());
    edit_num_entry(KEY_ENTER);
    poll();
    EXPECT_EQ(sizable.typed, -1e29);
    EXPECT_FALSE(mouse_busy());
    EXPECT_EQ(sizable.clicks, 0);

    // A decimal comma is taken as the point, and not dropped.
    click(50, 20);
    poll();
    for (const char key : std::string_view("7,05\n"))
        edit_num_entry(key == '\n' ? KEY_ENTER : key);
    poll();
    EXPECT_EQ(sizable.typed, 7.05);
}

TEST_F(Windows, AnEdgeStopsAtTheLeastSizeAndAtOtherWindows) {
    drag(300, 100, 10, 100);
    EXPECT_EQ(sizable.record.xright, 100);
    EXPECT_EQ(nvr_get_pixel(300, 100), BLACK);
    drag(100, 100, 450, 100);
    drag(200, 200, 200, 470);
    EXPECT_EQ(sizable.record.xright, 399);
    EXPECT_EQ(sizable.record.ybottom, 461); // above the load line, on the last text row from 462
    EXPECT_EQ(nvr_get_pixel(0, 462), BLACK);
}

TEST_F(Windows, AFixedWindowMovesWholeAndStaysOnTheScreen) {
    drag(400, 330, 9999, 9999);
    EXPECT_EQ(movable.record.xleft, 539);
    EXPECT_EQ(movable.record.ytop, 419);
    EXPECT_EQ(window_at(639, 479), &movable);
    EXPECT_EQ(window_at(450, 330), nullptr);
}

TEST_F(Windows, AFixedWindowLetGoOverAnotherGoesWholeToTheNearestGap) {
    // Its top left corner to (250, 70): a quarter of it over the sizable window, whose edge pushes it half
    // off.
    drag(400, 330, 250, 100);
    EXPECT_EQ(movable.record.xleft, 301);
    EXPECT_EQ(movable.record.ytop, 70);
    EXPECT_EQ(movable.record.width(), 100);
    EXPECT_EQ(movable.record.height(), 60);
    EXPECT_EQ(window_at(300, 100), &sizable);
}

TEST_F(Windows, AFixedWindowDroppedOnAnotherMovesWholeOffItAndStaysThereWhenOpenedAgain) {
    drag(400, 330, 270, 220); // by its edge, 31 pixels into the other one sideways and 11 upright
    EXPECT_EQ(movable.record.ytop, 201);
    EXPECT_EQ(movable.record.ybottom, 261);
    EXPECT_EQ(movable.record.xleft, 270);
    const WindowRect dropped = movable.record;
    movable.open();
    EXPECT_EQ(movable.record.ytop, dropped.ytop);
    EXPECT_EQ(movable.record.xleft, dropped.xleft);
}

TEST_F(Windows, AWindowNotMovedByHandTakesTheDefaultPlaceOfEachScreenAndOneMovedKeepsItsPlace) {
    const TempFolder folder;
    sizable.close();
    movable.close();
    RightEdgeWindow window;
    window.start(std::nullopt);
    EXPECT_EQ(window.record.xleft, 426);

    // A larger screen: the file holds the place that the program gave it, so it takes the new one.
    create_frame_buffer(1200, 900);
    window.start(window.record);
    EXPECT_EQ(window.record.xleft, 799);
    EXPECT_EQ(window.record.xright, 1199);

    // Moved by hand, it keeps its place on the next screen, and comes back whole onto a smaller one.
    drag(900, 100, 900, 120);
    EXPECT_EQ(window.record.ytop, 120);
    window.start(window.record);
    EXPECT_EQ(window.record.xleft, 799);
    create_frame_buffer(640, 480);
    window.start(window.record);
    EXPECT_EQ(window.record.xright, 639);
    EXPECT_EQ(window.record.width(), 400);
    EXPECT_EQ(window.record.ytop, 120);

    // A line of the places file that cannot be read: that window counts as moved by hand.
    std::ofstream(graph_file_stem() + "_places") << "mg 120 320 239 six 0\n";
    window.record = {100, 300, 0, 200};
    window.start(window.record);
    EXPECT_EQ(window.record.xleft, 0);
    window.close();
}

TEST_F(Windows, WheelNotchesWakeTheThreadThatServesKeysAndActNowhereElse) {
    take_wheel_turns();
    auto waiter = std::async(std::launch::async, [] { return await_cmd_key_or(wheel_turns_waiting); });
    for (const int notches : {1, 1, -1, 1})
        handle_mouse_event({WindowEvent::WHEEL, notches});
    handle_mouse_event({WindowEvent::BUTTON_DOWN, WindowEvent::MIDDLE});
    handle_mouse_event({WindowEvent::WHEEL, -1});
    handle_mouse_event({WindowEvent::BUTTON_UP, WindowEvent::MIDDLE});
    EXPECT_EQ(waiter.get(), KEY_NONE);
    const WheelTurns turns = take_wheel_turns();
    EXPECT_EQ(turns.plain, 2);
    EXPECT_EQ(turns.middle_held, -1);
    EXPECT_FALSE(wheel_turns_waiting());
}

TEST_F(Windows, AWindowTakesAwayWholeTheBackgroundLinesThatItCoversInPart) {
    const auto ink = [](int x1, int x2, int y1, int y2) {
        int lit = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                lit += nvr_get_pixel(x, y) != BLACK;
        return lit;
    };
    constexpr int CUT_ROW = 5, CLEAR_ROW = 31; // the window ends at x = 300 and y = 200
    const int cut_y = CUT_ROW * text_height;
    const int clear_y = CLEAR_ROW * text_height;
    background_text(30, CUT_ROW, "CUT BY THE WINDOW", WHITE, 370);
    background_text(2, CLEAR_ROW, "CLEAR OF IT", WHITE, 371);
    EXPECT_EQ(background_help_at(310, cut_y + 5), 370);
    ASSERT_GT(ink(240, 299, cut_y, cut_y + text_height - 1), 0);

    sizable.make();
    EXPECT_EQ(ink(240, 299, cut_y, cut_y + text_height - 1), 0); // the window's own ground
    EXPECT_EQ(ink(301, 639, cut_y, cut_y + text_height - 1), 0); // and what lay beside it
    EXPECT_EQ(background_help_at(310, cut_y + 5), NO_HELP);
    EXPECT_GT(ink(16, 100, clear_y, clear_y + text_height - 1), 0);
    EXPECT_EQ(background_help_at(20, clear_y + 5), 371);

    nvr_clear_screen();
    EXPECT_EQ(background_help_at(20, clear_y + 5), NO_HELP);
}

} // namespace
} // namespace nivora
