#pragma once

// The codes by which par_userint names hardware. They are stored, so they never change.
namespace nivora {

/// ui.rx_ad_device_no, where it is not the number of a sound card.
enum InputDevice {
    DEV_EXTIO_CALLBACK = -4,
    DEV_NETWORK = -3,
    DEV_DISABLED = -2,
    DEV_NOT_DEFINED = -1,
    DEV_SDR14 = 10000,
    DEV_SDRIQ,
    DEV_PERSEUS,
    DEV_SDRIP,
    DEV_EXCALIBUR,
    DEV_RTL2832,
    DEV_MIRICS,
    DEV_BLADERF,
    DEV_PCIE9842,
    DEV_OPENHPSDR,
    DEV_AFEDRI_NET,
    DEV_ELAD_FDMS1,
    DEV_AIRSPY,
    DEV_CLOUDIQ,
    DEV_AIRSPY_HF,
};

/// The control hardware beside a sound card: ui.rx_soundcard_radio and ui.tx_soundcard_radio.
enum SoundcardRadio {
    RADIO_UNDEF,
    RADIO_UNDEF_REVERSED,
    RADIO_QMK,
    RADIO_SI570,
    RADIO_SOFT66,
    RADIO_ELEKTOR,
    RADIO_FCDPROPLUS,
    RADIO_AFEDRI_USB,
};

/// The `ui.extio_type` of a plug-in that only controls hardware whose samples come from a sound card.
inline constexpr int EXTIO_TYPE_SOUNDCARD = 4;

} // namespace nivora
