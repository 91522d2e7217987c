#pragma once

#include <string>
#include <vector>

namespace nivora {

/// Draws a scale of radio frequencies from column x1 to x2 of the text row at y. Column x0 stands for `f0`,
/// in Hz above fft1 bin 0.
void draw_freq_scale(int x1, int x2, int y, int x0, double f0, double hz_per_pixel);

/// What a frequency scale consists of.
struct FreqScale {
    struct Label {
        double x; ///< of its tick
        int text_x;
        std::string text;
    };

    const char* unit = "";
    double step_hz = 0;
    int subdivisions = 2; ///< between two labels: 2 or 5
    std::vector<Label> labels;
};

/// As draw_freq_scale, but `radio_hz` is the radio frequency at x0, and characters are `char_width` wide.
FreqScale lay_out_freq_scale(int x1, int x2, int x0, double radio_hz, double hz_per_pixel, int char_width);

} // namespace nivora
