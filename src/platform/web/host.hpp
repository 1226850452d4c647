// What the page does for the program: the only place that knows JavaScript.
// The page hands in an object `vxHost` (web/main.js); each call below is one
// of its methods.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::web::host {

// Bytes for the page's terminal, one frame at a time.
void write(std::string_view bytes);
// Up to `most` of the bytes typed since the last take, oldest first; the
// rest stay queued in the page.
std::string take(std::size_t most);
// Suspends the program (through ASYNCIFY) until a byte is typed or, when
// `timeoutMs` is not negative, that many milliseconds pass. The page wakes it
// from its input handler or a single timer: nothing polls.
void waitForInput(int timeoutMs);
// Suspends the program for `ms` milliseconds.
void sleep(int ms);
// A monotonic clock in milliseconds.
double now();
// Offers `bytes` as a download named `name` (UTF-8).
void offerFile(const std::string& name, std::string_view bytes);
// The field that waits next asks `question` (UTF-8), line `line` of `lines`.
void describeField(const std::string& question, int line, int lines);
// The run is over; `status` is 0 unless the program itself failed.
void ended(int status);

}  // namespace vx::web::host
