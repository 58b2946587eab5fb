// The syntax hints: which clauses a directive line is reminded of.
import { test } from "node:test";
import assert from "node:assert/strict";
import { syntaxHintOf, hintLabels } from "../src/syntaxHints.js";
import { syntaxContext } from "../src/lineSyntax.js";

const ENTRIES = [
  { char: "+", type: "task" }, { char: "-", type: "completion" }, { char: "_", type: "removal" },
  { char: ">", type: "move" }, { char: ".", type: "writeTo" }, { char: ",", type: "find" },
  { char: "*", type: "bullet" },
];

test("a directive line is reminded of the clauses it can still take", () => {
  const context = syntaxContext({ entries: ENTRIES, escape: "\\" });
  const cases = [
    [", milk", "| replacement @ location"],
    [", milk |", "replacement @ location"],
    [", milk | bread", "@ location"],
    [", milk | bread @", "location"],
    [", milk | bread @ Shopping", null],
    [", milk @ Shopping", null],
    [", ", null],
    [",milk", null],
    ["- buy milk", "@ location"],
    ["-- Groceries", "@ location"],
    ["- buy milk @ Shopping", null],
    ["-", null],
    ["_ + milk", "@ location"],
    ["_ > + milk", null],            // the clause would be the move's
    ["_ milk", null],                // a removal names the type it removes
    ["> + buy milk", "@ destination"],
    ["> - buy milk", null],          // directives are not moved
    [". call Sam", "@ destination"],
    [". call Sam @ Inbox", null],
    ["+ buy milk", null],
    ["* plain bullet", null],
    ["\\, escaped", null],
  ];
  for (const [text, hint] of cases) assert.equal(syntaxHintOf(text, context), hint, text);
});

test("locked and remapped prefixes, and the configured labels", () => {
  assert.equal(syntaxHintOf(", milk", syntaxContext({ entries: ENTRIES, lockedTypes: ["find"] })),
               null);
  const remapped = syntaxContext({ entries: [{ char: "?", type: "find" }, ...ENTRIES.slice(0, 5)] });
  assert.equal(syntaxHintOf("? milk", remapped), "| replacement @ location");
  assert.equal(syntaxHintOf(", milk", remapped), null);
  const labels = hintLabels({ syntaxHintReplacement: "Ersatz", syntaxHintLocation: "Ort",
                              syntaxHintDestination: "" });
  const context = syntaxContext({ entries: ENTRIES });
  assert.equal(syntaxHintOf(", milk", context, labels), "| Ersatz @ Ort");
  assert.equal(syntaxHintOf(". call", context, labels), "@ destination");
});
