// Property: for random transactions, the page's "textChanged" messages applied to a native-style
// mirror give the page's document, and the line counts the page reports match the mirror's
// arithmetic (no drift).
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { history, undo, redo } from "@codemirror/commands";
import { textChangedMessage, applyToMirror } from "../src/changes.js";

function seeded(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const pieces = ["a", "xyz", "\n", "\r\n", "a\r\nb\r\n", "\u{1F600}", "é", "", "\n\n", "\r"];

function randomInsert(random) {
  let text = "";
  for (let n = Math.floor(random() * 3); n > 0; n--) text += pieces[Math.floor(random() * pieces.length)];
  return text;
}

// Non-overlapping random changes in document order, 1 to 3 of them (multi-range edits).
function randomChanges(random, length) {
  const points = [];
  const count = 1 + Math.floor(random() * 3);
  for (let i = 0; i < count * 2; i++) points.push(Math.floor(random() * (length + 1)));
  points.sort((a, b) => a - b);
  const changes = [];
  for (let i = 0; i < points.length; i += 2) {
    let to = points[i + 1];
    if (random() < 0.7) to = Math.min(to, points[i] + 2);
    changes.push({ from: points[i], to, insert: randomInsert(random) });
  }
  return changes;
}

test("textChanged messages keep a mirror equal to the document", () => {
  for (const seed of [1, 2, 3, 54]) {
    const random = seeded(seed);
    let state = EditorState.create({
      doc: "start\nof\n\nnote",
      extensions: [EditorState.lineSeparator.of("\n"), history()],
    });
    const mirror = { text: state.doc.toString(), lines: state.doc.lines };
    const dispatch = (tr) => {
      const message = textChangedMessage(tr.startState.doc, tr.state.doc, tr.changes);
      state = tr.state;
      if (!message) return;
      const predicted = mirror.lines - (message.toLine - message.fromLine + 1) + message.newLines.length;
      assert.equal(predicted, message.totalLinesAfter, `seed ${seed}: line-count drift`);
      mirror.text = applyToMirror(mirror, message);
      mirror.lines = message.totalLinesAfter;
    };
    for (let step = 0; step < 1500; step++) {
      const roll = random();
      if (roll < 0.1) {
        undo({ state, dispatch });
      } else if (roll < 0.13) {
        redo({ state, dispatch });
      } else if (roll < 0.2) {
        // A paste over every selection range.
        const ranges = randomChanges(random, state.doc.length).map((c) => EditorSelection.range(c.from, c.to));
        const withSelection = state.update({ selection: EditorSelection.create(ranges) }).state;
        state = withSelection;
        dispatch(state.update(state.replaceSelection("p\r\nq\n\u{1F601}")));
      } else {
        dispatch(state.update({ changes: randomChanges(random, state.doc.length) }));
      }
      assert.equal(mirror.text, state.doc.toString(), `seed ${seed} step ${step}`);
    }
    assert.ok(state.doc.lines > 1);
  }
});

test("a transaction without changes reports nothing", () => {
  const state = EditorState.create({ doc: "a\nb" });
  const tr = state.update({ selection: { anchor: 1 } });
  assert.equal(textChangedMessage(tr.startState.doc, tr.state.doc, tr.changes), null);
});

test("CR stays line content under the LF separator", () => {
  const state = EditorState.create({ doc: "a", extensions: [EditorState.lineSeparator.of("\n")] });
  const tr = state.update({ changes: { from: 1, insert: "\r\nb" } });
  assert.deepEqual(textChangedMessage(tr.startState.doc, tr.state.doc, tr.changes), {
    type: "textChanged",
    fromLine: 1,
    toLine: 1,
    newLines: ["a\r", "b"],
    totalLinesAfter: 2,
    isMarkedText: false,
    fromChar: 0,
    toChar: 1,
  });
});
