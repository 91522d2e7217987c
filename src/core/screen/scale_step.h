#pragma once

namespace nivora {

/// Rounds the step of a scale up to 2, 5 or 10 times a power of ten; returns 2, 5 or 1 accordingly.
int adjust_scale(double& step);

} // namespace nivora
