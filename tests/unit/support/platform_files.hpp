// The file store of the platform the tests are built for, as the program
// uses it: the current directory, or on the web a download.
#pragma once

#if defined(_WIN32)
#include "platform/windows/replace_file.hpp"
#elif defined(__EMSCRIPTEN__)
#include "platform/web/replace_file.hpp"
#else
#include "platform/posix/replace_file.hpp"
#endif

namespace vx::testing {

#if defined(_WIN32)
using PlatformFiles = windows::CurrentDirectory;
#elif defined(__EMSCRIPTEN__)
using PlatformFiles = web::Downloads;
#else
using PlatformFiles = posix::CurrentDirectory;
#endif

}  // namespace vx::testing
