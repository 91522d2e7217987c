/*
 * Runs the speech set-up screen around a live SSB chain. Each turn of SpeechSetup::run limits the
 * parameters, opens a chain for them, transmits until a key ends it, closes the transmitter and
 * only then obeys the key, so that a new value is typed while no chain runs. During transmission
 * the taps feed the meters and the curves, which are redrawn at most every 0.2 s. Page, graph and
 * scale belong to the object and outlast each chain.
 */
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/tx_carrier.h"
#include "streams/sound/snd.h"
#include "transmitter/setup/speech_meters.h"
#include "transmitter/setup/speech_pages.h"
#include "transmitter/setup/tx_screens.h"
#include "transmitter/ssb/ssb_chain.h"
#include "transmitter/transmitter.h"
#include "transmitter/tx_window_file.h"
#include "transmitter/txproc_file.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int PROMPT_ROW = 20;
constexpr double REDRAW_SECONDS = 0.2;

/// The chain is built anew after every key but the arrows, so that its sizes follow the parameters at once.
class SpeechSetup {
public:
    void run() {
        for (int key = KEY_NONE; key != 'X' && !kill_all_flag;) {
            clamp_ssbproc();
            tx_fq_offset = ssbproc.freq_shift;
            SsbChain* const chain = open_ssb_chain();
            // Without a chain the page is shown all the same, so that the operator can correct the
            // parameters that stood in its way.
            key = chain ? transmit_until_key(*chain) : explain_refusal();
            close_transmitter();
            obey(key);
        }
    }

private:
    // Needs pages_ to be filled by show_page. Both ways to a key do that first, except at
    // shutdown, when obey returns before it looks at a page.
    const SpeechPage& page() const { return pages_[spproc_page_]; }

    /// A digit that the page does not have selects its last graph.
    const SpeechPage::Graph& graph() const {
        const auto found = std::ranges::find(page().graphs, spproc_graph_, &SpeechPage::Graph::digit);
        return found != page().graphs.end() ? *found : page().graphs.back();
    }

    void show_page(double low_hz, double high_hz) {
        pages_ = speech_pages(low_hz, high_hz);
        nvr_clear_screen();
        int row = 0;
        for (const std::string& line : page().text)
            text_at_cell(0, row++, line);
        show_graph_menu();
        {
            const TextColour keys(YELLOW);
            show_file_keys(7);
            text_at_cell(0, 8, "Arrow up/down to change spectrum scale.  F3 to toggle output");
        }
        show_tx_output_toggle(61, 8);
        // Rows 10 to 18 in steps of two, the same as those of the bars in SpeechMeters.
        row = 10;
        for (const SpeechPage& listed : pages_) {
            text_at_cell(0, row, format("'%c' =", listed.key));
            text_at_cell(6, row, listed.name, &listed == &page() ? WHITE : GREY);
            row += 2;
        }
        SpeechMeters::show_labels();
    }

    void show_graph_menu() const {
        int row = 0;
        for (const SpeechPage::Graph& listed : page().graphs)
            text_at_cell(
                70, row++,
                format("%c=%s %s", listed.digit, listed.label, listed.label_end ? listed.label_end : ""),
                &listed == &graph() ? LIGHT_GREEN : GREY);
    }

    int explain_refusal() {
        if (kill_all_flag)
            return KEY_NONE;
        show_page(ssbproc.lowest_freq, ssbproc.highest_freq);
        text_at_cell(
            0, PROMPT_ROW + 2,
            format("Error %d: the passband is too wide for these sampling speeds.", ERR_SPEECH_BAND_TOO_WIDE),
            LIGHT_RED);
        text_at_cell(0, PROMPT_ROW + 3,
                     "Lower the high cut-off ('H' on the page 'M'), or choose faster TX streams.", LIGHT_RED);
        return await_upper_key();
    }

    int transmit_until_key(SsbChain& chain) {
        const SsbLayout& layout = chain.layout();
        show_page(layout.ssb_first_bin * layout.ssb_bin_hz, layout.ssb_last_bin * layout.ssb_bin_hz);
        // A micsize of 1024 at 48000 Hz gives an FFT time of 21.3 ms.
        text_at_cell(40, screen_last_row,
                     format("FFT:%.1f ms  ADC:%.1f ms  DAC:%.1f ms ph %d",
                            1000.0 * layout.micsize / ui.tx_ad_speed, 1000 / snd[TXAD].interrupt_rate,
                            1000 / snd[TXDA].interrupt_rate, layout.ssb_shift_bins % 2));

        SpeechMeters meters(layout);
        SpeechGraph curves(layout);
        bool fresh = false;
        // The callback refers to locals of this call, so it must not run after the return; run
        // closes the transmitter straight afterwards.
        chain.watch([&](const SpeechTaps& taps) {
            meters.take(taps);
            curves.take(taps);
            fresh = true;
        });
        const auto redraw_when_due = [&, due = 0.0]() mutable {
            // The flag is cleared before the time is looked at, so a block that comes too early is
            // used up and a later one brings the redraw. It also ensures that curves has taken a
            // block before it is shown. As due starts at 0, the first block is drawn at once.
            if (!std::exchange(fresh, false) || nvr_current_time() < due)
                return;
            due = nvr_current_time() + REDRAW_SECONDS;
            meters.show(graph().curve.tap);
            curves.show(graph().curve, spproc_scale_, mute_threshold());
            show_margin(chain);
        };

        nvr_start_thread(THREAD_TXAD);
        const int key =
            run_chain_until_key(chain, redraw_when_due, [this](int pressed) { return rescale(pressed); });
        stop_thread(THREAD_TXAD);
        return key;
    }

    float mute_threshold() const {
        // Thresholds of 30 and 40 dB give -20 dB, a power of 0.01. Pages other than 'Q' get
        // infinity, so nothing there is drawn in red.
        const auto threshold_db = static_cast<float>(ssbproc.mic_t_threshold + ssbproc.mic_f_threshold - 90);
        return page().key == 'Q' ? std::pow(10.0f, threshold_db / 10) : HUGE_VALF;
    }

    static void show_margin(const SsbChain& chain) {
        // What remains of the lowest fill after one block: 960 frames less 480 are 10.0 ms at
        // 48000 Hz.
        const double spare_frames = chain.output().tx_min_fill() - snd[TXDA].block_frames;
        if (chain.regulator().has_target())
            text_at_cell(0, screen_last_row,
                         format("D/A margin %.1f ms  ", 1000 * spare_frames / ui.tx_da_speed));
    }

    bool rescale(int key) {
        // One step up lifts the curve by about 1.2 % of the screen height, and one step down
        // lowers it by slightly less. The result true marks the key as dealt with, so that the
        // chain goes on.
        spproc_scale_ *= key == KEY_UP ? 1.5f : key == KEY_DOWN ? 1 / 1.35f : 1;
        return key == KEY_UP || key == KEY_DOWN;
    }

    static void ask(const SpeechPage::Entry& entry) {
        // The graph begins on this same row, so its remains have to go before the prompt is
        // written.
        clear_rows(PROMPT_ROW, PROMPT_ROW);
        text_at_cell(0, PROMPT_ROW, entry.prompt);
        // With units other than 1 a decimal number is typed, and it is rounded only after the
        // scaling, so that its fraction is kept.
        ssbproc.*entry.field =
            entry.units == 1 ? enter_int(entry.column, PROMPT_ROW, entry.width, entry.minimum, entry.maximum)
                             : saturate_round(entry.units * enter_float(entry.column, PROMPT_ROW, entry.width,
                                                                        entry.minimum, entry.maximum));
    }

    void obey(int key) {
        if (kill_all_flag)
            return;
        // The page's own entries come first, so a letter can have a different meaning on each
        // page; 'T' is treble on one and a time constant on another.
        const auto& entries = page().entries;
        if (const auto entry = std::ranges::find(entries, key, &SpeechPage::Entry::key);
            entry != entries.end())
            ask(*entry);
        else if (const auto chosen = std::ranges::find(pages_, key, &SpeechPage::key); chosen != pages_.end())
            spproc_page_ = chosen - pages_.begin();
        else if (key >= '0' && key <= '9')
            spproc_graph_ = key;
        else
            obey_common_key(key, MAX_TXPROC_NUMBER);
    }

    std::vector<SpeechPage> pages_;
    std::size_t spproc_page_ = 0;
    // The key code of the digit, not its value. It stays when the page changes, and graph() copes
    // with a digit that the new page lacks.
    int spproc_graph_ = '1';
    float spproc_scale_ = 0.3f;
};

} // namespace

void spproc_setup_screen() {
    rx_mode = RX_MODE_SSB;
    // Kept because read_tg_par can replace the number; it is put back before the parameters are
    // read and once more on leaving.
    const int file_number = tg.spproc_no;
    read_tg_par();
    tg.spproc_no = file_number;
    if (!read_txproc_par())
        ssbproc_defaults();
    tx_output_on = false;
    SpeechSetup().run();
    tx_output_on = false;
    // SpeechSetup::run set this from freq_shift, and the shift must not outlast the screen.
    tx_fq_offset = 0;
    tg.spproc_no = file_number;
}

} // namespace nivora
