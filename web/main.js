// The page: the program (WebAssembly) in an 80x25 xterm.js terminal, drawn
// in the VGA palette by painter.js, scaled to the window; keys in as the
// bytes a terminal sends, frames out as the bytes the program writes.
import { Terminal } from "./xterm.mjs";
import { attach, type } from "./program.js";
import { Painter } from "./painter.js";
import { fieldWords, menuEntryAt, menuOf, savedName, screenWords } from "./reading.js";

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
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  theme: { ...vga, background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa", selectionBackground: "#5555ff" },
});

const $ = (id) => document.getElementById(id);
const frame = $("frame");
const line = $("line");
const status = $("status");
const keybar = $("keybar");
const view = $("view"); // the screen's layers, moved as one where only some rows show
const ReadableCell = 5; // CSS px wide, where the window is wide enough for it
let overflowing = false;
const heights = new Map(); // of the lines under the screen, as last fitted
const painter = new Painter(term, Object.values(vga), $("screen"), $("cursor"));

// ---------------------------------------------------------------------------
// Bytes in: each input event's bytes, whole, to the program.

const encoder = new TextEncoder();
let running = true;

term.onData((data) => {
  if (running) type(encoder.encode(data));
});

// The bytes a terminal sends for the keys the program reads.
const keyBytes = {
  up: () => (term.modes.applicationCursorKeysMode ? "\x1bOA" : "\x1b[A"),
  down: () => (term.modes.applicationCursorKeysMode ? "\x1bOB" : "\x1b[B"),
  enter: () => "\r",
  tab: () => "\t",
  backspace: () => "\x7f",
  esc: () => "\x1b",
};
const press = (...keys) => term.input(keys.map((key) => keyBytes[key]()).join(""), true);

// ---------------------------------------------------------------------------
// What the screen shows: the cursor's visibility and shape as the program
// set them, and from that the page's state.

let cursorShown = false; // the program hides it first thing
const cursorMode = (shown) => (params) => {
  if (params.includes(25)) {
    cursorShown = shown;
    painter.cursorShown = shown;
  }
  return false; // xterm.js handles the sequence as well
};
term.parser.registerCsiHandler({ prefix: "?", final: "h" }, cursorMode(true));
term.parser.registerCsiHandler({ prefix: "?", final: "l" }, cursorMode(false));
term.parser.registerCsiHandler({ intermediates: " ", final: "q" }, (params) => {
  painter.cursorShape = Number(params[0]) || 0;
  return false;
});

// "menu", "field" (a field waits for text), "screen" (title or closing
// screens) or "ended".
let state = "screen";
let menu = null;
let note = ""; // a passing word under the terminal, until the next key

function updateState() {
  menu = running ? menuOf(term, cursorShown) : null;
  const next = !running ? "ended" : menu ? "menu" : cursorShown ? "field" : "screen";
  if (next !== state) {
    state = next;
    // The touch keyboard only where there is text to type.
    if (term.textarea) term.textarea.inputMode = state === "field" ? "text" : "none";
  }
  showLine();
  speakSoon();
  if (overflowing) followCursor();
}

// Nothing to paint before the program's first write is in: the canvas is
// the empty screen's black until then.
let drawn = false;
term.onRender(({ start, end }) => {
  if (drawn) painter.paint(start, end);
  updateState();
});
term.onCursorMove(() => {
  painter.placeCursor();
  if (overflowing) followCursor();
});

// ---------------------------------------------------------------------------
// The line under the terminal: which keys to use, or a passing note.

const touch = () => !keybar.hidden;
// Tab is the program's while it runs; the browser's own keys still leave.
const leaving = "To leave the page by keyboard: Ctrl+L or F6.";
const lines = {
  screen: () => "",
  menu: () =>
    touch()
      ? "Tap an entry, or choose with \u2191 \u2193 and Enter below."
      : `Up and Down choose, Enter picks (or click an entry); Esc leaves. ${leaving}`,
  field: () =>
    touch()
      ? "Tap the screen for the keyboard; Enter or Tab goes to the next question, Esc gives up."
      : `Type your answer; Enter or Tab goes to the next question, Backspace erases, Esc gives up. ${leaving}`,
  ended: () => "",
};

function showLine() {
  const text = note || lines[state]();
  if (line.textContent !== text) line.textContent = text;
}

function say(text) {
  note = text;
  showLine();
}

// ---------------------------------------------------------------------------
// Keys: the few the program needs are kept from the browser; all others, and
// every key with Ctrl, Alt or Cmd, are the browser's (reload, find, print,
// full screen, zoom, the browser's own paste).

const keptKeys = {
  Enter: "ends a field, picks the menu entry, ends a closing screen",
  Escape: "gives up a form, leaves the menu, ends a closing screen",
  Backspace: "erases the last letter of a field",
  ArrowUp: "moves the menu's bar",
  ArrowDown: "moves the menu's bar",
  Tab: "ends a field; the program hears it everywhere, so no key typed after it is lost",
};
// Keys a touch keyboard does not have: seeing one means a real keyboard.
const hardwareOnly = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Escape", "Tab", "F1", "Home", "End"]);

function keptByThePage(event) {
  if (!running) return false;
  const { key } = event;
  // Characters composed by an input method or a dead key go through xterm.js.
  if (event.isComposing || event.keyCode === 229 || key === "Dead" || key === "Process" || key === "Unidentified") return true;
  const altGraph = event.getModifierState?.("AltGraph") || (event.ctrlKey && event.altKey);
  if (key.length === 1 || [...key].length === 1) return !(event.ctrlKey || event.metaKey || event.altKey) || altGraph;
  if (key === "Tab" && !(event.ctrlKey || event.metaKey || event.altKey)) return true;
  if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
  return key in keptKeys;
}

term.attachCustomKeyEventHandler((event) => {
  if (event.type === "keydown") {
    if (hardwareOnly.has(event.key)) showKeybar(false);
    if (note && keptByThePage(event)) say("");
    const paste = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "v";
    if (paste && running) pasteFromKey();
  }
  return keptByThePage(event);
});

// ---------------------------------------------------------------------------
// Paste: text for the field that waits. A line break or Tab in it ends it
// there, so a paste never answers more than one question; the rest is
// dropped, with a word under the terminal. Other control characters (Esc,
// Backspace) would act as keys and are left out.

function paste(text) {
  if (!running) return;
  const end = text.search(/[\r\n\t]/);
  const kept = (end < 0 ? text : text.slice(0, end)).replace(/[\x00-\x1f\x7f-\x9f]/g, "");
  if (kept) term.input(kept, true);
  if (end >= 0 && text.slice(end).trim() !== "") {
    say("Only the first line was pasted: a paste fills one answer. Press Enter to go on.");
  }
}

// Ctrl+V: the browser's own paste, which needs no permission, comes as a
// paste event; where none comes (the browser did not paste for a key the
// page saw), the Clipboard API is asked.
let pasteEvents = 0;
function pasteFromKey() {
  const seen = pasteEvents;
  setTimeout(async () => {
    if (pasteEvents !== seen) return;
    try {
      paste(await navigator.clipboard.readText());
    } catch {
      say("The browser keeps the clipboard from the page: paste with its own menu (right-click, Paste) or Ctrl+Shift+V.");
    }
  }, 100);
}

// ---------------------------------------------------------------------------
// The touch key bar: the keys a touch keyboard lacks, sending the same bytes
// as the real keys. A tap on it keeps the focus where it is, so an open
// touch keyboard stays open.

function showKeybar(shown) {
  if (keybar.hidden === !shown) return;
  keybar.hidden = !shown;
  fit();
  showLine();
}
if (matchMedia("(pointer: coarse)").matches) showKeybar(true);
// Only while the program runs, and never for a touch on a link: the bar
// would push the link away between the touch and its click.
document.addEventListener("pointerdown", (event) => {
  if (!running || event.target.closest?.("a")) return;
  if (event.pointerType === "touch" || event.pointerType === "pen") showKeybar(true);
}, true);

for (const button of keybar.querySelectorAll("button")) {
  button.addEventListener("pointerdown", () => {
    if (note) say("");
    button.classList.add("pressed");
    press(button.dataset.key);
  });
  for (const end of ["pointerup", "pointercancel", "pointerleave"]) {
    button.addEventListener(end, () => button.classList.remove("pressed"));
  }
  // The focus would move on the mouse-down that follows a touch; kept. (This
  // leaves Chromium's :active on the button, hence "pressed".)
  button.addEventListener("mousedown", (event) => event.preventDefault());
  // A click without a pointer before it: a screen reader or a switch.
  button.addEventListener("click", (event) => {
    if (event.detail === 0) press(button.dataset.key);
  });
}

// ---------------------------------------------------------------------------
// Pointing: a click anywhere gives the focus back; on a menu entry it moves
// the bar there and picks it, as Down (or Up) and Enter would.

function pointAt(event) {
  if (!running) return;
  const cell = painter.cellAt(event.clientX, event.clientY);
  if (menu && cell) {
    const entry = menuEntryAt(cell.x, cell.y);
    if (entry !== null) {
      const steps = entry - menu.selected;
      press(...Array(Math.abs(steps)).fill(steps > 0 ? "down" : "up"), "enter");
    }
  }
  term.focus();
}
frame.addEventListener("click", pointAt);
document.addEventListener("click", (event) => {
  if (running && !frame.contains(event.target) && !event.target.closest("a, button")) term.focus();
});

// The frame dims while the keys go elsewhere.
function showAway(away) {
  frame.classList.toggle("away", away && running);
}

// ---------------------------------------------------------------------------
// Size: the whole 80x25 screen in the window, its cells' aspect kept; the
// bar and the lines under it stay in view above a touch keyboard. Where the
// height left would make the cells too narrow to read (a phone on its side
// with its keyboard open), the screen keeps readable cells and shows the rows
// round the cursor, following it: the keys go where the visitor reads.


// The height of what stands under the screen, with its margins; each
// element's own height is kept for the observer below (heights).
function belowFrame() {
  let height = 0;
  for (const element of [keybar, line, $("download"), status]) {
    // Known here, a height the observer reports next is no change.
    heights.set(element, element.offsetHeight);
    if (element.hidden || element.offsetHeight === 0) continue;
    height += element.offsetHeight + parseFloat(getComputedStyle(element).marginTop);
  }
  return height;
}

function fit() {
  const viewport = window.visualViewport;
  const room = document.documentElement.clientWidth;
  const width = Math.min(room, viewport?.width ?? Infinity);
  const height = viewport?.height ?? window.innerHeight;
  const tall = height - 16 - belowFrame();
  const byHeight = (tall * 80 * 9) / (25 * 19);
  const fitWidth = Math.max(80, Math.min(width - 16, Math.max(byHeight, 80 * ReadableCell)));
  const size = painter.fit(fitWidth, room);
  const screen = term.element?.querySelector(".xterm-screen");
  if (screen && screen.offsetWidth > 0) {
    $("term").style.transform = `scale(${size.width / screen.offsetWidth}, ${size.height / screen.offsetHeight})`;
  }
  overflowing = size.height > tall + 1;
  frame.style.height = overflowing ? `${Math.max(size.height / 25, Math.floor(tall))}px` : "";
  followCursor();
  placeKeybar();
}

// With only some rows in view: the cursor's row (the menu's at the menu) in
// the middle where it can be.
function followCursor() {
  if (!overflowing) {
    view.style.transform = "";
    return;
  }
  const buffer = term.buffer.active;
  const rowHeight = view.offsetHeight / 25;
  const shown = frame.clientHeight;
  const row = menu ? 18 : buffer.cursorY;
  const top = Math.max(0, Math.min(view.offsetHeight - shown, (row + 0.5) * rowHeight - shown / 2));
  view.style.transform = `translateY(${-Math.round(top)}px)`;
}

function placeKeybar() {
  const viewport = window.visualViewport;
  if (!viewport || keybar.hidden) return;
  keybar.style.transform = "";
  const covered = keybar.getBoundingClientRect().bottom - (viewport.offsetTop + viewport.height);
  if (covered > 0) keybar.style.transform = `translateY(${-covered}px)`;
}

let fitting = 0;
const fitSoon = () => {
  cancelAnimationFrame(fitting);
  fitting = requestAnimationFrame(fit);
};
window.addEventListener("resize", fitSoon);
// A line that wraps to two rows, or the download and status lines at the
// end, take room from the screen.
const belowChanged = new ResizeObserver((entries) => {
  let changed = false;
  for (const { target } of entries) {
    if (heights.get(target) !== target.offsetHeight) changed = true;
    heights.set(target, target.offsetHeight);
  }
  if (changed) fitSoon();
});
for (const element of [line, $("download"), status]) belowChanged.observe(element);
// A move to a screen of another pixel ratio may change nothing else.
(function watchRatio() {
  const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
  query.addEventListener("change", () => {
    fitSoon();
    watchRatio();
  }, { once: true });
})();
window.visualViewport?.addEventListener("resize", fitSoon);
window.visualViewport?.addEventListener("scroll", placeKeybar);

// ---------------------------------------------------------------------------
// No lost answers: leaving or reloading asks while a form is being filled,
// and while a written application waits to be saved.

let unsaved = false;
window.addEventListener("beforeunload", (event) => {
  if (state !== "field" && !unsaved) return;
  event.preventDefault();
  event.returnValue = "";
});

// ---------------------------------------------------------------------------
// A screen reader follows through a live region: the menu's selection, the
// question of each field, the words of the other screens once they settle.

const spoken = $("spoken");
let pending = "";
let speaking = 0;

// Spoken once the words have stood still a moment: a typed title or falling
// letters are read when they are done, a pulsing colour changes no words.
function speakSoon() {
  let text = "";
  if (state === "menu") text = `Menu: ${menu.entries[menu.selected]}, ${menu.selected + 1} of 4.`;
  else if (state === "field") text = fieldWords(field);
  else text = screenWords(term);
  if (text === pending) return;
  pending = text;
  clearTimeout(speaking);
  speaking = setTimeout(() => {
    if (pending && spoken.textContent !== pending) spoken.textContent = pending;
  }, state === "menu" || state === "field" ? 50 : 400);
}

// ---------------------------------------------------------------------------
// What the program tells the page.

let written = false;
// The question of the field that waits, as the program tells it.
let field = null;
const fromProgram = {
  write(bytes) {
    const first = !written;
    written = true;
    // The first write holds the start-up modes and the first picture.
    const taken = () => {
      drawn = true;
      requestAnimationFrame(() => performance.mark("vx-first-frame"));
    };
    term.write(bytes, first ? taken : undefined);
  },
  describeField(question, line, lines) {
    field = { question, line, lines };
  },
  // The application file, under the name the terminal build writes; the line
  // says so where the browser saves it under another.
  offerFile(name, bytes) {
    const link = $("file");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    link.textContent = name;
    const saved = savedName(name);
    $("renamed").textContent =
      saved === name ? "" : ` Your browser may save it as \u201c${saved}\u201d: rename it to \u201c${name}\u201d before you send it.`;
    $("download").hidden = false;
    unsaved = true;
  },
  ended(code) {
    running = false;
    term.options.disableStdin = true;
    term.blur();
    showAway(false);
    const again = document.createElement("a");
    again.href = "";
    again.textContent = "Reload the page";
    status.replaceChildren(code === 0 ? "The program has ended. " : "The program failed. ", again, " to run it again.");
    note = "";
    updateState();
    showKeybar(false);
  },
};

// Back to the terminal after saving the file, where the program may wait.
$("file").addEventListener("click", () => {
  unsaved = false;
  setTimeout(() => running && term.focus());
});

term.open($("term"));
const input = term.textarea;
input.setAttribute("aria-label", "vexari application generator: keys for the program");
input.inputMode = "none";
input.addEventListener("focus", () => showAway(false));
input.addEventListener("blur", () => showAway(true));
// Every paste, from any key or menu, goes through the same rule.
term.element.addEventListener(
  "paste",
  (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    pasteEvents++;
    paste(event.clipboardData?.getData("text/plain") ?? "");
  },
  true,
);
fit();
term.focus();
performance.mark("vx-terminal-open");
// What the program said while the page loaded, then all it says from now on.
attach(fromProgram);
