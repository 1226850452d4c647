# The Windows console edition: one .exe, linked statically (the toolchain
# file says so) so that it needs only the system's own DLLs, and stripped
# for release.
target_link_libraries(vexari_platform PUBLIC winmm)
target_link_options(vexari-apply PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

# Not a test: prints how long the pauses really take (see README).
add_executable(windows_pause_lengths EXCLUDE_FROM_ALL bench/windows_pause_lengths.cpp)
target_link_libraries(windows_pause_lengths PRIVATE vexari_platform vx_warnings)

# What is handed out: the .exe, a plain-text README with CR LF line ends,
# and the release's FILE_ID.DIZ where the source has one.
set(VX_FILE_ID_DIZ "" CACHE FILEPATH "FILE_ID.DIZ to put in the Windows zip (found in the source when empty)")
if(NOT VX_FILE_ID_DIZ)
  foreach(candidate packaging/archive/FILE_ID.DIZ)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${candidate})
      set(VX_FILE_ID_DIZ ${PROJECT_SOURCE_DIR}/${candidate})
      break()
    endif()
  endforeach()
endif()
set(VX_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
configure_file(docs/windows/README.txt ${VX_ZIP_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(VX_ZIP_FILES vexari-apply.exe README.txt)
set(VX_ZIP_COPY_DIZ)
if(VX_FILE_ID_DIZ)
  list(APPEND VX_ZIP_FILES FILE_ID.DIZ)
  set(VX_ZIP_COPY_DIZ COMMAND ${CMAKE_COMMAND} -E copy ${VX_FILE_ID_DIZ} ${VX_ZIP_DIR}/FILE_ID.DIZ)
endif()
set(VX_ZIP ${CMAKE_BINARY_DIR}/vexari-apply-${PROJECT_VERSION}-windows.zip)
add_custom_command(
  OUTPUT ${VX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vexari-apply> ${VX_ZIP_DIR}/vexari-apply.exe
  ${VX_ZIP_COPY_DIZ}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${VX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${VX_ZIP} --format=zip ${VX_ZIP_FILES}
  WORKING_DIRECTORY ${VX_ZIP_DIR}
  DEPENDS vexari-apply ${VX_ZIP_DIR}/README.txt ${VX_FILE_ID_DIZ}
  COMMENT "Packing ${VX_ZIP}")
add_custom_target(windows-zip DEPENDS ${VX_ZIP})
