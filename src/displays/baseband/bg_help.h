/*
 * Names the numbers that tie the baseband window's buttons, fields and other areas to their help
 * texts. A number has to agree with its entry in the help file, so changing one here alone would
 * bring up the wrong text.
 */
#pragma once

// The baseband window's entries in help.nvr.
namespace nivora {

inline constexpr int HELP_BG_GAIN_BAR = 33;
inline constexpr int HELP_BG_SPECTRUM = 34;
// Goes with the button that divides `bg.yrange` by 1.5; the next one multiplies it.
inline constexpr int HELP_BG_EXPAND = 35;
inline constexpr int HELP_BG_CONTRACT = 36;
inline constexpr int HELP_BG_RAISE = 37;
inline constexpr int HELP_BG_LOWER = 38;
// Finer halves `bg.bandwidth` and coarser doubles it.
inline constexpr int HELP_BG_FINER = 39;
inline constexpr int HELP_BG_COARSER = 40;
inline constexpr int HELP_BG_OSCILLOSCOPE = 41;
inline constexpr int HELP_BG_OSCILLOSCOPE_UP = 42;
inline constexpr int HELP_BG_OSCILLOSCOPE_DOWN = 43;
inline constexpr int HELP_BG_MORE_PIXELS = 44;
inline constexpr int HELP_BG_FEWER_PIXELS = 45;
inline constexpr int HELP_BG_LIMITER = 46;
inline constexpr int HELP_BG_OUTPUT_MODE = 47;
inline constexpr int HELP_BG_DELAY = 48;
inline constexpr int HELP_BG_XY = 49;
inline constexpr int HELP_BG_CHANNELS = 50;
inline constexpr int HELP_BG_SAMPLE_BITS = 51;
inline constexpr int HELP_BG_COH_FACTOR = 52;
inline constexpr int HELP_BG_DELAY_POINTS = 53;
// The numbers leave gaps from here on, so the one after the last used is not sure to belong to
// this window.
inline constexpr int HELP_BG_WATERFALL_AVERAGES = 61;
inline constexpr int HELP_BG_AVERAGES = 63;
inline constexpr int HELP_BG_WATERFALL_ZERO = 64;
inline constexpr int HELP_BG_WATERFALL_GAIN = 66;
inline constexpr int HELP_BG_AGC = 79;
inline constexpr int HELP_BG_AGC_ATTACK = 80;
inline constexpr int HELP_BG_AGC_RELEASE = 81;
inline constexpr int HELP_BG_FILTER_KIND = 88;
inline constexpr int HELP_BG_EDGE = 100;
inline constexpr int HELP_BG_ARROW_MODE = 319;
inline constexpr int HELP_BG_NOTCH = 320;
inline constexpr int HELP_BG_NOTCH_WIDTH = 321;
inline constexpr int HELP_BG_NOTCH_POSITION = 322;
inline constexpr int HELP_BG_FM_MODE = 326;
inline constexpr int HELP_BG_FM_BANDWIDTH = 327;
inline constexpr int HELP_BG_CH2_PHASE = 328;
inline constexpr int HELP_BG_FILTER_SHIFT = 329;
inline constexpr int HELP_BG_WHEEL_STEP = 376;
inline constexpr int HELP_BG_FFT3_SIZE = 377;
inline constexpr int HELP_BG_OUTPUT_MODE_NUMBER = 378;
inline constexpr int HELP_BG_BFO_LINE = 379;
// The order falls back from 379 to 330 here: look through the whole list, not just its end, before
// giving out a number.
inline constexpr int HELP_BG_FM_STEREO = 330;
inline constexpr int HELP_BG_AGC_HANG = 331;
inline constexpr int HELP_BG_SQUELCH_LEVEL = 336;
inline constexpr int HELP_BG_SQUELCH_POINT = 337;
inline constexpr int HELP_BG_SQUELCH_TIME = 338;

} // namespace nivora
