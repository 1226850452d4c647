// The built page in headless Chromium, as a visitor uses it: keys typed on
// the keyboard, the screen read back through xterm.js (glyphs and colours),
// the application file saved through the download link.
// usage: node test/browser_test.mjs SITE_DIR POSIX_BINARY
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, readScreen, serve, siteDir, waitForText } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = siteDir(process.argv);
const posixBinary = process.argv[3];
const screens = join(root, "web", "test", "screens");
const screenshots = join(root, "docs", "screenshots");

// The terminal build's screens as text, captured from it in tmux.
const reference = (name) => readFileSync(join(screens, `${name}.txt`), "utf8").split("\n").slice(0, 25);

function assert(condition, message) {
  if (!condition) throw new Error(message);
}
function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  assert(a === e, `${what}: got ${a}, expected ${e}`);
}
function assertScreen(screen, name) {
  const expected = reference(name);
  for (let row = 0; row < 25; row++) {
    assertEqual(screen.text[row].trimEnd(), (expected[row] ?? "").trimEnd(), `${name}, row ${row + 1}`);
  }
}
// PC colours of columns `from` to `to` (1-based) of `row`.
const fgOf = (screen, row, from, to) => screen.fg[row - 1].slice(from - 1, to);
const bgOf = (screen, row, from, to) => screen.bg[row - 1].slice(from - 1, to);
const same = (n, value) => Array(n).fill(value);

const MenuRow = { artist: 17, site: 18, mod: 19, quit: 20 };
const Entries = { artist: "Artist App", site: "Site App", mod: "Mod. App", quit: "Quit 2 Dos" };

// The bar is white, the other entries light grey, all on black.
function assertBarOn(screen, selected) {
  for (const [entry, row] of Object.entries(MenuRow)) {
    const start = screen.text[row - 1].indexOf(Entries[entry]) + 1;
    const length = Entries[entry].length;
    assertEqual(fgOf(screen, row, start, start + length - 1), same(length, entry === selected ? 15 : 7), `menu ${entry} foreground`);
    assertEqual(bgOf(screen, row, start, start + length - 1), same(length, 0), `menu ${entry} background`);
  }
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error(`  page error: ${error}`));
  await page.goto(url);
  return page;
}

const atMenu = (page) => waitForText(page, MenuRow.quit, Entries.quit);
const ended = (page) => page.waitForFunction(() => document.body.dataset.state === "ended", { timeout: 10000 });

// Each answer of the artist form typed, then Enter; é has a CP437 form and
// goes into the file as one byte (130), and names it.
const artistAnswers = [
  "qz", "\u00e9x", "5550199387", "zirk", "19", "555", "qz@example.net", "none", "vexari",
  "ansi", "4", "both", "7", "80 rows", "n", "duskwell", "the pit", "ice box", "somebody", "acid",
  "i draw", "blocks", "all night", "", "lates",
];

const tests = {
  async "title and menu: the logo, the typed title and the menu in their colours"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const screen = await readScreen(page);
    assertScreen(screen, "menu");
    assertBarOn(screen, "artist");
    // The title in white, its letters spaced out.
    assertEqual(fgOf(screen, 4, 21, 61).filter((c, i) => i % 2 === 0), same(21, 15), "title colour");
    // Light blue on blue, and blue on black, where the logo's key says so.
    assertEqual([fgOf(screen, 9, 10, 10)[0], bgOf(screen, 9, 10, 10)[0]], [9, 1], "logo cell L");
    assertEqual([fgOf(screen, 9, 5, 5)[0], bgOf(screen, 9, 5, 5)[0]], [1, 0], "logo cell b");
    assertEqual(await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")), true, "terminal focused");
    // The 16 colours are the VGA palette, in xterm.js's (ANSI) order.
    const palette = await page.evaluate(() => {
      const t = window.vxTerminal.options.theme;
      return [t.black, t.red, t.green, t.yellow, t.blue, t.magenta, t.cyan, t.white, t.brightBlack, t.brightRed,
        t.brightGreen, t.brightYellow, t.brightBlue, t.brightMagenta, t.brightCyan, t.brightWhite, t.background];
    });
    assertEqual(palette, ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
      "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff", "#000000"], "palette");
    // The WebGL renderer, which draws the block and shade glyphs itself.
    assertEqual(await page.evaluate(() => document.querySelectorAll("#screen canvas").length > 0 && !document.querySelector("#screen .xterm-rows")), true, "WebGL renderer");
    mkdirSync(screenshots, { recursive: true });
    await (await page.$("#screen .xterm-screen")).screenshot({ path: join(screenshots, "web.png") });
    await page.close();
  },

  async "Up and Down move the bar, round at either end"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const steps = [["ArrowDown", "site"], ["ArrowDown", "mod"], ["ArrowUp", "site"], ["ArrowUp", "artist"], ["ArrowUp", "quit"], ["ArrowDown", "artist"]];
    for (const [key, selected] of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction(
        (row) => window.vxTerminal.buffer.active.getLine(row - 1).getCell(33).getFgColor() === 15,
        { timeout: 2000, polling: 20 },
        MenuRow[selected],
      );
      assertBarOn(await readScreen(page), selected);
    }
    await page.close();
  },

  async "keys typed during the title wait for the menu"(browser, url) {
    const page = await openPage(browser, url);
    await waitForText(page, 5, "\u2584\u2584\u2584\u2584");
    const menuShown = await page.evaluate(() => window.vxTerminal.buffer.active.getLine(16).translateToString(true).trim());
    assertEqual(menuShown, "", "the menu before the title is done");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    const typedDuring = await page.evaluate(() => window.vxTerminal.buffer.active.getLine(16).translateToString(true).trim() === "");
    assertEqual(typedDuring, true, "both keys typed before the menu showed");
    await atMenu(page);
    await page.waitForFunction(() => window.vxTerminal.buffer.active.getLine(18).getCell(33).getFgColor() === 15, { timeout: 2000 });
    assertBarOn(await readScreen(page), "mod");
    await page.close();
  },

  async "a whole artist form: the downloaded file is the terminal build's, byte for byte"(browser, url) {
    await withDownloads(browser, url, async (page, downloads) => {
      await atMenu(page);
      await page.keyboard.press("Enter");
      await waitForText(page, 8, "artist application");
      assertScreen(await readScreen(page), "artist-form");
      for (const answer of artistAnswers) {
        await page.keyboard.type(answer);
        await page.keyboard.press("Enter");
      }
      await page.waitForSelector("#download:not([hidden])", { timeout: 5000 });
      const name = await page.$eval("#file", (a) => a.download);
      assertEqual(name, "\u00e9x-vxri.app", "offered name");
      await page.click("#file");
      const saved = join(downloads, name);
      for (let i = 0; i < 100 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 50));
      const got = readFileSync(saved);

      const expected = await runTerminalBuild(["\r", ...artistAnswers.flatMap((a) => [...a, "\r"])]);
      assertEqual(expected.name, name, "the terminal build's file name");
      assert(got.equals(expected.bytes), `file differs from the terminal build's (${got.length} vs ${expected.bytes.length} bytes)`);
      assertEqual(got.includes(Buffer.from([0x82, 0x78])), true, "\u00e9 as CP437 130");
      assertEqual(got.includes(Buffer.from("  ........ inet. qz@example.net\r\n")), true, "an answer in the file");

      // The thanks screen follows, and Enter ends it; the link stays.
      await waitForText(page, 1, "thanks for fillin out this application");
      await page.keyboard.press("Enter");
      await ended(page);
      await page.close();
    });
  },

  async "Esc in a field: the abandon screen, Enter ends it, no file offered"(browser, url) {
    await withDownloads(browser, url, async (page, downloads) => {
      await atMenu(page);
      await page.keyboard.press("Enter");
      await waitForText(page, 8, "artist application");
      await page.keyboard.type("half");
      await page.keyboard.press("Escape");
      await waitForText(page, 10, "smAck me");
      await page.keyboard.press("Enter");
      await ended(page);
      const screen = await readScreen(page);
      assertScreen(screen, "abandon");
      assertEqual(await page.$eval("#download", (p) => p.hidden), true, "download hidden");
      assertEqual(readdirSync(downloads), [], "files saved");
      await page.close();
    });
  },

  async "the thanks screen from the quit entry; the page then says how to run again"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await waitForText(page, 2, "+1-555-0199-387.. nUp:zIrk!", 10000);
    let screen = await readScreen(page);
    assertEqual(screen.text[0].trimEnd(), " thanks for fillin out this application.. please send it to my board duskwell", "thanks row 1");
    assertEqual(fgOf(screen, 1, 2, 7), same(6, 15), "thanks line colour");
    await page.keyboard.press("Enter");
    await ended(page);
    const status = await page.$eval("#status", (p) => p.textContent);
    assert(/Reload the page/.test(status), `status says: ${status}`);
    screen = await readScreen(page);
    assert(screen.text[1].includes("nUp:zIrk!"), "the last screen stays");
    assertEqual(await page.$eval("#download", (p) => p.hidden), true, "no file from the quit entry");
    await page.close();
  },
};

// The same keys to the terminal build, run in tmux (a real terminal that
// answers what the program asks it) in a UTF-8 locale.
// A page whose downloads land in a directory of their own, removed after.
async function withDownloads(browser, url, body) {
  const downloads = mkdtempSync(join(tmpdir(), "vx-downloads-"));
  try {
    const page = await openPage(browser, url);
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await body(page, downloads);
  } finally {
    rmSync(downloads, { recursive: true, force: true });
  }
}

async function runTerminalBuild(keys) {
  assert(posixBinary, "no terminal build given to compare with");
  const work = mkdtempSync(join(tmpdir(), "vx-posix-"));
  const socket = join(work, ".tmux");
  const tmux = (...args) => execFileSync("tmux", ["-S", socket, "-f", "/dev/null", ...args], { encoding: "utf8", stdio: "pipe" });
  const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  const hex = (text) => [...Buffer.from(text, "utf8")].map((b) => b.toString(16).padStart(2, "0"));
  const until = async (what, done) => {
    for (let i = 0; i < 200; i++) {
      if (done()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`terminal build: no ${what}`);
  };
  const files = () => readdirSync(work).filter((n) => n.endsWith("-vxri.app"));
  try {
    tmux("new-session", "-d", "-s", "vx", "-x", "80", "-y", "25",
      `cd ${quote(work)} && exec env LC_ALL=C.UTF-8 TERM=tmux-256color ${quote(resolve(posixBinary))}`);
    await until("menu", () => tmux("capture-pane", "-p", "-t", "vx").includes(Entries.quit));
    tmux("send-keys", "-t", "vx", "-H", ...keys.flatMap(hex));
    await until("application file", () => files().length > 0);
    tmux("send-keys", "-t", "vx", "-H", "0d");
    await until("end", () => {
      try {
        tmux("has-session", "-t", "vx");
        return false;
      } catch {
        return true;
      }
    });
    const [name] = files();
    return { name, bytes: readFileSync(join(work, name)) };
  } finally {
    try {
      tmux("kill-server");
    } catch {}
    rmSync(work, { recursive: true, force: true });
  }
}

const server = await serve(site);
const browser = await launch();
let passed = 0;
let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  try {
    await test(browser, server.url);
    console.log(`ok - ${name}`);
    passed++;
  } catch (error) {
    console.log(`not ok - ${name}\n  ${error.stack ?? error}`);
    failed++;
  }
}
await browser.close();
server.close();
console.log(`browser test: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
