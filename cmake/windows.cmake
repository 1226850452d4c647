# The Windows console edition: one .exe, linked statically (the toolchain
# file says so) so that it needs only the system's own DLLs, and stripped
# for release.
target_link_libraries(vexari_platform PUBLIC winmm ws2_32 vexari_door)
target_link_options(vexari-apply PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>
                    # No link time in the header: two builds of one source are
                    # the same bytes.
                    -Wl,--no-insert-timestamp)

# Not a test: prints how long the pauses really take (see README).
add_executable(windows_pause_lengths EXCLUDE_FROM_ALL bench/windows_pause_lengths.cpp)
target_link_libraries(windows_pause_lengths PRIVATE vexari_platform vx_warnings)

# What is handed out: the .exe, its own FILE_ID.DIZ (CP437), and the README
# and the licence as plain text with CR LF line ends, for Notepad and `type`.
set(VX_FILE_ID_DIZ ${PROJECT_SOURCE_DIR}/packaging/windows/FILE_ID.DIZ
    CACHE FILEPATH "FILE_ID.DIZ to put in the Windows zip")
set(VX_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
configure_file(docs/windows/README.txt ${VX_ZIP_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${VX_ZIP_DIR}/LICENSE.txt COPYONLY)
configure_file(${VX_ZIP_DIR}/LICENSE.txt ${VX_ZIP_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
set(VX_ZIP_FILES FILE_ID.DIZ README.txt LICENSE.txt vexari-apply.exe)
set(VX_ZIP ${CMAKE_BINARY_DIR}/vexari-apply-${PROJECT_VERSION}-windows.zip)
# Every member with the last commit's time and no owner, so that the zip too
# is the same bytes for the same source.
include(${PROJECT_SOURCE_DIR}/cmake/source_date.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${VX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vexari-apply> ${VX_ZIP_DIR}/vexari-apply.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${VX_FILE_ID_DIZ} ${VX_ZIP_DIR}/FILE_ID.DIZ
  COMMAND ${CMAKE_COMMAND} -E remove -f ${VX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VX_SOURCE_DATE_EPOCH}
          ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/pack-zip ${VX_ZIP} ${VX_ZIP_FILES}
  WORKING_DIRECTORY ${VX_ZIP_DIR}
  DEPENDS vexari-apply ${VX_ZIP_DIR}/README.txt ${VX_ZIP_DIR}/LICENSE.txt ${VX_FILE_ID_DIZ}
  COMMENT "Packing ${VX_ZIP}"
  VERBATIM)
add_custom_target(windows-zip DEPENDS ${VX_ZIP})
