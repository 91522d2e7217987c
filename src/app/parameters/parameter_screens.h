#pragma once

namespace nivora {

/// Leads the operator through the rows of `genparm`, and tries whether the choices fit in memory.
/// Begins with a notice when mode_result says that the last run could not start.
void par_screens();

/// This build has no GPU transforms, so the screen has nothing to ask.
void gpu_par_screen();

} // namespace nivora
