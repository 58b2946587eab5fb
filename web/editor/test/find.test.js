import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { findState, setFind, findResults, findStepSpec, findMatches } from "../src/find.js";

function stateOf(doc, caret = 0) {
  return EditorState.create({ doc, selection: EditorSelection.cursor(caret), extensions: [findState] });
}
const query = (state, text, caseSensitive = false) =>
  state.update({ effects: setFind.of({ query: text, caseSensitive }) }).state;
const step = (state, direction) => state.update(findStepSpec(state, direction)).state;

test("matches follow the query and its case", () => {
  const cases = [
    ["Beta beta BETA", "beta", false, 3],
    ["Beta beta BETA", "beta", true, 1],
    ["a.b axb", "a.b", false, 1],
    ["aaaa", "aa", false, 2],
    ["text", "", false, 0],
    ["😀 x 😀", "😀", false, 2],
  ];
  for (const [doc, text, caseSensitive, count] of cases) {
    assert.equal(findResults(query(stateOf(doc), text, caseSensitive)).count, count, `${doc} / ${text}`);
  }
});

test("the current match starts at the caret and steps wrap around", () => {
  let state = query(stateOf("one beta two beta three beta", 5), "beta");
  assert.deepEqual(findResults(state), { count: 3, currentIndex: 1 });
  state = step(state, 1);
  assert.deepEqual(findResults(state), { count: 3, currentIndex: 2 });
  assert.equal(state.sliceDoc(state.selection.main.from, state.selection.main.to), "beta");
  state = step(state, 1);
  assert.equal(findResults(state).currentIndex, 0);
  state = step(state, -1);
  assert.equal(findResults(state).currentIndex, 2);
});

test("edits keep the matches and the current one up to date", () => {
  let state = query(stateOf("beta beta"), "beta");
  state = step(state, 1);
  assert.equal(findResults(state).currentIndex, 1);
  state = state.update({ changes: { from: 0, insert: "beta " } }).state;
  assert.deepEqual(findResults(state), { count: 3, currentIndex: 2 });
  state = state.update({ changes: { from: 0, to: state.doc.length, insert: "none" } }).state;
  assert.deepEqual(findResults(state), { count: 0, currentIndex: -1 });
  assert.equal(findStepSpec(state, 1), null);
  assert.deepEqual(findResults(query(state, "")), { count: 0, currentIndex: -1 });
});

test("a 5,000-line note is searched whole", () => {
  const doc = Array.from({ length: 5000 }, (_, n) => `line ${n} with a word`).join("\n");
  assert.equal(findMatches(stateOf(doc).doc, "word", false).length, 5000);
});
