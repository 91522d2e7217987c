#pragma once

#include "core/base/shared.h"

namespace nivora {

/// The parameters that hold for every receive mode, in the order of their file par_userint.
/// Menus and set-up screens change them; while a mode runs they are read-only.
struct UserParameters {
    int vga_mode = 0;          ///< only kept in the file
    int screen_width_pct = 0;  ///< per cent of the desktop, or minus the width in pixels
    int screen_height_pct = 0; ///< likewise
    int font_scale = 0;        ///< 1 to 5: a bitmap font; 0: the system font of par_userfont
    int mouse_speed = 0;       ///< only kept in the file
    int max_dma_rate = 0;      ///< sound blocks per second
    int process_priority = 0;  ///< 0 normal to 3 realtime
    int native_alsa = 0;       ///< USE_PA_* bits and the audio library's file choice
    int rx_input_mode = 0;     ///< DWORD_INPUT and its fellows; -1 before the input is set up
    int rx_rf_channels = 0;
    int rx_ad_channels = 0;
    int rx_ad_speed = 0;     ///< Hz
    int rx_ad_device_no = 0; ///< a sound card, or DEV_*
    int rx_ad_mode = 0;      ///< the receiver driver's own choice
    int rx_da_mode = 0;      ///< only kept in the file
    int rx_da_device_no = 0; ///< a sound card, DEV_NOT_DEFINED or DEV_DISABLED
    int rx_min_da_speed = 0; ///< Hz
    int rx_max_da_speed = 0; ///< Hz
    int rx_max_da_channels = 0;
    int rx_max_da_bytes = 0;
    int rx_min_da_channels = 0;
    int rx_min_da_bytes = 0;
    int rx_soundcard_radio = 0; ///< RADIO_*
    int converter_hz = 0;
    int converter_mhz = 0;
    int converter_mode = 0;
    int network_flag = 0; ///< NET_SEND_* in the low half, NET_RECEIVE_* in the high half
    int tx_ad_speed = 0;  ///< Hz
    int tx_da_speed = 0;  ///< Hz
    int tx_ad_device_no = 0;
    int tx_da_device_no = 0;
    int tx_da_channels = 0;
    int tx_ad_channels = 0;
    int tx_da_bytes = 0;
    int tx_ad_bytes = 0;
    int tx_enable = 0;
    int tx_pilot_tone_db = 0;
    int tx_pilot_microsec = 0;
    int tx_soundcard_radio = 0; ///< RADIO_*
    int operator_skil = 0;      ///< OPERATOR_*
    int max_blocked_cpus = 0;   ///< processors the program may keep busy
    int timer_resolution = 0;   ///< ms; only kept in the file
    int autostart = 0;          ///< menu letter of the mode to start at once, or 0
    int rx_ad_latency = 0;
    int rx_da_latency = 0;
    int tx_ad_latency = 0;
    int tx_da_latency = 0;
    int sample_shift = 0; ///< samples between I and Q
    int min_dma_rate = 0; ///< sound blocks per second
    int use_extio = 0;
    int extio_type = 0;
    int transceiver_mode = 0;
    int ptt_control = 0;
    int check = 0;

    bool operator==(const UserParameters&) const = default;
};

inline constexpr int UI_CHECK_VALUE = 2230408;

inline constexpr int OPERATOR_NEWCOMER = 1;
inline constexpr int OPERATOR_NORMAL = 2;
inline constexpr int OPERATOR_EXPERT = 3;

// Bits of rx_input_mode.
inline constexpr int DWORD_INPUT = 0x01;
inline constexpr int TWO_RF_CHANNELS = 0x02;
inline constexpr int IQ_DATA = 0x04;
inline constexpr int BYTE_INPUT = 0x08;
inline constexpr int DIGITAL_IQ = 0x20;
inline constexpr int FLOAT_INPUT = 0x40;
inline constexpr int QWORD_INPUT = 0x80;

inline UserParameters ui;

/// What the main menu restores `ui` from, so that a recording's header does not outlive its run.
inline UserParameters UI_SAVED_COPY;

/// `ui` holds values that par_userint does not. Written by the menu thread; ESC reads it.
inline Shared<bool> params_unsaved = false;

inline void save_ui_copy() {
    UI_SAVED_COPY = ui;
}

inline void restore_ui_copy() {
    ui = UI_SAVED_COPY;
}

inline bool is_newcomer() {
    return ui.operator_skil == OPERATOR_NEWCOMER;
}

inline bool is_expert() {
    return ui.operator_skil == OPERATOR_EXPERT;
}

} // namespace nivora
