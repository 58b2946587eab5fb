// Keys pressed with Super held are matched as the bindings name them ("Meta-k").
import { test } from "node:test";
import assert from "node:assert/strict";
import { createSuperKeyState } from "../src/superKey.js";

const superDown = { type: "keydown", key: "Super", code: "OSLeft" };
const superUp = { type: "keyup", key: "Super", code: "OSLeft" };
const k = { type: "keydown", key: "k", code: "KeyK", keyCode: 75 };
const ctrlL = { type: "keydown", key: "l", code: "KeyL", keyCode: 76, ctrlKey: true };
const ctrlDown = { type: "keydown", key: "Control", code: "ControlLeft", keyCode: 17 };
const backspace = { type: "keydown", key: "Backspace", code: "Backspace", keyCode: 8 };

function run(events) {
  const state = createSuperKeyState();
  const seen = [];
  for (const event of events) {
    if (event === "blur") {
      state.reset();
    } else if (event.type === "keyup") {
      state.keyup(event);
    } else {
      const init = state.keydown(event);
      if (init !== null) {
        seen.push([init.key, Boolean(init.ctrlKey), init.metaKey, init.keyCode]);
      }
    }
  }
  return seen;
}

const cases = [
  ["a key alone is left as it is", [k], []],
  ["Super+K is k with Meta", [superDown, k, superUp], [["k", false, true, 75]]],
  ["Super+BackSpace", [superDown, backspace, superUp], [["Backspace", false, true, 8]]],
  ["Ctrl+Super+L keeps its Ctrl", [ctrlDown, superDown, ctrlL, superUp], [["l", true, true, 76]]],
  ["the right Super key", [{ type: "keydown", key: "Super", code: "OSRight" }, k],
   [["k", false, true, 75]]],
  ["a key after Super's release is plain", [superDown, superUp, k], []],
  ["a modifier pressed with Super is no command", [superDown, ctrlDown], []],
  ["a key the view reports with Meta itself is left to it",
   [superDown, { ...k, metaKey: true }], []],
  ["a release lost while the page had no keyboard", [superDown, "blur", k], []],
  ["every key while Super is held", [superDown, k, k, superUp],
   [["k", false, true, 75], ["k", false, true, 75]]],
];

test("keys pressed with Super held carry the Meta flag", () => {
  for (const [name, events, expected] of cases) {
    assert.deepEqual(run(events), expected, name);
  }
});
