import { test } from "node:test";
import assert from "node:assert/strict";
import { prefixTable, lineItemType, TYPE_COLOURS } from "../src/markupColours.js";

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
