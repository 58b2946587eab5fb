// Line edits native code asks for: one transaction each, caret kept, one undo step each.
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { history, undo } from "@codemirror/commands";
import {
  replaceLineSpec, insertLineBelowSpec, deleteLineSpec, replaceLineRangeSpec,
} from "../src/lineEdits.js";

function stateOf(doc, caret = 0) {
  return EditorState.create({ doc, selection: EditorSelection.cursor(caret),
                              extensions: [EditorState.lineSeparator.of("\n"), history()] });
}

const cases = [
  ["replace a middle line", "a\nb\nc", (s) => replaceLineSpec(s, 2, "B!"), "a\nB!\nc"],
  ["replace the last line", "a\nb", (s) => replaceLineSpec(s, 2, ""), "a\n"],
  ["replace past the end does nothing", "a", (s) => replaceLineSpec(s, 2, "x"), null],
  ["replace line 0 does nothing", "a", (s) => replaceLineSpec(s, 0, "x"), null],
  ["insert below a line", "- [ ] task\nnext", (s) => insertLineBelowSpec(s, 1, "+ task"),
   "- [ ] task\n+ task\nnext"],
  ["insert below the last line", "a", (s) => insertLineBelowSpec(s, 1, "b"), "a\nb"],
  ["insert above the first line", "a", (s) => insertLineBelowSpec(s, 0, "z"), "z\na"],
  ["insert past the end does nothing", "a", (s) => insertLineBelowSpec(s, 3, "z"), null],
  ["delete a middle line", "a\nb\nc", (s) => deleteLineSpec(s, 2), "a\nc"],
  ["delete the last line", "a\nb", (s) => deleteLineSpec(s, 2), "a"],
  ["delete the only line", "abc", (s) => deleteLineSpec(s, 1), ""],
  ["replace columns", "teh cat", (s) => replaceLineRangeSpec(s, 1, 0, 3, "the"), "the cat"],
  ["columns are clamped to the line", "ab\ncd", (s) => replaceLineRangeSpec(s, 1, 1, 99, "X"),
   "aX\ncd"],
];

test("line edits change exactly the named line", () => {
  for (const [name, doc, make, expected] of cases) {
    const state = stateOf(doc);
    const spec = make(state);
    if (expected === null) {
      assert.equal(spec, null, name);
      continue;
    }
    assert.equal(state.update(spec).state.doc.toString(), expected, name);
  }
});

test("the caret stays on its text and undo takes back the line edit alone", () => {
  // Typing on line 2, then a completion line inserted below line 1 by the rendered pane.
  let state = stateOf("task\nnote", 9);
  state = state.update({ changes: { from: 9, insert: "s" }, selection: { anchor: 10 },
                         userEvent: "input.type" }).state;
  state = state.update(insertLineBelowSpec(state, 1, "done task")).state;
  assert.equal(state.doc.toString(), "task\ndone task\nnotes");
  assert.equal(state.selection.main.head, state.doc.length, "caret still after the typed s");
  let undone = state;
  undo({ state: undone, dispatch: (tr) => { undone = tr.state; } });
  assert.equal(undone.doc.toString(), "task\nnotes");
});
