# The module reaches the simulation only through the host interface and the
# bus layer: no module source may include a sim/ or rig/ header.
file(GLOB_RECURSE sources ${ROOT}/include/* ${ROOT}/shell/* ${ROOT}/nand/* ${ROOT}/bbm/* ${ROOT}/codecs/*)
set(bad "")
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "#include[ \t]*[\"<](sim|rig)/")
  if(lines)
    list(APPEND bad ${f})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "module sources include simulation headers: ${bad}")
endif()
