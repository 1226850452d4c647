// The program's side of the page: its start, the keys typed for it, and what
// it tells the page. index.html loads this module ahead of the page's script,
// so the program compiles and runs while xterm.js is still being parsed; what
// it says before the page is ready waits here, in order, until main.js
// attaches.
import createVexari from "./vexari-apply.js";

// ---------------------------------------------------------------------------
// Bytes in: typed bytes wait here until the program takes them; a waiting
// program is woken by the next key or by the one timer it asked for.

let typed = new Uint8Array(0);
// Where each input event's bytes end in `typed`: the program takes whole
// events, so a key is never cut in two and a lone Esc is whole as it comes.
let typedEnds = [];
let wake = null;

// Like a full keyboard buffer, a flood past this is dropped rather than kept
// without end.
const typeAhead = 64 * 1024;

// One input event's bytes, for the program.
export function type(data) {
  const bytes = data.subarray(0, Math.max(0, typeAhead - typed.length));
  if (bytes.length === 0) return;
  const joined = new Uint8Array(typed.length + bytes.length);
  joined.set(typed);
  joined.set(bytes, typed.length);
  typed = joined;
  typedEnds.push(typed.length);
  if (wake) wake();
}

// ---------------------------------------------------------------------------
// Out to the page: each call waits here until the page attaches.

let page = null;
const early = [];
const toPage = (name) => (...args) => {
  if (page) page[name](...args);
  else early.push([name, args]);
};

// The page's handlers (write, describeField, offerFile, ended); what the
// program said before reaches them first, call by call.
export function attach(handlers) {
  page = handlers;
  for (const [name, args] of early.splice(0)) page[name](...args);
}

let written = false;
const vxHost = {
  write(bytes) {
    if (!written) performance.mark("vx-first-write");
    written = true;
    toPage("write")(bytes);
  },
  // Whole input events only, up to `most` bytes (more only when one event
  // alone is longer, as a long paste is, and it holds no keys to cut).
  take(most) {
    let end = 0;
    while (end < typedEnds.length && typedEnds[end] <= most) end++;
    const length = end > 0 ? typedEnds[end - 1] : Math.min(most, typed.length);
    const bytes = typed.slice(0, length);
    typed = typed.slice(length);
    typedEnds = typedEnds.slice(end).map((at) => at - length).filter((at) => at > 0);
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
  describeField: toPage("describeField"),
  offerFile: toPage("offerFile"),
  ended: toPage("ended"),
};

// ---------------------------------------------------------------------------
// The start: compiled as its bytes come in (index.html preloads them).

const failed = (error) => {
  document.getElementById("status").textContent = `The program could not start: ${error}. Reload the page to try again.`;
};

const program = WebAssembly.compileStreaming(fetch("vexari-apply.wasm"))
  .catch(() => fetch("vexari-apply.wasm").then((response) => response.arrayBuffer()).then(WebAssembly.compile))
  .finally(() => performance.mark("vx-program-compiled"));

createVexari({
  vxHost,
  instantiateWasm(imports, receive) {
    program
      .then((program) => WebAssembly.instantiate(program, imports))
      .then((instance) => receive(instance))
      .catch(failed);
    return {};
  },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
}).catch(failed);
