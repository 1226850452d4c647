# The unit tests as WebAssembly under node, on emscripten's in-memory file
# system. host_stub.js stands in for the page.
target_link_options(unit_tests PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                    "--pre-js=${CMAKE_CURRENT_SOURCE_DIR}/web/host_stub.js")
set_property(TARGET unit_tests APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/host_stub.js)

# What cannot apply in a browser, where the file store hands the bytes to the
# page as a download instead of replacing a file on disk: a download collides
# with no directory and needs no rights, since the browser picks where it goes
# and adjusts a name it cannot store. (The stores' own tests, with
# permissions, links and a full disk, live in tests/unit/posix/ and
# tests/unit/windows/, and are not built here.)
set(VX_NOT_IN_A_BROWSER InScratchDirectory.DirectoryOfThatNameIsAFailure)
list(JOIN VX_NOT_IN_A_BROWSER ":" VX_EXCLUDED)
# One process for the whole suite: node takes half a second to start each.
add_test(NAME unit_tests COMMAND unit_tests "--gtest_filter=-${VX_EXCLUDED}")
