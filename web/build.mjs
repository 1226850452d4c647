// Assembles the page: one static directory, nothing to bundle.
// Usage: node build.mjs OUT_DIR PATH/TO/vexari-apply.js
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [outDir, program] = process.argv.slice(2);
if (!outDir || !program) {
  console.error("usage: node build.mjs OUT_DIR PATH/TO/vexari-apply.js");
  process.exit(2);
}
const xterm = join(here, "node_modules", "@xterm");
if (!existsSync(xterm)) {
  console.error(`build.mjs: ${xterm} is missing; run "npm ci" in ${here}`);
  process.exit(1);
}

const files = [
  join(here, "index.html"),
  join(here, "main.js"),
  join(here, "page.css"),
  join(here, "painter.js"),
  join(here, "reading.js"),
  join(xterm, "xterm", "lib", "xterm.mjs"),
  join(xterm, "xterm", "css", "xterm.css"),
  program,
  program.replace(/\.js$/, ".wasm"),
];
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
for (const file of files) copyFileSync(file, join(outDir, basename(file)));
console.log(`page in ${outDir}`);
