import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, Text } from "@codemirror/state";
import { prefixTable, lineItemType, blocksAfterChange, shownLineType, TYPE_COLOURS }
  from "../src/markupColours.js";
import { closedBlocksOf, syntaxContext } from "../src/lineSyntax.js";

const DEFAULT_ENTRIES = [
  { char: "#", type: "heading" }, { char: "+", type: "task" }, { char: "*", type: "bullet" },
  { char: "$", type: "metadata" }, { char: "/", type: "comment" }, { char: "&", type: "table" },
];

test("a line's type is its first character after the indentation, under the mapping", () => {
  const table = prefixTable(DEFAULT_ENTRIES);
  const cases = [
    ["# Plan", "heading"], ["+ buy milk", "task"], ["\t\t* nested", "bullet"],
    ["  $ due: 2026-05-01", "metadata"], ["/ aside", "comment"], ["&& python", "table"],
    ["plain words", null], ["", null], ["   ", null], ["1 + 2", null],
  ];
  for (const [text, type] of cases) assert.equal(lineItemType(text, table), type, text);
});

test("a remapped prefix colours by the new character only", () => {
  const table = prefixTable([{ char: "→", type: "task" }, { char: "😀", type: "heading" }]);
  assert.equal(lineItemType("→ call Sam", table), "task");
  assert.equal(lineItemType("😀 Title", table), "heading");
  assert.equal(lineItemType("+ old prefix", table), null);
});

test("entries of unknown types or without a character are left out", () => {
  const table = prefixTable([{ char: "", type: "task" }, { char: "?", type: "sparkle" },
                             { type: "heading" }, null, { char: "#", type: "heading" }]);
  assert.deepEqual([...table.entries()], [["#", "heading"]]);
  for (const property of Object.values(TYPE_COLOURS)) assert.match(property, /^--kw-[a-z-]+$/);
});

test("a locked type's lines are plain while the other types keep their colours", () => {
  const table = prefixTable(DEFAULT_ENTRIES, ["task", "bullet"]);
  assert.equal(lineItemType("+ buy milk", table), null);
  assert.equal(lineItemType("* milk", table), null);
  assert.equal(lineItemType("# Plan", table), "heading");
});

test("each of the user's callout prefixes colours its lines as a callout", () => {
  const table = prefixTable([...DEFAULT_ENTRIES, { char: "?", type: "callout" },
                             { char: "%", type: "callout" }]);
  assert.equal(lineItemType("? Is the callout working", table), "callout");
  assert.equal(lineItemType("  % aside", table), "callout");
  assert.equal(lineItemType("+ buy milk", table), "task");
  assert.equal(TYPE_COLOURS.callout, "--kw-callout");
});

const ALL_ENTRIES = [
  ...DEFAULT_ENTRIES, { char: "-", type: "completion" }, { char: "_", type: "removal" },
  { char: ">", type: "move" }, { char: ".", type: "writeTo" }, { char: "=", type: "math" },
  { char: ",", type: "find" }, { char: "`", type: "code" }, { char: "~", type: "horizontalRule" },
];

test("a directive line that breaks the directive rule is plain, as the parser reads it", () => {
  const table = prefixTable(ALL_ENTRIES);
  const cases = [
    ["- report", "completion"], ["-", "completion"], ["-- Groceries", "completion"],
    ["--", null], ["--x", null], ["-report", null],
    ["_ + buy milk", "removal"], ["_ ++ Groceries", "removal"], ["_ - report", "removal"],
    ["_ buy milk", null], ["_", null], ["__", null],
    ["> + milk @ Today", "move"], ["> ++ Groceries @ Today", "move"], [">>", null], [">", null],
    ["> - report", null], ["> milk", null],
    [". call Sam @ Inbox", "writeTo"], [". : 5m @ Today", "writeTo"], [". + @ Today", "writeTo"],
    [".", null], ["..", null], [". ", null],
    ["  - indented report  ", "completion"],
  ];
  for (const [text, type] of cases) assert.equal(lineItemType(text, table), type, text);
});

test("the lines of a closed block take its colour, an unpaired delimiter none", () => {
  const table = prefixTable(ALL_ENTRIES);
  const syntax = syntaxContext({ entries: ALL_ENTRIES });
  const note = [
    "# A", "+ Alpha task", "++ Box", "Beta inside", "- Alpha", "++", "--", "Delta", "--", ">>",
    "+ Beta", ">>", "==sum Money", "$5", "- 3", "==", "`` open", "- after", "++",
  ];
  const expected = [
    "heading", "task", "task", "task", "task", "task", null, null, null, null,
    "task", null, "math", "math", "math", "math", null, "completion", null,
  ];
  const doc = Text.of(note);
  const blocks = closedBlocksOf(doc, syntax);
  note.forEach((text, index) => {
    assert.equal(shownLineType(index + 1, text, table, blocks, syntax), expected[index],
                 `line ${index + 1}: ${text}`);
  });
  assert.deepEqual(closedBlocksOf(doc, syntaxContext({ entries: ALL_ENTRIES, blocksDisabled: true })),
                   []);
});

test("the blocks kept across an edit are those the note's text pairs afterwards", () => {
  const syntax = syntaxContext({ entries: ALL_ENTRIES });
  const note = ["# A", "++ Box", "Beta inside", "more", "++", "text", "more text", "==sum", "$5",
                "==", "end"].join("\n");
  const lineStart = (n) => Text.of(note.split("\n")).line(n).from;
  const lineEnd = (n) => lineStart(n + 1) - 1;
  // Each edit: its changes, and whether the kept blocks serve (else they are read again).
  const cases = [
    ["a letter in a block", [{ from: lineStart(3) + 4, insert: "x" }], true],
    ["a Return in a block", [{ from: lineStart(3) + 4, insert: "\n" }], true],
    ["lines pasted above the blocks", [{ from: lineEnd(1), insert: "\none\ntwo" }], true],
    ["a line joined to the one above in a block", [{ from: lineEnd(3), to: lineEnd(4) }], true],
    ["a line taken away between blocks", [{ from: lineEnd(6), to: lineEnd(7) }], true],
    ["two edits, one adding lines", [{ from: lineStart(3), insert: "\n" },
                                     { from: lineStart(11), insert: "x" }], true],
    ["a delimiter joined to the line above", [{ from: lineEnd(4), to: lineStart(5) }], false],
    ["a delimiter typed", [{ from: lineStart(6), insert: "++" }], false],
    ["a delimiter's line edited", [{ from: lineStart(5) + 2, insert: " named" }], false],
    ["a delimiter pasted", [{ from: lineStart(6), insert: "==\n" }], false],
  ];
  for (const [name, changes, kept] of cases) {
    const state = EditorState.create({ doc: note });
    const tr = state.update({ changes });
    const blocks = blocksAfterChange(closedBlocksOf(state.doc, syntax), tr);
    assert.equal(blocks !== null, kept, name);
    if (blocks) assert.deepEqual(blocks, closedBlocksOf(tr.state.doc, syntax), name);
  }
});
