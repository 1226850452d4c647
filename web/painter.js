// Draws the terminal's cells on a 2D canvas of its own: every cell edge on a
// device pixel, the block and shade glyphs as rectangles and dither patterns
// in the exact palette colours, so blocks meet without seams at any size and
// need no WebGL. xterm.js keeps parsing and holding the screen; its own
// (DOM) rows are hidden under this canvas.

// A cell of the PC's 80x25 text screen as the page shows it: 9 wide, 19 high.
export const CellAspect = 19 / 9;
export const Columns = 80;
export const Rows = 25;
// A new store's colour (the canvas is opaque), and the empty screen's.
const Black = "#000000";

// Shades as a share of lit pixels in a 2x2 tile: ░ 1, ▒ 2 (a checkerboard), ▓ 3.
const shades = {
  "\u2591": [[0, 0]],
  "\u2592": [[0, 0], [1, 1]],
  "\u2593": [[0, 0], [1, 1], [1, 0]],
};

export class Painter {
  constructor(term, palette, canvas, cursor) {
    this.term = term;
    this.palette = palette; // 16 colours, xterm.js's (ANSI) order
    this.canvas = canvas;
    this.context = canvas.getContext("2d", { alpha: false });
    this.cursor = cursor; // an element over the canvas, blinking by CSS alone
    this.cursorShown = false;
    this.cursorShape = 0;
    this.patterns = new Map();
    this.cellReuse = undefined;
    this.columnEdges = [];
    this.rowEdges = [];
    this.ratio = 1;
    this.size = { width: canvas.width, height: canvas.height };
    // What each row of the store shows (its glyphs and colours), or nothing
    // where it is still the new store's black.
    this.shown = [];
    // Nothing drawn yet: a new canvas is the empty screen's black already.
    this.blank = true;
  }

  // Sizes the canvas to `cssWidth` CSS pixels wide (the height follows the
  // cell aspect) and repaints it all. Centred in `roomWidth` CSS pixels, it
  // takes a width that leaves an even number of device pixels beside it, so
  // it starts on a whole device pixel and is never resampled.
  fit(cssWidth, roomWidth) {
    const ratio = window.devicePixelRatio || 1;
    let width = Math.max(Columns, Math.floor(cssWidth * ratio));
    if ((Math.round(roomWidth * ratio) - width) % 2 !== 0) width -= 1;
    const height = Math.max(Rows, Math.round((width / Columns) * CellAspect * Rows));
    this.ratio = ratio;
    this.size = { width, height };
    // Empty, the canvas keeps its small first store: a black one shows the
    // same, and the page's first frames need not carry a whole screen's.
    if (!this.blank) this.sizeStore();
    this.canvas.style.width = `${width / ratio}px`;
    this.canvas.style.height = `${height / ratio}px`;
    this.columnEdges = Array.from({ length: Columns + 1 }, (_, i) => Math.round((i * width) / Columns));
    this.rowEdges = Array.from({ length: Rows + 1 }, (_, i) => Math.round((i * height) / Rows));
    const cellHeight = height / Rows;
    const cellWidth = width / Columns;
    // Letters as large as the cell holds; a monospace advance is about 0.6 em.
    this.fontPx = Math.max(4, Math.min(cellHeight * 0.86, cellWidth / 0.6));
    if (this.blank) this.placeCursor();
    else this.paint(0, Rows - 1);
    return { width: width / ratio, height: height / ratio };
  }

  sizeStore() {
    const { width, height } = this.size;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.patterns.clear();
      this.shown = [];
    }
  }

  // The cell (0-based column and row) under a point of the page, or null.
  cellAt(clientX, clientY) {
    const box = this.canvas.getBoundingClientRect();
    const x = Math.floor(((clientX - box.left) / box.width) * Columns);
    const y = Math.floor(((clientY - box.top) / box.height) * Rows);
    return x >= 0 && x < Columns && y >= 0 && y < Rows ? { x, y } : null;
  }

  colour(cell, foreground) {
    const inverse = cell.isInverse() !== 0;
    const fg = foreground !== inverse;
    if (fg ? cell.isFgDefault() : cell.isBgDefault()) return this.palette[fg ? 7 : 0];
    const value = fg ? cell.getFgColor() : cell.getBgColor();
    if (fg ? cell.isFgRGB() : cell.isBgRGB()) return `#${value.toString(16).padStart(6, "0")}`;
    return this.palette[value] ?? this.palette[fg ? 7 : 0];
  }

  // A shade as a fill: lit pixels in the foreground on the background, in
  // tiles of whole device pixels anchored to the canvas, so neighbouring
  // cells continue one pattern.
  pattern(glyph, fg, bg) {
    const key = `${glyph}${fg}${bg}`;
    let pattern = this.patterns.get(key);
    if (!pattern) {
      const unit = Math.max(1, Math.round(this.ratio));
      const tile = document.createElement("canvas");
      tile.width = tile.height = 2 * unit;
      const c = tile.getContext("2d");
      c.fillStyle = bg;
      c.fillRect(0, 0, 2 * unit, 2 * unit);
      c.fillStyle = fg;
      for (const [x, y] of shades[glyph]) c.fillRect(x * unit, y * unit, unit, unit);
      pattern = this.context.createPattern(tile, "repeat");
      this.patterns.set(key, pattern);
    }
    return pattern;
  }

  // Rows `start` to `end` (0-based) from the terminal's buffer, those that
  // show something new: each row's backgrounds first, a run of one colour in
  // one rectangle (none for black on a new store), then its glyphs. (Canvas
  // calls, filling above all, are what a repaint costs.)
  paint(start, end) {
    if (this.blank) {
      this.blank = false;
      this.sizeStore();
    }
    const buffer = this.term.buffer.active;
    const c = this.context;
    c.textAlign = "center";
    c.textBaseline = "middle";
    c.font = `${this.fontPx}px monospace`;
    let fill = null;
    const fillWith = (style) => {
      if (style !== fill) c.fillStyle = fill = style;
    };
    const glyphs = [];
    const fgs = [];
    const bgs = [];
    for (let y = Math.max(0, start); y <= Math.min(Rows - 1, end); y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < Columns; x++) {
        const cell = line?.getCell(x, this.cellReuse);
        if (cell) this.cellReuse = cell;
        glyphs[x] = cell?.getChars() || " ";
        fgs[x] = cell ? this.colour(cell, true) : this.palette[7];
        bgs[x] = cell ? this.colour(cell, false) : this.palette[0];
      }
      const shows = `${glyphs.join("")}\n${fgs.join("")}\n${bgs.join("")}`;
      const fresh = this.shown[y] === undefined;
      if (shows === this.shown[y]) continue;
      this.shown[y] = shows;
      const y0 = this.rowEdges[y];
      const y1 = this.rowEdges[y + 1];
      let runStart = 0;
      let runColour = null;
      const endRun = (x) => {
        if (runColour === null || (fresh && runColour === Black)) return;
        fillWith(runColour);
        c.fillRect(this.columnEdges[runStart], y0, this.columnEdges[x] - this.columnEdges[runStart], y1 - y0);
      };
      for (let x = 0; x < Columns; x++) {
        const glyph = glyphs[x];
        if (shades[glyph]) {
          endRun(x);
          runColour = null;
          fillWith(this.pattern(glyph, fgs[x], bgs[x]));
          c.fillRect(this.columnEdges[x], y0, this.columnEdges[x + 1] - this.columnEdges[x], y1 - y0);
        } else if (bgs[x] !== runColour) {
          endRun(x);
          runStart = x;
          runColour = bgs[x];
        }
      }
      endRun(Columns);
      const middleY = y0 + Math.round((y1 - y0) / 2);
      for (let x = 0; x < Columns; x++) {
        const glyph = glyphs[x];
        if (glyph === " " || shades[glyph]) continue;
        const x0 = this.columnEdges[x];
        const x1 = this.columnEdges[x + 1];
        const middleX = x0 + Math.round((x1 - x0) / 2);
        fillWith(fgs[x]);
        switch (glyph) {
          case "\u2588": c.fillRect(x0, y0, x1 - x0, y1 - y0); break; // █
          case "\u2580": c.fillRect(x0, y0, x1 - x0, middleY - y0); break; // ▀
          case "\u2584": c.fillRect(x0, middleY, x1 - x0, y1 - middleY); break; // ▄
          case "\u258c": c.fillRect(x0, y0, middleX - x0, y1 - y0); break; // ▌
          case "\u2590": c.fillRect(middleX, y0, x1 - middleX, y1 - y0); break; // ▐
          default: c.fillText(glyph, (x0 + x1) / 2, (y0 + y1) / 2 + (y1 - y0) * 0.04);
        }
      }
    }
    this.placeCursor();
  }

  // The cursor as the terminal holds it: where, whether shown, what shape
  // (DECSCUSR: 0-2 a block, 3-4 an underline, 5-6 a bar).
  placeCursor() {
    const buffer = this.term.buffer.active;
    const x = buffer.cursorX;
    const y = buffer.cursorY;
    const style = this.cursor.style;
    if (!this.cursorShown || x >= Columns || y >= Rows || !this.columnEdges.length) {
      style.display = "none";
      return;
    }
    const r = this.ratio;
    const x0 = this.columnEdges[x] / r;
    const x1 = this.columnEdges[x + 1] / r;
    const y0 = this.rowEdges[y] / r;
    const y1 = this.rowEdges[y + 1] / r;
    const thin = Math.max(1 / r, Math.round(((y1 - y0) / 8) * r) / r);
    const shape = this.cursorShape;
    const underline = shape === 3 || shape === 4;
    const bar = shape === 5 || shape === 6;
    style.display = "block";
    style.left = `${x0}px`;
    style.top = `${underline ? y1 - thin : y0}px`;
    style.width = `${bar ? thin : x1 - x0}px`;
    style.height = `${underline ? thin : y1 - y0}px`;
  }
}
