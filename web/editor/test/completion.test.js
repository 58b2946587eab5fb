import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState } from "@codemirror/state";
import {
  completionState, setCompletion, moveCompletion, completionFromResult, completionQuery,
} from "../src/completion.js";
import { formattingChange, FORMATTING_COMMANDS } from "../src/formatting.js";

const ANSWER = {
  fromOffset: 4, toOffset: 6, validForKind: "word",
  options: [{ label: "Meeting", insertText: "Meeting]]", kind: "fuzzyTargetOther", score: 1 },
            { label: "Memo", insertText: "Memo]]", kind: "fuzzyTargetOther", score: 0.5 }],
};

function shown(doc, answer) {
  const state = EditorState.create({ doc, extensions: [completionState] });
  return state.update({ effects: setCompletion.of(completionFromResult(answer)) }).state;
}

test("a query names the caret's line counted from 1 and its column", () => {
  const state = EditorState.create({ doc: "first\nSee [[Me", selection: { anchor: 14 } });
  assert.deepEqual(completionQuery(state, "ac1", false), {
    type: "autocompleteQuery", requestId: "ac1", caretOffset: 14, explicit: false, caretLine: 2,
    caretLineText: "See [[Me", column: 8,
  });
});

test("an answer stays shown over text its kind allows and closes otherwise", () => {
  const cases = [
    { kind: "word", insert: "e", open: true },
    { kind: "word", insert: " ", open: false },
    { kind: "mathWord", insert: ".", open: true },
    { kind: "mediaPath", insert: "/x", open: true },
    { kind: "mediaPath", insert: "}", open: false },
    { kind: undefined, insert: "e", open: false },
  ];
  for (const c of cases) {
    const state = shown("[[ Me", { ...ANSWER, fromOffset: 3, toOffset: 5, validForKind: c.kind });
    const next = state.update({ changes: { from: 5, insert: c.insert } }).state;
    const value = next.field(completionState);
    assert.equal(!!value, c.open, `${c.kind} + ${JSON.stringify(c.insert)}`);
    if (value) assert.equal(value.to, 5 + c.insert.length);
  }
  assert.equal(completionFromResult(null), null);
  assert.equal(completionFromResult({ ...ANSWER, options: [] }), null);
});

test("an answer whose range already holds one of its options is not shown", () => {
  const units = {
    fromOffset: 10, toOffset: 11, validForKind: "mathWord",
    options: [{ label: "km", insertText: "km", kind: "mathUnit", score: 500 },
              { label: "sqkm", insertText: "sqkm", kind: "mathUnit", score: 100 }],
  };
  // Arriving over the whole word, or completed by typing over a shown answer: closed.
  assert.equal(shown("= 1 mi to km", { ...units, toOffset: 12 }).field(completionState), null);
  const partial = shown("= 1 mi to k", units);
  assert.equal(partial.field(completionState).options.length, 2);
  const typed = partial.update({ changes: { from: 11, insert: "m" } }).state;
  assert.equal(typed.field(completionState), null);
  // A function's option adds its parenthesis, so its bare name stays open.
  const sum = shown("= sum", { fromOffset: 2, toOffset: 5, validForKind: "mathWord",
    options: [{ label: "sum(…)", insertText: "sum(", kind: "mathFunction", score: 1100 }] });
  assert.notEqual(sum.field(completionState), null);
});

test("the selection moves round the options", () => {
  let state = shown("See [[Me", ANSWER);
  state = state.update({ effects: moveCompletion.of(-1) }).state;
  assert.equal(state.field(completionState).selected, 1);
  state = state.update({ effects: moveCompletion.of(1) }).state;
  assert.equal(state.field(completionState).selected, 0);
});

test("formatting toggles wrap the selection or toggle the user's line prefix", () => {
  const entries = [{ char: "+", type: "task" }, { char: "#", type: "heading" }];
  const apply = (doc, anchor, head, command) => {
    const state = EditorState.create({ doc, selection: { anchor, head } });
    const spec = formattingChange(state, command, entries);
    return spec ? state.update(spec).state.doc.toString() : null;
  };
  assert.equal(FORMATTING_COMMANDS.length, 11);
  assert.equal(apply("a word", 2, 6, "toggleBold"), "a **word**");
  assert.equal(apply("a **word**", 4, 8, "toggleBold"), "a word");
  assert.equal(apply("a word", 2, 6, "toggleNoteLink"), "a [[word]]");
  assert.equal(apply("one\n  two", 0, 8, "toggleTask"), "+ one\n  + two");
  assert.equal(apply("+ one", 0, 0, "toggleTask"), "one");
  // A type without a prefix, or no toggle at all: nothing.
  assert.equal(apply("one", 0, 0, "toggleBullet"), null);
  assert.equal(apply("one", 0, 0, "newNote"), null);
});

test("a total-row request reads the table around the caret with its format", async () => {
  const { Text } = await import("@codemirror/state");
  const { tableAround } = await import("../src/tableRows.js");
  const doc = Text.of(["intro", "&&csv", "Item,Qty", "Apples,2", "", "&&", "after", "&&",
                       "A | B", "1 | 2", "&&"]);
  assert.deepEqual(tableAround(doc, 4, "&"),
                   { format: "csv", headerRow: "Item,Qty", dataRows: ["Apples,2", ""], lastLine: 5,
                     prefixed: false });
  assert.equal(tableAround(doc, 9, "&").format, "kestrow");
  assert.equal(tableAround(doc, 1, "&"), null);   // above every table
  assert.equal(tableAround(doc, 7, "&"), null);   // between two tables
  assert.equal(tableAround(doc, 2, "&"), null);   // on a delimiter
  assert.equal(tableAround(doc, 4, undefined), null);
  assert.equal(tableAround(Text.of(["&&", "A | B"]), 2, "&"), null);  // never closed
});

test("a table written line by line is read without its prefix, in the default format", async () => {
  const { Text } = await import("@codemirror/state");
  const { tableAround } = await import("../src/tableRows.js");
  const doc = Text.of(["intro", "& Item | Qty", "& Apples | 2", "  & Pears | 3", "after", "&&",
                       "A | B", "&&"]);
  const expected = { format: "csv", headerRow: "Item | Qty", dataRows: ["Apples | 2", "Pears | 3"],
                     lastLine: 4, prefixed: true };
  for (const line of [2, 3, 4]) assert.deepEqual(tableAround(doc, line, "&", "csv"), expected);
  assert.equal(tableAround(doc, 5, "&"), null);                // no prefix
  assert.equal(tableAround(doc, 6, "&"), null);                // a block's delimiter
  assert.equal(tableAround(doc, 7, "&").prefixed, false);      // inside the block
  assert.equal(tableAround(Text.of(["&Item | Qty"]), 1, "&"), null);  // no space after it
});

test("a table without a format hint is read in the default table format", async () => {
  const { Text } = await import("@codemirror/state");
  const { tableAround } = await import("../src/tableRows.js");
  const cases = [
    { opener: "&&", fallback: "csv", format: "csv" },
    { opener: "&&", fallback: undefined, format: "kestrow" },
    { opener: "&& tsv", fallback: "semicolon", format: "semicolon" },  // a name, not a hint
    { opener: "&&TSV Budget", fallback: "csv", format: "tsv" },
    { opener: "&&pipes", fallback: "csv", format: "kestrow" },
    { opener: "&&ledger", fallback: "markdown", format: "markdown" },   // names no format
  ];
  for (const { opener, fallback, format } of cases) {
    const doc = Text.of([opener, "A,B", "1,2", "&&"]);
    assert.equal(tableAround(doc, 2, "&", fallback).format, format, opener);
  }
});
