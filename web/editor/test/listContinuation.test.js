// Return on list lines: what the document and the caret become, under the user's prefixes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { listContinuationSpec } from "../src/listContinuation.js";
import { syntaxContext, enclosingBlock } from "../src/lineSyntax.js";

const DEFAULT_ENTRIES = [
  { char: "😀", type: "quotation" },
  { char: "#", type: "heading" }, { char: "+", type: "task" }, { char: "-", type: "completion" },
  { char: "*", type: "bullet" }, { char: "%", type: "numbered" }, { char: "`", type: "code" },
  { char: "&", type: "table" }, { char: ":", type: "timer" }, { char: "\"", type: "quotation" },
];

// `doc` with "|" where the caret is; the result the same way, or null for a plain Return.
function pressReturn(doc, settings = {}, options = {}) {
  const caret = doc.indexOf("|");
  const state = EditorState.create({
    doc: doc.slice(0, caret) + doc.slice(caret + 1),
    selection: EditorSelection.cursor(caret),
    extensions: [EditorState.lineSeparator.of("\n")],
  });
  const context = syntaxContext({ entries: DEFAULT_ENTRIES, escape: "\\", ...settings });
  const spec = listContinuationSpec(state, context, options);
  if (!spec) return null;
  const after = state.update(spec).state;
  const head = after.selection.main.head;
  const text = after.doc.toString();
  return text.slice(0, head) + "|" + text.slice(head);
}

test("Return continues bullet, numbered and task lines with their indentation", () => {
  const cases = [
    ["* milk|", "* milk\n* |"],
    ["% first|", "% first\n% |"],
    ["+ call Sam|", "+ call Sam\n+ |"],
    ["    * nested|", "    * nested\n    * |"],
    ["\t% tabbed|", "\t% tabbed\n\t% |"],
    ["intro\n* milk|\nafter", "intro\n* milk\n* |\nafter"],
    // The words after the caret become the next item's, without their leading spaces.
    ["* milk| eggs", "* milk\n* |eggs"],
    ["* mi|lk", "* mi\n* |lk"],
  ];
  for (const [doc, expected] of cases) assert.equal(pressReturn(doc), expected, doc);
});

test("Return on an item holding only its prefix ends the list", () => {
  const cases = [
    ["* milk\n* |", "* milk\n|"],
    ["* milk\n* |\nafter", "* milk\n|\nafter"],
    ["  + |", "|"],
    ["%   |", "|"],
  ];
  for (const [doc, expected] of cases) assert.equal(pressReturn(doc), expected, doc);
});

test("Return is left alone off list items, in their prefix and in blocks", () => {
  const cases = [
    ["plain words|", {}],
    ["# Heading|", {}],
    ["- done thing|", {}],          // a completion, not a task
    ["*no space|", {}],
    ["\\* escaped|", {}],
    ["|* milk", {}],                 // caret before the prefix
    ["*| milk", {}],                 // caret inside the prefix
    ["++ Groceries|", {}],           // a named block opener
    ["++ Groceries\n+ milk|\n++", {}],
    ["``\n* not a list|", {}],      // an unclosed code block holds every later line
    ["``python\n* x|\n``", {}],
    ["\t``\n* x|", {}],              // indented delimiters open blocks too
    ["\u00a0%%\n* x|", {}],
    ["😀😀\n* x|", {}],                // a doubled non-BMP prefix
    ["* milk|", { lockedTypes: ["bullet"] }],
  ];
  for (const [doc, settings] of cases) assert.equal(pressReturn(doc, settings), null, doc);
  assert.equal(pressReturn("* milk|", {}, { disabled: true }), null, "switched off");
});

test("with blocks switched off a doubled prefix opens nothing", () => {
  assert.equal(pressReturn("``\n* milk|", { blocksDisabled: true }), "``\n* milk\n* |");
  // A closed block ends before the list; a locked type's doubled prefix is no delimiter.
  assert.equal(pressReturn("``\ncode\n``\n* milk|"), "``\ncode\n``\n* milk\n* |");
  assert.equal(pressReturn("``\n* milk|", { lockedTypes: ["code"] }), "``\n* milk\n* |");
});

test("a selection or several carets get the plain Return", () => {
  const context = syntaxContext({ entries: DEFAULT_ENTRIES });
  const extensions = [EditorState.allowMultipleSelections.of(true)];
  const selected = EditorState.create({ doc: "* milk", selection: EditorSelection.range(2, 6) });
  assert.equal(listContinuationSpec(selected, context), null);
  const carets = EditorState.create({
    doc: "* a\n* b", extensions,
    selection: EditorSelection.create([EditorSelection.cursor(3), EditorSelection.cursor(7)]),
  });
  assert.equal(listContinuationSpec(carets, context), null);
});

test("remapped prefixes continue by the new characters only", () => {
  const entries = [{ char: "→", type: "task" }, { char: "😀", type: "bullet" }];
  const run = (doc) => {
    const caret = doc.length;
    const state = EditorState.create({ doc, selection: EditorSelection.cursor(caret) });
    const spec = listContinuationSpec(state, syntaxContext({ entries }));
    return spec ? state.update(spec).state.doc.toString() : null;
  };
  assert.equal(run("→ call Sam"), "→ call Sam\n→ ");
  assert.equal(run("😀 smile"), "😀 smile\n😀 ");
  assert.equal(run("😀 "), "");
  assert.equal(run("* old bullet"), null);
  assert.equal(run("+ old task"), null);
});

test("the enclosing block follows the note's delimiter rules", async () => {
  const { Text } = await import("@codemirror/state");
  const context = syntaxContext({ entries: DEFAULT_ENTRIES });
  const doc = Text.of(["``swift", "``js", "code", "``", "after", "::repeat2", "25m", "::", "**",
                       "% inside", "::bogus"]);
  const cases = [
    [1, null], [2, 1], [3, 1], [4, null], [5, null], [6, null], [7, 6], [8, null], [9, null],
    [10, 9], [11, 9],
  ];
  for (const [line, opener] of cases) {
    assert.equal(enclosingBlock(doc, line, context)?.openerLine ?? null, opener, `line ${line}`);
  }
});
