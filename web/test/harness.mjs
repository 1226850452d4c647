// What the browser test and the budget script share: the built page served
// from 127.0.0.1, Debian's Chromium headless, and the screen read back
// through the page's own elements.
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
    "--disable-quic",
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

// The PC's colour number for each of xterm.js's palette indices (ANSI
// order), as the core's tests hold it: read from the table scenario_expect
// writes, so the order is kept in one place for every edition's tests.
export function colourOrder(tableJson) {
  const { pcFromAnsi } = JSON.parse(readFileSync(tableJson, "utf8"));
  if (!Array.isArray(pcFromAnsi) || pcFromAnsi.length !== 16) throw new Error(`${tableJson}: no colour order`);
  return pcFromAnsi;
}

// The screen as the page's own elements show it: xterm.js's rows (hidden
// under the canvas, still laid out), each cell's glyph and its palette
// classes; the cursor as the page draws it, or null while hidden.
function screenInPage() {
  const rows = [...document.querySelectorAll("#term .xterm-rows > div")];
  const palette = (classes, kind) => {
    const found = [...classes].find((c) => c.startsWith(`xterm-${kind}-`));
    if (!found) return -1;
    const index = Number(found.slice(kind.length + 7));
    return index < 16 ? index : -2;
  };
  const cells = rows.map((row) => {
    const out = [];
    for (const span of row.querySelectorAll("span")) {
      const fg = span.style.color ? -2 : palette(span.classList, "fg");
      const bg = span.style.backgroundColor ? -2 : palette(span.classList, "bg");
      for (const glyph of span.textContent) out.push([glyph === "\u00a0" ? " " : glyph, fg, bg]);
    }
    while (out.length < 80) out.push([" ", -1, -1]);
    return out.slice(0, 80);
  });
  return { cells };
}

// The 25 rows as text, each cell's PC colours (-1: the terminal's default),
// and the cursor ([row, column], 1-based) or null while hidden.
export async function readScreen(page, pcFromAnsi) {
  const { cells } = await page.evaluate(screenInPage);
  const cursor = await page.evaluate(cursorInPage);
  const pc = (c) => (c >= 0 ? pcFromAnsi[c] : c);
  return {
    text: cells.map((row) => row.map((c) => c[0]).join("")),
    fg: cells.map((row) => row.map((c) => pc(c[1]))),
    bg: cells.map((row) => row.map((c) => pc(c[2]))),
    cursor,
  };
}

// Row `row` (1-25) of the screen as text, in the page.
export const rowTextInPage = (row) =>
  document.querySelectorAll("#term .xterm-rows > div")[row - 1]?.textContent.replaceAll("\u00a0", " ") ?? "";

// The cursor the page draws, as [row, column] (1-based), or null while hidden.
export const cursorInPage = () => {
  const cursor = document.getElementById("cursor");
  if (cursor.style.display !== "block") return null;
  const canvas = document.getElementById("screen").getBoundingClientRect();
  const box = cursor.getBoundingClientRect();
  return [Math.floor(((box.top - canvas.top + 0.5) / canvas.height) * 25) + 1, Math.floor(((box.left - canvas.left + 0.5) / canvas.width) * 80) + 1];
};

// Waits until the page draws the cursor on row `row` (and column `column`).
export async function waitForCursor(page, row, column = null, timeout = 3000) {
  await page.waitForFunction(
    `(${cursorInPage})()?.[0] === ${row} && (${column} === null || (${cursorInPage})()[1] === ${column})`,
    { timeout, polling: 20 },
  );
}

// The xterm.js palette index of the foreground at row `row`, column `column`
// (1-based), or -1 for the default.
export const fgInPage = (row, column) => {
  let x = 0;
  for (const span of document.querySelectorAll("#term .xterm-rows > div")[row - 1]?.querySelectorAll("span") ?? []) {
    x += span.textContent.length;
    if (x >= column) {
      const found = [...span.classList].find((c) => c.startsWith("xterm-fg-"));
      return found ? Number(found.slice(9)) : -1;
    }
  }
  return -1;
};

// The terminal's own text field, which takes the keys.
export const textareaInPage = () => document.querySelector("#term .xterm-helper-textarea");

// Waits until row `row` (1-25) contains `text`.
export async function waitForText(page, row, text, timeout = 5000) {
  await page.waitForFunction(
    (y, wanted) => {
      const line = document.querySelectorAll("#term .xterm-rows > div")[y - 1];
      return line !== undefined && line.textContent.replaceAll("\u00a0", " ").includes(wanted);
    },
    { timeout, polling: 20 },
    row,
    text,
  );
}

// The program has ended when the page says so under the screen.
export const endedInPage = () => /The program (has ended|failed)/.test(document.getElementById("status").textContent);

export function siteDir(argv) {
  const dir = argv[2];
  if (!dir) {
    console.error("usage: node test/browser_test.mjs SITE_DIR TABLE_JSON [POSIX_BINARY]");
    process.exit(2);
  }
  return normalize(dir);
}
