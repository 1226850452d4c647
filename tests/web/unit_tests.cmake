# The unit tests as WebAssembly under node, on emscripten's in-memory file
# system. host_stub.js stands in for the page.
target_link_options(unit_tests PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                    "--pre-js=${CMAKE_CURRENT_SOURCE_DIR}/web/host_stub.js")
set_property(TARGET unit_tests APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/host_stub.js)

# What cannot apply in a browser, where replaceFile hands the bytes to the
# page as a download instead of replacing a file on disk:
set(VX_NOT_IN_A_BROWSER
    # a download collides with no directory and needs no rights: the browser
    # picks where it goes and adjusts a name it cannot store
    InScratchDirectory.DirectoryOfThatNameIsAFailure
    InScratchDirectory.ReadOnlyFileIsRefused
    InScratchDirectory.ReadOnlyDirectoryIsRefused
    FormInScratchDirectory.UnwritableNameFailsBeforeTheThanks
    # a download has no permissions to keep and follows no links
    InScratchDirectory.ReplacedFileKeepsItsPermissions
    InScratchDirectory.NewFileHasPlainPermissions
    InScratchDirectory.SymlinkIsReplacedNotFollowed
    # the bytes go to the page whole, in memory: no disk fills up halfway
    InScratchDirectory.FailedWriteLeavesOldFileAndNoTemporary)
# (tests/unit/posix/, the terminal's raw mode and signals, is not built here.)
list(JOIN VX_NOT_IN_A_BROWSER ":" VX_EXCLUDED)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-${VX_EXCLUDED}")
