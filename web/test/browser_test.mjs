// The built page in headless Chromium, as a visitor uses it: keys typed on
// the keyboard, the screen read back through xterm.js (glyphs and colours),
// the application file saved through the download link.
// usage: node test/browser_test.mjs SITE_DIR TABLE_JSON POSIX_BINARY
// (TABLE_JSON: what scenario_expect writes, for the colour order)
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { colourOrder, cursorInPage, endedInPage, fgInPage, launch, readScreen as readScreenIn, rowTextInPage, serve, siteDir, textareaInPage, waitForCursor, waitForText } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = siteDir(process.argv);
const pcFromAnsi = colourOrder(process.argv[3]);
const posixBinary = process.argv[4];
const readScreen = (page) => readScreenIn(page, pcFromAnsi);
// With VX_SCREENSHOTS=1, the page as the README shows it, into docs/screenshots/
// (a test's own switch: the page knows nothing of it).
const screenshots = join(root, "docs", "screenshots");
async function screenshot(page, name) {
  if (process.env.VX_SCREENSHOTS !== "1") return;
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: join(screenshots, name) });
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}
function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  assert(a === e, `${what}: got ${a}, expected ${e}`);
}
// PC colours of columns `from` to `to` (1-based) of `row`.
const fgOf = (screen, row, from, to) => screen.fg[row - 1].slice(from - 1, to);
const bgOf = (screen, row, from, to) => screen.bg[row - 1].slice(from - 1, to);
const same = (n, value) => Array(n).fill(value);

// The VGA palette by PC colour number, which every pixel of the screen is in.
const vgaPalette = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
  "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];

// Once the page has fitted itself to a new window: emulation changes it at
// once, the page's fit follows on an animation frame.
async function fitted(page, width, height, ratio) {
  await page.waitForFunction((w, h, r) => innerWidth === w && innerHeight === h && devicePixelRatio === r, { timeout: 10000, polling: 20 }, width, height, ratio);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))));
}

// What the screen reader hears for each artist field, in order.
const artistQuestions = [
  "whats yer handle", "2 letter abb", "voice numbha", "whats yer 1stname", "how old are ya", "yer area code",
  "inet address", "past affils", "currnet affiles", "ansi/ascii/vga", "years drawin", "font or pics", "rate yer self",
  "longest ansi done", "you charge money", "3 boards you've drawn for, line 1 of 3", "3 boards you've drawn for, line 2 of 3",
  "3 boards you've drawn for, line 3 of 3", "fav. artists", "fav. groups",
  ...[1, 2, 3, 4, 5].map((n) => `tell me why you want to join, line ${n} of 5`),
];

// Before the page's own script: counts the program's writes as xterm.js
// takes them, by wrapping the write of the same xterm.js module the page
// imports (the page keeps no handle on its terminal for tests).
const xtermModule = readdirSync(site).find((name) => /^xterm\.[0-9a-f]+\.js$/.test(name));
function countWrites(xtermModule) {
  window.vxWrites = [];
  const watching = import(`/${xtermModule}`).then(({ Terminal }) => {
    const write = Terminal.prototype.write;
    Terminal.prototype.write = function (data, done) {
      return write.call(this, data, () => {
        window.vxWrites.push(performance.now());
        done?.();
      });
    };
  });
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => watching.then(() => instantiate(...args));
}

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
const ended = (page) => page.waitForFunction(endedInPage, { timeout: 10000 });

// Each answer of the artist form typed, then Enter; é has a CP437 form and
// goes into the file as one byte (130), and names it.
const artistAnswers = [
  "qz", "\u00e9x", "5550199387", "zirk", "19", "555", "qz@example.net", "none", "vexari",
  "ansi", "4", "both", "7", "80 rows", "n", "duskwell", "the pit", "ice box", "somebody", "acid",
  "i draw", "blocks", "all night", "", "lates",
];

// The mod form's 18 answers, the abbreviation left empty.
const modAnswers = [
  "tracker", "", "5550123456", "Ann", "23", "555", "ann@example.net", "none", "vexari", "s3m", "impulse",
  "4", "2", "i tweak", "tunes", "all day", "", "end",
];
// The site form's 19, abbreviated "..".
const siteAnswers = [
  "board", "..", "5550100100", "Bo", "31", "555", "bo@example.net", "x", "y", "node 1", "1 gig",
  "ansi", "24/7", "why not", "", "", "", "", "",
];

const tests = {
  async "title and menu: the logo, the typed title and the menu in their colours"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const screen = await readScreen(page);
    assertBarOn(screen, "artist");
    // The title in white, its letters spaced out.
    assertEqual(fgOf(screen, 4, 21, 61).filter((c, i) => i % 2 === 0), same(21, 15), "title colour");
    // Light blue on blue, and blue on black, where the logo's key says so.
    assertEqual([fgOf(screen, 9, 10, 10)[0], bgOf(screen, 9, 10, 10)[0]], [9, 1], "logo cell L");
    assertEqual([fgOf(screen, 9, 5, 5)[0], bgOf(screen, 9, 5, 5)[0]], [1, 0], "logo cell b");
    assertEqual(await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")), true, "terminal focused");
    // The page's own canvas shows the screen; xterm.js's rows lie under it, unseen.
    assertEqual(await page.evaluate(() => getComputedStyle(document.querySelector("#term .xterm-rows")).opacity), "0", "xterm.js's rows hidden");
    await page.close();
  },

  async "Up and Down move the bar, round at either end"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const steps = [["ArrowDown", "site"], ["ArrowDown", "mod"], ["ArrowUp", "site"], ["ArrowUp", "artist"], ["ArrowUp", "quit"], ["ArrowDown", "artist"]];
    for (const [key, selected] of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction(
        (fg, row) => eval(fg)(row, 34) === 15,
        { timeout: 2000, polling: 20 },
        `(${fgInPage})`,
        MenuRow[selected],
      );
      assertBarOn(await readScreen(page), selected);
    }
    await page.close();
  },

  async "keys typed during the title wait for the menu"(browser, url) {
    const page = await openPage(browser, url);
    await waitForText(page, 5, "\u2584\u2584\u2584\u2584");
    const menuShown = (await page.evaluate(rowTextInPage, 17)).trim();
    assertEqual(menuShown, "", "the menu before the title is done");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    const typedDuring = (await page.evaluate(rowTextInPage, 17)).trim() === "";
    assertEqual(typedDuring, true, "both keys typed before the menu showed");
    await atMenu(page);
    await page.waitForFunction((fg) => eval(fg)(19, 34) === 15, { timeout: 2000 }, `(${fgInPage})`);
    assertBarOn(await readScreen(page), "mod");
    await page.close();
  },

  async "a whole artist form: the downloaded file is the terminal build's, byte for byte"(browser, url) {
    await withDownloads(browser, url, async (page, downloads) => {
      await atMenu(page);
      await page.keyboard.press("Enter");
      await waitForText(page, 8, "artist application");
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
      assert((await readScreen(page)).text[9].toLowerCase().includes("smack me"), "the abandon screen stays");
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

  async "every width from a phone to a wide screen shows all 80x25 cells, at device pixel ratios 1 to 3"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    // Each step changes the width, so the page hears of it: Chromium's
    // emulation does not signal a change of the pixel ratio alone.
    for (const ratio of [1, 2, 3]) {
      for (const [width, height] of [[320, 568], [390, 844], [844, 390], [768, 1024], [1024, 600], [1920, 1080]]) {
        await page.setViewport({ width, height, deviceScaleFactor: ratio });
        await fitted(page, width, height, ratio);
        const box = await page.evaluate(() => {
          const canvas = document.getElementById("screen");
          const rect = canvas.getBoundingClientRect();
          return { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom, width: rect.width, height: rect.height,
            device: [canvas.width, canvas.height], ratio: devicePixelRatio, scroll: document.documentElement.scrollWidth };
        });
        const at = `${width}x${height} at ${ratio}`;
        assert(box.left >= 0 && box.right <= width && box.top >= 0 && box.bottom <= height, `${at}: the screen at ${JSON.stringify(box)}`);
        assert(box.scroll <= width, `${at}: the page scrolls sideways (${box.scroll})`);
        // The cell aspect kept (9x19), and one canvas pixel to each device pixel.
        assert(Math.abs(box.width / box.height - (80 * 9) / (25 * 19)) < 0.01, `${at}: aspect ${box.width / box.height}`);
        assertEqual([Math.round(box.width * ratio), Math.round(box.height * ratio)], box.device, `${at}: device pixels`);
        // Wide windows give a wide screen, not one of a fixed size.
        if (width >= 1024) assert(box.width >= Math.min(width - 16, ((height - 128) * 720) / 475) - 2, `${at}: only ${box.width} wide`);
        if (ratio === 1 && (width === 1024 || width === 1920)) await screenshot(page, `web-${width}.png`);
      }
    }
    await page.close();
  },

  async "a phone: a whole mod application and an abandon with only taps on the key bar and typed text"(browser, url) {
    const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const tapKey = (page, key) => page.tap(`#keybar [data-key="${key}"]`);
    const inTerminal = (page) => page.evaluate(() => document.activeElement === document.querySelector(".xterm-helper-textarea"));
    await withDownloads(browser, url, async (page, downloads) => {
      await page.setViewport(phone);
      await page.reload();
      await atMenu(page);
      const bar = await page.evaluate(() => [...document.querySelectorAll("#keybar button")].map((b) => {
        const r = b.getBoundingClientRect();
        return [b.dataset.key, r.width, r.height, r.right, r.bottom];
      }));
      assertEqual(bar.map((b) => b[0]), ["up", "down", "tab", "backspace", "esc", "enter"], "the bar's keys");
      for (const [key, width, height, right, bottom] of bar) {
        assert(width >= 44 && height >= 44 && right <= 390 && bottom <= 844, `key ${key}: ${width}x${height} at ${right},${bottom}`);
      }
      const columns = await page.evaluate(() => {
        const r = document.getElementById("screen").getBoundingClientRect();
        return [r.left, r.right, document.documentElement.scrollWidth];
      });
      assert(columns[0] >= 0 && columns[1] <= 390 && columns[2] <= 390, `80 columns in 390 px: ${columns}`);
      assertEqual(await page.$eval("#line", (p) => p.textContent), "Tap an entry, or choose with \u2191 \u2193 and Enter below.", "the line at the menu");
      assertEqual(await page.evaluate(() => document.querySelector(".xterm-helper-textarea").inputMode), "none", "no touch keyboard at the menu");

      await tapKey(page, "down");
      await tapKey(page, "down");
      await tapKey(page, "enter");
      await waitForText(page, 8, "mod application");
      assertEqual(await inTerminal(page), true, "the terminal keeps the focus through taps");
      assertEqual(await page.evaluate(() => document.querySelector(".xterm-helper-textarea").inputMode), "text", "the touch keyboard in a field");
      for (const [i, answer] of modAnswers.entries()) {
        await page.keyboard.type(answer);
        await tapKey(page, "enter");
        if (i === 3) await screenshot(page, "web-390.png");
      }
      await page.waitForSelector("#download:not([hidden])", { timeout: 5000 });
      assertEqual(await page.$eval("#file", (a) => a.download), "-vxri.app", "the name for an empty abbreviation");
      assertEqual(await page.$eval("#renamed", (s) => s.textContent), "", "no rename to tell of");
      await page.tap("#file");
      const saved = join(downloads, "-vxri.app");
      for (let i = 0; i < 100 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 50));
      const expected = await runTerminalBuild(["\x1b[B", "\x1b[B", "\r", ...modAnswers.flatMap((a) => [...a, "\r"])]);
      assert(readFileSync(saved).equals(expected.bytes), "the mod file differs from the terminal build's");
      await waitForText(page, 1, "thanks for fillin out this application");
      await tapKey(page, "enter");
      await ended(page);
      await page.close();
    });

    const page = await openPage(browser, "about:blank");
    await page.setViewport(phone);
    await page.goto(url);
    await atMenu(page);
    await tapKey(page, "enter");
    await waitForText(page, 8, "artist application");
    await page.keyboard.type("half");
    // With the keys gone elsewhere (the touch keyboard closed), a tap on the
    // screen brings them back, with the touch keyboard for the field.
    await page.evaluate(() => document.querySelector(".xterm-helper-textarea").blur());
    await page.tap("#screen");
    assertEqual(await inTerminal(page), true, "a tap on the screen focuses the terminal");
    assertEqual(await page.evaluate(() => document.querySelector(".xterm-helper-textarea").inputMode), "text", "with the touch keyboard");
    await tapKey(page, "backspace");
    await waitForText(page, 9, "hal ");
    await tapKey(page, "tab");
    await page.keyboard.type("ab");
    await tapKey(page, "esc");
    await waitForText(page, 10, "smAck me");
    await tapKey(page, "enter");
    await ended(page);
    assert((await readScreen(page)).text[9].toLowerCase().includes("smack me"), "the abandon screen stays");
    assertEqual(await page.$eval("#download", (p) => p.hidden), true, "no file after an abandon");
    assertEqual(await page.$eval("#keybar", (b) => b.hidden), true, "the bar gone at the end");
    await page.close();
  },

  async "a touch keyboard opening: the screen, the key bar and the line stay above it"(browser, url) {
    const page = await openPage(browser, "about:blank");
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    // The visual viewport as a phone reports it while its keyboard covers
    // the page's lower part; the layout viewport stays as it was.
    await page.evaluateOnNewDocument(() => {
      const viewport = new EventTarget();
      Object.assign(viewport, { width: 390, height: 844, offsetTop: 0, offsetLeft: 0, scale: 1 });
      Object.defineProperty(window, "visualViewport", { value: viewport, configurable: true });
    });
    await page.goto(url);
    await atMenu(page);
    for (const height of [420, 330]) {
      await page.evaluate((h) => {
        window.visualViewport.height = h;
        window.visualViewport.dispatchEvent(new Event("resize"));
      }, height);
      await page.waitForFunction((h) => ["screen", "keybar", "line"].every((id) => document.getElementById(id).getBoundingClientRect().bottom <= h),
        { timeout: 2000 }, height).catch(() => {});
      const boxes = await page.evaluate(() => ["screen", "keybar", "line"].map((id) => document.getElementById(id).getBoundingClientRect().bottom));
      for (const [i, id] of ["screen", "keybar", "line"].entries()) {
        assert(boxes[i] <= height, `${id} ends at ${boxes[i]}, under the keyboard's top at ${height}`);
      }
    }
    await page.close();
  },

  async "paste: one answer at most, Ctrl+V through the clipboard, a word where the browser refuses"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    await page.keyboard.press("Enter");
    await waitForText(page, 8, "artist application");
    const pasteEvent = (text) => page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData("text/plain", t);
      document.querySelector(".xterm-helper-textarea").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    const cursor = () => page.evaluate(cursorInPage);
    const lines = Array.from({ length: 40 }, (_, i) => `line${i + 1}`);
    await pasteEvent(lines.join("\r\n"));
    await waitForText(page, 9, "line1");
    await new Promise((r) => setTimeout(r, 300));
    assertEqual(await cursor(), [9, 28], "the cursor after the pasted first line, in the first field");
    assert(!(await readScreen(page)).text.join("\n").includes("line2"), "the second line is dropped");
    assert((await page.$eval("#line", (p) => p.textContent)).includes("Only the first line was pasted"), "the note under the terminal");
    // Esc and Backspace inside a paste are not keys; a Tab ends it like a line break.
    await pasteEvent("\x1b\x7fx\tnext");
    await waitForText(page, 9, "line1x");
    await page.keyboard.press("Enter");
    await waitForCursor(page, 10);
    assertEqual(await page.$eval("#line", (p) => p.textContent.includes("Only the first line")), false, "the note gone after a key");

    // Ctrl+V: the browser's own paste; where a browser does not paste for the
    // key, the Clipboard API, and a word where that is refused.
    const origin = new URL(url).origin;
    const context = browser.defaultBrowserContext();
    const ctrlV = async () => {
      await page.keyboard.down("Control");
      await page.keyboard.press("KeyV");
      await page.keyboard.up("Control");
    };
    await context.overridePermissions(origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    const cursorAt = (column) => waitForCursor(page, 10, column);
    await page.evaluate(() => navigator.clipboard.writeText("a\nb"));
    await ctrlV();
    await cursorAt(24);
    await new Promise((r) => setTimeout(r, 200));
    assertEqual(await cursor(), [10, 24], "Ctrl+V pasted one line");
    await page.evaluate(() => {
      navigator.clipboard.writeText("c");
      window.addEventListener("keydown", (e) => e.key === "v" && e.preventDefault(), true);
    });
    await ctrlV();
    await cursorAt(25);
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setPermission", { permission: { name: "clipboard-read" }, setting: "denied", origin });
    await ctrlV();
    await page.waitForFunction(() => document.getElementById("line").textContent.includes("paste with its own menu"), { timeout: 3000 });
    await context.clearPermissionOverrides();
    assertEqual(await cursor(), [10, 25], "nothing typed on a refused paste");
    assert((await readScreen(page)).text[9].includes("abb.ac"), "the pasted abbreviation");
    await page.close();
  },

  async "no lost answers: leaving asks only while a form is filled; the browser keeps its keys"(browser, url) {
    const page = await openPage(browser, url);
    let dialogs = 0;
    page.on("dialog", async (dialog) => {
      dialogs++;
      await dialog.dismiss();
    });
    // Whether the page took a key from the browser (cancelled its default).
    const taken = async (key, modifiers = []) => {
      await page.evaluate(() => {
        window.vxTaken = null;
        // Read once the event is done: xterm.js stops the ones it takes.
        window.addEventListener("keydown", (e) => (window.vxTaken = e), { capture: true, once: true });
      });
      for (const m of modifiers) await page.keyboard.down(m);
      await page.keyboard.press(key);
      for (const m of modifiers.reverse()) await page.keyboard.up(m);
      return page.evaluate(() => window.vxTaken?.defaultPrevented ?? null);
    };
    await atMenu(page);
    const browserKeys = [["F5"], ["KeyR", ["Control"]], ["F11"], ["KeyF", ["Control"]], ["KeyP", ["Control"]], ["KeyL", ["Control"]], ["PageDown"], ["ArrowLeft"]];
    for (const [key, modifiers] of browserKeys) assertEqual(await taken(key, modifiers), false, `at the menu, ${modifiers ?? ""} ${key} is the browser's`);
    await page.focus(".xterm-helper-textarea");
    // Tab is the program's too: the keys after it still reach it.
    assertEqual(await taken("Tab"), true, "Tab at the menu is the program's");
    assertEqual(await taken("ArrowDown"), true, "Down moves the bar");
    await page.waitForFunction((fg) => eval(fg)(18, 34) === 15, { timeout: 2000 }, `(${fgInPage})`);
    assertEqual(await page.evaluate(() => document.activeElement === document.querySelector(".xterm-helper-textarea")), true, "the keys stay with the program after Tab");
    assert((await page.$eval("#line", (p) => p.textContent)).includes("Ctrl+L or F6"), "the line says how to leave by keyboard");
    await page.keyboard.press("ArrowUp");
    await page.reload();
    await atMenu(page);
    assertEqual(dialogs, 0, "a reload at the menu asks nothing");

    await page.keyboard.press("Enter");
    await waitForText(page, 8, "artist application");
    await page.keyboard.type("qz");
    for (const [key, modifiers] of browserKeys.slice(0, 6)) assertEqual(await taken(key, modifiers), false, `in a field, ${modifiers ?? ""} ${key} is the browser's`);
    assertEqual(await taken("Backspace"), true, "Backspace erases");
    await waitForText(page, 9, "q ");
    assertEqual(await taken("Tab"), true, "Tab ends the field");
    await waitForCursor(page, 10);
    await page.reload({ timeout: 3000 }).catch(() => {});
    assertEqual(dialogs, 1, "a reload in a form asks first");
    assertEqual((await readScreen(page)).text[8].includes("q"), true, "the answers are still there");

    await page.keyboard.press("Escape");
    await waitForText(page, 10, "smAck me");
    await page.keyboard.press("Enter");
    await ended(page);
    await page.reload();
    await atMenu(page);
    assertEqual(dialogs, 1, "a reload after the end asks nothing");
    await page.close();
  },

  async "Tab: the program's in every field and at the menu, the browser's once it has ended, to reach the file"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    await page.keyboard.press("Tab");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitForText(page, 8, "mod application");
    for (let i = 0; i < modAnswers.length; i++) await page.keyboard.press("Tab");
    await page.waitForSelector("#download:not([hidden])", { timeout: 5000 });
    await waitForText(page, 1, "thanks for fillin out this application");
    await page.keyboard.press("Enter");
    await ended(page);
    await page.keyboard.press("Tab");
    assertEqual(await page.evaluate(() => document.activeElement?.id), "file", "Tab after the end reaches the download link");
    await page.close();
  },

  async "the first tap on the download link saves, at 390 and 320 px; the key bar's labels fit; leaving asks while the file is unsaved"(browser, url) {
    for (const viewport of [{ width: 390, height: 844, deviceScaleFactor: 3 }, { width: 320, height: 568, deviceScaleFactor: 2 }]) {
      const at = `${viewport.width} px`;
      await withDownloads(browser, "about:blank", async (page, downloads) => {
        let dialogs = 0;
        page.on("dialog", async (dialog) => {
          dialogs++;
          await dialog.dismiss();
        });
        await page.setViewport({ ...viewport, isMobile: true, hasTouch: true });
        await page.goto(url);
        await atMenu(page);
        const fits = await page.evaluate(() => ({
          labels: [...document.querySelectorAll("#keybar button")].filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.textContent),
          scroll: document.documentElement.scrollWidth,
        }));
        assertEqual(fits.labels, [], `${at}: key labels wider than their buttons`);
        assert(fits.scroll <= viewport.width, `${at}: the page is ${fits.scroll} px wide`);
        const tapKey = (key) => page.tap(`#keybar [data-key="${key}"]`);
        await tapKey("down");
        await tapKey("down");
        await tapKey("enter");
        await waitForText(page, 8, "mod application");
        if (viewport.width === 320) {
          await page.keyboard.type("tracker");
          await screenshot(page, "web-320.png");
        }
        for (let i = 0; i < modAnswers.length; i++) await tapKey("enter");
        await page.waitForSelector("#download:not([hidden])", { timeout: 5000 });
        await waitForText(page, 1, "thanks for fillin out this application");
        await tapKey("enter");
        await ended(page);
        await page.reload({ timeout: 3000 }).catch(() => {});
        assertEqual(dialogs, 1, `${at}: a reload with the file not yet saved asks first`);
        const before = await page.$eval("#file", (a) => JSON.stringify(a.getBoundingClientRect()));
        await page.tap("#file");
        const saved = join(downloads, "-vxri.app");
        for (let i = 0; i < 60 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 50));
        assert(existsSync(saved), `${at}: one tap on the link saved nothing`);
        assertEqual(await page.$eval("#file", (a) => JSON.stringify(a.getBoundingClientRect())), before, `${at}: the link moved`);
        await page.goto("about:blank");
        assertEqual(dialogs, 1, `${at}: leaving once the file is saved asks nothing`);
        await page.close();
      });
    }
  },

  async "the end at every desktop size: the status line inside the window"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitForText(page, 8, "mod application");
    for (let i = 0; i < modAnswers.length; i++) await page.keyboard.press("Enter");
    await waitForText(page, 1, "thanks for fillin out this application");
    await page.keyboard.press("Enter");
    await ended(page);
    for (const [width, height] of [[1024, 600], [1280, 800], [1920, 1080], [2560, 1440]]) {
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      await fitted(page, width, height, 1);
      const bottoms = await page.evaluate(() => ["screen", "download", "status"].map((id) => document.getElementById(id).getBoundingClientRect().bottom));
      for (const [i, id] of ["screen", "download", "status"].entries()) {
        assert(bottoms[i] <= height, `${width}x${height}: ${id} ends at ${bottoms[i]}, below the window`);
      }
      if (width === 1024) await screenshot(page, "web-1024-end.png");
    }
    await page.close();
  },

  async "the screen reader hears each artist field's own question, after answers that read like labels"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    await page.keyboard.press("Enter");
    await waitForText(page, 8, "artist application");
    const spoken = [];
    for (let i = 0; i < artistQuestions.length; i++) {
      try {
        await page.waitForFunction((t) => document.getElementById("spoken").textContent === t, { timeout: 2000 }, artistQuestions[i]);
      } catch {
        throw new Error(`field ${i + 1}: heard "${await page.$eval("#spoken", (p) => p.textContent)}", not "${artistQuestions[i]}"`);
      }
      spoken.push(artistQuestions[i]);
      // An answer of words, as a visitor's are: it must not be read as the next question.
      await page.keyboard.type(i === 2 ? "5550199387" : i === 4 || i === 5 || i === 12 ? "12" : "cool board");
      await page.keyboard.press("Enter");
    }
    assertEqual(new Set(spoken).size, 25, "25 distinct questions");
    await page.close();
  },

  async "a phone on its side with its keyboard open: readable cells, the cursor's row in view"(browser, url) {
    const page = await openPage(browser, "about:blank");
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    // A keyboard stand-in: the visual viewport a phone reports while its
    // keyboard covers the lower part.
    await page.evaluateOnNewDocument(() => {
      const viewport = new EventTarget();
      Object.assign(viewport, { width: 844, height: 390, offsetTop: 0, offsetLeft: 0, scale: 1 });
      Object.defineProperty(window, "visualViewport", { value: viewport, configurable: true });
    });
    await page.goto(url);
    await atMenu(page);
    await page.tap('#keybar [data-key="enter"]');
    await waitForText(page, 8, "artist application");
    await page.evaluate(() => {
      window.visualViewport.height = 170;
      window.visualViewport.dispatchEvent(new Event("resize"));
    });
    const look = () => page.evaluate(() => {
      const canvas = document.getElementById("screen").getBoundingClientRect();
      const frame = document.getElementById("frame").getBoundingClientRect();
      const cursor = document.getElementById("cursor").getBoundingClientRect();
      return { cell: canvas.width / 80, frame: [frame.top, frame.bottom], cursor: [cursor.top, cursor.bottom],
        below: ["keybar", "line"].map((id) => document.getElementById(id).getBoundingClientRect().bottom) };
    });
    for (const [step, row] of [["first field", 9], ["after two answers", 11], ["the essay", 16]]) {
      if (row === 11) for (const answer of ["qz", "ab"]) { await page.keyboard.type(answer); await page.keyboard.press("Enter"); }
      if (row === 16) for (let i = 0; i < 18; i++) await page.keyboard.press("Enter");
      await waitForCursor(page, row);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const seen = await look();
      assert(seen.cell >= 4, `${step}: cells ${seen.cell} px wide`);
      assert(seen.cursor[0] >= seen.frame[0] && seen.cursor[1] <= seen.frame[1], `${step}: the cursor at ${seen.cursor}, outside the screen's ${seen.frame}`);
      assert(seen.frame[1] <= 170 && seen.below.every((b) => b <= 170), `${step}: under the keyboard: ${JSON.stringify(seen)}`);
      if (row === 11 && process.env.VX_SCREENSHOTS === "1") {
        // The keyboard drawn where it would be, for the picture only.
        await page.evaluate(() => {
          const keyboard = document.createElement("div");
          keyboard.style.cssText = "position:fixed;left:0;right:0;top:170px;bottom:0;background:#333;color:#888;font:24px sans-serif;display:flex;align-items:center;justify-content:center";
          keyboard.textContent = "(the touch keyboard)";
          document.body.append(keyboard);
        });
        await screenshot(page, "web-844-keyboard.png");
      }
    }
    await page.close();
  },

  async "a lone Esc on the abandon screen ends it at the next poll: no frame drawn after it"(browser, url) {
    for (const delay of [0, 10, 25, 40, 55, 65]) {
      const page = await browser.newPage();
      page.on("pageerror", (error) => console.error(`  page error: ${error}`));
      await page.evaluateOnNewDocument(countWrites, xtermModule);
      await page.goto(url);
      await atMenu(page);
      await page.keyboard.press("Enter");
      await waitForText(page, 8, "artist application");
      await page.keyboard.press("Escape");
      await waitForText(page, 10, "smAck me");
      // Somewhere in a frame's pause (70 ms).
      await page.evaluate(() => new Promise((done) => {
        const seen = window.vxWrites.length;
        const check = () => (window.vxWrites.length > seen ? done() : requestAnimationFrame(check));
        check();
      }));
      await new Promise((r) => setTimeout(r, delay));
      await page.evaluate(() => {
        window.addEventListener("keydown", () => (window.vxWritesAtEsc = window.vxWrites.length), { capture: true, once: true });
      });
      await page.keyboard.press("Escape");
      await ended(page);
      const [atEsc, all] = await page.evaluate(() => [window.vxWritesAtEsc, window.vxWrites.length]);
      // One write after the Esc: the cursor handed back.
      assertEqual(all - atEsc, 1, `writes after an Esc ${delay} ms into a frame`);
      await page.close();
    }
  },

  async "focus: the page shows when keys go elsewhere, a click brings them back; a click on an entry picks it; composed text shows"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const away = () => page.evaluate(() => getComputedStyle(document.getElementById("away")).display !== "none");
    assertEqual(await away(), false, "focused at the start");
    await page.evaluate(() => document.querySelector(".xterm-helper-textarea").blur());
    assertEqual(await away(), true, "dimmed with the keys elsewhere");
    assertEqual(await page.$eval("#away", (d) => d.textContent), "click to continue", "what the dimmed frame says");
    await page.mouse.click(5, 590);
    assertEqual(await away(), false, "a click below the terminal gives the focus back");
    assertEqual(await page.evaluate(() => document.activeElement === document.querySelector(".xterm-helper-textarea")), true, "terminal focused again");

    // A click on " Mod. App": the bar moves there and the mod form starts.
    const box = await page.$eval("#screen", (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
    const cell = (column, row) => [box[0] + ((column - 0.5) * box[2]) / 80, box[1] + ((row - 0.5) * box[3]) / 25];
    await page.mouse.click(...cell(40, MenuRow.mod));
    await waitForText(page, 8, "mod application");

    // An input method's text shows at the cursor while composed (it is not
    // the program's yet), then goes in whole.
    const cdp = await page.createCDPSession();
    await cdp.send("Input.imeSetComposition", { text: "kw\u00e9", selectionStart: 3, selectionEnd: 3 });
    const shown = await page.evaluate(() => {
      const view = document.querySelector("#term .composition-view");
      const box = view.getBoundingClientRect();
      let opaque = true;
      for (let e = view; e; e = e.parentElement) opaque &&= getComputedStyle(e).opacity !== "0";
      return { text: view.textContent, opaque, left: box.left, top: box.top };
    });
    assertEqual([shown.text, shown.opaque], ["kw\u00e9", true], "the composed text shown");
    const [x, y] = cell(23, 9);
    assert(Math.abs(shown.left - (x - box[2] / 160)) < box[2] / 80 && Math.abs(shown.top - (y - box[3] / 50)) < box[3] / 25,
      `the composed text at the field (${shown.left},${shown.top}), not at ${x},${y}`);
    await cdp.send("Input.insertText", { text: "kw\u00e9" });
    await waitForText(page, 9, "handle.kw\u00e9");
    await page.close();
  },

  async "the screen reader's view: a heading, the menu's selection, each field's question"(browser, url) {
    const page = await openPage(browser, url);
    await atMenu(page);
    const spoken = async (text) => {
      await page.waitForFunction((t) => document.getElementById("spoken").textContent === t, { timeout: 2000 }, text);
      const node = await page.accessibility.snapshot({ root: await page.$("#spoken"), interestingOnly: false });
      const words = JSON.stringify(node);
      assert(words.includes(text), `the accessibility tree has ${words}, not ${text}`);
    };
    const nodes = (node) => [node, ...(node.children ?? []).flatMap(nodes)];
    const headings = nodes(await page.accessibility.snapshot()).filter((n) => n.role === "heading").map((n) => n.name);
    assertEqual(headings, ["vexari: apply to join"], "the page's headings");
    assertEqual(await page.evaluate(() => [document.documentElement.lang, document.title]), ["en", "vexari: apply to join"], "language and title");
    assertEqual(await page.$eval("#spoken", (p) => p.getAttribute("aria-live")), "polite", "a live region");
    await spoken("Menu: Artist App, 1 of 4.");
    await page.keyboard.press("ArrowDown");
    await spoken("Menu: Site App, 2 of 4.");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await spoken("whats yer handle");
    await page.keyboard.type("qz");
    await page.keyboard.press("Enter");
    await spoken("2 letter abb");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.getElementById("spoken").textContent.includes("smack me"), { timeout: 3000 });
    await page.close();
  },

  async "download names: the browser saves each under the name the line predicts"(browser, url) {
    const abbreviations = ["qz", "", "..", ".a", " a", "a ", "~a", "a:", "a|", "a\\", "\u00e9\u00ff", "a\u00a0", "\u00a0a"];
    // Chromium lets one page start only so many downloads of its own: a
    // fresh page for every few.
    for (let first = 0; first < abbreviations.length; first += 6) {
      const some = abbreviations.slice(first, first + 6);
      const page = await openPage(browser, url);
      await page.waitForSelector('link[href^="reading."]');
      const predicted = await page.evaluate(async (names) => {
        const reading = document.querySelector('link[href^="reading."]').getAttribute("href");
        const { savedName } = await import(`./${reading}`);
        return names.map(savedName);
      }, some.map((a) => `${a}-vxri.app`));
      const cdp = await page.createCDPSession();
      for (const [i, abbreviation] of some.entries()) {
        const downloads = mkdtempSync(join(tmpdir(), "vx-names-"));
        try {
          await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
          await page.evaluate((name) => {
            const link = document.createElement("a");
            link.href = URL.createObjectURL(new Blob(["x"]));
            link.download = name;
            link.click();
          }, `${abbreviation}-vxri.app`);
          let saved = [];
          for (let t = 0; t < 200 && saved.length === 0; t++) {
            await new Promise((r) => setTimeout(r, 25));
            saved = readdirSync(downloads).filter((n) => !n.endsWith(".crdownload"));
          }
          assertEqual(saved, [predicted[i]], `saved name for ${JSON.stringify(abbreviation)}`);
        } finally {
          rmSync(downloads, { recursive: true, force: true });
        }
      }
      await page.close();
    }
  },

  async "a site application abbreviated '..': the line says the browser saves it under another name"(browser, url) {
    await withDownloads(browser, url, async (page, downloads) => {
      await atMenu(page);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await waitForText(page, 8, "site application");
      for (const answer of siteAnswers) {
        await page.keyboard.type(answer);
        await page.keyboard.press("Enter");
      }
      await page.waitForSelector("#download:not([hidden])", { timeout: 5000 });
      assertEqual(await page.$eval("#file", (a) => a.download), "..-vxri.app", "offered under the terminal build's name");
      assertEqual(await page.$eval("#renamed", (s) => s.textContent),
        " Your browser may save it as \u201c-vxri.app\u201d: rename it to \u201c..-vxri.app\u201d before you send it.", "the rename told");
      await page.click("#file");
      for (let i = 0; i < 100 && readdirSync(downloads).length === 0; i++) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 100));
      assertEqual(readdirSync(downloads), ["-vxri.app"], "the name Chromium saved it under");
      const expected = await runTerminalBuild(["\x1b[B", "\r", ...siteAnswers.flatMap((a) => [...a, "\r"])]);
      assertEqual(expected.name, "..-vxri.app", "the terminal build's name");
      assert(readFileSync(join(downloads, "-vxri.app")).equals(expected.bytes), "the site file differs from the terminal build's");
      await page.close();
    });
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

// Without WebGL (a browser or a machine without it), the same canvas: block
// cells meet without seams, every pixel of the block art in the palette.
async function noWebglTest(url) {
  const browser = await launch(["--disable-webgl", "--disable-3d-apis"]);
  try {
    const page = await openPage(browser, url);
    await atMenu(page);
    assertEqual(await page.evaluate(() => !!document.createElement("canvas").getContext("webgl2")), false, "WebGL2 is off");
    for (const ratio of [1, 2]) {
      await page.setViewport({ width: 830 + ratio, height: 600, deviceScaleFactor: ratio });
      await fitted(page, 830 + ratio, 600, ratio);
      const screen = await readScreen(page);
      const faults = await page.evaluate((screen, vga) => {
        const canvas = document.getElementById("screen");
        const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const hex = (i) => `#${[pixels[i], pixels[i + 1], pixels[i + 2]].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
        const colour = (pc, fg) => (pc < 0 ? (fg ? vga[7] : vga[0]) : vga[pc]);
        const edge = (i, n, size) => Math.round((i * size) / n);
        const faults = [];
        // The logo's rows: blocks, shades and spaces only.
        for (let y = 4; y < 13; y++) {
          for (let x = 0; x < 80; x++) {
            const glyph = screen.text[y][x];
            if (!"\u2588\u2580\u2584\u258c\u2590\u2591\u2592\u2593 ".includes(glyph)) continue;
            const fg = colour(screen.fg[y][x], true);
            const bg = colour(screen.bg[y][x], false);
            const [x0, x1, y0, y1] = [edge(x, 80, canvas.width), edge(x + 1, 80, canvas.width), edge(y, 25, canvas.height), edge(y + 1, 25, canvas.height)];
            const middle = y0 + Math.round((y1 - y0) / 2);
            for (let py = y0; py < y1; py++) {
              for (let px = x0; px < x1; px++) {
                const got = hex((py * canvas.width + px) * 4);
                const want = { "\u2588": [fg], " ": [bg], "\u2580": [py < middle ? fg : bg], "\u2584": [py < middle ? bg : fg] }[glyph] ?? [fg, bg];
                if (!want.includes(got)) faults.push(`${glyph} at ${x + 1},${y + 1} pixel ${px},${py}: ${got}, not ${want}`);
              }
            }
          }
        }
        return faults;
      }, screen, vgaPalette);
      assertEqual(faults.slice(0, 3), [], `block pixels at a pixel ratio of ${ratio} (${faults.length} wrong)`);
    }
    await page.close();
  } finally {
    await browser.close();
  }
}

const server = await serve(site);
const browser = await launch();
let passed = 0;
let failed = 0;
const withoutWebgl = { "without WebGL: the blocks meet without seams, in the palette": () => noWebglTest(server.url) };
for (const [name, test] of [...Object.entries(tests), ...Object.entries(withoutWebgl)]) {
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
