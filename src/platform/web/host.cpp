#include "platform/web/host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <climits>

// clang-format off
EM_JS(void, vx_host_write, (const char* bytes, std::size_t size), {
    Module.vxHost.write(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(int, vx_host_take, (char* buffer, int most), {
    const bytes = Module.vxHost.take(most);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_ASYNC_JS(void, vx_host_wait_for_input, (int timeoutMs), {
    await Module.vxHost.nextInput(timeoutMs);
});

EM_JS(void, vx_host_offer_file, (const char* name, const char* bytes, std::size_t size), {
    Module.vxHost.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, vx_host_describe_field, (const char* question, int line, int lines), {
    Module.vxHost.describeField(UTF8ToString(question), line, lines);
});

EM_JS(void, vx_host_ended, (int status), {
    Module.vxHost.ended(status);
});
// clang-format on

namespace vx::web::host {

void write(std::string_view bytes) {
    if (!bytes.empty()) vx_host_write(bytes.data(), bytes.size());
}

std::string take(std::size_t most) {
    std::string bytes(std::min<std::size_t>(most, INT_MAX), '\0');
    const int got = vx_host_take(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return bytes;
}

void waitForInput(int timeoutMs) {
    vx_host_wait_for_input(timeoutMs);
}

void sleep(int ms) {
    emscripten_sleep(static_cast<unsigned>(std::max(ms, 0)));
}

double now() {
    return emscripten_get_now();
}

void offerFile(const std::string& name, std::string_view bytes) {
    vx_host_offer_file(name.c_str(), bytes.data(), bytes.size());
}

void describeField(const std::string& question, int line, int lines) {
    vx_host_describe_field(question.c_str(), line, lines);
}

void ended(int status) {
    vx_host_ended(status);
}

}  // namespace vx::web::host
