set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Wno-psabi -Wshadow=local -Wnon-virtual-dtor -Werror)
# Designated initialisers leave fields at their defaults on purpose, and the samples never set errno.
add_compile_options(-Wno-missing-field-initializers -fno-math-errno)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-unknown-warning-option) # clang, for the fuzz targets, knows not all of GCC's
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fcx-limited-range) # complex products by the plain formula, so that they vectorise
  add_compile_options(-fvect-cost-model=dynamic) # at -O2 it would only vectorise loops of known length
endif()
add_compile_options(-Wno-psabi) # notes on how compilers of long ago passed complex numbers
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict) # GCC 12 warns falsely inside std::string (GCC bug 105329)
endif()

if(NIVORA_SANITIZE)
  add_compile_options(-fsanitize=${NIVORA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds) # instrumented code misleads these
  add_link_options(-fsanitize=${NIVORA_SANITIZE})
endif()

find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
