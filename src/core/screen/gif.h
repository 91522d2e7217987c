#pragma once

#include "core/base/little_endian.h"

namespace nivora {

/// A GIF87a file of a picture in the screen's palette; its colour table holds only the colours in use.
/// `pixels` runs row after row from the top.
Bytes encode_gif(int width, int height, ByteView pixels);

} // namespace nivora
