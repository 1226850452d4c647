# The Windows console edition: one .exe, linked statically (the toolchain
# file says so) so that it needs only the system's own DLLs, and stripped
# for release.
target_link_libraries(vexari_core PUBLIC winmm)
target_link_options(vexari-apply PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

# Not a test: prints how long the pauses really take (see README).
add_executable(windows_pause_lengths EXCLUDE_FROM_ALL bench/windows_pause_lengths.cpp)
target_link_libraries(windows_pause_lengths PRIVATE vexari_core vx_warnings)
