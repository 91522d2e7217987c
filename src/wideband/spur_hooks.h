#pragma once

#include "core/base/hook.h"

// Where spur removal joins the wideband chain. It works on fft2 if that is enabled, else on fft1, and the
// last three calls belong on the thread that finishes those transforms. Without spurs they do nothing.
namespace nivora {

struct SpurHooks {
    /// After sizing: limits the number of spurs and takes their memory. A failure is left in mode_result.
    Hook<void()> set_up;
    Hook<void()> release;

    /// Subtracts the known spurs from the transform `block`, before its powers are computed.
    Hook<void(int block)> remove;
    /// Adds the powers of `block` to the search spectrum, and searches it when it is complete.
    Hook<void(int block)> add_to_search;
    /// Between transforms: captures new spurs and serves the operator's requests.
    /// `next_block` is the transform to be finished next, and `stored` the number that lie before it.
    Hook<void(int next_block, int stored)> capture_step;
};

inline SpurHooks spur_hooks;

} // namespace nivora
