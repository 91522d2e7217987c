/*
 * Streams samples from a digitizer card into the receive ring, and holds the set-up dialogue and
 * parameter display for it. The dialogue saves the divider, clock correction and resampling factor
 * and selects the resulting rate, which the driver later demands exactly. While running, the card
 * fills two halves of one buffer in turn and calls back after each. The callback decimates that
 * half into the ring and announces the samples. Library, card and buffer belong to the driver
 * object, and their order of destruction matters.
 */
#include "hardware/pcie9842/pcie9842.h"

#include "core/platform/clock.h"
#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/driver_file.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_PCIE9842_PARAMETERS = 1359;
constexpr int ERR_PCIE9842_MEMORY = 1360;
constexpr int ERR_PCIE9842_NO_CARD = 1361;
constexpr int ERR_PCIE9842_BUFFER_SETUP = 1363;
constexpr int ERR_PCIE9842_START = 1364;
constexpr int ERR_PCIE9842_DOUBLE_BUFFER = 1366;
constexpr int ERR_PCIE9842_RESERVED_MEMORY = 1367;
constexpr int ERR_PCIE9842_SAVE = 382268;

using std::int16_t, std::uint16_t, std::uint32_t;

/// Every call but the first gives 0 for success.
struct DaskLibrary : BoundLibrary {
    DaskLibrary() : BoundLibrary("WD-Dask.so") {
        for (const char* name : {"WD_AI_Config", "WD_AI_ContReadMultiChannels", "WD_AI_Set_Mode"})
            entry<void()>(name); // never called, but a library without them is another one
    }
    NIVORA_REQUIRED_AS(WD_Register_Card, int16_t(uint16_t type, uint16_t number));
    NIVORA_REQUIRED_AS(WD_Release_Card, int16_t(uint16_t card));
    NIVORA_REQUIRED_AS(WD_AI_ContBufferSetup,
                       int16_t(uint16_t card, void* buffer, uint32_t samples, uint16_t* id));
    NIVORA_REQUIRED_AS(WD_AI_EventCallBack,
                       int16_t(uint16_t card, int16_t install, int16_t event, void (*callback)()));
    NIVORA_REQUIRED_AS(WD_AI_ContReadChannel,
                       int16_t(uint16_t card, uint16_t channel, uint16_t first_id, uint32_t samples,
                               uint32_t scan_interval, uint32_t sample_interval, uint16_t mode));
    NIVORA_REQUIRED_AS(WD_AI_AsyncClear, int16_t(uint16_t card, uint32_t*, uint32_t*));
    NIVORA_REQUIRED_AS(WD_AI_ContBufferReset, int16_t(uint16_t card));
    NIVORA_REQUIRED_AS(WD_AI_AsyncDblBufferMode, int16_t(uint16_t card, int on));
    NIVORA_REQUIRED_AS(WD_AI_AsyncDblBufferHandled, int16_t(uint16_t card));
    NIVORA_REQUIRED_AS(WD_AI_InitialMemoryAllocated, int16_t(uint16_t card, uint32_t* kilobytes));
};

/// The first card of its type, registered for as long as this lives.
class Card {
public:
    // Registration gives a handle, or a negative number when there is no such card; found() must
    // be checked before the handle is used.
    explicit Card(const DaskLibrary& library)
        : library_(library), handle_(library.WD_Register_Card(TYPE, 0)) {}
    ~Card() {
        // A negative handle was never registered, so there is nothing to release.
        if (found())
            library_.WD_Release_Card(handle_);
    }
    // A copy would release the same card twice.
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    bool found() const { return handle_ >= 0; }
    operator uint16_t() const { return handle_; }

private:
    static constexpr uint16_t TYPE = 48;
    const DaskLibrary& library_;
    const int16_t handle_;
};

constexpr int MAX_DIVIDEND = 20000;

// What the set-up stores and the driver reads back. The limits in lines() keep the dividend from
// being 0, which card_rate divides by.
struct Pcie9842Parms {
    static constexpr const char* file = "par_pcie9842";

    int rate_dividend = 1;
    int resampling_factor = 0; ///< the ring gets one sample for 2^factor
    int freq_adjust = 0;
    int check = 0;

    Lines lines() {
        return {
            {"Rate dividend", &rate_dividend, {.min = 1, .max = MAX_DIVIDEND}},
            {"Resampling factor", &resampling_factor, {.min = 0, .max = 4}},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"Check", &check, {.exactly = 10350}},
        };
    }

    // The rate at which the card samples, with the clock correction applied. With no correction, a
    // dividend of 2 gives 200 MHz / 2 = 100000000 Hz.
    int card_rate() const {
        constexpr double TIME_BASE_HZ = 200e6;
        return saturate(std::rint(TIME_BASE_HZ / rate_dividend * (freq_adjust + FREQ_ADJUST_UNITY)) /
                        FREQ_ADJUST_UNITY);
    }
    // The rate after decimation: 100000000 Hz with a factor of 4 gives 100000000 / 16 = 6250000
    // Hz. A fraction is dropped.
    int ring_rate() const { return card_rate() >> resampling_factor; }
    // Above this factor the ring takes 32-bit samples instead of 16-bit ones. The set-up selects
    // the input format and choose_half_length sizes the buffer by the same test, so they must
    // agree.
    bool needs_32_bits() const { return resampling_factor > REAL16_MAX_SHORT_FACTOR; }
};

class Pcie9842Driver : public ReceiverDriver {
public:
    Pcie9842Driver() {
        // The parameter file must still yield the rate in use exactly; a dividend or factor
        // changed since then stops the driver here.
        require(parms_.ring_rate() == ui.rx_ad_speed, ERR_PCIE9842_PARAMETERS);
        require(card_.found(), ERR_PCIE9842_NO_CARD);
        // Double buffering is switched on before the two halves are made known and before any
        // reading starts.
        require(library_.WD_AI_AsyncDblBufferMode(card_, 1) == 0, ERR_PCIE9842_DOUBLE_BUFFER);
        half_length_ = choose_half_length();
        // One allocation holds both halves. aligned_alloc needs a size that is a multiple of the
        // alignment: a half is a power of two of at least 128 samples, or 256 bytes, so the whole
        // size fits and the second half is aligned too.
        memory_.reset(
            static_cast<int16_t*>(std::aligned_alloc(ALIGNMENT, 2 * half_length_ * sizeof(int16_t))));
        require(memory_ != nullptr, ERR_PCIE9842_MEMORY);
        for (int half = 0; half < 2; ++half)
            require(library_.WD_AI_ContBufferSetup(card_, &memory_[half * half_length_], half_length_,
                                                   &ids_[half]) == 0,
                    ERR_PCIE9842_BUFFER_SETUP);
    }

    // Stops the card before its buffers are withdrawn, and all of this before the members are
    // destroyed and the memory is freed.
    ~Pcie9842Driver() override {
        // The library call takes pointers for these two results, which are not used.
        uint32_t position = 0, count = 0;
        library_.WD_AI_AsyncClear(card_, &position, &count);
        nvr_sleep(50'000); // for a transfer that is under way
        library_.WD_AI_ContBufferReset(card_);
        library_.WD_AI_EventCallBack(card_, 0, HALF_READY_EVENT, nullptr);
    }

    void start() override {
        constexpr uint16_t ASYNCHRONOUS = 2;
        // The callback gets no argument and finds the driver through this pointer, so it must be
        // set before the callback is installed.
        streaming = this;
        require(library_.WD_AI_EventCallBack(card_, 1, HALF_READY_EVENT, pcie9842_callback) == 0,
                ERR_PCIE9842_START);
        // Clears the ring of old samples. This has to come before the reading starts, as the
        // callback writes there from then on.
        std::ranges::fill(timf1.storage(), 0);
        // Only channel 0 is read, so the interval between scans is the same as that between
        // samples.
        require(library_.WD_AI_ContReadChannel(card_, 0, ids_[0], half_length_, parms_.rate_dividend,
                                               parms_.rate_dividend, ASYNCHRONOUS) == 0,
                ERR_PCIE9842_START);
    }

private:
    static constexpr int16_t HALF_READY_EVENT = 1;
    static constexpr int ALIGNMENT = 256;

    /// Samples for one block of the ring, or as many as the card's driver has reserved memory for.
    int choose_half_length() const {
        uint32_t reserved_kb = 0;
        require(library_.WD_AI_InitialMemoryAllocated(card_, &reserved_kb) == 0,
                ERR_PCIE9842_RESERVED_MEMORY);
        const int ring_samples = snd[RXAD].block_bytes / (parms_.needs_32_bits() ? 4 : 2);
        // A block of 8192 bytes with 16-bit samples holds 4096 of them; a factor of 2 needs four
        // times as many from the card, 16384.
        uint32_t length = round_up_to_power_of_2(ring_samples << parms_.resampling_factor);
        // Halving keeps the length a power of two. Those 16384 samples take 32 kB; with 20 kB
        // reserved the length drops to 8192, or 16 kB.
        while (length * sizeof(int16_t) / 1024 > reserved_kb)
            length /= 2;
        // Never less than 128 samples, so that a half still fills one unit of alignment even when
        // little memory is reserved.
        return std::max<int>(length, ALIGNMENT / sizeof(int16_t));
    }

    /// The card fills the two halves in turn, and does not say which.
    static void pcie9842_callback() {
        Pcie9842Driver& self = *streaming;
        self.library_.WD_AI_AsyncDblBufferHandled(self.card_);
        // next_half_ starts at 0, the half whose id is given to the card first, and changes once
        // per call. It stays right only while there is one call for each half filled.
        const std::span half(&self.memory_[self.next_half_ * self.half_length_], self.half_length_);
        store_decimated_real16(ring_feed(), half, self.parms_.resampling_factor);
        self.next_half_ ^= 1;
        // Comes after the samples are stored, so that whoever waits for them finds them in the
        // ring.
        announce_samples();
    }

    // There is one pointer for the whole class, so only one driver can stream at a time.
    static inline Shared<Pcie9842Driver*> streaming;

    // Members are destroyed in reverse order: the card is released first, then the buffer is
    // freed, and the library goes last because releasing the card calls into it.
    const Loaded<DaskLibrary> library_;
    const Pcie9842Parms parms_ = read_parms<Pcie9842Parms>(ERR_PCIE9842_PARAMETERS);
    std::unique_ptr<int16_t[], void (*)(void*)> memory_{nullptr,
                                                        std::free}; // outlives the card, which writes to it
    const Card card_{library_};
    int half_length_ = 0;
    std::array<uint16_t, 2> ids_{};
    int next_half_ = 0;
};

void dialogue() {
    // The library and card are held just for the dialogue and let go when it ends, so the driver
    // can register the card itself.
    const Loaded<DaskLibrary> library;
    const Card card(library);
    if (!card.found())
        give_up("PCIe 9842 not found. (Is driver in place?)");

    Pcie9842Parms parms;
    parms.rate_dividend = ask_int(3, 2, format("Set rate dividend (%d to %d) =>", 1, MAX_DIVIDEND),
                                  {AFTER_PROMPT, 7, 1, MAX_DIVIDEND});
    parms.freq_adjust = ask_freq_adjust(4, "Enter sampling clock error in ppb =>", 40);
    parms.resampling_factor =
        ask_int(3, 6, "Enter resampling factor in powers of two (0-4) =>", {AFTER_PROMPT, 1, 0, 4});
    write_parms(parms, ERR_PCIE9842_SAVE);
    // Selects the rate after resampling, not the card's own, since that is what the driver
    // compares.
    select_input({DEV_PCIE9842, parms.ring_rate(), parms.needs_32_bits() ? DWORD_INPUT : 0});
}

} // namespace

void pcie9842_setup() {
    run_dialogue(dialogue);
}

// Returns the error number when the file cannot be read, with nothing shown, and 0 otherwise.
int pcie9842_show_parms(int& row) {
    Pcie9842Parms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    // The correction is stored in steps of 10 ppb, so 25 is shown as 250 ppb. The sampling rate
    // shown is the card's, before resampling.
    show_parms_line(row, format("Rate dividend = %i, Clk adjust = %.0f ppb  sampling rate %d Resampling %d",
                                parms.rate_dividend, parms.freq_adjust * 10.0, parms.card_rate(),
                                parms.resampling_factor));
    return 0;
}

void pcie9842_input() {
    run_receiver<Pcie9842Driver>(THREAD_9842);
}

} // namespace nivora
