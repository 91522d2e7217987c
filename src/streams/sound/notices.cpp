/*
 * Counts lost samples by stream role and shows the count at once or, when posted from a device
 * callback, at the next show_posted_notices.
 */
#include "streams/sound/notices.h"

#include "core/base/format.h"
#include "core/screen/notices.h"

namespace nivora {
namespace {

struct Notice {
    const char* text;
    int row; ///< above the waterfall's lower edge
    Shared<int>* count;
};

// Indexed by SoundRole, so the order must follow that enum. Both outputs share underrun_count, and
// either notice shows their sum.
constexpr std::array<Notice, SOUND_ROLES> NOTICES{{
    {"RX OVERRUN_ERROR ", 3, &overrun_count},
    {"RX UNDERRUN_ERROR ", 4, &underrun_count},
    {"TX UNDERRUN_ERROR ", 6, &underrun_count},
    {"TX OVERRUN_ERROR ", 5, &tx_overrun_count},
}};

std::array<Shared<bool>, SOUND_ROLES> posted;

void show(const Notice& notice) {
    wg_message(format("%s%d", notice.text, notice.count->load()), notice.row);
}

} // namespace

void report_lost_samples(SoundRole role) {
    ++*NOTICES[role].count;
    show(NOTICES[role]);
}

void post_lost_samples(SoundRole role) {
    ++*NOTICES[role].count;
    posted[role] = true;
}

void show_posted_notices() {
    // The flag is cleared before drawing, so a loss posted meanwhile is shown next time.
    for (int role = 0; role < SOUND_ROLES; ++role)
        if (posted[role] && posted[role].exchange(false))
            show(NOTICES[role]);
}

void report_sound_error(SoundRole role) {
    wg_message("SOUND ERROR. PLEASE REPORT!!!!", NOTICES[role].row + 1);
}

} // namespace nivora
