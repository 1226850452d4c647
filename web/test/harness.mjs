// What the browser test and the budget script share: the built page served
// from 127.0.0.1, Debian's Chromium headless, and the screen read back
// through xterm.js's buffer API.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import puppeteer from "puppeteer-core";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// A plain static server, as any web host is: files and their types, no more.
export async function serve(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const file = normalize(join(dir, path === "/" ? "index.html" : path));
    try {
      if (!file.startsWith(dir)) throw new Error("outside");
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// `extraArgs`: more switches for Chromium (say, WebGL off).
export async function launch(extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), "vx-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
    ...extraArgs,
  ];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args,
    defaultViewport: { width: 840, height: 600 },
    // Chromium spells a download's name in the locale's character set: from
    // a shell without LANG, "éx-vxri.app" would be saved as "download".
    env: { ...process.env, LC_ALL: "C.UTF-8" },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The PC's colour numbers for xterm.js's palette indices (ANSI order).
const ansiToPc = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];

// The 25 rows as text, and each cell's PC colours (-1: the terminal's default).
export async function readScreen(page) {
  const raw = await page.evaluate(() => {
    const buffer = window.vxTerminal.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      const cells = [];
      for (let x = 0; x < 80; x++) {
        const cell = line.getCell(x);
        cells.push([
          cell.getChars() || " ",
          cell.isFgDefault() ? -1 : cell.isFgPalette() ? cell.getFgColor() : -2,
          cell.isBgDefault() ? -1 : cell.isBgPalette() ? cell.getBgColor() : -2,
        ]);
      }
      rows.push(cells);
    }
    return rows;
  });
  const pc = (c) => (c >= 0 ? ansiToPc[c] : c);
  return {
    text: raw.map((cells) => cells.map((c) => c[0]).join("")),
    fg: raw.map((cells) => cells.map((c) => pc(c[1]))),
    bg: raw.map((cells) => cells.map((c) => pc(c[2]))),
  };
}

// Waits until row `row` (1-25) contains `text`.
export async function waitForText(page, row, text, timeout = 5000) {
  await page.waitForFunction(
    (y, wanted) => {
      const line = window.vxTerminal?.buffer.active.getLine(y - 1);
      return line !== undefined && line.translateToString(true).includes(wanted);
    },
    { timeout, polling: 20 },
    row,
    text,
  );
}

export function siteDir(argv) {
  const dir = argv[2];
  if (!dir) {
    console.error("usage: node test/browser_test.mjs SITE_DIR [POSIX_BINARY]");
    process.exit(2);
  }
  return normalize(dir);
}
