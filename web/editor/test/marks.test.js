import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState } from "@codemirror/state";
import {
  mediaLines, mediaLineStates, removedLineStarts, removedLines, missingLinkRanges,
  spellingMarks, spellingOps, spellingMarkAt, spellingSnapshot, spellingDecorationSet, markStyles,
} from "../src/marks.js";

const extensions = [mediaLines, removedLineStarts, spellingMarks];
const stateOf = (doc) => EditorState.create({ doc, extensions });
const lineOf = (state, pos) => state.doc.lineAt(pos).number;

test("line states replace each other, drop missing lines and follow edits", () => {
  let state = stateOf("![a.png]\ntext\n![b.png]");
  state = state.update({ effects: [
    mediaLineStates.of([{ lineNumber: 1, state: "failed" }, { lineNumber: 3, state: "pending" },
                        { lineNumber: 9, state: "resolved" }, { lineNumber: 2, state: "odd" }]),
    removedLines.of([2, 0, 7]),
  ] }).state;
  assert.deepEqual(state.field(mediaLines).map((e) => [lineOf(state, e.pos), e.state]),
                   [[1, "failed"], [3, "pending"]]);
  state = state.update({ changes: { from: 0, insert: "new\n" } }).state;
  assert.deepEqual(state.field(mediaLines).map((e) => lineOf(state, e.pos)), [2, 4]);
  assert.deepEqual(state.field(removedLineStarts).map((e) => lineOf(state, e.pos)), [3]);
  state = state.update({ effects: mediaLineStates.of([]) }).state;
  assert.deepEqual(state.field(mediaLines), []);
});

test("missing note links are found by their target alone", () => {
  const missing = new Set(["Gone", "Café"]);
  const text = "see [[Gone]], [[Gone#part|label]], [[Here]] and [[Cafe\u0301]]";
  assert.deepEqual(missingLinkRanges(text, 10, missing).map((r) => [r.target, r.from - 10]),
                   [["Gone", 4], ["Gone#part|label".split("#")[0], 14], ["Cafe\u0301", 48]]);
  assert.deepEqual(missingLinkRanges(text, 0, new Set()), []);
});

test("spelling ops replace the marks of their lines only", () => {
  let state = stateOf("teh cat\nsmal dog\nbig fsh");
  const op = (fromLine, toLine, spans) => state.update({ effects: spellingOps.of([{ fromLine, toLine, spans }]) }).state;
  state = op(1, 3, [{ line: 1, from: 0, to: 3 }, { line: 2, from: 0, to: 4 }, { line: 3, from: 4, to: 7 }]);
  assert.equal(spellingSnapshot(state).length, 3);
  state = op(2, 2, []);
  assert.deepEqual(spellingSnapshot(state), [{ line: 1, from: 0, to: 3 }, { line: 3, from: 4, to: 7 }]);
  // A span outside the op's lines or past a line's end is not kept as given.
  state = op(1, 1, [{ line: 3, from: 0, to: 3 }, { line: 1, from: 4, to: 99 }]);
  assert.deepEqual(spellingSnapshot(state), [{ line: 1, from: 4, to: 7 }, { line: 3, from: 4, to: 7 }]);
  state = state.update({ changes: { from: 0, insert: "a " } }).state;
  assert.deepEqual(spellingMarkAt(state, 8), { line: 1, from: 6, to: 9, word: "cat" });
  assert.equal(spellingMarkAt(state, 1), null);
});

test("a spelling mark set by native code is drawn as a wavy underline over its word", () => {
  let state = stateOf("teh cat\nsmal dog");
  state = state.update({ effects: spellingOps.of([{ fromLine: 1, toLine: 2, spans: [
    { line: 1, from: 0, to: 3 }, { line: 2, from: 0, to: 4 }] }]) }).state;
  const drawn = [];
  spellingDecorationSet(state).between(0, state.doc.length, (from, to, decoration) => {
    drawn.push([state.sliceDoc(from, to), decoration.spec.class]);
  });
  assert.deepEqual(drawn, [["teh", "kw-spelling-error"], ["smal", "kw-spelling-error"]]);

  const style = markStyles[".kw-spelling-error"];
  assert.equal(style.textDecorationLine, "underline");
  assert.equal(style.textDecorationStyle, "wavy");
  assert.match(style.textDecorationColor, /^var\(--kw-spelling, #[0-9a-f]{3,6}\)$/);
  // The web view drops a shorthand that names a style or a colour, and the word shows bare: the
  // underlines are written as longhands only.
  for (const [selector, declarations] of Object.entries(markStyles)) {
    assert.ok(!("textDecoration" in declarations), selector);
  }
});

test("spelling marks follow the edits around their words without growing", () => {
  const cases = [
    { name: "Return above the words", change: { from: 7, insert: "\n" },
      marks: [{ line: 1, from: 0, to: 3 }, { line: 3, from: 0, to: 4 }, { line: 4, from: 4, to: 7 }] },
    { name: "Return right after a word", change: { from: 3, insert: "\n" },
      marks: [{ line: 1, from: 0, to: 3 }, { line: 3, from: 0, to: 4 }, { line: 4, from: 4, to: 7 }] },
    { name: "typing right after a word", change: { from: 3, insert: "x" },
      marks: [{ line: 1, from: 0, to: 3 }, { line: 2, from: 0, to: 4 }, { line: 3, from: 4, to: 7 }] },
    { name: "typing right before a word", change: { from: 21, insert: "a " },
      marks: [{ line: 1, from: 0, to: 3 }, { line: 2, from: 0, to: 4 }, { line: 3, from: 6, to: 9 }] },
    { name: "a line taken out above", change: { from: 7, to: 16 },
      marks: [{ line: 1, from: 0, to: 3 }, { line: 2, from: 4, to: 7 }] },
  ];
  for (const c of cases) {
    let state = stateOf("teh cat\nsmal dog\nbig fsh");
    state = state.update({ effects: spellingOps.of([{ fromLine: 1, toLine: 3, spans: [
      { line: 1, from: 0, to: 3 }, { line: 2, from: 0, to: 4 }, { line: 3, from: 4, to: 7 }] }]) }).state;
    state = state.update({ changes: c.change }).state;
    assert.deepEqual(spellingSnapshot(state), c.marks, c.name);
  }
});

test("an op for the new line after a Return leaves the moved marks alone", () => {
  let state = stateOf("fine\nteh cat\nsmal dog");
  state = state.update({ effects: spellingOps.of([{ fromLine: 1, toLine: 3, spans: [
    { line: 2, from: 0, to: 3 }, { line: 3, from: 0, to: 4 }] }]) }).state;
  state = state.update({ changes: { from: 4, insert: "\nteh" } }).state;
  // Native code checks the lines the edit changed only; the words below keep their marks, once.
  state = state.update({ effects: spellingOps.of([{ fromLine: 1, toLine: 2, spans: [
    { line: 2, from: 0, to: 3 }] }]) }).state;
  assert.deepEqual(spellingSnapshot(state), [
    { line: 2, from: 0, to: 3 }, { line: 3, from: 0, to: 3 }, { line: 4, from: 0, to: 4 }]);
});
