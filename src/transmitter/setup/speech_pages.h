#pragma once

#include "transmitter/setup/speech_graph.h"

#include <span>
#include <string>

// The five pages of the speech set-up, one for each stage.
namespace nivora {

struct SpeechPage {
    struct Graph {
        char digit;
        const char* label;
        const char* label_end; ///< on a line of its own; or null
        SpeechCurve curve;
    };

    /// A key that asks for a new value of a field of `ssbproc`.
    struct Entry {
        char key;
        const char* prompt;
        int column;
        int width;
        int SsbParameters::*field;
        int minimum;
        int maximum;
        int units = 1; ///< of the field in one unit as typed
    };

    char key;
    const char* name;
    std::vector<std::string> text;
    std::vector<Graph> graphs;
    std::vector<Entry> entries;
};

/// With the present values of `ssbproc`, and the passband that they come to.
std::vector<SpeechPage> speech_pages(double low_hz, double high_hz);

} // namespace nivora
