# The include check against small trees: each case writes one file with the
# given includes into a tree of its own and expects the check to pass or to
# fail naming that file. Run with -DCHECK=<check_layers.cmake> -DWORK_DIR=<dir>.
cmake_minimum_required(VERSION 3.25)

# file | includes, separated by "," | pass or fail
set(cases
  "screens/abandon.cpp|\"app/program.hpp\"|fail"
  "screens/abandon.cpp|\"forms/application_file.hpp\"|fail"
  "console/console.hpp|\"platform/posix/terminal.hpp\"|fail"
  "forms/forms.cpp|\"../platform/posix/pacer.hpp\"|fail"
  "forms/replace_file.hpp|<sys/types.h>|fail"
  "app/main.cpp|<windows.h>|fail"
  "ansi/renderer.cpp|\"screens/menu.hpp\"|fail"
  "door/drop_file.cpp|\"forms/forms.hpp\"|fail"
  "door/limited_channel.cpp|\"ansi/byte_channel.hpp\",\"console/failure.hpp\"|pass"
  "app/program.cpp|\"app/program.hpp\",\"forms/forms.hpp\",\"screens/title.hpp\",\"console/keys.hpp\",<string_view>|pass"
  "screens/thanks.cpp|\"vexari/settings.hpp\",<cstdint>|pass"
  "ansi/key_decoder.cpp|\"console/keys.hpp\",\"ansi/key_decoder.hpp\"|pass"
  "platform/posix/main.cpp|<unistd.h>,\"app/program.hpp\"|pass")

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 includes)
  list(GET fields 2 expected)
  math(EXPR n "${n} + 1")
  set(tree "${WORK_DIR}/case${n}/src")
  file(REMOVE_RECURSE "${WORK_DIR}/case${n}")
  string(REPLACE "," ";" includes "${includes}")
  set(text "")
  foreach(include IN LISTS includes)
    string(APPEND text "#include ${include}\n")
  endforeach()
  file(WRITE "${tree}/${file}" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE output)
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    message(SEND_ERROR "${file} with ${includes}: refused, but it points down:\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "fail" AND (result EQUAL 0 OR NOT output MATCHES "src/${file}"))
    message(SEND_ERROR "${file} with ${includes}: not refused by name:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} of ${n} cases wrong")
endif()
