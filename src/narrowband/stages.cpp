/*
 * Holds the one NarrowbandStages object, made with its stages empty on first use.
 */
#include "narrowband/stages.h"

namespace nivora {

NarrowbandStages& narrowband_stages() {
    static NarrowbandStages stages;
    return stages;
}

} // namespace nivora
