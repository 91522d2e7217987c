// A single 1 walks through a unit's select register, and a pulse generator's spectrum is measured on each
// channel in turn, so that the unit's filters can be trimmed to a flat response.
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk.h"
#include "hardware/qmk/qmk_units.h"
#include "narrowband/delay_times.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/rings/fft1.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

struct AlignedUnit {
    QmkUnit address;
    int steps;    ///< channels in a sweep
    int parts;    ///< of the spectrum, measured on each channel
    int stride;   ///< points from one channel to the next; 0 for a unit that is not swept
    int level;    ///< 0.01 dB, at the bottom of the screen
    int second_x; ///< where the plot of the second polarization begins
    int lines_to_x;
    int units_ahead; ///< how many of the units above it in the table must answer first

    int points() const { return stride == 0 ? 0 : (steps - 1) * stride + parts; }
};

constexpr std::array<AlignedUnit, 4> UNITS{{
    {QMK_RXQB, 4, 8, 2, 3700, 228, 456, 0},
    {QMK_RXQC, 5, 4, 4, 4200, 300, 600, 1},
    {QMK_RXQD, 4, 4, 4, 5400, 300, 600, 2},
    {QMK_RXQE, 4, 8, 0, 3700, 0, 0, 0},
}};

constexpr int POLARIZATIONS = 2;
constexpr int PIXELS_PER_DB = 100;
constexpr int SETTLING_BYTES_PER_SECOND = 384000;

// Written by the command thread.
Shared<int> chosen_unit = -1;
Shared<int> level_offset; ///< 0.01 dB

/// The name without its "RX".
const char* short_name(QmkUnit unit) {
    return qmk_unit_name(unit) + 2;
}

void qmk_align_bit(bool bit) {
    const int data = bit ? 0 : QMK_DATA_LOW;
    for (const int lines : {data | QMK_CLOCK_LOW, data}) {
        parport_set_control(lines);
        nvr_sleep(1000);
    }
    nvr_sleep(1000);
}

/// Clocks one bit and strobes it into the unit. False when the unit does not acknowledge.
bool shift_into(QmkUnit unit, bool bit) {
    parport_select_unit(0);
    qmk_align_bit(bit);
    parport_select_unit(unit);
    nvr_sleep(1000);
    return parport_acknowledges(bit);
}

bool unit_answers(QmkUnit unit) {
    bool answers = true;
    for (const bool bit : {false, false, true, false})
        answers &= shift_into(unit, bit);
    parport_select_unit(0);
    return answers;
}

/// Waits for the input and lets it pass. False when the thread is to stop.
bool await_input() {
    const Timf1Ring::Reader input = timf1_wideband();
    const bool running = await_rings(THREAD_TUNE, [&](auto stop) { input.await_data(1, stop); });
    input.move_to(timf1.written());
    return running;
}

bool let_input_pass(int bytes) {
    while (bytes > 0) {
        const auto before = timf1_wideband().position();
        if (!await_input())
            return false;
        bytes -= int(timf1_wideband().position() - before);
    }
    return true;
}

const AlignedUnit* select_unit() {
    level_offset = 0;
    nvr_clear_screen();
    text_at_cell(5, 5, "Select unit");
    int row = 7;
    for (const char* choice : {"A=RXQB", "B=RXQC", "C=RXQD", "D=RXQE", "X=Exit (calibrate)"})
        text_at_cell(8, row++, choice);
    nvr_refresh_screen();
    while (chosen_unit < 0)
        if (!await_input())
            return nullptr;

    const AlignedUnit& unit = UNITS[chosen_unit];
    for (const AlignedUnit& ahead : std::span(UNITS).first(unit.units_ahead)) {
        if (!unit_answers(ahead.address)) {
            text_at_cell(10, 12, format("No response from RX%s", short_name(ahead.address)), LIGHT_RED);
            text_at_cell(15, 15, "Press X");
            nvr_refresh_screen();
            return nullptr;
        }
    }
    return &unit;
}

class Alignment {
public:
    explicit Alignment(const AlignedUnit& unit) : unit_(unit), points_(unit.points()) {}

    void run() {
        level_offset = unit_.level;
        passband_direction = -1;
        nvr_clear_screen();
        text_at_cell(1, 0, "Connect pulse generator to RX");
        text_at_cell(30, 0, short_name(unit_.address));
        for (int step = 1; step < unit_.steps; ++step)
            shift_into(unit_.address, false);

        for (int step = 0;; step = (step + 1) % unit_.steps) {
            const bool answered = shift_into(unit_.address, step == 0 && !points_.empty());
            if (!settle() || !measure(step))
                return;
            if (step == unit_.steps - 1)
                plot_sweep();
            text_at_cell(1, 1, format("%.1f dB  ", level_offset / 100.0));
            text_at_cell(20, 1, answered ? std::string(30, ' ') : "No response from parallel port",
                         LIGHT_RED);
            nvr_refresh_screen();
        }
    }

private:
    struct Point {
        std::array<double, POLARIZATIONS> power{};
        int channels = 0; ///< that reach this point
        std::array<int, POLARIZATIONS> shown_y{screen_height / 2, screen_height / 2};
    };

    /// Lets what was received on the previous channel go by.
    static bool settle() {
        const DelayTimes delays = buffer_delay_times();
        const int on_its_way = saturate((delays.ad + delays.fft1 + 0.01) * SETTLING_BYTES_PER_SECOND);
        return let_input_pass(on_its_way + 3 * timf1_blockbytes);
    }

    bool measure(int step) {
        const int position = timf1.index(timf1.written() - timf1_wake_bytes - 2 * timf1_blockbytes);
        run_fft1(position, 0);
        // The levels of the table go with one transform for each wake-up of the measuring time.
        const int wakes = (qmk_alignment_bytes + timf1_wake_bytes - 1) / timf1_wake_bytes;
        for (int part = 0; part < unit_.parts && !points_.empty(); ++part) {
            Point& point = points_[step * unit_.stride + part];
            ++point.channels;
            for (int polarization = 0; polarization < POLARIZATIONS; ++polarization)
                point.power[polarization] += wakes * part_power(part, polarization);
        }
        return let_input_pass(qmk_alignment_bytes);
    }

    /// With the desired response divided out, where that is above a tenth.
    double part_power(int part, int polarization) const {
        const auto bins = fft1_transform(0);
        const int part_bins = fft1_size / unit_.parts;
        double sum = 0;
        for (int bin = part * part_bins; bin < (part + 1) * part_bins; ++bin) {
            const int mirrored = fft1_size - 1 - bin;
            const double weight = 0.001 / (fft1_desired[mirrored] * fft1_desired[mirrored]);
            if (weight < 0.1)
                sum += weight * std::norm(bins[POLARIZATIONS * bin + polarization] *
                                          fft1_filtercorr[POLARIZATIONS * mirrored + polarization]);
        }
        return sum;
    }

    void plot_sweep() {
        constexpr int BOX = 8;
        constexpr int PITCH = 12;
        for (int i = 0; i < std::ssize(points_); ++i) {
            Point& point = points_[i];
            for (int polarization = 0; polarization < POLARIZATIONS; ++polarization) {
                const int x = (polarization == 0 ? 30 : unit_.second_x) + PITCH * i;
                const double level =
                    10 * PIXELS_PER_DB * std::log10(point.power[polarization] / point.channels);
                int& y = point.shown_y[polarization];
                nvr_fill_box(x, y, BOX, BOX, BLACK);
                y = clamp_to_int(screen_height - (level - level_offset), 30, screen_height - BOX - 1);
                nvr_fill_box(x, y, BOX, BOX, polarization == 0 ? LIGHT_GREEN : LIGHT_MAGENTA);
            }
            point.power = {};
            point.channels = 0;
        }
        if (!points_.empty())
            for (const int db : {-1, 0, 1})
                nvr_hline(0, screen_height / 2 + db * PIXELS_PER_DB, unit_.lines_to_x, GREY);
    }

    const AlignedUnit& unit_;
    std::vector<Point> points_;
};

} // namespace

void qmk_alignment() {
    chosen_unit = -1;
    const AlignedUnit* const unit = select_unit();
    if (unit && mode_result == RESULT_NONE)
        Alignment(*unit).run();
    while (await_input()) {
    }
}

void qmk_alignment_key(int key) {
    if (key >= 'A' && key < 'A' + std::ssize(UNITS))
        chosen_unit.replace(-1, key - 'A');
    else if (key == '+' || key == '-')
        level_offset += key == '+' ? -PIXELS_PER_DB : PIXELS_PER_DB;
}

} // namespace nivora
