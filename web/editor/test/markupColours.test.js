import { test } from "node:test";
import assert from "node:assert/strict";
import { Text } from "@codemirror/state";
import { prefixTable, lineItemType, blockLineTypes, shownLineType, TYPE_COLOURS }
  from "../src/markupColours.js";
import { syntaxContext } from "../src/lineSyntax.js";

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
  const blocks = blockLineTypes(doc, syntax);
  note.forEach((text, index) => {
    assert.equal(shownLineType(index + 1, text, table, blocks, syntax), expected[index],
                 `line ${index + 1}: ${text}`);
  });
  assert.deepEqual(blockLineTypes(doc, syntaxContext({ entries: ALL_ENTRIES, blocksDisabled: true })),
                   new Map());
});
