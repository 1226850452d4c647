# The Windows console edition: one .exe, linked statically (the toolchain
# file says so) so that it needs only the system's own DLLs, and stripped
# for release.
target_link_libraries(vexari_core PUBLIC winmm)
target_link_options(vexari-apply PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
