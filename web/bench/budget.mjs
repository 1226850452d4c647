// The page's budget, measured (not asserted): its size as served, the time to
// its first frame, and the CPU it takes while the program waits for a key.
// usage: node bench/budget.mjs SITE_DIR
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, gzipSync } from "node:zlib";
import { launch, serve, siteDir, waitForText } from "../test/harness.mjs";

const site = siteDir(process.argv);
const loads = 11;
const idleSeconds = 5;

// As served: gzip at level 1 (nginx's default gzip_comp_level) through the
// system's zlib, as nginx compresses, and through node's own (a fork of
// zlib, whose level 1 differs); at level 6 (Apache's and most CDNs'), and
// brotli at its best (files compressed ahead).
function systemGzip1(bytes) {
  const script = "import sys, zlib; c = zlib.compressobj(1, zlib.DEFLATED, 31); print(len(c.compress(sys.stdin.buffer.read()) + c.flush()))";
  return Number(execFileSync("python3", ["-c", script], { input: bytes }).toString());
}
const ways = [
  ["zlib -1", systemGzip1],
  ["node -1", (b) => gzipSync(b, { level: 1 }).length],
  ["gzip -6", (b) => gzipSync(b, { level: 6 }).length],
  ["brotli", (b) => brotliCompressSync(b).length],
];
const cell = (n) => String(n).padStart(9);
console.log(`${"file".padEnd(28)}${cell("bytes")}${ways.map(([name]) => cell(name)).join("")}`);
const totals = Array(ways.length + 1).fill(0);
for (const name of readdirSync(site).sort()) {
  const bytes = readFileSync(join(site, name));
  const sizes = [bytes.length, ...ways.map(([, size]) => size(bytes))];
  sizes.forEach((n, i) => (totals[i] += n));
  console.log(`${name.padEnd(28)}${sizes.map(cell).join("")}`);
}
console.log(`${"the whole page".padEnd(28)}${totals.map(cell).join("")}`);
// Chromium runs on the cores this process may use: "taskset -c 0,1 node
// bench/budget.mjs" measures a 2-core machine.
console.log(`cores: ${availableParallelism()}`);

const server = await serve(site);
const browser = await launch();

// Each load in a new page with the cache off, as a first visit.
const firstFrames = [];
const steps = [];
for (let i = 0; i < loads; i++) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.goto(server.url);
  await page.waitForFunction(() => performance.getEntriesByName("vx-first-frame").length > 0, { polling: 20 });
  firstFrames.push(await page.evaluate(() => performance.getEntriesByName("vx-first-frame")[0].startTime));
  // Where the time goes, each load: the files in, the program compiled, the
  // page's script run up to the terminal opened, the program's first write,
  // its first frame painted.
  steps.push(await page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
    const files = performance.getEntriesByType("resource");
    return {
      "files in": Math.max(...files.map((r) => r.responseEnd)),
      compiled: at("vx-program-compiled"),
      "script run": at("vx-terminal-open"),
      "first write": at("vx-first-write"),
      painted: at("vx-first-frame"),
    };
  }));
  await page.close();
}
const sorted = [...firstFrames].sort((a, b) => a - b);
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
for (const name of Object.keys(steps[0])) console.log(`  ${name.padEnd(12)} median ${median(steps.map((s) => s[name])).toFixed(0)} ms`);
// The quartiles: the middle of the loads under the median, and of those over it.
const quartile = (q) => sorted[q === 1 ? (loads >> 1) >> 1 : loads - 1 - ((loads >> 1) >> 1)].toFixed(0);
console.log(`first frame after load: ${firstFrames.map((t) => t.toFixed(0)).join(", ")} ms; median ${sorted[loads >> 1].toFixed(0)} ms, IQR ${quartile(1)} to ${quartile(3)} ms, worst ${sorted[loads - 1].toFixed(0)} ms`);

// Waiting at the menu: the browser's own count of the time its main thread
// spent in tasks and in script.
const page = await browser.newPage();
await page.goto(server.url);
await waitForText(page, 20, "Quit 2 Dos");
const cdp = await page.createCDPSession();
await cdp.send("Performance.enable");
await new Promise((r) => setTimeout(r, 500));
const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
const before = await metrics();
await new Promise((r) => setTimeout(r, idleSeconds * 1000));
const after = await metrics();
const ms = (name) => ((after[name] - before[name]) * 1000).toFixed(1);
console.log(`waiting for a key, ${idleSeconds} s: TaskDuration ${ms("TaskDuration")} ms, ScriptDuration ${ms("ScriptDuration")} ms, LayoutCount +${after.LayoutCount - before.LayoutCount}, RecalcStyleCount +${after.RecalcStyleCount - before.RecalcStyleCount}`);

// The same in the first field, where the cursor blinks.
await page.keyboard.press("Enter");
await waitForText(page, 8, "artist application");
await new Promise((r) => setTimeout(r, 500));
const inField = await metrics();
await new Promise((r) => setTimeout(r, idleSeconds * 1000));
const inFieldAfter = await metrics();
const fieldMs = (name) => ((inFieldAfter[name] - inField[name]) * 1000).toFixed(1);
console.log(`waiting in a field, ${idleSeconds} s: TaskDuration ${fieldMs("TaskDuration")} ms, ScriptDuration ${fieldMs("ScriptDuration")} ms, RecalcStyleCount +${inFieldAfter.RecalcStyleCount - inField.RecalcStyleCount}`);

// The same wait on a page of nothing but a focused text field, which is
// what xterm.js takes keys through: the browser's own share (its caret).
const blank = await browser.newPage();
await blank.setContent("<textarea autofocus></textarea>");
await blank.focus("textarea");
const blankCdp = await blank.createCDPSession();
await blankCdp.send("Performance.enable");
await new Promise((r) => setTimeout(r, 500));
const blankMetrics = async () => Object.fromEntries((await blankCdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
const blankBefore = await blankMetrics();
await new Promise((r) => setTimeout(r, idleSeconds * 1000));
const blankAfter = await blankMetrics();
console.log(`a focused text field alone, ${idleSeconds} s: TaskDuration ${((blankAfter.TaskDuration - blankBefore.TaskDuration) * 1000).toFixed(1)} ms`);

await browser.close();
server.close();
