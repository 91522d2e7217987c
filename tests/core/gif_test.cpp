/*
 * Encodes random pictures and has two outside decoders turn them into PPM files, which must equal
 * the expected one byte for byte. The decoders have to be installed, or the test fails.
 */
#include "core/platform/files.h"
#include "core/screen/colours.h"
#include "core/screen/gif.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>

namespace nivora {
namespace {

constexpr const char* decoders[] = {
    "giftopnm dump.gif | ppmtoppm > dump.ppm",
    "/usr/bin/python3 -c \"from PIL import Image; Image.open('dump.gif').convert('RGB').save('dump.ppm')\"",
};

TEST(Gif, OtherProgramsReadEveryPixel) {
    const TempFolder folder;
    std::mt19937 random;
    for (const int colours : {1, 10, 59, 256}) {
        Bytes pixels(640 * 480);
        std::string expected = "P6\n640 480\n255\n";
        for (std::uint8_t& pixel : pixels) {
            // Ten colours take the values 3 to 12; with 256 the sum wraps, so 253 + 3 becomes 0.
            pixel = (random() % colours + 3) % 256;
            const auto [red, green, blue] = nvr_get_palette(pixel);
            for (const int component : {red, green, blue})
                expected += static_cast<char>(component * 255 / 63);
        }
        ASSERT_TRUE(replace_file("dump.gif", encode_gif(640, 480, pixels)));
        for (const char* decoder : decoders) {
            ASSERT_EQ(std::system(decoder), 0);
            EXPECT_TRUE(read_text_file("dump.ppm") == expected) << colours << " colours, " << decoder;
        }
    }
}

} // namespace
} // namespace nivora
