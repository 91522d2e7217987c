#pragma once

// The file par_<mode>_hg.
namespace nivora {

/// Fills `hg` from it, or with the defaults if it is missing or unsound. The main waterfall has its place.
void read_hg_file();
void write_hg_file();

} // namespace nivora
