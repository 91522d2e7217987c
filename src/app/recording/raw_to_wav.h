#pragma once

namespace nivora {

/// The main menu's file converter.
void raw_to_wav();

} // namespace nivora
