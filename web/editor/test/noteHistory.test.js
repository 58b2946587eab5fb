// Undo and redo over a text that native code replaced: what was typed before the replacement
// belongs to another text and must never come back, and the replacement is not an edit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { undo, redo, undoDepth, redoDepth } from "@codemirror/commands";
import { noteHistory, withFreshHistory } from "../src/noteHistory.js";

// A stand-in for the view: holds a state and applies what is dispatched on it.
function page(doc) {
  const target = {
    state: EditorState.create({ doc, extensions: [noteHistory] }),
    dispatch(tr) {
      target.state = tr.state;
    },
  };
  return target;
}

function type(target, text) {
  const at = target.state.doc.length;
  target.dispatch(target.state.update({
    changes: { from: at, insert: text },
    selection: EditorSelection.cursor(at + text.length),
    userEvent: "input.type",
  }));
}

function load(target, text) {
  withFreshHistory(target, () => {
    target.dispatch(target.state.update({
      changes: { from: 0, to: target.state.doc.length, insert: text },
      selection: EditorSelection.cursor(0),
    }));
  });
}

function undoAll(target) {
  let steps = 0;
  while (undo(target)) steps++;
  return steps;
}

test("undo after a load stops at the loaded text", () => {
  const cases = [
    { name: "nothing typed after the load", typedBefore: [" AAA"], typedAfter: [], undos: 0 },
    { name: "typed after the load", typedBefore: [" AAA"], typedAfter: [" BBB"], undos: 1 },
    { name: "nothing typed before the load", typedBefore: [], typedAfter: [" BBB"], undos: 1 },
    { name: "an undone edit before the load", typedBefore: [" AAA", "undo"], typedAfter: [],
      undos: 0 },
  ];
  for (const { name, typedBefore, typedAfter, undos } of cases) {
    const target = page("# Alpha");
    for (const step of typedBefore) {
      if (step === "undo") undo(target);
      else type(target, step);
    }
    load(target, "# Beta");
    for (const text of typedAfter) type(target, text);
    assert.equal(undoAll(target), undos, name);
    assert.equal(target.state.doc.toString(), "# Beta", name);
    // Nothing to redo past the loaded text either: the edits undone before the load are gone.
    while (redo(target));
    assert.equal(target.state.doc.toString(), `# Beta${typedAfter.join("")}`, name);
  }
});

test("a load leaves nothing to undo or redo and is not recorded itself", () => {
  const target = page("");
  type(target, "first");
  undo(target);
  assert.equal(redoDepth(target.state), 1);
  load(target, "second");
  assert.equal(undoDepth(target.state), 0);
  assert.equal(redoDepth(target.state), 0);
  assert.equal(undo(target), false);
  assert.equal(redo(target), false);
  assert.equal(target.state.doc.toString(), "second");
});

test("edits after a load are undone and redone as usual", () => {
  const target = page("old note");
  type(target, " old edit");
  load(target, "note");
  type(target, " one");
  assert.equal(undo(target), true);
  assert.equal(target.state.doc.toString(), "note");
  assert.equal(redo(target), true);
  assert.equal(target.state.doc.toString(), "note one");
});
