// Line edits native code asks for (a task ticked in the rendered pane, a media line rewritten, a
// spelling guess): each is one transaction over the page's document, so the selection is mapped
// through it, the page reports it like typing, and it is one step of the undo history of its
// own. Line numbers count from 1, columns in UTF-16 units. Pure: shared with the node tests.
import { isolateHistory } from "@codemirror/commands";

const annotations = [isolateHistory.of("full")];

function lineIndex(doc, lineNumber, min = 1) {
  const n = Math.round(Number(lineNumber));
  return Number.isFinite(n) && n >= min && n <= doc.lines ? n : null;
}

function spec(changes) {
  return { changes, annotations, userEvent: "input.line" };
}

// The line's whole text becomes `text`; null for a line that does not exist.
export function replaceLineSpec(state, lineNumber, text) {
  const n = lineIndex(state.doc, lineNumber);
  if (n === null) return null;
  const line = state.doc.line(n);
  const insert = String(text ?? "");
  if (line.text === insert) return null;
  return spec({ from: line.from, to: line.to, insert });
}

// A new line holding `text` below line `lineNumber`; 0 puts it above the first line.
export function insertLineBelowSpec(state, lineNumber, text) {
  const n = lineIndex(state.doc, lineNumber, 0);
  if (n === null) return null;
  const insert = String(text ?? "");
  if (n === 0) return spec({ from: 0, insert: `${insert}\n` });
  return spec({ from: state.doc.line(n).to, insert: `\n${insert}` });
}

// Removes the line and one line break: the one after it, or before it for the last line.
export function deleteLineSpec(state, lineNumber) {
  const doc = state.doc;
  const n = lineIndex(doc, lineNumber);
  if (n === null) return null;
  const line = doc.line(n);
  if (doc.lines === 1) return line.length ? spec({ from: 0, to: line.to }) : null;
  if (n < doc.lines) return spec({ from: line.from, to: doc.line(n + 1).from });
  return spec({ from: doc.line(n - 1).to, to: line.to });
}

// Columns `from`…`to` of the line become `text`; columns are clamped to the line.
export function replaceLineRangeSpec(state, lineNumber, from, to, text) {
  const n = lineIndex(state.doc, lineNumber);
  if (n === null) return null;
  const line = state.doc.line(n);
  const clamp = (column) => Math.max(0, Math.min(line.length, Math.round(Number(column) || 0)));
  const start = clamp(from);
  const end = Math.max(start, clamp(to));
  return spec({ from: line.from + start, to: line.from + end, insert: String(text ?? "") });
}
