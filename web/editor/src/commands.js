// The editor commands a key binding or a menu runs on the page ("invokeConfigurableCommand"),
// by command id. Each takes a CodeMirror command target ({state, dispatch}, a view in the page)
// and the page's context, and answers whether it acted. Commands that need the view (paging,
// rendered-pane scrolling, total rows) live in the page itself.
import { EditorSelection } from "@codemirror/state";
import {
  copyLineDown, deleteLine, moveLineUp, moveLineDown, deleteToLineEnd, deleteToLineStart,
  selectLine, indentMore, indentLess,
} from "@codemirror/commands";
import { selectNextOccurrence, selectSelectionMatches } from "@codemirror/search";
import { formattingChange, FORMATTING_COMMANDS } from "./formatting.js";
import { rowStart, tableAround } from "./tableRows.js";

function run(target, spec, userEvent) {
  if (!spec) return false;
  target.dispatch(target.state.update({ ...spec, userEvent, scrollIntoView: true }));
  return true;
}

function indentOf(text) {
  return /^[ \t]*/.exec(text)[0];
}

function insertLineBelow(target) {
  const { state } = target;
  return run(target, state.changeByRange((range) => {
    const line = state.doc.lineAt(range.head);
    const insert = `\n${indentOf(line.text)}`;
    return { changes: { from: line.to, insert },
             range: EditorSelection.cursor(line.to + insert.length) };
  }), "input");
}

function insertLineAbove(target) {
  const { state } = target;
  return run(target, state.changeByRange((range) => {
    const line = state.doc.lineAt(range.head);
    const indent = indentOf(line.text);
    return { changes: { from: line.from, insert: `${indent}\n` },
             range: EditorSelection.cursor(line.from + indent.length) };
  }), "input");
}

// The line below joins the caret's line, its indentation replaced by one space.
function joinLineBelow(target) {
  const { state } = target;
  const range = state.selection.main;
  const line = state.doc.lineAt(range.to);
  if (line.number >= state.doc.lines) return false;
  const next = state.doc.line(line.number + 1);
  const lead = indentOf(next.text).length;
  const glue = line.text.trimEnd() === "" || next.text.trim() === "" ? "" : " ";
  const trailing = line.text.length - line.text.trimEnd().length;
  return run(target, {
    changes: { from: line.to - trailing, to: next.from + lead, insert: glue },
    selection: EditorSelection.cursor(line.to - trailing),
  }, "delete.join");
}

function selectWord(target) {
  const { state } = target;
  const ranges = state.selection.ranges.map((range) => {
    const word = state.wordAt(range.head);
    return word ? EditorSelection.range(word.from, word.to) : range;
  });
  target.dispatch(state.update({ selection: EditorSelection.create(ranges, state.selection.mainIndex),
                                 userEvent: "select" }));
  return true;
}

// The run of non-blank lines around the caret.
function selectParagraph(target) {
  const { state } = target;
  const doc = state.doc;
  const isBlank = (n) => doc.line(n).text.trim() === "";
  const range = state.selection.main;
  let first = doc.lineAt(range.from).number;
  let last = doc.lineAt(range.to).number;
  if (isBlank(first) && first === last) return false;
  while (first > 1 && !isBlank(first - 1)) first--;
  while (last < doc.lines && !isBlank(last + 1)) last++;
  target.dispatch(state.update({
    selection: EditorSelection.single(doc.line(first).from, doc.line(last).to),
    userEvent: "select",
  }));
  return true;
}

function selectAllOccurrences(target) {
  if (target.state.selection.ranges.some((r) => r.empty)) selectWord(target);
  return selectSelectionMatches(target);
}

// Removes the most recently added cursor (the main one); the last remaining one becomes main.
function popLastCursor(target) {
  const { state } = target;
  const ranges = state.selection.ranges;
  if (ranges.length < 2) return false;
  const kept = ranges.filter((_, index) => index !== state.selection.mainIndex);
  target.dispatch(state.update({ selection: EditorSelection.create(kept, kept.length - 1),
                                 userEvent: "select" }));
  return true;
}

function skipCurrentAndAddNext(target) {
  const before = target.state.selection;
  if (before.main.empty) return selectNextOccurrence(target);
  if (!selectNextOccurrence(target)) return false;
  const { state } = target;
  const skipped = before.main;
  const kept = state.selection.ranges.filter(
    (r) => !(r.from === skipped.from && r.to === skipped.to));
  if (kept.length === 0) return true;
  const main = kept.findIndex((r) => r.eq(state.selection.main));
  target.dispatch(state.update({
    selection: EditorSelection.create(kept, main < 0 ? kept.length - 1 : main),
    userEvent: "select", scrollIntoView: true,
  }));
  return true;
}

// ---- Table cells.

const SEPARATORS = { kestrow: "|", markdown: "|", csv: ",", semicolon: ";", tsv: "\t", html: "|" };

// The cells of one table row as column ranges of the line. A row that starts with the
// separator has outer separators (Markdown's pipes): nothing before the first one or after the
// last one is a cell.
export function rowCells(text, separator) {
  const cuts = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === separator) cuts.push(i);
  }
  const outer = cuts.length > 0 && text.slice(0, cuts[0]).trim() === "";
  const bounds = [-1, ...cuts, text.length];
  const cells = [];
  for (let i = 0; i + 1 < bounds.length; i++) {
    const from = bounds[i] + 1;
    const to = bounds[i + 1];
    const isEdge = outer && (i === 0 || (i === bounds.length - 2 && text.slice(from).trim() === ""));
    if (!isEdge) cells.push({ from, to });
  }
  return cells;
}

// A cell's content without its padding, as a column range.
function cellCore(text, cell) {
  const raw = text.slice(cell.from, cell.to);
  const start = cell.from + (raw.length - raw.trimStart().length);
  const end = cell.to - (raw.length - raw.trimEnd().length);
  return end >= start ? { from: start, to: end } : { from: cell.from, to: cell.from };
}

function isRuleRow(text) {
  return /^[\s|:\-+]+$/.test(text) && text.includes("-");
}

function tableContext(state, ctx) {
  const entry = (ctx.prefixEntries ?? []).find((e) => e.type === "table");
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  const table = tableAround(state.doc, line.number, entry?.char, ctx.defaultTableFormat);
  if (!table) return null;
  const separator = SEPARATORS[table.format] ?? "|";
  // A row written on its own line has its cells after the table prefix.
  const cellsOf = (text) => {
    const start = table.prefixed ? Math.max(rowStart(text, entry.char), 0) : 0;
    return rowCells(text.slice(start), separator)
      .map((cell) => ({ from: cell.from + start, to: cell.to + start }));
  };
  const firstRow = table.lastLine - table.dataRows.length;
  const cells = cellsOf(line.text);
  const column = head - line.from;
  let index = cells.findIndex((c) => column >= c.from && column <= c.to);
  if (index < 0) return null;
  return { line, cells, index, cellsOf, firstRow, lastRow: table.lastLine };
}

// Swaps the caret's cell with its neighbour in the row (dx) or in the row above or below (dy).
function swapCell(target, ctx, dx, dy) {
  const { state } = target;
  const here = tableContext(state, ctx);
  if (!here) return false;
  let otherLine = here.line;
  let otherIndex = here.index + dx;
  if (dy !== 0) {
    let n = here.line.number + dy;
    while (n >= here.firstRow && n <= here.lastRow && isRuleRow(state.doc.line(n).text)) n += dy;
    if (n < here.firstRow || n > here.lastRow) return false;
    otherLine = state.doc.line(n);
    otherIndex = here.index;
  }
  const otherCells = dy === 0 ? here.cells : here.cellsOf(otherLine.text);
  if (otherIndex < 0 || otherIndex >= otherCells.length) return false;
  const a = cellCore(here.line.text, here.cells[here.index]);
  const b = cellCore(otherLine.text, otherCells[otherIndex]);
  const aText = here.line.text.slice(a.from, a.to);
  const bText = otherLine.text.slice(b.from, b.to);
  const aFrom = here.line.from + a.from;
  const bFrom = otherLine.from + b.from;
  const changes = [{ from: aFrom, to: here.line.from + a.to, insert: bText },
                   { from: bFrom, to: otherLine.from + b.to, insert: aText }];
  // The caret goes with the moved cell, to where its content now starts.
  const moved = state.changes(changes);
  const landing = moved.mapPos(bFrom, -1);
  return run(target, { changes: moved, selection: EditorSelection.cursor(landing) },
             "input.swapCell");
}

// The cell above the caret's (or, over several selected rows, the first row's) is copied into
// the same column of the rows below it.
function fillDown(target, ctx) {
  const { state } = target;
  const here = tableContext(state, ctx);
  if (!here) return false;
  const range = state.selection.main;
  let first = state.doc.lineAt(range.from).number;
  const last = state.doc.lineAt(range.to).number;
  if (first === last) first -= 1;
  while (first >= here.firstRow && isRuleRow(state.doc.line(first).text)) first--;
  if (first < here.firstRow) return false;
  const source = state.doc.line(first);
  const sourceCells = here.cellsOf(source.text);
  if (here.index >= sourceCells.length) return false;
  const core = cellCore(source.text, sourceCells[here.index]);
  const value = source.text.slice(core.from, core.to);
  const changes = [];
  for (let n = first + 1; n <= Math.min(last, here.lastRow); n++) {
    const line = state.doc.line(n);
    if (isRuleRow(line.text)) continue;
    const cells = here.cellsOf(line.text);
    if (here.index >= cells.length) continue;
    const cell = cellCore(line.text, cells[here.index]);
    if (line.text.slice(cell.from, cell.to) === value) continue;
    const raw = line.text.slice(cells[here.index].from, cells[here.index].to);
    const insert = cell.from === cell.to && raw.trim() === "" ? ` ${value} ` : value;
    const from = cell.from === cell.to ? line.from + cells[here.index].from : line.from + cell.from;
    const to = cell.from === cell.to ? line.from + cells[here.index].to : line.from + cell.to;
    changes.push({ from, to, insert });
  }
  if (changes.length === 0) return false;
  return run(target, { changes }, "input.fillDown");
}

// Command id → (target, ctx) => bool. The page adds the commands that need its view.
export const COMMANDS = {
  insertLineBelow, insertLineAbove,
  duplicateLines: copyLineDown,
  deleteLines: deleteLine,
  joinLineBelow, moveLineUp, moveLineDown,
  swapTableCellLeft: (t, ctx) => swapCell(t, ctx, -1, 0),
  swapTableCellRight: (t, ctx) => swapCell(t, ctx, 1, 0),
  swapTableCellUp: (t, ctx) => swapCell(t, ctx, 0, -1),
  swapTableCellDown: (t, ctx) => swapCell(t, ctx, 0, 1),
  fillDown,
  deleteToEndOfLine: deleteToLineEnd,
  deleteToBeginningOfLine: deleteToLineStart,
  selectWord, selectLine, selectParagraph,
  addNextOccurrence: selectNextOccurrence,
  selectAllOccurrences, popLastCursor, skipCurrentAndAddNext,
  indentMore, indentLess,
};
for (const id of [...FORMATTING_COMMANDS, "toggleComment"]) {
  COMMANDS[id] = (target, ctx) =>
    run(target, formattingChange(target.state, id, ctx.prefixEntries), "input.format");
}

// The 38 commands the shortcut store binds on the main editor, in its order.
export const EDITOR_COMMAND_IDS = [
  "insertLineBelow", "insertLineAbove", "duplicateLines", "deleteLines", "joinLineBelow",
  "moveLineUp", "moveLineDown", "swapTableCellLeft", "swapTableCellRight", "swapTableCellUp",
  "swapTableCellDown", "insertTotalRow", "fillDown", "deleteToEndOfLine",
  "deleteToBeginningOfLine", "pageUp", "pageDown", "selectWord", "selectLine", "selectParagraph",
  "toggleComment", "toggleBold", "toggleItalic", "toggleInlineCode", "toggleNoteLink",
  "toggleHeading", "toggleTask", "toggleCompletion", "toggleBullet", "toggleNumbered",
  "toggleQuotation", "toggleHighlight", "addNextOccurrence", "selectAllOccurrences",
  "popLastCursor", "skipCurrentAndAddNext", "scrollRenderedUp", "scrollRenderedDown",
];
