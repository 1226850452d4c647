# Compiles the two board settings into a generated header.
foreach(setting boardPhoneNumber boardNewUserPassword)
  # Shown as they stand on a CP437 screen: printable ASCII reads the same there.
  if(NOT "${${setting}}" MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${setting} may hold printable ASCII characters only: '${${setting}}'")
  endif()
endforeach()
string(LENGTH "${boardPhoneNumber}" vx_phone_length)
string(LENGTH "${boardNewUserPassword}" vx_password_length)
math(EXPR vx_settings_length "${vx_phone_length} + ${vx_password_length}")
if(vx_settings_length GREATER 29)
  message(FATAL_ERROR
    "boardPhoneNumber and boardNewUserPassword take ${vx_settings_length} characters together; "
    "at most 29 fit on the second row of the closing message.")
endif()

function(vx_cxx_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
vx_cxx_literal(VX_BOARD_PHONE_NUMBER "${boardPhoneNumber}")
vx_cxx_literal(VX_BOARD_NEW_USER_PASSWORD "${boardNewUserPassword}")

set(VX_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/settings.hpp.in ${VX_GENERATED_DIR}/vexari/settings.hpp @ONLY)
