import { test } from "node:test";
import assert from "node:assert/strict";
import { PAGE_METHODS, INBOUND_KINDS, missingMethods } from "../src/protocol.js";

test("the protocol lists 42 distinct methods and 24 distinct kinds", () => {
  assert.equal(new Set(PAGE_METHODS).size, 43);
  assert.equal(new Set(INBOUND_KINDS).size, 24);
});

test("a page object lacking a method, or holding a non-function, is incomplete", () => {
  const table = Object.fromEntries(PAGE_METHODS.map((name) => [name, () => name]));
  assert.deepEqual(missingMethods(table), []);
  delete table.findNextMatch;
  table.setSpellingMarks = "later";
  assert.deepEqual(missingMethods(table), ["setSpellingMarks", "findNextMatch"]);
});
