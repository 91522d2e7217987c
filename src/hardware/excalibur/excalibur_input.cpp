#include "hardware/excalibur/excalibur.h"

#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/par_file.h"
#include "core/platform/files.h"
#include "hardware/dispatch.h"
#include "hardware/excalibur/excalibur_device.h"
#include "hardware/receivers/input_loop.h"
#include "streams/input_block.h"
#include "streams/sound/snd.h"

#include <cstdio>

namespace nivora {
namespace {

constexpr int ERR_EXCALIBUR_NO_SERIAL_FILE = 1333;
constexpr int ERR_EXCALIBUR_NO_SERIAL = 1334;
constexpr int ERR_EXCALIBUR_PARAMETERS = 1337;
constexpr int ERR_EXCALIBUR_RATE = 1338;
constexpr int ERR_EXCALIBUR_START_DDC = 61125;
constexpr int ERR_EXCALIBUR_START_IF = 61126;

void excalibur_callback(const void* pairs, std::uint32_t count, std::uint32_t bits, std::uintptr_t) {
    ring_feed().copy(bytes_at(pairs, std::size_t{count} * (bits == 32 ? 8 : 4)));
    announce_samples();
}

/// The level at the A/D converter, which sees far more of the spectrum than the ring does.
void excalibur_if_callback(const void*, std::uint32_t, std::uint16_t adc_amplitude, std::uint32_t,
                           std::uintptr_t) {
    if (adc_amplitude > ad_peak[0])
        ad_peak[0] = adc_amplitude;
}

constexpr ExcaliburCallbacks CALLBACKS{excalibur_if_callback, excalibur_callback};

std::string read_serial() {
    const std::optional<std::string> text = read_text_file(EXCALIBUR_SERIAL_FILE, PAR_FILE_MAX_BYTES);
    if (!text)
        throw_error_text(ERR_EXCALIBUR_NO_SERIAL_FILE); // the set-up writes it anew
    char serial[10];
    if (std::sscanf(text->c_str(), "%9s", serial) != 1)
        throw_error_text(ERR_EXCALIBUR_NO_SERIAL);
    return serial;
}

/// The file that the set-up writes. Without a sound one the operator is shown how to make it anew.
ExcaliburParms read_set_up(int ddc_types) {
    ExcaliburParms parms;
    const Lines lines = parms.lines();
    if (!read_par_file(parms.file, lines) || !within_limits(lines) || parms.rate_no >= ddc_types)
        throw_error_text(ERR_EXCALIBUR_PARAMETERS);
    return parms;
}

class ExcaliburDriver : public ReceiverDriver {
public:
    ExcaliburDriver() {
        search_for_device({.draw = draw_on_last_row, .pause_s = 0.03}, [&] { return unit_.open(serial_); });
        parms_ = read_set_up(unit_.ddc_type_count());
        require_rate_near(parms_.rate(), 1e-4, ERR_EXCALIBUR_RATE);
        adopt_exact_rate(parms_.rate());
    }

    ~ExcaliburDriver() override {
        if (!started_)
            return;
        unit_->StopDDC1(unit_.handle());
        unit_->StopIF(unit_.handle());
    }

    void start() override {
        constexpr int LEVEL_PERIOD_MS = 500;
        unit_->SetDDC1(unit_.handle(), parms_.rate_no);
        unit_->SetCallbacks(unit_.handle(), &CALLBACKS, 0);
        unit_->SetDithering(unit_.handle(), parms_.dither);
        require(unit_->StartDDC1(unit_.handle(), snd[RXAD].block_frames) != 0, ERR_EXCALIBUR_START_DDC);
        started_ = true;
        require(unit_->StartIF(unit_.handle(), LEVEL_PERIOD_MS) != 0, ERR_EXCALIBUR_START_IF);
        send_frequency();
        settle_gain();
        send_gain();
    }

    void send_gain() override { unit_->SetAttenuator(unit_.handle(), -fg.gain); }

    void send_frequency() override {
        const double hz = reachable_frequency_hz(parms_.clock_hz() / 2);
        const auto sent_hz = saturate_round<std::uint32_t>(hz);
        hardware_freq_error = static_cast<float>(sent_hz - hz);
        unit_->SetDDC1Frequency(unit_.handle(), sent_hz);
        unit_->SetMWFilter(unit_.handle(), parms_.mw_filter_maxfreq <= hz - ui.rx_ad_speed / 2);
    }

private:
    const std::string serial_ = read_serial();
    Excalibur unit_;
    ExcaliburParms parms_;
    bool started_ = false;
};

} // namespace

void excalibur_input() {
    run_receiver<ExcaliburDriver>(THREAD_EXCA);
}

} // namespace nivora
