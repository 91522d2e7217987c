#pragma once

namespace nivora {

/// Uniform in [0, 1), from one sequence for the whole program that is the same at every start.
double nvr_random();

/// Gaussian with mean 0 and variance 2^n.
float nvr_gauss(int n);

} // namespace nivora
