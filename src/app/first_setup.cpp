/*
 * Fills `ui` with the operator's skill and the global parameters. At start the setup file is tried
 * first, and any result but a good one leads to a dialogue on the console, before a window exists.
 * The main menu can put the same questions later in the window. Both dialogues hand a Questioner
 * to the shared questions, which then need not know where the answers come from. An abandoned
 * Questioner has no more answers to give, so its replies must not be stored.
 */
#include "app/first_setup.h"

#include "app/setup_questions.h"
#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/params/ui_file.h"
#include "core/platform/files.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/screen/window_thread.h"
#include "core/threads/kill.h"

#include <cstdio>
#include <iterator>

namespace nivora {

namespace {

// Takes each answer as a line of standard input. Once the input has ended, further questions are
// neither printed nor read and get an empty answer; whoever repeats a question must check
// abandoned() or would loop for ever.
class ConsoleQuestioner : public Questioner {
public:
    // An empty line gives the key 0, since c_str() always has its terminator.
    int ask_key(Lines lines) override { return key_to_upper(ask(lines).c_str()[0]); }

    // The limits are not applied here, so the asker must check the range. A line that does not
    // start with a number gives -1. Reading at most 7 characters keeps the value within an int:
    // 12345678 is taken as 1234567.
    int ask_number(Lines lines, int, int, int) override {
        int value = -1;
        std::sscanf(ask(lines).c_str(), "%7d", &value);
        return value;
    }

    bool abandoned() const override { return input_ended_; }

    std::string read_line() {
        // The prompt does not end in a line break, so without the flush it could stay in the
        // buffer while the program waits.
        std::fflush(stdout);
        std::string line;
        int character = 0;
        while ((character = std::getchar()) != EOF && character != '\n')
            line += static_cast<char>(character);
        // A last line without a line break still counts as an answer. The end is noted when
        // nothing at all came before it.
        input_ended_ = character == EOF && line.empty();
        return line;
    }

private:
    std::string ask(Lines lines) {
        if (input_ended_)
            return {};
        for (const Line& line : lines)
            std::printf("\n%s", line.text.c_str());
        // Needs at least one line, as the last one is looked at. The prompt is added unless the
        // question brings its own.
        if (!std::rbegin(lines)->text.ends_with("=>"))
            std::printf("\n=>");
        return read_line();
    }

    bool input_ended_ = false;
};

class WindowQuestioner : public Questioner {
public:
    int ask_key(Lines lines) override {
        show(lines);
        return await_upper_key();
    }

    int ask_number(Lines lines, int column, int minimum, int maximum) override {
        show(lines);
        // The entry field stands in the row of the last line, so `column` has to clear that line's
        // text.
        const int value = enter_int(column, std::rbegin(lines)->row, 5, minimum, maximum);
        return is_help_key(nvr_inkey) ? minimum - 1 : value; // these questions have no help; ask again
    }

    void font_chosen() override {
        // A scale of 0 stands for the user's own font and not for a size.
        if (ui.font_scale == 0)
            init_user_font();
        else
            select_font_size(ui.font_scale);
    }

    bool abandoned() const override { return kill_all_flag; }

private:
    static void show(const Lines& lines) {
        nvr_clear_screen();
        for (const Line& line : lines)
            text_at_cell(0, line.row, line.text);
    }
};

void print_setup_prompt() {
    std::printf("\nUse W to create a new %s file after setup.\n", USERINT_FILE);
    std::printf("\nNote that the following keys have a special meaning in Nivora:"
                "\nESC = terminate Nivora"
                "\n X  = Skip whatever process you are in and get one level"
                "\n      upwards in Nivoras menu tree.(Not everywhere!!)"
                "\n G  = Make a .gif file with a screen dump of your current screen."
                "\n\n\n -----------  GLOBAL PARAMETERS SETUP -------------"
                "\n\n       Press one of the following keys:\n"
                "\n'N' for NEWCOMER mode."
                "\n'S' for normal mode."
                "\n'E' for expert mode."
                "\n\nThen %s\n",
                "Press ENTER");
}

// Applied after the questions, to fields that no device set-up has filled yet. The undefined
// devices and the negative input mode make the first receive command of the main menu open the
// receiver set-up. The answers exist in memory alone until W is pressed, hence the unsaved mark.
void set_first_run_defaults() {
    ui.vga_mode = 12;
    ui.mouse_speed = 8;
    ui.rx_input_mode = -1;
    ui.rx_ad_device_no = ui.rx_da_device_no = ui.tx_da_device_no = DEV_NOT_DEFINED;
    ui.max_dma_rate = 300;
    ui.min_dma_rate = 30;
    params_unsaved = true;
}

// Gives 0 for any other key, which the console loop takes as not answered; the skill constants
// must therefore differ from 0.
int skill_of(int key) {
    switch (key) {
    case 'N': return OPERATOR_NEWCOMER;
    case 'S': return OPERATOR_NORMAL;
    case 'E': return OPERATOR_EXPERT;
    default: return 0;
    }
}

StartUp ask_on_console() {
    ConsoleQuestioner console;
    print_setup_prompt();
    // Cleared so that the question is asked whatever value was there before.
    ui.operator_skil = 0;
    while (ui.operator_skil == 0 && !console.abandoned()) {
        // The first character decides, in either case: "expert" counts as E.
        ui.operator_skil = skill_of(key_to_upper(console.read_line().c_str()[0]));
        if (ui.operator_skil == 0 && !console.abandoned())
            std::printf("\nPlease answer N, S or E, then press Enter.\n=>");
    }
    if (!console.abandoned())
        ask_global_parameters(console);
    // Covers both the skill question and the global parameters, either of which can meet the end
    // of the input. A start without a terminal ends here.
    if (console.abandoned()) {
        std::fprintf(stderr, "\nThe first run needs answers on the console. Start Nivora from a terminal.\n");
        return StartUp::FAILED;
    }

    set_first_run_defaults();
    std::printf("\n\nNivora will now open another window."
                "\nMinimize this window and click on the new window to continue."
                "\n\nDo not forget to save your parameters with 'W' in the main menu\n");
    // Brings the instructions out before the program goes on to open its window.
    std::fflush(stdout);
    return StartUp::GO_ON;
}

const char* skill_name() {
    return is_newcomer() ? "NEWCOMER" : is_expert() ? "EXPERT" : "NORMAL";
}

/// The question of the first run, so that any skill can be chosen again, a lower one too.
void ask_skill(Questioner& questioner) {
    const int key = ask_one_of(questioner, "NSE",
                               {{4, format("You are now in %s mode.", skill_name())},
                                {6, "Press one of the following keys:"},
                                {8, "'N' for NEWCOMER mode."},
                                {9, "'S' for normal mode."},
                                {10, "'E' for expert mode."}});
    // After a kill the key is no answer, and skill_of could turn it into 0, which is no skill.
    if (!questioner.abandoned())
        ui.operator_skil = skill_of(key);
}

} // namespace

StartUp read_par_userint() {
    int error = 0;
    // The three bad states differ in their message alone; all go on to the console. `error` is
    // used for the file that could not be read.
    switch (load_par_userint(&error)) {
    case UiFileState::GOOD: return StartUp::GO_ON;
    case UiFileState::MISSING:
        std::printf("\n\nWELCOME TO NIVORA"
                    "\nThis message is not an error, but an indication that setup"
                    "\nhas not yet been done."
                    "\n\nSetup file %s missing.",
                    USERINT_FILE);
        break;
    case UiFileState::HAS_ERRORS: std::printf("\n\nSetup file %s has errors", USERINT_FILE); break;
    case UiFileState::UNREADABLE:
        std::printf("\n\nSetup file %s could not be read: %s."
                    "\nIt is left as it is; this run uses the answers given now.",
                    USERINT_FILE, error_text(error).c_str());
        break;
    }
    return ask_on_console();
}

void first_setup_dialogue() {
    WindowQuestioner window;
    ask_skill(window);
    // main sets this from the skill at start, so a newly chosen skill has to set it again.
    confirm_exit = is_newcomer();
    ask_global_parameters(window);

    nvr_clear_screen();
    text_at_cell(0, 3, "Save the new parameters with 'W' in the main menu.", WHITE);
    text_at_cell(0, 5, "Then exit and restart Nivora for any new", WHITE);
    text_at_cell(0, 6, "screen parameter to take effect.", WHITE);
    text_at_cell(5, 8, PRESS_ANY_KEY, WHITE);
    await_key();
    nvr_clear_screen();
}

} // namespace nivora
