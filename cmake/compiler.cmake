set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_RELEASE "-O2 -D_FORTIFY_SOURCE=2")
  set(CMAKE_${language}_FLAGS_SANITIZE "-Og -g1 -fno-omit-frame-pointer")
endforeach()

add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_compile_options(
  -Wall -Wextra -Wshadow -Wformat=2 -Wno-missing-field-initializers -Werror
  -fstack-protector-strong -fstack-clash-protection -fcf-protection
  -ffunction-sections -fdata-sections -fno-semantic-interposition)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # GCC 12 sees overlapping copies in plain std::string concatenations (GCC bug 105329).
  add_compile_options(-Wno-restrict)
endif()
include(CheckPIESupported)
check_pie_supported()
add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack,--as-needed)

# nodelete: a thread that ends after dlclose still runs the destructors of its per-thread objects.
set(OSTRA_LIBRARY_LINK_OPTIONS
  LINKER:-z,nodelete,--gc-sections,-Bsymbolic-functions,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)

set(OSTRA_SANITIZERS "" CACHE STRING "The value of -fsanitize=, or empty")
if(OSTRA_SANITIZERS)
  add_compile_options(-fsanitize=${OSTRA_SANITIZERS} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${OSTRA_SANITIZERS})
else()
  list(APPEND OSTRA_LIBRARY_LINK_OPTIONS LINKER:-z,defs)
endif()
