// The eleven formatting toggles the menus and key bindings run on the page, and the comment
// toggle: inline markers around the selection, or a line prefix (the user's own prefix
// character) on every selected line.
const INLINE = {
  toggleBold: ["**", "**"],
  toggleItalic: ["*", "*"],
  toggleInlineCode: ["`", "`"],
  toggleNoteLink: ["[[", "]]"],
};
const LINE = {
  toggleHeading: "heading", toggleTask: "task", toggleCompletion: "completion",
  toggleBullet: "bullet", toggleNumbered: "numbered", toggleQuotation: "quotation",
  toggleHighlight: "highlight", toggleComment: "comment",
};

export const FORMATTING_COMMANDS = [...Object.keys(INLINE), ...Object.keys(LINE)].filter(
  (id) => id !== "toggleComment");

// Whether the selection already carries the marker. Emphasis markers nest ("***" is bold and
// italic), so for them the run of asterisks on each side decides: an odd run holds italic, a
// run of two or three holds bold.
function holdsEmphasis(state, range, open) {
  if (open !== "*" && open !== "**") return true;
  const run = (from, step) => {
    let count = 0;
    for (let pos = from; count < 4; pos += step, count++) {
      if (state.sliceDoc(Math.min(pos, pos + step), Math.max(pos, pos + step)) !== "*") break;
    }
    return count;
  };
  const left = run(range.from, -1);
  const right = run(range.to, 1);
  const holds = (count) => (open === "*" ? count % 2 === 1 : count >= 2);
  return holds(left) && holds(right);
}

// Where the text of the line holding `pos` starts after its prefix ("+ " of a task, "## " of a
// heading, after any indentation), or null for a line without one.
function textAfterPrefix(state, pos, prefixEntries) {
  const line = state.doc.lineAt(pos);
  const indent = /^[ \t]*/.exec(line.text)[0].length;
  const rest = line.text.slice(indent);
  for (const entry of prefixEntries ?? []) {
    if (!entry.char) continue;
    let length = entry.char.length;
    // A heading's level is its prefix character repeated.
    if (entry.type === "heading") while (rest.startsWith(entry.char, length)) length += entry.char.length;
    if (rest.startsWith(" ", length) && rest.startsWith(entry.char)) return line.from + indent + length + 1;
  }
  return null;
}

// The change that toggles `commandId` over `state`'s main selection, or null.
export function formattingChange(state, commandId, prefixEntries) {
  let range = state.selection.main;
  const inline = INLINE[commandId];
  if (inline) {
    // A selection that takes in a line's prefix wraps the text after it: markers before the
    // prefix would turn the item into a plain paragraph.
    const textStart = textAfterPrefix(state, range.from, prefixEntries);
    if (textStart !== null && range.from < textStart && range.to > textStart) {
      range = { from: textStart, to: range.to };
    }
    // Markers go round the selected text, not round spaces or line breaks selected with it.
    const text = state.sliceDoc(range.from, range.to);
    const lead = text.length - text.trimStart().length;
    const trail = text.trimStart().length - text.trim().length;
    if (text.trim().length > 0 && (lead > 0 || trail > 0)) {
      range = { from: range.from + lead, to: range.to - trail };
    }
    const [open, close] = inline;
    const before = state.sliceDoc(range.from - open.length, range.from);
    const after = state.sliceDoc(range.to, range.to + close.length);
    if (before === open && after === close && holdsEmphasis(state, range, open)) {
      return { changes: [{ from: range.from - open.length, to: range.from },
                         { from: range.to, to: range.to + close.length }],
               selection: { anchor: range.from - open.length, head: range.to - open.length } };
    }
    return { changes: [{ from: range.from, insert: open }, { from: range.to, insert: close }],
             selection: { anchor: range.from + open.length, head: range.to + open.length } };
  }
  const type = LINE[commandId];
  if (!type) return null;
  const entry = (prefixEntries ?? []).find((e) => e.type === type);
  if (!entry) return null;
  const prefix = `${entry.char} `;
  const changes = [];
  const first = state.doc.lineAt(range.from).number;
  const last = state.doc.lineAt(range.to).number;
  for (let n = first; n <= last; n++) {
    const line = state.doc.line(n);
    const indent = /^[ \t]*/.exec(line.text)[0].length;
    if (line.text.slice(indent).startsWith(prefix)) {
      changes.push({ from: line.from + indent, to: line.from + indent + prefix.length });
    } else {
      changes.push({ from: line.from + indent, insert: prefix });
    }
  }
  return { changes };
}
