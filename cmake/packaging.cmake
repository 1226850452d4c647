# What is handed out: the installed layout, the Debian package and, for the
# static build, the release archive.
include(GNUInstallDirs)

set(VX_PACKAGE_MAINTAINER "vexari <apply@vexari.example>" CACHE STRING "Maintainer named in the Debian package")
set(VX_DEBIAN_RELEASE 1)

# Roff for a setting's text, escaped again for string(REGEX REPLACE). A .ds line
# takes a leading quote away (so that the value may start with a space): the
# line gets one before the value, and quotes inside are written as \(dq.
function(vx_roff_text out value)
  string(REPLACE "\\" "\\e" value "${value}")
  string(REPLACE "-" "\\-" value "${value}")
  string(REPLACE "\"" "\\(dq" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")  # as a regex replacement
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The manual page, with this build's settings and version in it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/vexari-apply.1)
file(READ ${PROJECT_SOURCE_DIR}/docs/vexari-apply.1 vx_man)
vx_roff_text(vx_roff_phone "${boardPhoneNumber}")
vx_roff_text(vx_roff_password "${boardNewUserPassword}")
string(REGEX REPLACE "\n\\.ds Ph [^\n]*" "\n.ds Ph \"${vx_roff_phone}" vx_man "${vx_man}")
string(REGEX REPLACE "\n\\.ds Pw [^\n]*" "\n.ds Pw \"${vx_roff_password}" vx_man "${vx_man}")
string(REGEX REPLACE "\"vexari-apply [0-9.]+\"" "\"vexari-apply ${PROJECT_VERSION}\"" vx_man "${vx_man}")
set(VX_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/vexari-apply.1)
file(CONFIGURE OUTPUT ${VX_MAN_PAGE} CONTENT "${vx_man}" @ONLY)

# Debian's way: gzip at its best, without name or time stamp.
function(vx_gzip target input output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9n -c ${input} > ${output} DEPENDS ${input})
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
vx_gzip(vx_man_gz ${VX_MAN_PAGE} ${VX_MAN_PAGE}.gz)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian @ONLY)
vx_gzip(vx_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian
        ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz)

# Debian's hardening for the binary that is handed out: callers type into it.
foreach(lib vexari_core vexari_ansi vexari_platform vexari_door)
  target_compile_definitions(${lib} PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
endforeach()
target_compile_definitions(vexari-apply PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
target_link_options(vexari-apply PRIVATE $<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)
target_compile_definitions(vexari-apply-door PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
target_link_options(vexari-apply-door PRIVATE $<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)

# The door's page, and its settings as the sysop's configuration file.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/vexari-apply-door.1)
file(READ ${PROJECT_SOURCE_DIR}/docs/vexari-apply-door.1 vx_door_man)
string(REGEX REPLACE "\"vexari-apply [0-9.]+\"" "\"vexari-apply ${PROJECT_VERSION}\"" vx_door_man "${vx_door_man}")
set(VX_DOOR_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/vexari-apply-door.1)
file(CONFIGURE OUTPUT ${VX_DOOR_MAN_PAGE} CONTENT "${vx_door_man}" @ONLY)

install(TARGETS vexari-apply vexari-apply-door)
# Stripped as Debian strips: the symbols and the sections no one reads.
foreach(vx_binary ${CMAKE_INSTALL_BINDIR}/vexari-apply ${CMAKE_INSTALL_BINDIR}/vexari-apply-door)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vx_binary}\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
# /etc whatever the prefix: where the door looks for its settings.
install(FILES contrib/door/door.conf.example DESTINATION /etc/vexari-apply RENAME door.conf)
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vexari-apply)
vx_gzip(vx_door_man_gz ${VX_DOOR_MAN_PAGE} ${VX_DOOR_MAN_PAGE}.gz)
install(FILES ${VX_MAN_PAGE}.gz ${VX_DOOR_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/door.md packaging/debian/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexari-apply)
set(CPACK_PACKAGE_VENDOR vexari)
set(CPACK_PACKAGE_CONTACT "${VX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "application generator of the vexari art group")
# Read here: CPack would XML-escape the text of CPACK_PACKAGE_DESCRIPTION_FILE.
file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/description vx_description)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${vx_description}")  # CPack puts the summary first
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VX_DEBIAN_RELEASE})
# misc, not games: it is a tool with a result (a file to send), and Debian
# keeps games' programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes the group with addgroup.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# /etc is absolute on purpose (see above).
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The release archive: one static binary that runs on any x86-64 Linux, with
# its page and notes, flat as the scene's archives are, FILE_ID.DIZ on top.
if(VX_STATIC)
  target_link_options(vexari-apply PRIVATE -static -s)
  set(vx_stage ${CMAKE_CURRENT_BINARY_DIR}/archive)
  set(VX_ARCHIVE ${CMAKE_CURRENT_BINARY_DIR}/vexari-apply-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/archive/README.txt ${vx_stage}/README.txt @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/archive/FILE_ID.DIZ ${vx_stage}/FILE_ID.DIZ COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${vx_stage}/LICENSE.txt COPYONLY)
  target_link_options(vexari-apply-door PRIVATE -static -s)
  configure_file(${PROJECT_SOURCE_DIR}/contrib/door/door.conf.example ${vx_stage}/door.conf.example COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/docs/door.md ${vx_stage}/door.md COPYONLY)
  set(vx_archived FILE_ID.DIZ README.txt LICENSE.txt vexari-apply.1 vexari-apply vexari-apply-door
                  vexari-apply-door.1 door.conf.example door.md)
  add_custom_command(
    OUTPUT ${VX_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E copy ${VX_MAN_PAGE} ${VX_DOOR_MAN_PAGE}
            $<TARGET_FILE:vexari-apply> $<TARGET_FILE:vexari-apply-door> ${vx_stage}
    COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note ${vx_stage}/vexari-apply
            ${vx_stage}/vexari-apply-door
    COMMAND ${CMAKE_COMMAND} -E tar czf ${VX_ARCHIVE} --mtime=2026-12-23 -- ${vx_archived}
    WORKING_DIRECTORY ${vx_stage}
    DEPENDS vexari-apply vexari-apply-door ${VX_MAN_PAGE} ${VX_DOOR_MAN_PAGE}
            ${PROJECT_SOURCE_DIR}/docs/door.md ${PROJECT_SOURCE_DIR}/contrib/door/door.conf.example
    VERBATIM)
  add_custom_target(release-archive ALL DEPENDS ${VX_ARCHIVE})
endif()
