#pragma once

// When a spur is taken out of past transforms, the displays' sums of them are mended too.
// `block` is the transform being finished, which is in no sum yet.
namespace nivora {

/// How many transforms, from `block` back, the displays or the mixer have yet to show or to play.
int transforms_in_use(int block);

/// Sums the spur's bins afresh wherever one of the newest `transforms` is part of a sum.
void rebuild_display_sums(int block, int first_bin, int transforms);

} // namespace nivora
