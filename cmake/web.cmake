# The web edition: the program as an ES module for the page, and the page
# itself as one static directory, ${CMAKE_BINARY_DIR}/site.
target_link_options(vexari-apply PRIVATE -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createVexari
                    -sENVIRONMENT=web -sFILESYSTEM=0 -sINCOMING_MODULE_JS_API=[vxHost,print,printErr,instantiateWasm])
set_target_properties(vexari-apply PROPERTIES SUFFIX ".js")
# Sized for the wire, the code itself still optimised for speed: the link
# step's optimiser (wasm-opt) goes for size, after the ASYNCIFY pass has
# grown the code, and the small allocator stands in for dlmalloc (the program
# allocates little, on one thread); every browser the page runs in has a
# TextDecoder, so the glue's own decoder goes. Together 4 KB less as served.
target_link_options(vexari-apply PRIVATE -Oz -sMALLOC=emmalloc -sTEXTDECODER=2)

# ASYNCIFY instruments every function that might be on the stack when the
# program waits for a key or a pause; through the exception thunks that is
# nearly all of them. These never are (the renderer, the decoder, the screen
# model, the C++ and C runtimes' helpers): left as they are, the program is
# 12 KB smaller as served and quicker to compile. A name here that comes to
# wait would break the page, which the browser test and the scenario table
# then show.
set(VX_NEVER_WAITS
    "vx::ansi::FramePainter::*" "vx::ansi::Renderer::*" "vx::ansi::KeyDecoder::*" "vx::ansi::Motions::*"
    "vx::ansi::RowCache::*" "vx::ansi::Sequences::*" "vx::ansi::paintChanges*" "vx::ansi::placement*"
    "vx::ansi::counted*" "vx::ansi::(anonymous namespace)::*" "vx::console::Screen::*" "vx::console::cp437::*"
    "vx::console::RuntimeFailure::*" "vx::forms::formatPhoneNumber*" "vx::forms::applicationFileName*"
    "std::__2::basic_string*" "std::__2::deque*" "std::__2::to_string*" "void std::__2::vector*"
    "std::__2::__split_buffer*" "std::__2::allocator*" "std::__2::__libcpp_refstring*" "std::__2::__throw*"
    "std::*_error*" "std::out_of_range*" "std::terminate*" "operator new*" "__cxxabiv1::*" "__cxa_*"
    "__dynamic_cast" "printf_core" "pop_arg" "out" "pad")
list(JOIN VX_NEVER_WAITS "\n" VX_NEVER_WAITS_LINES)
file(WRITE ${CMAKE_BINARY_DIR}/never_waits.txt "${VX_NEVER_WAITS_LINES}\n")
target_link_options(vexari-apply PRIVATE "-sASYNCIFY_REMOVE=@${CMAKE_BINARY_DIR}/never_waits.txt")
set_property(TARGET vexari-apply APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/never_waits.txt)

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
