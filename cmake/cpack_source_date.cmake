# Read by cpack before it packs: the source's time for every file in the
# package, unless the builder gave one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VX_SOURCE_DATE_EPOCH})
endif()

