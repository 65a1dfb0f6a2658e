# The passwords, keys and domains that are built into the library. Set them with -D when configuring.
# Each becomes a constant of ostra::built_in, declared in the generated "built_in.h".

set(built_in_constants "")
macro(built_in name value description)
  string(TOUPPER OSTRA_${name} setting)
  set(${setting} "${value}" CACHE STRING "${description}")
  string(APPEND built_in_constants "inline constexpr char ${name}[] = R\"setting(${${setting}})setting\";\n")
endmacro()

built_in(skyrelay_domain_1 "skyrelay.example" "First domain of the cloud relay service")
built_in(skyrelay_domain_2 "skyrelay-cn.example" "Second domain of the cloud relay service")
built_in(skyrelay_domain_3 "skyrelay-dev.example" "Third domain of the cloud relay service")
built_in(skyrelay_domain_4 "skyrelay-alpha.example" "Fourth domain of the cloud relay service")

file(CONFIGURE OUTPUT generated/built_in.h CONTENT [[
#pragma once

namespace ostra::built_in {
@built_in_constants@}
]] @ONLY)
