// Assembles the page: one static directory, nothing to bundle. Every file but
// index.html carries a hash of its content in its name (main.1a2b3c4d5e.js),
// so a host can let browsers keep them for good: a new build has new names,
// and only index.html, which names them, must be asked for again.
// Usage: node build.mjs OUT_DIR PATH/TO/vexari-apply.js
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, extname, join } from "node:path";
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

// In an order where each file comes after the ones it names.
const files = [
  join(xterm, "xterm", "lib", "xterm.mjs"),
  join(xterm, "xterm", "css", "xterm.css"),
  program.replace(/\.js$/, ".wasm"),
  program,
  join(here, "page.css"),
  join(here, "painter.js"),
  join(here, "reading.js"),
  join(here, "program.js"),
  join(here, "main.js"),
  join(here, "index.html"),
];
const textTypes = new Set([".html", ".js", ".mjs", ".css"]);
const named = new Map(); // original name -> hashed name
const escape = (name) => name.replace(/[.]/g, "\\.");

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
for (const file of files) {
  const name = basename(file);
  let bytes = readFileSync(file);
  if (textTypes.has(extname(name))) {
    // A name stands in quotes, or after "./": "main.js", "./xterm.mjs".
    let text = bytes.toString("utf8");
    for (const [from, to] of named) text = text.replace(new RegExp(`(?<=["'/])${escape(from)}(?=["'])`, "g"), to);
    bytes = Buffer.from(text, "utf8");
  }
  let out = name;
  if (name !== "index.html") {
    const hash = createHash("sha256").update(bytes).digest("hex").slice(0, 10);
    const ext = extname(name);
    // ".js" for xterm.mjs too: not every server knows ".mjs" as JavaScript,
    // and browsers load no module of another type.
    out = `${name.slice(0, -ext.length)}.${hash}${ext === ".mjs" ? ".js" : ext}`;
    named.set(name, out);
  }
  writeFileSync(join(outDir, out), bytes);
}
console.log(`page in ${outDir}`);
