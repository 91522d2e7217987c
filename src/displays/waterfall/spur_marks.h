#pragma once

namespace nivora {

/// Marks the cancelled spurs under the frequency scale of the main waterfall and writes their number.
void show_wg_spur_marks();

} // namespace nivora
