/* The floor for an animation's CPU: poll the keyboard, write a frame of
 * BYTES bytes, sleep PERIOD milliseconds, until a key comes.
 *
 *   minimal_loop PERIOD BYTES */
#define _POSIX_C_SOURCE 200809L /* NOLINT(bugprone-reserved-identifier): a feature test macro */
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const long period = atol(argv[1]);
    size_t bytes = (size_t)atol(argv[2]);
    static char frame[4096];
    if (bytes > sizeof frame) bytes = sizeof frame;
    for (size_t i = 0; i < sizeof frame; ++i) frame[i] = 'x';
    frame[0] = '\r';
    for (;;) {
        struct pollfd key = {0, POLLIN, 0};
        if (poll(&key, 1, 0) > 0) return 0;
        if (write(1, frame, bytes) < 0) return 1;
        poll(NULL, 0, (int)period); /* the sleep */
    }
}
