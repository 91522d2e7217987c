/*
 * Holds the fixed traits of the thread slots in a constant table, indexed directly by slot number.
 * Both accessors read it without a range check, so the slot must be below THREAD_COUNT.
 */
#include "core/threads/slot_table.h"

namespace nivora {

namespace {

using enum Priority;

// Rows must stand in the order of ThreadSlot, because nothing in a row names its slot: one
// inserted or left out shifts all that follow. Too few rows would still compile, with the last
// ones empty. The fields are name, priority, event and, where given, the library_starter mark,
// which makes the kill code wait for a thread without commanding it to stop. Several slots may
// share an event, as Ndsp and TxTe do, while F1b1 to F1b6 take six consecutive ones.
constexpr std::array<SlotTraits, THREAD_COUNT> slot_table{{
    {"RxAD", TIME_CRITICAL, EV_NONE},
    {"Rxrn", TIME_CRITICAL, EV_NONE},
    {"Rxfn", TIME_CRITICAL, EV_NONE},
    {"Rxfi", TIME_CRITICAL, EV_NONE},
    {"SR14", TIME_CRITICAL, EV_NONE},
    {"RxDA", TIME_CRITICAL, EV_RXDA_RESYNC},
    {"Scre", NORMAL, EV_SCREEN_WAKE},
    {"TxAD", TIME_CRITICAL, EV_NONE},
    {"TxDA", TIME_CRITICAL, EV_TXDA_TICK},
    {"Wdsp", HIGHEST, EV_WDSP_WAKE},
    {"Ndsp", HIGHEST, EV_NDSP_WAKE},
    {"Cmds", NORMAL, EV_KEYBOARD},
    {"TxTe", HIGHEST, EV_NDSP_WAKE},
    {"PowT", NORMAL, EV_NDSP_WAKE},
    {"ADte", NORMAL, EV_WDSP_WAKE},
    {"C_IQ", NORMAL, EV_NDSP_WAKE},
    {"C_in", NORMAL, EV_WDSP_WAKE},
    {"C_fi", NORMAL, EV_NDSP_WAKE},
    {"Tune", NORMAL, EV_WDSP_WAKE},
    {"Serv", NORMAL, EV_NONE},
    {"Pers", TIME_CRITICAL, EV_PERSEUS_WAKE},
    {"Radr", HIGHEST, EV_NDSP_WAKE},
    {"fft2", HIGHEST, EV_FFT2_WAKE},
    {"Tf2 ", HIGHEST, EV_TF2_WAKE},
    {"RxDB", TIME_CRITICAL, EV_RXDB_WAKE},
    {"Sys ", NORMAL, EV_SYS_COMMAND},
    {"SRIP", TIME_CRITICAL, EV_NONE},
    {"Exca", TIME_CRITICAL, EV_NONE},
    {"Hwar", NORMAL, EV_NONE},
    {"ExIO", TIME_CRITICAL, EV_EXTIO_BLOCK},
    {"WRAW", NORMAL, EV_WRAW_WAKE},
    {"RTL ", TIME_CRITICAL, EV_SDR_CALLBACK},
    {"RTLs", NORMAL, EV_NONE, true},
    {"Miri", TIME_CRITICAL, EV_SDR_CALLBACK},
    {"Blad", TIME_CRITICAL, EV_SDR_CALLBACK},
    {"9842", TIME_CRITICAL, EV_SDR_CALLBACK},
    {"HPSD", TIME_CRITICAL, EV_NONE},
    {"MIRs", NORMAL, EV_NONE, true},
    {"Bl_s", NORMAL, EV_NONE, true},
    {"Afed", TIME_CRITICAL, EV_NONE},
    {"F1c1", HIGHEST, EV_F1C1_WAKE},
    {"F1b1", HIGHEST, EV_F1B_WAKE + 0},
    {"F1b2", HIGHEST, EV_F1B_WAKE + 1},
    {"F1b3", HIGHEST, EV_F1B_WAKE + 2},
    {"F1b4", HIGHEST, EV_F1B_WAKE + 3},
    {"F1b5", HIGHEST, EV_F1B_WAKE + 4},
    {"F1b6", HIGHEST, EV_F1B_WAKE + 5},
    {"Elad", NORMAL, EV_NONE},
    {"FDMs", NORMAL, EV_NONE, true},
    {"AIR ", TIME_CRITICAL, EV_SDR_CALLBACK},
    {"ClIQ", TIME_CRITICAL, EV_NONE},
    {"Send", NORMAL, EV_SEND_WAKE},
    {"AHF+", TIME_CRITICAL, EV_SDR_CALLBACK},
}};

} // namespace

// The reference is to constant static storage and stays valid for the whole run.
const SlotTraits& slot_traits(ThreadSlot slot) {
    return slot_table[slot];
}

const char* thread_name(ThreadSlot slot) {
    return slot_table[slot].name;
}

} // namespace nivora
