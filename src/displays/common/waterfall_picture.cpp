/*
 * Paints the lines of a waterfall from its store, with new lines going upwards from restart_y_.
 * When they reach the top, the whole picture moves down and is painted again from the store.
 * next_y_ is the next free row and next_line_ the next line to fetch, and the two together tell
 * which line each row below shows. lay_out must come first, since it sizes the store and the line
 * buffer.
 */
#include "displays/common/waterfall_picture.h"

#include "core/base/format.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/recording/playback_state.h"

#include <algorithm>

namespace nivora {
namespace {

/// Lines that the maker may run ahead of the screen, as it does in fast playback, before any is lost.
constexpr int SPARE_LINES = 1024;

std::string time_of_day_text() {
    // The hours wrap at midnight: 90061 seconds read 01.01.01.
    const int seconds = input_is_file() ? saturate(playback_time_of_day()) : nvr_day_ms() / 1000;
    return format("%02d.%02d.%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

} // namespace

void WaterfallPicture::lay_out(const WaterfallArea& area, int saturate_percent) {
    constexpr int BLOCKS = 16;
    area_ = area;
    last_y_ = area.top + area.rows - 2;
    // With the top at 100 and 320 rows this is 122, so 23 new lines fit between two full repaints.
    // A larger share would repaint less often but leave more of the picture black after each move.
    restart_y_ = std::min(area.top + area.rows / BLOCKS + 2, last_y_);
    // More than the given percentage must be off scale: 50 percent of 800 pixels makes 401. A
    // count of 0 switches the blanking off.
    saturate_count_ = saturate_percent > 0 ? saturate_percent * area.xpixels / 100 + 1 : 0;
    store_.resize(area.xpixels, area.rows + SPARE_LINES);
    line_.resize(area.xpixels);
    restart();
}

void WaterfallPicture::restart() {
    next_y_ = restart_y_;
    next_line_ = 0;
    lines_since_stamp_ = 0;
    stamps_.clear();
}

bool WaterfallPicture::draw_new_lines() {
    // A maker that is faster than the screen must not keep this loop going for ever.
    int drawn = 0;
    for (; drawn < SPARE_LINES && !kill_all_flag && fetch_next_line(); ++drawn) {
        paint_line(next_y_--);
        if (++lines_since_stamp_ > 2 * text_height)
            add_time_stamp();
        if (next_y_ < area_.top)
            move_down();
    }
    return drawn > 0;
}

void WaterfallPicture::repaint() {
    const int left = area_.xleft + 1;
    nvr_fill_box(left, area_.top, area_.first_x - left, last_y_ - area_.top + 1, BLACK);
    for (int y = area_.top; y <= last_y_; ++y) {
        if (y > next_y_ && fetch_line(next_line_ - (y - next_y_)))
            paint_line(y);
        else
            nvr_hline(area_.first_x, y, area_.first_x + area_.xpixels - 1, BLACK);
    }
    // The stamps and the overlay lie on top of the lines, so they are drawn last.
    for (const TimeStamp& stamp : stamps_)
        draw_time_stamp(stamp);
    draw_overlay_();
}

std::vector<std::int16_t> WaterfallPicture::shown_levels() {
    std::vector<std::int16_t> levels;
    // Goes from the newest line down and stops at the first one no longer held.
    for (int y = next_y_ + 1; y <= last_y_ && fetch_line(next_line_ - (y - next_y_)); ++y)
        levels.insert(levels.end(), line_.begin(), line_.end());
    return levels;
}

std::vector<std::int16_t> WaterfallPicture::newest_levels(int lines) {
    std::vector<std::int16_t> levels;
    // Blanked lines are passed over but still count towards `lines`, so the result can be shorter
    // than asked, or empty.
    for (int n = 1; n <= lines && fetch_line(next_line_ - n); ++n)
        if (std::ranges::adjacent_find(line_, std::ranges::not_equal_to{}) != line_.end()) // not blanked
            levels.insert(levels.end(), line_.begin(), line_.end());
    return levels;
}

bool WaterfallPicture::fetch_next_line() {
    // Held until the copy is done, so that line_ can be painted later without the lock.
    const auto held = store_.lock();
    if (next_line_ >= store_.lines_made() || line_.empty())
        return false;
    // If the maker has overwritten lines not yet shown, they are skipped.
    next_line_ = std::max(next_line_, store_.oldest_line());
    const std::span levels = store_.line(next_line_++);

    // Blanked in the store, so that the line stays blank whatever becomes of the colour scale.
    const auto off_scale = [&](std::int16_t level) { return scale_.step(level) >= LAST_COLOUR_STEP + 1; };
    if (saturate_count_ > 0 && std::ranges::count_if(levels, off_scale) >= saturate_count_)
        std::ranges::fill(levels, saturate<std::int16_t>(scale_.zero));
    std::ranges::copy(levels, line_.begin());
    return true;
}

bool WaterfallPicture::fetch_line(std::int64_t number) {
    const auto held = store_.lock();
    // Only the old end is checked. Callers ask for numbers below next_line_, which are lines
    // already made.
    if (number < store_.oldest_line())
        return false;
    std::ranges::copy(store_.line(number), line_.begin());
    return true;
}

void WaterfallPicture::paint_line(int y) {
    pixels_.resize(line_.size());
    std::ranges::transform(line_, pixels_.begin(),
                           [&](std::int16_t level) { return waterfall_colour(scale_.step(level)); });
    nvr_put_box(area_.first_x, y, area_.xpixels, 1, pixels_);
}

void WaterfallPicture::add_time_stamp() {
    lines_since_stamp_ = 0;
    // next_y_ is already the row above the newest line, so the stamp starts half a text row lower,
    // over painted lines.
    stamps_.push_front({next_y_ + text_height / 2, time_of_day_text()});
    draw_time_stamp(stamps_.front());
}

void WaterfallPicture::draw_time_stamp(const TimeStamp& stamp) const {
    // The last two text rows belong to the buttons.
    if (stamp.y <= last_y_ - 2 * text_height)
        text_at_pixel(area_.xleft + 2, stamp.y, stamp.text);
}

// Everything shifts by restart_y_ - next_y_, such as 122 - 99 = 23 rows. The stamps must move
// before next_y_ is set, or the distance would be 0.
void WaterfallPicture::move_down() {
    for (TimeStamp& stamp : stamps_)
        stamp.y += restart_y_ - next_y_;
    std::erase_if(stamps_, [&](const TimeStamp& stamp) { return stamp.y > last_y_; });
    next_y_ = restart_y_;
    repaint();
}

} // namespace nivora
