#pragma once

#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <array>
#include <cstdint>

// The Excalibur's library and parameter files, for its input thread and its set-up.
namespace nivora {

inline constexpr const char* EXCALIBUR_SERIAL_FILE = "par_excalibur_sernum";

/// One of the settings of the down-converter.
struct DdcInfo {
    std::int32_t sample_rate; ///< Hz
    std::int32_t bandwidth;   ///< Hz
    std::int32_t bits;        ///< 16 or 32
};

struct ExcaliburCallbacks {
    void (*intermediate)(const void*, std::uint32_t, std::uint16_t adc_amplitude, std::uint32_t,
                         std::uintptr_t);
    void (*samples)(const void* pairs, std::uint32_t count, std::uint32_t bits, std::uintptr_t);
    std::array<void (*)(), 14> further_streams{};
};

/// The calls that can fail give 0 when they do.
struct ExcaliburLibrary : BoundLibrary {
    using Handle = std::int32_t;

    /// If the file cannot be loaded, throws Unusable with `complaint` and the path.
    explicit ExcaliburLibrary(const char* complaint);

    NIVORA_OPTIONAL_AS(GetDeviceList, std::int32_t(void* records, std::uint32_t bytes));
    NIVORA_REQUIRED_AS(OpenDevice, Handle(const char* serial));
    NIVORA_REQUIRED_AS(CloseDevice, int(Handle));
    NIVORA_REQUIRED_AS(GetDeviceInfo, int(Handle, void* record, std::uint32_t bytes));
    NIVORA_REQUIRED_AS(SetDDC1, int(Handle, std::uint32_t type));
    NIVORA_REQUIRED_AS(SetDDC1Frequency, int(Handle, std::uint32_t hz));
    NIVORA_REQUIRED_AS(StartDDC1, int(Handle, std::uint32_t frames));
    NIVORA_REQUIRED_AS(SetMWFilter, int(Handle, int on));
    NIVORA_REQUIRED_AS(SetAttenuator, int(Handle, std::uint32_t db));
    NIVORA_REQUIRED_AS(SetCallbacks, int(Handle, const ExcaliburCallbacks*, std::uintptr_t value));
    NIVORA_REQUIRED_AS(SetPower, int(Handle, int on));
    NIVORA_REQUIRED_AS(SetDithering, int(Handle, int on));
    NIVORA_REQUIRED_AS(StartIF, int(Handle, std::uint16_t period_ms));
    NIVORA_REQUIRED_AS(StopIF, int(Handle));
    NIVORA_REQUIRED_AS(StopDDC1, int(Handle));
    NIVORA_REQUIRED_AS(GetDDCInfo, int(Handle, std::uint32_t type, DdcInfo*));
};

/// The serial numbers of the first sixteen units.
std::vector<std::string> excalibur_list_devices();

/// The library and, once `open` has succeeded, a unit that is switched on.
class Excalibur {
public:
    Excalibur();
    ~Excalibur();
    Excalibur(const Excalibur&) = delete;
    Excalibur& operator=(const Excalibur&) = delete;

    bool open(const std::string& serial);

    const ExcaliburLibrary* operator->() const { return &library_; }
    ExcaliburLibrary::Handle handle() const { return handle_; }
    int ddc_type_count() const { return ddc_type_count_; }

private:
    const ExcaliburLibrary library_{"Unable to load "};
    ExcaliburLibrary::Handle handle_ = -1;
    int ddc_type_count_ = 0;
};

struct ExcaliburParms {
    static constexpr const char* file = "par_excalibur";
    static constexpr double NOMINAL_CLOCK_HZ = 100e6;

    int rate_no = 0;
    int nominal_rate = 0;              ///< Hz
    int clock_adjust = 0;              ///< Hz; corrects the rate only
    int mw_filter_maxfreq = 1'800'000; ///< Hz: the medium-wave filter is on for a passband wholly above this
    int dither = 1;
    int check = 0;

    Lines lines() {
        return {
            {"Rate no", &rate_no, {.min = 0}},
            {"Sampl. rate", &nominal_rate},
            {"Sampl. clk adjust", &clock_adjust, CLOCK_SHIFT_LIMITS},
            {"MW filter maxfreq", &mw_filter_maxfreq},
            {"Dither", &dither},
            {"Check", &check, {.exactly = 316}},
        };
    }

    double clock_hz() const { return NOMINAL_CLOCK_HZ + clock_adjust; }
    double rate() const { return nominal_rate * clock_hz() / NOMINAL_CLOCK_HZ; }
};

} // namespace nivora
