# Includes only point down, and no folder below src/platform/ knows a
# platform: run as a script (cmake -DSOURCE_DIR=<src> -P check_layers.cmake)
# before the layers compile, it fails on the first include that breaks this
# and names the file, the line and the rule.
#
#   app -> forms -> screens -> console;  door -> ansi -> console
#
# Each folder may include its own headers and those of the folders it builds
# on, the generated settings (vexari/) and the C++ standard library, whose
# headers have no extension; <unistd.h>, <windows.h> and the like are the
# platform's.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: give -DSOURCE_DIR=<the src folder>")
endif()

set(below_console console)
set(below_screens screens console)
set(below_forms forms screens console)
set(below_app app forms screens console)
set(below_ansi ansi console)
set(below_door door ansi console)
set(layers console screens forms app ansi door)

set(broken "")
foreach(layer IN LISTS layers)
  set(allowed ${below_${layer}} vexari)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.hpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH name "${SOURCE_DIR}/.." "${file}")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "/.*" "" folder "${header}")
        if(NOT header MATCHES "/" OR NOT folder IN_LIST allowed)
          list(TRANSFORM allowed APPEND "/" OUTPUT_VARIABLE folders)
          string(JOIN " " may ${folders})
          list(APPEND broken "${name}: \"${header}\": ${layer}/ includes only from ${may}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "^[a-z_]+$")
          list(APPEND broken "${name}: <${header}>: ${layer}/ knows no platform, so only the C++ standard library")
        endif()
      else()
        list(APPEND broken "${name}: ${line}: an include the check cannot read")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "includes that do not point down:\n  ${text}")
endif()
