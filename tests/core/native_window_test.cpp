/*
 * Checks how client_within cuts a wanted picture size down to a 1920 by 1080 desktop once the
 * window frame has taken its share.
 */
#include "core/platform/native_window.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(WindowFrame, TheFrameComesOffWhatWouldNotFit) {
    // The expected widths are multiples of four, so 1026 gives 1024 although it would fit; heights
    // have no such step: 1080 - 21 = 1059.
    const struct {
        PixelSize wanted, frame, picture;
    } cases[] = {
        {{1920, 1080}, {2, 21}, {1916, 1059}}, // the whole desktop asked for
        {{1024, 768}, {2, 21}, {1024, 768}},   // room to spare
        {{1026, 1070}, {2, 21}, {1024, 1059}},
        {{1920, 1080}, {0, 0}, {1920, 1080}}, // no window manager
    };
    for (const auto& [wanted, frame, picture] : cases) {
        const PixelSize fitted = client_within(wanted, {1920, 1080}, frame);
        EXPECT_EQ(fitted.width, picture.width) << wanted.width;
        EXPECT_EQ(fitted.height, picture.height) << wanted.height;
    }
}

} // namespace
} // namespace nivora
