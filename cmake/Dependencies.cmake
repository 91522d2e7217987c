find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

pkg_check_modules(PLATFORM REQUIRED IMPORTED_TARGET sdl2 x11 alsa freetype2 fontconfig)
pkg_check_modules(HIGHWAY REQUIRED IMPORTED_TARGET libhwy)

# PortAudio, the USB libraries and the receivers' libraries are not linked: the program is compiled
# against their headers and loads them when a device asks for them.
