// The scenario table on the web page: each case in a fresh page in headless
// Chromium, keys typed into xterm.js, the screen read back through its
// buffer after every write the program makes, each step held against the
// screens and files the core made from the same keys (tests/scenarios/,
// written out by scenario_expect).
// usage: node test/scenarios.mjs SITE_DIR EXPECTED_JSON
import { readdirSync, readFileSync } from "node:fs";
import { endedInPage, launch, serve, siteDir } from "./harness.mjs";

const edition = "web";
const site = siteDir(process.argv);
const table = JSON.parse(readFileSync(process.argv[3], "utf8"));
const xtermModule = readdirSync(site).find((name) => /^xterm\.[0-9a-f]+\.js$/.test(name));

// Before the page's own script: every write the program makes is read back
// once xterm.js has taken it in, so a frame that stands for one pause is
// still seen. The page keeps no handle on its terminal for tests: the runner
// imports the same xterm.js module (one module per address) and wraps its
// write, from outside.
function watchFrames(xtermModule, pc) {
  const hex = "0123456789abcdef";
  const colour = (cell, fg) => {
    const isDefault = fg ? cell.isFgDefault() : cell.isBgDefault();
    const isPalette = fg ? cell.isFgPalette() : cell.isBgPalette();
    if (isDefault || !isPalette) return "-";
    const index = fg ? cell.getFgColor() : cell.getBgColor();
    return index < 16 ? hex[pc[index]] : "-";
  };
  const snapshot = (term) => {
    const buffer = term.buffer.active;
    const rows = [];
    let fg = "";
    let bg = "";
    for (let y = 0; y < 25; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      let text = "";
      for (let x = 0; x < 80; x++) {
        const cell = line.getCell(x);
        text += cell.getChars() || " ";
        fg += colour(cell, true);
        bg += colour(cell, false);
      }
      rows.push(text);
    }
    // xterm.js keeps whether the program hid the cursor only inside.
    const hidden = term._core?.coreService?.isCursorHidden;
    return { rows, fg, bg, cursor: [hidden === undefined ? null : !hidden, buffer.cursorY + 1, buffer.cursorX + 1] };
  };
  const frames = [];
  let term;
  // Resolved by the next frame, so that a step waiting on one goes on at
  // once, not at the browser's next animation frame (16 ms and more later).
  let wake = () => {};
  const nextFrame = () => new Promise((resolve) => (wake = resolve));
  window.vxScenario = { frames, nextFrame, snapshot: () => snapshot(term), terminal: () => term };
  const watching = import(`/${xtermModule}`).then(({ Terminal }) => {
    const write = Terminal.prototype.write;
    Terminal.prototype.write = function (data, done) {
      term = this;
      return write.call(this, data, () => {
        frames.push(snapshot(this));
        wake();
        done?.();
      });
    };
  });
  // The program starts only once its writes are watched.
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => watching.then(() => instantiate(...args));
}

// One case, run inside the page so that keys follow a frame at once. Gives
// the first difference from the core, in words, or null.
async function runCase(steps, endedSource) {
  const ended = eval(endedSource);
  const deadline = 10000;
  const watch = window.vxScenario;
  const term = watch.terminal();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const cellAt = (shot, i) => ({ glyph: shot.rows[Math.floor(i / 80)][i % 80], fg: shot.fg[i], bg: shot.bg[i] });
  // The first cell where a screen read back differs from the core's; colours
  // the core marks "." cannot be seen there.
  const difference = (got, want, withCursor) => {
    for (let i = 0; i < 2000; i++) {
      const g = cellAt(got, i);
      const w = cellAt(want, i);
      if (g.glyph === w.glyph && (w.fg === "." || g.fg === w.fg) && (w.bg === "." || g.bg === w.bg)) continue;
      const at = `row ${Math.floor(i / 80) + 1}, column ${(i % 80) + 1}`;
      return `${at}: shows '${g.glyph}' fg ${parseInt(g.fg, 16)} bg ${parseInt(g.bg, 16)}, the core has '${w.glyph}' fg ${w.fg === "." ? "(unseen)" : parseInt(w.fg, 16)} bg ${w.bg === "." ? "(unseen)" : parseInt(w.bg, 16)}`;
    }
    if (!withCursor) return null;
    const [gv, gr, gc] = got.cursor;
    const [wv, wr, wc] = want.cursor;
    if (gv !== wv) return `the cursor is ${gv ? "shown" : gv === null ? "of unknown visibility" : "hidden"}, the core has it ${wv ? "shown" : "hidden"}`;
    if (wv && (gr !== wr || gc !== wc)) return `the cursor is at ${gr},${gc}, the core has it at ${wr},${wc}`;
    return null;
  };
  const picture = (shot) => shot.rows.map((row, i) => `${String(i + 1).padStart(2)}|${row}|`).join("\n");
  // Waits until a frame from `from` on shows `want`; the index after it.
  const waitForShot = async (from, want) => {
    const until = performance.now() + deadline;
    for (let i = from; ; ) {
      for (; i < watch.frames.length; i++) {
        if (difference(watch.frames[i], want, true) === null) return i + 1;
      }
      if (performance.now() > until) return -1;
      await Promise.race([watch.nextFrame(), sleep(100)]);
    }
  };
  const settled = () => new Promise((resolve) => term.write("", resolve));
  const hasEnded = async () => {
    const until = performance.now() + deadline;
    while (!ended()) {
      if (performance.now() > until) return false;
      await sleep(10);
    }
    await settled();
    return true;
  };

  // Each step looks at the screens from the last one met on; the first, at
  // every screen since the page opened.
  let seen = 0;
  for (const step of steps) {
    const where = `step "${step.text}" (scenarios.txt:${step.line})`;
    if (step.kind === "keys") {
      term.input(step.bytes, true);
    } else if (step.kind === "sleep") {
      await sleep(step.ms);
    } else if (step.kind === "screen" || step.kind === "frame" || step.kind === "frames") {
      for (let n = 0; n < step.shots.length; n++) {
        const next = await waitForShot(seen, step.shots[n]);
        if (next < 0) {
          const now = watch.frames.at(-1) ?? watch.snapshot();
          return `${where}: screen ${n + 1} of ${step.shots.length} never showed; ${difference(now, step.shots[n], true) ?? "it shows now"}\nthe core's:\n${picture(step.shots[n])}\nthe page's:\n${picture(now)}`;
        }
        seen = next - 1;
      }
    } else if (step.kind === "end") {
      if (!(await hasEnded())) return `${where}: the program did not end`;
      const now = watch.snapshot();
      const diff = difference(now, step.shots[0], false);
      if (diff) return `${where}: the last screen differs at ${diff}\nthe core's:\n${picture(step.shots[0])}\nthe page's:\n${picture(now)}`;
    } else if (step.kind === "cursor") {
      const diff = difference(watch.snapshot(), step.shots[0], true);
      if (diff) return `${where}: ${diff}`;
    } else if (step.kind === "file") {
      if (document.getElementById("download").hidden) return `${where}: no file offered`;
      const link = document.getElementById("file");
      if (link.download !== step.name) return `${where}: the file offered is ${link.download}`;
      const got = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      const want = step.bytes.match(/../g).map((h) => parseInt(h, 16));
      let at = 0;
      while (at < got.length && at < want.length && got[at] === want[at]) at++;
      if (at < got.length || at < want.length) return `${where}: the file differs from the core's at byte ${at} of ${got.length} (the core's ${want.length})`;
    } else if (step.kind === "nofile") {
      if (!document.getElementById("download").hidden) return `${where}: a file is offered`;
    } else {
      return `${where}: no such step`;
    }
  }
  return null;
}

const server = await serve(site);
const browser = await launch();
const known = new Map(table.known.filter((k) => k.edition === edition).map((k) => [k.scenario, k.reason]));
console.log(`scenario table: ${table.cases.length} cases, seed ${table.seed}`);
for (const [name, reason] of known) console.log(`  known difference on the page: "${name}": ${reason}`);
let passed = 0;
let failed = 0;
let knownFailed = 0;
let notRun = 0;
for (const scenario of table.cases) {
  const why = scenario.notOn[edition];
  if (why) {
    console.log(`not on the page - ${scenario.name}: ${why}`);
    notRun++;
    continue;
  }
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error(`  page error: ${error}`));
  await page.evaluateOnNewDocument(watchFrames, xtermModule, table.pcFromAnsi);
  let difference;
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.vxScenario?.terminal() !== undefined, { timeout: 10000 });
    difference = await page.evaluate(runCase, scenario.steps, `(${endedInPage})`);
  } catch (error) {
    difference = `the run failed: ${error.stack ?? error}`;
  }
  await page.close();
  if (difference === null) {
    if (known.has(scenario.name)) console.log(`ok - ${scenario.name} (listed as a known difference, but passes: take it off the list)`);
    else console.log(`ok - ${scenario.name}`);
    passed++;
  } else if (known.has(scenario.name)) {
    console.log(`known difference - ${scenario.name}: ${known.get(scenario.name)}\n  ${difference.replaceAll("\n", "\n  ")}`);
    knownFailed++;
  } else {
    console.log(`not ok - ${scenario.name}\n  ${difference.replaceAll("\n", "\n  ")}`);
    failed++;
  }
}
await browser.close();
server.close();
console.log(`scenarios on the page: ${passed} passed, ${failed} failed, ${knownFailed} known differences, ${notRun} not run here`);
process.exit(failed === 0 ? 0 : 1);
