#include "displays/baseband/bg_controls.h"
#include "displays/baseband/bg_layout.h"

#include "core/params/bg.h"
#include "core/screen/text.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

bool overlap(const Button& one, const Button& other) {
    return one.x1 <= other.x2 && other.x1 <= one.x2 && one.y1 <= other.y2 && other.y1 <= one.y2;
}

// The baseband window as it opens by default, with the smallest and the largest font.
TEST(BasebandButtons, LieApartFromEachOtherFromTheReadOutsAndFromTheWheelStep) {
    const struct {
        int text_width, text_height, ytop, ybottom, xleft, xright, yborder;
    } cases[] = {
        {8, 10, 211, 391, 2, 402, 271},  // 800 x 600, font scale 1
        {8, 10, 211, 311, 2, 402, 229},  // as low as it can be
        {8, 10, 211, 391, 2, 402, 275},  // the wheel step just above the waterfall's colour fields
        {8, 14, 270, 499, 2, 514, 346},  // 1024 x 768
        {16, 26, 378, 726, 2, 962, 490}, // 1920 x 1080, font scale 5
    };
    for (const auto& [width, height, ytop, ybottom, xleft, xright, yborder] : cases) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " at " << ytop << ".." << ybottom);
        text_width = width;
        text_height = height;
        bg.ytop = ytop;
        bg.ybottom = ybottom;
        bg.xleft = xleft;
        bg.xright = xright;
        bg.yborder = yborder;
        measure_bg_window();
        const std::vector<BasebandButton> buttons = make_bg_buttons();
        ASSERT_FALSE(buttons.empty());
        const Button wheel_step{bg_last_x - 2, bg_last_x - 2 + 2 * text_width - 1,
                                bg.ytop + 2 + 3 * text_height / 2, bg_wheel_step_bottom() - 1};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Button& area = buttons[i].control.area;
            EXPECT_TRUE(area.x1 > bg.xleft && area.x2 < bg.xright && area.y1 > bg.ytop &&
                        area.y2 < bg.ybottom)
                << i;
            if (bg_wheel_step_shown()) {
                EXPECT_FALSE(overlap(area, wheel_step)) << i;
            }
            if (area.y1 < bg_readout_y - 2) { // above the bottom row, with a pixel between them
                EXPECT_LT(area.y2, bg_readout_y - 3) << i;
            }
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(area, buttons[j].control.area)) << i << " and " << j;
        }
    }
}

} // namespace
} // namespace nivora
