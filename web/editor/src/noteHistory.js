// The page's undo history belongs to the note shown: every text native code puts in place of the
// whole document (a note opened, the file read again after an outside change, a restore) starts
// a new, empty history, and that replacement is itself not undoable. Without this, undoing past
// the first edit of a note would bring back the text of the note shown before it.
// Pure (CodeMirror state only, no DOM): shared by the page and its node tests.
import { Compartment } from "@codemirror/state";
import { history } from "@codemirror/commands";

const slot = new Compartment();

// The history extension, in its compartment; the page installs it once.
export const noteHistory = slot.of(history());

// Runs `replace` (which dispatches the new document on `target`) with no history installed,
// then installs an empty one. A state field taken out of the configuration loses its value, so
// the history put back starts with nothing to undo or redo.
export function withFreshHistory(target, replace) {
  target.dispatch(target.state.update({ effects: slot.reconfigure([]) }));
  replace();
  target.dispatch(target.state.update({ effects: slot.reconfigure(history()) }));
}
