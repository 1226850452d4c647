// What the program's screen shows, read back from the terminal's buffer: the
// menu and its selection, the text of any screen but a form's fields. The page speaks it, turns clicks into keys, and says which
// keys to use; the program itself only ever gets keys. And the name a browser
// gives a download, which the page tells when it differs.

const MenuTop = 16; // rows 17-20, 0-based
const MenuColumn = 32; // column 33
const MenuEntries = ["Artist App", "Site App", "Mod. App", "Quit 2 Dos"];
const MenuIndent = [0, 1, 1, 0]; // " Site App" and " Mod. App" start with a space
const White = 15;
const blocks = /[\u2580-\u259f]/g;

const rowText = (buffer, y) => buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? "";

// The menu's entries in their rows with the cursor hidden: the selection is
// the one drawn in white (0-3), or null when the menu is not on screen.
export function menuOf(term, cursorShown) {
  if (cursorShown) return null;
  const buffer = term.buffer.active;
  let selected = null;
  for (let i = 0; i < MenuEntries.length; i++) {
    const text = rowText(buffer, MenuTop + i);
    if (text.slice(MenuColumn).trim() !== MenuEntries[i] || text.slice(0, MenuColumn).trim() !== "") return null;
    const cell = buffer.getLine(buffer.viewportY + MenuTop + i).getCell(MenuColumn + MenuIndent[i]);
    if (cell.isFgPalette() && cell.getFgColor() === White) selected = i;
  }
  return selected === null ? null : { selected, entries: MenuEntries };
}

// The menu entry (0-3) drawn in the cell at column `x`, row `y` (0-based).
export function menuEntryAt(x, y) {
  const i = y - MenuTop;
  if (i < 0 || i >= MenuEntries.length) return null;
  const start = MenuColumn + MenuIndent[i];
  return x >= start && x < start + MenuEntries[i].length ? i : null;
}

// What a screen reader hears for the field that waits: its question as the
// program tells it, and which line of it where one question takes several.
export function fieldWords(field) {
  if (!field) return "";
  return field.lines > 1 ? `${field.question}, line ${field.line} of ${field.lines}` : field.question;
}

// A screen's words, row by row, without the block art and the dots and
// brackets around them, in lower case: an animation that only moves a capital
// letter or a dot along changes no words.
export function screenWords(term) {
  const buffer = term.buffer.active;
  const lines = [];
  for (let y = 0; y < 25; y++) {
    const text = rowText(buffer, y).replace(blocks, " ").replace(/[[\]]|\.+(?![a-z0-9])/gi, " ").replace(/\s+/g, " ").trim();
    if (/[a-z0-9]/i.test(text)) lines.push(text.toLowerCase());
  }
  return lines.join("\n");
}

// The name a browser saves a download under: it drops leading dots and
// replaces what some file system refuses, and a leading space or "~" (as
// Chromium does).
export function savedName(name) {
  let saved = name.replace(/[\x00-\x1f\x7f"*/:<>?\\|]/g, "_").replace(/^\.+/, "");
  if (/^[\s~]/u.test(saved)) saved = `_${saved.slice(1)}`;
  return saved;
}
