// The Super key of a Linux keyboard, which the bindings name "Meta" ("Meta-k" is Super+K). The
// web view hands the page the Super key's own presses and releases (key "Super", code "OSLeft"
// or "OSRight") but sets no modifier flag on the keys pressed while it is held: Super+K arrives
// as a plain "k", which would type it, and Ctrl+Super+L as Ctrl+L, which would run Ctrl+L's
// command. The page keeps track of the key itself and matches such a key as the bindings name
// it. Pure: shared with the node tests.

export function isSuperKey(event) {
  return event.key === "Super" || event.key === "OS" || event.code === "OSLeft" ||
         event.code === "OSRight" || event.code === "MetaLeft" || event.code === "MetaRight";
}

// Keys that are modifiers themselves: pressed with Super, they make no command.
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "AltGraph", "CapsLock", "Meta"]);

// Tracks the Super key over the page's key events. `keydown` answers what a press stands for:
// the init of the same key's event with the Meta flag set while Super is held, or null (Super
// not held, a modifier alone, or a key the view already reports with Meta).
export function createSuperKeyState() {
  let held = false;
  return {
    get held() { return held; },
    keydown(event) {
      if (isSuperKey(event)) {
        held = true;
        return null;
      }
      if (!held || event.metaKey || MODIFIER_KEYS.has(event.key)) return null;
      return {
        key: event.key, code: event.code, keyCode: event.keyCode, repeat: event.repeat,
        ctrlKey: event.ctrlKey, altKey: event.altKey, shiftKey: event.shiftKey, metaKey: true,
        bubbles: true, cancelable: true,
      };
    },
    keyup(event) {
      if (isSuperKey(event)) held = false;
    },
    // The page lost the keyboard: a release it will never see.
    reset() {
      held = false;
    },
  };
}
