#include "hardware/extio/extio.h"

#include "core/base/ring.h"
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/window_thread.h"
#include "core/threads/kill.h"
#include "hardware/extio/plugin.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/dialogue.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"

// Loading, starting and stopping a plug-in. Plug-ins may have windows, so this is the window thread's work.
namespace nivora {
namespace {

constexpr int ERR_EXTIO_NO_RATE = 1316;
constexpr int ERR_EXTIO_NO_BLOCK_SIZE = 1344;
constexpr int ERR_EXTIO_OPEN = 1346;
constexpr int ERR_EXTIO_BAD_BLOCK_SIZE = 1347;
constexpr int ERR_EXTIO_NOT_LOADED = 522156;
constexpr int ERR_EXTIO_ALREADY_LOADED = 675433;
constexpr int ERR_EXTIO_TYPE = 984546;

constexpr int START_FREQUENCY_HZ = 144'000'000;

/// Some plug-ins crash when they are stopped before their own start-up is over.
constexpr double SHORTEST_RUN_S = 4;

double extio_start_time = 0;

void show_step(int column, int row, const std::string& text) {
    text_at_cell(column, row, text);
    nvr_refresh_screen();
}

void open_hardware(const ExtioPlugin& plugin) {
    show_step(15, 13, "Calling SetCallback");
    plugin.SetCallback(extio_callback);
    show_step(15, 13, "SetCallback OK     ");
    show_step(15, 14, "Calling OpenHW");
    const bool opened = plugin.OpenHW();
    show_step(15, 14, opened ? "OpenHW OK     " : "OpenHW returned an ERROR");
    require(opened, ERR_EXTIO_OPEN);
}

/// Gives the frames of a delivery, or 0 or less if the plug-in does not tell.
int start_hardware(const ExtioPlugin& plugin) {
    fg.gain_inc = 1;
    if (fg.direction != -1)
        fg.direction = 1;
    limit_extio_frequency_step();
    set_center_freq(START_FREQUENCY_HZ * 1e-6);

    show_step(15, 15, "Calling StartHW");
    extio_last_count = 0;
    const int frames = plugin.StartHW(START_FREQUENCY_HZ);
    extio_start_time = nvr_current_time();
    extio_started = true;
    show_step(15, 15, format("StartHW returned size = %d   type = %d", frames, ui.extio_type));
    return frames;
}

int delivery_frames(int told) {
    constexpr int MOST_FRAMES = 1 << 24;
    for (int polls = 0; told <= 0 && extio_last_count == 0 && polls < 30; ++polls)
        nvr_sleep(100'000);
    const int frames = told <= 0 && extio_last_count != 0 ? extio_last_count.load() : told;
    require(frames != 0, ERR_EXTIO_NO_BLOCK_SIZE);
    require(frames > 0 && frames <= MOST_FRAMES, ERR_EXTIO_BAD_BLOCK_SIZE);
    return frames;
}

void agree_on_rate(const ExtioPlugin& plugin) {
    require(plugin.GetHWSR != nullptr, ERR_EXTIO_NO_RATE);
    if (plugin.SetHWSR)
        plugin.SetHWSR(ui.rx_ad_speed);
    const int rate = plugin.GetHWSR();
    require(rate > 0, ERR_EXTIO_NO_RATE);
    extio_rate_changed = rate != ui.rx_ad_speed;
    ui.rx_ad_speed = rate;
}

void describe_input(const ExtioFormat& format, int frames) {
    extio_delivery_frames = frames;
    ui.rx_input_mode = format.input_mode;
    ui.rx_rf_channels = 1;
    ui.rx_ad_channels = 2;
    SoundStream& input = snd[RXAD];
    input.framesize = format.ring_frame_bytes();
    input.block_frames = round_up_to_power_of_2(frames);
    input.block_bytes = input.framesize * input.block_frames;
    input.interrupt_rate = static_cast<float>(ui.rx_ad_speed) / static_cast<float>(input.block_frames);
}

void start() {
    require(extio_library != nullptr, ERR_EXTIO_NOT_LOADED);
    const ExtioPlugin& plugin = *extio_library;
    const std::optional<ExtioFormat> format = extio_format(ui.extio_type);
    require(format.has_value(), ERR_EXTIO_TYPE);

    nvr_clear_screen();
    say_lines(3, 3,
              {"Starting input hardware using ExtIO library.",
               "Note that it may take 10 seconds until the Extio GUI appears"});
    text_at_cell(3, 7, "Move mouse into ExtIO window if Nivora hangs here.", WHITE);
    open_hardware(plugin);
    const int frames_told = start_hardware(plugin);
    if (format->samples != ExtioFormat::SOUNDCARD) {
        const int frames = delivery_frames(frames_told);
        agree_on_rate(plugin);
        describe_input(*format, frames);
    }
    nvr_clear_screen();
    if (!plugin.ShowGUI)
        extio_show_gui = false;
    if (extio_show_gui)
        plugin.ShowGUI();
}

void extio_load_error() {
    nvr_clear_screen();
    text_at_cell(3, 3, "ERROR: dynamic library for ExtIO failed.");
    text_at_cell(3, 5, read_par_extio_libname());
    say_lines(3, 7,
              {"Use of this library is disabled. Press W on the main menu",
               "if you want to disable it permanently."});
    press_any_key(8, 11);
    ui.use_extio = 0;
}

} // namespace

void load_extio_library() {
    constexpr int TEXT_BYTES = 256;
    constexpr int OLD_SOUNDCARD_TYPE = 2;
    if (extio_library)
        return nvrerr(ERR_EXTIO_ALREADY_LOADED);
    nvr_clear_screen();
    show_step(3, 3, "LOADING ExtIO LIBRARY");
    const std::string path = read_par_extio_libname();
    if (ui.use_extio == 0 || kill_all_flag)
        return;

    auto plugin = std::make_unique<ExtioPlugin>(path.find('/') == path.npos ? "./" + path : path);
    char name[TEXT_BYTES]{}, model[TEXT_BYTES]{};
    std::int32_t type = 0;
    if (!plugin->usable() || !plugin->InitHW(name, model, &type))
        return;
    ui.extio_type = type == OLD_SOUNDCARD_TYPE ? EXTIO_TYPE_SOUNDCARD : type;
    plugin->hw_name = device_text(name, TEXT_BYTES);
    plugin->hw_model = device_text(model, TEXT_BYTES);
    extio_library = std::move(plugin);
}

void start_extio() {
    std::ignore = attempt([] {
        try {
            start();
        } catch (const Fatal&) {
            nvr_sleep(4'000'000); // the last step on the screen is the best clue that the operator gets
            throw;
        }
    });
}

void stop_extio() {
    if (!extio_started)
        return;
    const ExtioPlugin& plugin = *extio_library;
    nvr_clear_screen();
    if (plugin.HideGUI) {
        if (extio_show_gui)
            plugin.HideGUI();
        nvr_sleep(30'000);
    }
    for (double left; (left = extio_start_time + SHORTEST_RUN_S - nvr_current_time()) > 0; nvr_sleep(200'000))
        show_step(3, 8, format("Waiting before stop %.2f", left));

    if (const int rate = extio_rate_changed.exchange(false) ? plugin.GetHWSR() : 0; rate > 0)
        ui.rx_ad_speed = rate;
    extio_started = false;
    plugin.StopHW();
    plugin.CloseHW();
}

void unload_extio_library() {
    stop_extio();
    extio_library.reset();
}

void request_extio_start() {
    if (input_is_file() || ui.use_extio == 0)
        return;
    window_request_wait(WINREQ_EXTIO_LOAD);
    if (kill_all_flag)
        return;
    if (!extio_library) {
        extio_load_error();
        mode_result = RESULT_SAVE_UI;
        return;
    }
    extio_show_gui = true;
    window_request_wait(WINREQ_EXTIO_START);
}

void request_extio_stop() {
    if (kill_all_flag || !extio_library)
        return;
    window_request_wait(WINREQ_EXTIO_STOP);
    nvr_clear_screen();
    show_step(3, 3, "UNLOADING ExtIO LIBRARY");
    nvr_sleep(100'000);
    window_request_wait(WINREQ_EXTIO_UNLOAD);
}

} // namespace nivora
