# The module reaches the simulation only through the host interface and the
# bus layer: no module source may include a sim/ header.
file(GLOB_RECURSE sources ${ROOT}/include/* ${ROOT}/shell/* ${ROOT}/nand/* ${ROOT}/bbm/*)
set(bad "")
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "#include[ \t]*[\"<]sim/")
  if(lines)
    list(APPEND bad ${f})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "module sources include simulation headers: ${bad}")
endif()
