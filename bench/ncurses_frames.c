/* The ncurses anchor: repaints the same model frames as the program, and
 * reports how many bytes ncurses sent for each.
 *
 *   ncurses_frames FRAMES OUTPUT
 *
 * FRAMES is the frame stream the pty benchmark writes: per frame one byte
 * of phase, the cursor's visibility, row and column, then 25x80 cells of
 * CP437 byte, foreground 0-15 and background 0-7. ncurses writes to OUTPUT
 * (a plain file, as xterm-256color, 80x25); one line per frame on stdout
 * gives the frame's phase and its bytes. */
#define _XOPEN_SOURCE_EXTENDED 1 /* NOLINT(bugprone-reserved-identifier): a feature test macro */
#include <locale.h>
#include <ncursesw/curses.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { ROWS = 25, COLUMNS = 80 };

/* CP437 as Unicode, 128-255; 0-127 are ASCII here (the model writes no
 * code below 32). */
static const unsigned short high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/* The PC's colour order to ANSI's. */
static const short ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static short pairOf(int fg, int bg) {
    return (short)(1 + fg * 8 + bg);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ncurses_frames FRAMES OUTPUT\n");
        return 2;
    }
    FILE* frames = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "w+");
    FILE* in = fopen("/dev/null", "r");
    if (frames == NULL || out == NULL || in == NULL) {
        perror("ncurses_frames");
        return 1;
    }
    setlocale(LC_ALL, "C.UTF-8");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    SCREEN* screen = newterm("xterm-256color", out, in);
    if (screen == NULL) return 1;
    set_term(screen);
    typeahead(-1);
    start_color();
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            init_pair(pairOf(fg, bg), (short)(ansi[fg & 7] + (fg >= 8 ? 8 : 0)), ansi[bg]);
        }
    }
    long before = 0;
    unsigned char head[4];
    static unsigned char cells[ROWS * COLUMNS * 3];
    while (fread(head, 1, 4, frames) == 4 &&
           fread(cells, 1, sizeof cells, frames) == sizeof cells) {
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) {
                const unsigned char* cell = cells + (ptrdiff_t)(r * COLUMNS + c) * 3;
                wchar_t wc[2] = {cell[0] < 128 ? (wchar_t)cell[0] : (wchar_t)high[cell[0] - 128],
                                 0};
                if (wc[0] < 32) wc[0] = L' ';
                cchar_t cc;
                setcchar(&cc, wc, A_NORMAL, pairOf(cell[1] & 15, cell[2] & 7), NULL);
                mvadd_wch(r, c, &cc);
            }
        }
        move(head[2] - 1, head[3] - 1);
        curs_set(head[1] ? 1 : 0);
        refresh();
        fflush(out);
        const long now = ftell(out);
        printf("%d %ld\n", head[0], now - before);
        before = now;
    }
    endwin();
    delscreen(screen);
    return 0;
}
