// The page: an 80x25 xterm.js terminal in the VGA palette, and the program
// (WebAssembly) wired to it through the host object it calls.
import { Terminal } from "./xterm.mjs";
import { WebglAddon } from "./addon-webgl.mjs";
import createVexari from "./vexari-apply.js";

// The program sends bright colours as SGR 90-97; these are the PC's.
const vga = {
  black: "#000000",
  red: "#aa0000",
  green: "#00aa00",
  yellow: "#aa5500",
  blue: "#0000aa",
  magenta: "#aa00aa",
  cyan: "#00aaaa",
  white: "#aaaaaa",
  brightBlack: "#555555",
  brightRed: "#ff5555",
  brightGreen: "#55ff55",
  brightYellow: "#ffff55",
  brightBlue: "#5555ff",
  brightMagenta: "#ff55ff",
  brightCyan: "#55ffff",
  brightWhite: "#ffffff",
};

const term = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  customGlyphs: true, // block and shade characters drawn, not taken from the font
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  theme: { ...vga, background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa" },
});
window.vxTerminal = term; // for the browser test, which reads the screen back

// Typed bytes wait here until the program takes them; a waiting program is
// woken by the next key or by the one timer it asked for, nothing polls.
const encoder = new TextEncoder();
let typed = new Uint8Array(0);
let wake = null;
let running = true;

// Like a full keyboard buffer, a flood (a huge paste) past this is dropped
// rather than kept without end.
const typeAhead = 64 * 1024;

term.onData((data) => {
  if (!running) return;
  const bytes = encoder.encode(data).subarray(0, Math.max(0, typeAhead - typed.length));
  const joined = new Uint8Array(typed.length + bytes.length);
  joined.set(typed);
  joined.set(bytes, typed.length);
  typed = joined;
  if (wake) wake();
});

let frames = 0;
const status = document.getElementById("status");

const vxHost = {
  write(bytes) {
    const frame = ++frames;
    term.write(bytes, () => {
      // The renderer's start-up bytes come first; the second write is the
      // first thing a visitor sees.
      if (frame === 2) requestAnimationFrame(() => performance.mark("vx-first-frame"));
    });
  },
  take(most) {
    const bytes = typed.slice(0, most);
    typed = typed.slice(bytes.length);
    return bytes;
  },
  nextInput(timeoutMs) {
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
      wake = done;
      if (typed.length > 0) done();
      else if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
    });
  },
  offerFile(name, bytes) {
    const link = document.getElementById("file");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    link.textContent = name;
    document.getElementById("download").hidden = false;
  },
  ended(code) {
    running = false;
    term.options.disableStdin = true;
    term.blur();
    const again = document.createElement("a");
    again.href = "";
    again.textContent = "Reload the page";
    status.replaceChildren(code === 0 ? "The program has ended. " : "The program failed. ", again, " to run it again.");
    document.body.dataset.state = "ended";
  },
};

// Back to the terminal after saving the file, where the program waits.
document.getElementById("file").addEventListener("click", () => setTimeout(() => term.focus()));

createVexari({
  vxHost,
  // The program compiled by index.html's first script.
  instantiateWasm(imports, receive) {
    window.vxProgram
      .then((program) => WebAssembly.instantiate(program, imports))
      .then((instance) => receive(instance))
      .catch((error) => {
        status.textContent = `The program could not start: ${error}. Reload the page to try again.`;
      });
    return {};
  },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
}).catch((error) => {
  status.textContent = `The program could not start: ${error}. Reload the page to try again.`;
});

// Opened while the WebAssembly compiles; what the program writes meanwhile
// waits in the terminal.
term.open(document.getElementById("screen"));
try {
  const webgl = new WebglAddon();
  webgl.onContextLoss(() => webgl.dispose()); // back to the DOM renderer
  term.loadAddon(webgl);
} catch (error) {
  console.warn("no WebGL, block glyphs come from the font:", error);
}
term.focus();
performance.mark("vx-terminal-open");
