#pragma once

#include <array>

namespace nivora {

/// Crystal corrections in Hz, for each channel or sub-band of each unit.
struct QmkCorrections {
    int a = 0;
    std::array<int, 4> b{};
    std::array<int, 5> c{};
    std::array<int, 4> d{};
    std::array<int, 5> e{};
};

/// par_qmk. Changed only by the menus.
struct QmkParameters {
    int parport = 0;         ///< base address; USB2LPT_ADDRESS; or 0 for none
    int parport_pin = 0;     ///< the status pin that carries the acknowledge
    int libusb_version = -1; ///< for the USB2LPT
    QmkCorrections rx{
        .b = {0, -100, 180, -60}, .c = {-230, -100, -100, -100, -300}, .d = {0, -50, -160, -130}};
    QmkCorrections tx; ///< only kept in the file
};

inline QmkParameters qmk_parms;

inline constexpr const char* PAR_QMK = "par_qmk";

/// False, with `qmk_parms` unchanged, when the file is missing or faulty.
bool read_par_qmk();
[[nodiscard]] bool write_par_qmk();

} // namespace nivora
