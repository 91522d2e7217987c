#include "core/screen/waterfall_store.h"

#include <algorithm>

namespace nivora {

void WaterfallStore::resize(int line_pixels, int lines) {
    line_pixels_ = std::max(line_pixels, 0);
    // At least one row, since line() takes the remainder by it.
    lines_ = std::max(lines, 1);
    lines_made_ = 0;
    levels_.assign(static_cast<std::size_t>(line_pixels_) * lines_, WATERFALL_NO_DATA);
}

std::span<std::int16_t> WaterfallStore::line(std::int64_t number) {
    return std::span(levels_).subspan(number % lines_ * line_pixels_, line_pixels_);
}

} // namespace nivora
