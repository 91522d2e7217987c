#include "hardware/extio/extio.h"

#include "core/platform/files.h"
#include "core/screen/keyboard.h"
#include "core/screen/window_thread.h"
#include "core/threads/kill.h"
#include "hardware/extio/plugin.h"
#include "hardware/receivers/dialogue.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_EXTIO_SAVE = 1236;
constexpr int ERR_EXTIO_NAME_TOO_LONG = 1317;
constexpr int ERR_EXTIO_UNKNOWN_TYPE = 1341;

constexpr const char* LIBNAME_FILE = "par_extio_libname";

// Values of ui.use_extio. The answer is only shown; it does not turn the spectrum.
constexpr int SAID_INVERTED = 1;
constexpr int SAID_UPRIGHT = 2;

void write_par_extio_libname(const std::string& path) {
    require(replace_file(LIBNAME_FILE, path + "\n"), ERR_EXTIO_SAVE);
}

bool is_plugin_name(std::string name) {
    std::ranges::transform(name, name.begin(), key_to_upper);
    return name.starts_with("EXTIO") && name.ends_with(".SO");
}

/// Those of the working directory by their bare names, then those of the library folder.
std::vector<std::string> find_plugins() {
    std::vector<std::string> paths;
    for (const std::string& folder : {std::string(), user_folder(Folder::LIBRARIES)})
        for (const std::string& name : list_folder(folder.empty() ? "." : folder))
            if (is_plugin_name(name))
                paths.push_back(folder + name);
    return paths;
}

std::string choose_plugin() {
    constexpr int FIRST_ROW = 4;
    text_at_cell(10, 1, "Searching libraries for ExtIO files");
    const std::vector<std::string> paths = find_plugins();
    if (paths.empty()) {
        text_at_cell(8, 6, "No ExtIOxxx.so file found");
        press_any_key(5, 8);
        throw Abandoned{};
    }
    const int room = std::clamp(screen_last_row - FIRST_ROW - 2, 1, 40); // the question needs its rows too
    const int count = std::min(static_cast<int>(paths.size()), room);
    for (int i = 0; i < count; ++i)
        text_at_cell(3, FIRST_ROW + i, format("%2d %s", i, paths[i].c_str()));
    if (count < std::ssize(paths))
        text_at_cell(3, FIRST_ROW + count, "Too many ExtIO libraries", LIGHT_RED);
    return paths[ask_int(8, FIRST_ROW + count + 2,
                         "Select ExtIO_xxx.so file by line number:", {51, 2, 0, count - 1})];
}

void extio_show_info(const std::string& path, const ExtioFormat& format) {
    nvr_clear_screen();
    text_at_cell(3, 3, path);
    say_lines(0, 6,
              {"Name:  " + extio_library->hw_name, "Model: " + extio_library->hw_model,
               std::string("Type:  ") + format.description});
    text_at_cell(2, 10, ui.use_extio == SAID_INVERTED ? "Spectrum: inverted" : "Spectrum: non-inverted");
    text_at_cell(2, 12,
                 format.samples == ExtioFormat::SOUNDCARD
                     ? "Select the appropriate sound device"
                     : "Set sampling speed and other parameters in the ExtIO window");
    text_at_cell(7, 14, PRESS_ANY_KEY);
    ask_key();
}

void dialogue() {
    const std::string path = choose_plugin();
    nvr_clear_screen();
    text_at_cell(0, 0, path);
    const bool inverted = ask_yes_no(0, 1, "Inverted spectrum? (Y/N):");
    write_par_extio_libname(path);
    ui.use_extio = inverted ? SAID_INVERTED : SAID_UPRIGHT;

    window_request_wait(WINREQ_EXTIO_LOAD);
    if (kill_all_flag)
        return;
    if (!extio_library) {
        ui.use_extio = 0;
        text_at_cell(8, 7, "Loading libExtIO_xxx.so failed.");
        return press_any_key(5, 9);
    }
    const std::optional<ExtioFormat> format = extio_format(ui.extio_type);
    require(format.has_value(), ERR_EXTIO_UNKNOWN_TYPE);
    extio_show_info(path, *format);
    if (format->samples != ExtioFormat::SOUNDCARD)
        ui.rx_ad_device_no = DEV_EXTIO_CALLBACK;

    // One start tells the format, the block size and the rate.
    extio_show_gui = false;
    window_request_wait(WINREQ_EXTIO_START);
    request_extio_stop();
}

} // namespace

std::string read_par_extio_libname() {
    constexpr std::size_t TOO_LONG = 256;
    const std::optional<std::string> text = read_text_file(LIBNAME_FILE, TOO_LONG);
    if (!text) {
        ui.use_extio = 0;
        return format("Unknown file in %s", LIBNAME_FILE);
    }
    if (text->size() >= TOO_LONG)
        nvrerr(ERR_EXTIO_NAME_TOO_LONG);
    return text->substr(0, text->find_first_of(std::string_view("\0\n\r", 3)));
}

std::string extio_name() {
    constexpr std::size_t LONGEST = 40;
    const std::string path = read_par_extio_libname();
    const std::size_t start = path.find("ExtIO");
    return start == path.npos ? "" : path.substr(start, std::min(path.find('.', start) - start, LONGEST));
}

void extio_setup() {
    ui.extio_type = 0; // or the type of an earlier plug-in would outlive a failure
    run_dialogue(dialogue);
}

} // namespace nivora
