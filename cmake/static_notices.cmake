# What the static programs carry of others' code, and its notices: the GNU C
# library (LGPL 2.1 or later) and GCC's runtime, libstdc++ and libgcc (GPL 3
# with the GCC Runtime Library Exception), with the versions this build links
# and where their source is. Written into ${vx_stage}; sets VX_NOTICE_FILES.
set(vx_linked_libraries
    # name       Debian package that holds it  what it is
    "libc.a"     libc6-dev        "the GNU C library"
    "libstdc++.a" libstdc++-12-dev "the GNU C++ library"
    "libgcc.a, libgcc_eh.a" libgcc-12-dev "GCC's low-level runtime")
set(vx_library_lines "")
set(vx_sources "")
list(LENGTH vx_linked_libraries vx_count)
math(EXPR vx_last "${vx_count} - 1")
foreach(vx_at RANGE 0 ${vx_last} 3)
  math(EXPR vx_package_at "${vx_at} + 1")
  math(EXPR vx_what_at "${vx_at} + 2")
  list(GET vx_linked_libraries ${vx_at} vx_files)
  list(GET vx_linked_libraries ${vx_package_at} vx_package)
  list(GET vx_linked_libraries ${vx_what_at} vx_what)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${vx_package}
                  OUTPUT_VARIABLE vx_source RESULT_VARIABLE vx_status ERROR_QUIET)
  if(NOT vx_status EQUAL 0 OR vx_source STREQUAL "")
    message(FATAL_ERROR "The static archive names the Debian source of what it links, "
                        "but dpkg-query knows no ${vx_package}")
  endif()
  string(APPEND vx_library_lines "  ${vx_what} (${vx_files}): ${vx_package}, from the source package ${vx_source}\n")
  list(APPEND vx_sources "${vx_source}")
endforeach()
list(REMOVE_DUPLICATES vx_sources)
set(vx_source_commands "")
foreach(vx_source ${vx_sources})
  string(REPLACE " " "=" vx_source "${vx_source}")
  string(APPEND vx_source_commands "  apt-get source ${vx_source}\n")
endforeach()

file(CONFIGURE OUTPUT ${vx_stage}/LIBRARIES.txt CONTENT "\
Libraries linked into the programs of this archive
--------------------------------------------------
The programs in this archive are linked statically: they hold parts of these
libraries, as Debian 12 builds them for ${CMAKE_SYSTEM_PROCESSOR}:

${vx_library_lines}
Their notices are in this archive:
  glibc-copyright.txt  the GNU C library's copyright file, from Debian's libc6
  LGPL-2.1.txt         the GNU Lesser General Public License, version 2.1,
                       under which the GNU C library is distributed
  gcc-copyright.txt    GCC's copyright file, from Debian's gcc-12-base, with
                       the GCC Runtime Library Exception under which
                       libstdc++ and libgcc may be linked into any program
  GPL-3.txt            the GNU General Public License, version 3, which that
                       exception adds to

Their source, in exactly these versions, is in Debian's source packages of
those names and versions, kept in every Debian archive and its snapshots:

${vx_source_commands}
The LGPL lets you link the programs again with a changed GNU C library: their
own source (MIT licence, LICENSE.txt) builds this archive with
'cmake --workflow --preset static', against whichever libc.a is installed.
" @ONLY)
set(vx_notices
    /usr/share/doc/libc6/copyright glibc-copyright.txt
    /usr/share/common-licenses/LGPL-2.1 LGPL-2.1.txt
    /usr/share/doc/gcc-12-base/copyright gcc-copyright.txt
    /usr/share/common-licenses/GPL-3 GPL-3.txt)
set(VX_NOTICE_FILES LIBRARIES.txt)
list(LENGTH vx_notices vx_count)
math(EXPR vx_last "${vx_count} - 1")
foreach(vx_at RANGE 0 ${vx_last} 2)
  math(EXPR vx_name_at "${vx_at} + 1")
  list(GET vx_notices ${vx_at} vx_from)
  list(GET vx_notices ${vx_name_at} vx_name)
  if(NOT EXISTS ${vx_from})
    message(FATAL_ERROR "The static archive carries ${vx_from}, which this system lacks")
  endif()
  configure_file(${vx_from} ${vx_stage}/${vx_name} COPYONLY)
  list(APPEND VX_NOTICE_FILES ${vx_name})
endforeach()
