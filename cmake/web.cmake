# The web edition: the program as an ES module for the page, and the page
# itself as one static directory, ${CMAKE_BINARY_DIR}/site.
target_link_options(vexari-apply PRIVATE -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createVexari
                    -sENVIRONMENT=web -sFILESYSTEM=0 -sINCOMING_MODULE_JS_API=[vxHost,print,printErr,instantiateWasm])
set_target_properties(vexari-apply PROPERTIES SUFFIX ".js")

set(VX_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
file(GLOB VX_WEB_SOURCES CONFIGURE_DEPENDS ${VX_WEB_DIR}/*.html ${VX_WEB_DIR}/*.js ${VX_WEB_DIR}/*.css
     ${VX_WEB_DIR}/*.mjs)
find_program(VX_NODE NAMES node nodejs REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/site/index.html
  COMMAND ${VX_NODE} ${VX_WEB_DIR}/build.mjs ${CMAKE_BINARY_DIR}/site $<TARGET_FILE:vexari-apply>
  DEPENDS vexari-apply ${VX_WEB_SOURCES} ${VX_WEB_DIR}/package-lock.json
  COMMENT "Assembling the page in site/"
  VERBATIM)
add_custom_target(web-page ALL DEPENDS ${CMAKE_BINARY_DIR}/site/index.html)
