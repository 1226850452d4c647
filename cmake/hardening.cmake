# Debian's hardening for what is handed out (the .deb and the release archive),
# for every executable and library defined after this: callers type into them.
# The flags are dpkg-buildflags' own, with all hardening features on (bindnow
# included), less its -g -O2 (the build type picks those); where dpkg-buildflags
# is missing, the same set by hand. PIE on every executable, the static one too
# (static-pie), so that all of them load at a random address.
option(VX_HARDENING "Build with Debian's hardening flags (the release and static presets set it)" OFF)
if(NOT VX_HARDENING)
  return()
endif()

find_program(VX_DPKG_BUILDFLAGS dpkg-buildflags)
set(vx_fallback_CPPFLAGS "-D_FORTIFY_SOURCE=2")
set(vx_fallback_CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
set(vx_fallback_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  if(VX_DPKG_BUILDFLAGS)
    # Run from the source tree: its -ffile-prefix-map then maps this tree to
    # ".", so two clones in different places build the same bytes.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "DEB_${kind}_MAINT_STRIP=-g -O2"
              ${VX_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE vx_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    set(vx_flags "${vx_fallback_${kind}}")
  endif()
  separate_arguments(vx_flags UNIX_COMMAND "${vx_flags}")
  if(kind STREQUAL "LDFLAGS")
    add_link_options(${vx_flags})
  else()
    add_compile_options(${vx_flags})
  endif()
  set(VX_HARDENING_${kind} "${vx_flags}")
endforeach()
message(STATUS "Hardening (${VX_DPKG_BUILDFLAGS}): ${VX_HARDENING_CPPFLAGS} ${VX_HARDENING_CXXFLAGS} ${VX_HARDENING_LDFLAGS}")

# PIE code everywhere; Debian's gcc links it as PIE by default, and the static
# build asks for static-pie (a -pie of CMake's own after it would undo that).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
