# The time every packed file and archive carries, so that the same commit packs
# to the same bytes: SOURCE_DATE_EPOCH where the builder sets it, else the last
# commit's time, else (a tree without git) the date of the changelog's latest
# entry. Sets VX_SOURCE_DATE_EPOCH (seconds) and VX_SOURCE_DATE (UTC, as tar's
# --mtime reads it), and VX_DEBIAN_RELEASE from that entry.
set(vx_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vx_changelog})
file(STRINGS ${vx_changelog} vx_changelog_top LIMIT_COUNT 1)
file(STRINGS ${vx_changelog} vx_changelog_dates REGEX "^ -- .*  ")

# A version bump needs its own entry: the latest one names this version, and
# its revision is the Debian package's (VX_DEBIAN_RELEASE).
if(NOT vx_changelog_top MATCHES "^vexari-apply \\(${PROJECT_VERSION}-([0-9]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is '${vx_changelog_top}', "
                      "not one of version ${PROJECT_VERSION}; add an entry for it")
endif()
set(VX_DEBIAN_RELEASE ${CMAKE_MATCH_1})

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VX_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE VX_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures again, so that the packages take its time.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                            --git-path logs/HEAD
                    OUTPUT_VARIABLE vx_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(vx_head_log AND EXISTS "${vx_head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vx_head_log})
    endif()
  endif()
  if(NOT VX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    list(GET vx_changelog_dates 0 vx_changelog_date)
    string(REGEX REPLACE "^ -- .*  " "" vx_changelog_date "${vx_changelog_date}")
    execute_process(COMMAND date -u -d "${vx_changelog_date}" +%s OUTPUT_VARIABLE VX_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
if(NOT VX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${VX_SOURCE_DATE_EPOCH}'")
endif()
# string(TIMESTAMP) formats only "now", which SOURCE_DATE_EPOCH sets.
set(vx_outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${VX_SOURCE_DATE_EPOCH})
string(TIMESTAMP VX_SOURCE_DATE "%Y-%m-%d %H:%M:%S UTC" UTC)
if(vx_outer_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${vx_outer_epoch}")
endif()
