#pragma once

#include "core/screen/graph_window.h"

#include <functional>
#include <string>
#include <vector>

// The baseband window's buttons: where each lies, what it says and what it does.
// After an action the window restarts the chain; an entry field sees to its own consequences.
namespace nivora {

struct Label {
    std::string text;
    Colour colour = GREY;
};

struct BasebandButton {
    Control control;
    std::function<Label()> label;
    bool on_waterfall = false;
};

/// The buttons that apply in the present mode. Also sets the room for the frequency scale and read-out.
std::vector<BasebandButton> make_bg_buttons();

/// Brings the settings that have limits of their own within them.
void clamp_coh_factor();
void clamp_fm_factor();

/// The notch that the entry fields show, counted from 1; 0 is none.
inline int bg_notch_select = 0;

} // namespace nivora
