import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState } from "@codemirror/state";
import {
  themeSelector, themeSpec, cssVariableEntries, codeMarks, codeBlockOps, actionLines,
  actionLineStates, decorationsSnapshot,
} from "../src/pageState.js";

function stateOf(doc) {
  return EditorState.create({ doc, extensions: [codeMarks, actionLines] });
}

function apply(state, spec) {
  return state.update(spec).state;
}

const span = (line, from, to, cls = "kw-code-keyword") => ({ line, from, to, cls });

test("theme rules: a selector without & still means the editor root", () => {
  const cases = [
    [".cm-focused", "&.cm-focused"],
    ["&.cm-editor .cm-cursor", "&.cm-editor .cm-cursor"],
    [".cm-tooltip-autocomplete > ul > li[aria-selected]",
     "&.cm-tooltip-autocomplete > ul > li[aria-selected]"],
  ];
  for (const [given, expected] of cases) assert.equal(themeSelector(given), expected, given);
  assert.deepEqual(themeSpec({ ".cm-focused": { outline: "none" } }),
                   { "&.cm-focused": { outline: "none" } });
  assert.deepEqual(cssVariableEntries({ "--kw-task": "rgb(1 2 3 / 1)", color: "red" }),
                   [["--kw-task", "rgb(1 2 3 / 1)"]]);
});

test("code marks: set replaces a block, clear removes it, other blocks stay", () => {
  let state = stateOf("let a\nlet bb\nx");
  state = apply(state, { effects: codeBlockOps.of([
    { kind: "set", blockId: "node-1", fromLine: 1, toLine: 2, spans: [span(1, 0, 3), span(2, 4, 6)] },
    { kind: "set", blockId: "node-2", fromLine: 3, toLine: 3, spans: [span(3, 0, 1, "kw-code-string")] },
  ]) });
  assert.deepEqual(decorationsSnapshot(state).codeBlocks, {
    "node-1": [span(1, 0, 3), span(2, 4, 6)],
    "node-2": [span(3, 0, 1, "kw-code-string")],
  });
  state = apply(state, { effects: codeBlockOps.of([
    { kind: "set", blockId: "node-1", fromLine: 1, toLine: 2, spans: [span(2, 0, 3)] },
    { kind: "clear", blockId: "node-2" },
  ]) });
  assert.deepEqual(decorationsSnapshot(state).codeBlocks, { "node-1": [span(2, 0, 3)] });
  state = apply(state, { effects: codeBlockOps.of([{ kind: "reset", blockId: "node-1" }]) });
  assert.deepEqual(decorationsSnapshot(state).codeBlocks, {});
});

test("code marks: stale positions are clamped to the document and follow edits", () => {
  let state = stateOf("ab\ncd");
  state = apply(state, { effects: codeBlockOps.of([{ kind: "set", blockId: "node-1", spans: [
    span(2, 1, 40), span(9, 0, 1), span(1, 5, 9), span(1, 0, 1),
  ] }]) });
  assert.deepEqual(decorationsSnapshot(state).codeBlocks["node-1"], [
    span(1, 0, 1), span(2, 0, 1), span(2, 1, 2),
  ], "columns past the end are cut, lines past the end go to the last line, empty spans go");
  state = apply(state, { changes: { from: 0, insert: "new\n" } });
  assert.deepEqual(decorationsSnapshot(state).codeBlocks["node-1"], [
    span(2, 0, 1), span(3, 0, 1), span(3, 1, 2),
  ]);
});

test("code marks: a block only moved by an edit reads as the same block set on its new lines", () => {
  // Native code sends a block again only when its text, hint or span changed: marks moved with
  // the text must stand where a new "set" on the moved lines would put them.
  const doc = "intro\n``js\nlet a\nb = 1\n``\nend";
  const spans = [span(3, 0, 3), span(4, 0, 1), span(4, 4, 5, "kw-code-number")];
  const cases = [
    { name: "Return at the end of the line above", changes: { from: 5, insert: "\n" }, shift: 1 },
    { name: "Return at the start of the fence line", changes: { from: 6, insert: "\n" }, shift: 1 },
    { name: "lines pasted above", changes: { from: 0, insert: "a\n[[b]]\n@ c.png\n" }, shift: 3 },
    { name: "the line above joined to the one before", changes: { from: 0, to: 6, insert: "" },
      shift: -1 },
    { name: "lines typed below", changes: { from: doc.length, insert: "\nmore\nlines" }, shift: 0 },
  ];
  for (const { name, changes, shift } of cases) {
    let moved = apply(stateOf(doc), { effects: codeBlockOps.of([
      { kind: "set", blockId: "node-1", fromLine: 2, toLine: 5, spans }]) });
    moved = apply(moved, { changes });
    const fresh = apply(stateOf(moved.doc.toString()), { effects: codeBlockOps.of([{
      kind: "set", blockId: "node-1", fromLine: 2 + shift, toLine: 5 + shift,
      spans: spans.map((s) => ({ ...s, line: s.line + shift })) }]) });
    assert.deepEqual(decorationsSnapshot(moved).codeBlocks, decorationsSnapshot(fresh).codeBlocks,
                     name);
  }
});

test("action lines: each list replaces the last and lines past the end are dropped", () => {
  let state = stateOf("a\nb\nc");
  state = apply(state, { effects: actionLineStates.of([
    { lineNumber: 1, state: "matched" },
    { lineNumber: 3, state: "noMatch", clauseAsPayload: true },
    { lineNumber: 7, state: "negated" },
  ]) });
  assert.deepEqual(decorationsSnapshot(state).actionLines, [
    { line: 1, state: "matched", className: "kw-action-matched" },
    { line: 3, state: "noMatch", className: "kw-action-noMatch kw-action-clause-payload" },
  ]);
  state = apply(state, { changes: { from: 0, insert: "x\n" } });
  assert.deepEqual(decorationsSnapshot(state).actionLines.map((l) => l.line), [2, 4]);
  state = apply(state, { effects: actionLineStates.of([]) });
  assert.deepEqual(decorationsSnapshot(state).actionLines, []);
});

test("action lines: a run replaces the records of its lines and leaves the others as they moved", () => {
  const full = [
    { lineNumber: 1, state: "matched" },
    { lineNumber: 3, state: "noMatch" },
    { lineNumber: 5, state: "negated", clauseAsPayload: true },
  ];
  let state = apply(stateOf("a\nb\nc\nd\ne"), { effects: actionLineStates.of(full) });
  // Return at the end of line 2, then the run of lines 3..4: line 3's record comes anew, line 4
  // loses the one it no longer has, the others stay where the edit moved them.
  state = apply(state, { changes: { from: 3, insert: "\n" } });
  state = apply(state, { effects: actionLineStates.of({
    fromLine: 3, toLine: 4, resolutions: [{ lineNumber: 3, state: "ambiguous" }] }) });
  const fresh = apply(stateOf(state.doc.toString()), { effects: actionLineStates.of([
    { lineNumber: 1, state: "matched" },
    { lineNumber: 3, state: "ambiguous" },
    { lineNumber: 6, state: "negated", clauseAsPayload: true },
  ]) });
  assert.deepEqual(decorationsSnapshot(state).actionLines, decorationsSnapshot(fresh).actionLines);
  // An empty run clears its lines; lines past the end are dropped from a run too.
  state = apply(state, { effects: actionLineStates.of({
    fromLine: 1, toLine: 3, resolutions: [{ lineNumber: 9, state: "matched" }] }) });
  assert.deepEqual(decorationsSnapshot(state).actionLines.map((l) => l.line), [6]);
});
