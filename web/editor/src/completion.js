// The completion pop-up: the page asks native code for options at the caret ("autocompleteQuery",
// numbered requests; a newer query cancels the one still waiting) and shows the answer that
// matches the latest request. The shown options stay while the text typed since the answer
// still fits the answer's `validForKind`; anything else closes them, and so does typing the whole
// of one of the options.
import { StateField, StateEffect } from "@codemirror/state";
import { EditorView, showTooltip } from "@codemirror/view";

export const setCompletion = StateEffect.define();
export const moveCompletion = StateEffect.define();

// What may be typed over a shown answer without closing it, by `validForKind`.
const VALID_FOR = {
  word: /^[\p{L}\p{N}_]*$/u,
  mathWord: /^[\p{L}\p{N}_.]*$/u,
  mediaPath: /^[^\s\]})]*$/u,
};

// The answer as the pop-up keeps it, or null; `from`/`to` follow later edits.
export function completionFromResult(result) {
  if (!result || !Array.isArray(result.options) || result.options.length === 0) return null;
  return { from: result.fromOffset, to: result.toOffset, options: result.options,
           validForKind: result.validForKind, selected: 0 };
}

// The shown answer after a document change: kept over text its kind allows, else closed.
export function mapCompletion(value, changes, doc) {
  if (!value) return null;
  const from = changes.mapPos(value.from, -1);
  const to = changes.mapPos(value.to, 1);
  if (!value.validForKind || to < from || to > doc.length) return null;
  const typed = doc.sliceString(from, to);
  const pattern = VALID_FOR[value.validForKind];
  return pattern && pattern.test(typed) ? { ...value, from, to } : null;
}

function renderTooltip(value) {
  return {
    pos: value.from,
    above: false,
    create() {
      const dom = document.createElement("ul");
      dom.className = "kw-completion";
      dom.setAttribute("role", "listbox");
      value.options.forEach((option, index) => {
        const item = document.createElement("li");
        item.textContent = option.detail ? `${option.label} — ${option.detail}` : option.label;
        item.className = `kw-completion-${option.kind}`;
        if (index === value.selected) item.setAttribute("aria-selected", "true");
        dom.appendChild(item);
      });
      return { dom };
    },
  };
}

// Whether the text in the answer's range is already one of its options: the word is complete,
// so nothing is left to offer and Return and Tab keep their own meaning.
export function isAlreadyTyped(value, doc) {
  if (value.to > doc.length) return false;
  const typed = doc.sliceString(value.from, value.to);
  return value.options.some((option) => option.insertText === typed);
}

export const completionState = StateField.define({
  create: () => null,
  update(value, tr) {
    if (tr.docChanged) value = mapCompletion(value, tr.changes, tr.state.doc);
    for (const effect of tr.effects) {
      if (effect.is(setCompletion)) value = effect.value;
      else if (effect.is(moveCompletion) && value) {
        const count = value.options.length;
        value = { ...value, selected: (value.selected + effect.value + count) % count };
      }
    }
    return value && isAlreadyTyped(value, tr.state.doc) ? null : value;
  },
  provide: (field) => showTooltip.from(field, (value) => (value ? renderTooltip(value) : null)),
});

// Replaces the answer's range with the selected option's text.
export function acceptCompletion(view) {
  const value = view.state.field(completionState);
  if (!value) return false;
  const option = value.options[value.selected];
  view.dispatch({
    changes: { from: value.from, to: value.to, insert: option.insertText },
    selection: { anchor: value.from + option.insertText.length },
    effects: setCompletion.of(null),
    userEvent: "input.complete",
  });
  return true;
}

export function closeCompletion(view) {
  if (!view.state.field(completionState)) return false;
  view.dispatch({ effects: setCompletion.of(null) });
  return true;
}

export const completionTheme = EditorView.baseTheme({
  ".kw-completion": { listStyle: "none", margin: 0, padding: "2px 0", maxHeight: "14em",
                      overflowY: "auto", fontFamily: "inherit" },
  ".kw-completion li": { padding: "1px 8px", whiteSpace: "pre" },
  ".kw-completion li[aria-selected]": { background: "var(--kw-selection-background)" },
});

// The query record for the caret of `state`.
export function completionQuery(state, requestId, explicit) {
  const caret = state.selection.main.head;
  const line = state.doc.lineAt(caret);
  return { type: "autocompleteQuery", requestId, caretOffset: caret, explicit: !!explicit,
           caretLine: line.number, caretLineText: line.text, column: caret - line.from };
}
