# Installs the door's settings as /etc/vexari-apply/door.conf, or, where a
# door.conf that differs is there already (a sysop's edits), beside it as
# door.conf.example, leaving the sysop's as it is. Run by cmake --install with
# vx_shipped_conf set to the shipped settings.
# file(INSTALL) puts DESTDIR before an absolute destination itself.
set(vx_etc /etc/vexari-apply)
set(vx_name door.conf)
if(EXISTS "$ENV{DESTDIR}${vx_etc}/door.conf")
  file(SHA256 "$ENV{DESTDIR}${vx_etc}/door.conf" vx_there)
  file(SHA256 "${vx_shipped_conf}" vx_shipped)
  if(NOT vx_there STREQUAL vx_shipped)
    message(STATUS "Kept: $ENV{DESTDIR}${vx_etc}/door.conf, which differs from the shipped one; that is door.conf.example")
    set(vx_name door.conf.example)
  endif()
endif()
file(INSTALL "${vx_shipped_conf}" DESTINATION "${vx_etc}" RENAME ${vx_name})
