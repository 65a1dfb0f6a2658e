# The passwords, keys and domains that are built into the library. Set them with -D when configuring.
# Each becomes a constant of ostra::built_in, declared in the generated "built_in.h".

set(built_in_constants "")
macro(built_in name value description)
  string(TOUPPER OSTRA_${name} setting)
  set(${setting} "${value}" CACHE STRING "${description}")
  string(APPEND built_in_constants "inline constexpr char ${name}[] = R\"setting(${${setting}})setting\";\n")
endmacro()

file(CONFIGURE OUTPUT generated/built_in.h CONTENT [[
#pragma once

namespace ostra::built_in {
@built_in_constants@}
]] @ONLY)
