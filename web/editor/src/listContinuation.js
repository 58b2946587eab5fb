// Return on a list line continues the list: after a bullet, numbered or task line the new line
// starts with the same indentation and prefix (a task continues as an open task), and Return on
// an item holding only its prefix takes the prefix away, which ends the list. Lines inside a
// multi-line block and items of a locked type are left to the plain Return. Pure: shared with
// the node tests.
import { EditorSelection } from "@codemirror/state";
import { enclosingBlock, prefixedItemOf } from "./lineSyntax.js";

const CONTINUED = new Set(["bullet", "numbered", "task"]);

// The transaction spec of Return under `context` (lineSyntax.syntaxContext), or null when
// Return should do what it does on any line: list continuation switched off, a selection, more
// than one caret, a caret inside the prefix, a line that is no list item or lies in a block.
export function listContinuationSpec(state, context, { disabled = false } = {}) {
  if (disabled || state.selection.ranges.length !== 1) return null;
  const range = state.selection.main;
  if (!range.empty) return null;
  const line = state.doc.lineAt(range.head);
  const item = prefixedItemOf(line.text, context, CONTINUED);
  if (!item) return null;
  const prefixEnd = line.from + item.indent.length + item.char.length + 1;
  if (range.head < prefixEnd) return null;
  if (enclosingBlock(state.doc, line.number, context)) return null;
  if (item.words.trim() === "") {
    return { changes: { from: line.from, to: line.to, insert: "" },
             selection: EditorSelection.cursor(line.from), userEvent: "input.list",
             scrollIntoView: true };
  }
  // The words after the caret move to the new item without the spaces they started with.
  const after = state.doc.sliceString(range.head, line.to);
  const skipped = after.length - after.trimStart().length;
  const insert = `\n${item.indent}${item.char} `;
  return { changes: { from: range.head, to: range.head + skipped, insert },
           selection: EditorSelection.cursor(range.head + insert.length), userEvent: "input.list",
           scrollIntoView: true };
}
