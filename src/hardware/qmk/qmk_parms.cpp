/*
 * Builds one list that ties each name in the settings file to an address inside the global
 * `qmk_parms`, and uses it for reading and writing alike, so the two directions cannot differ. The
 * port settings come first, then the RX corrections, then the TX ones.
 */
#include "hardware/qmk/qmk_parms.h"

#include "core/params/par_file.h"

namespace nivora {
namespace {

using CorrectionKeys = std::array<const char*, 19>;

// Names are paired with values by position alone, so their order must follow the units a to e: 1 +
// 4 + 5 + 4 + 5 = 19.
constexpr CorrectionKeys RX_KEYS{"RXQA",    "RXQB[0]", "RXQB[1]", "RXQB[2]", "RXQB[3]", "RXQC[0]", "RXQC[1]",
                                 "RXQC[2]", "RXQC[3]", "RXQC[4]", "RXQD[0]", "RXQD[1]", "RXQD[2]", "RXQD[3]",
                                 "RXqe[0]", "RXqe[1]", "RXqe[2]", "RXqe[3]", "RXqe[4]"};
constexpr CorrectionKeys TX_KEYS{"TXQA",    "TXQB[0]", "TXQB[1]", "TXQB[2]", "TXQB[3]", "TXQC[0]", "TXQC[1]",
                                 "TXQC[2]", "TXQC[3]", "TXQC[4]", "TXQD[0]", "TXQD[1]", "TXQD[2]", "TXQD[3]",
                                 "TXqe[0]", "TXqe[1]", "TXqe[2]", "TXqe[3]", "TXqe[4]"};

void add_corrections(std::vector<Parameter>& lines, QmkCorrections& crystals, const CorrectionKeys& keys) {
    // Runs on across all five units; the sixth name, for example, meets c[0].
    auto key = keys.begin();
    using Unit = std::span<int>;
    for (const Unit unit :
         {Unit(&crystals.a, 1), Unit(crystals.b), Unit(crystals.c), Unit(crystals.d), Unit(crystals.e)})
        for (int& correction : unit)
            lines.push_back({*key++, &correction});
}

std::vector<Parameter> file_lines() {
    std::vector<Parameter> lines{{"Parport", &qmk_parms.parport},
                                 {"Parport pin", &qmk_parms.parport_pin},
                                 {"Libusb version", &qmk_parms.libusb_version}};
    add_corrections(lines, qmk_parms.rx, RX_KEYS);
    add_corrections(lines, qmk_parms.tx, TX_KEYS);
    return lines;
}

} // namespace

bool read_par_qmk() {
    return static_cast<bool>(read_par_file(PAR_QMK, file_lines()));
}

bool write_par_qmk() {
    return write_par_file(PAR_QMK, file_lines());
}

} // namespace nivora
