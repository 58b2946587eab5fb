// Find in the text: the query the find bar sends, every match in the document, and the current
// one, kept in a state field that follows edits. Next and previous select the match they reach.
// Pure (CodeMirror state only): shared with the node tests.
import { StateField, StateEffect, EditorSelection } from "@codemirror/state";

export const setFind = StateEffect.define();
export const stepFind = StateEffect.define();

const EMPTY = { query: "", caseSensitive: false, matches: [], current: -1 };

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// Every match of `query` in `doc`, in document order, without overlaps.
export function findMatches(doc, query, caseSensitive) {
  if (!query) return [];
  const pattern = new RegExp(escapeRegExp(query), caseSensitive ? "g" : "gi");
  const matches = [];
  const text = doc.toString();
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    matches.push({ from: match.index, to: match.index + match[0].length });
    if (match[0].length === 0) pattern.lastIndex++;
  }
  return matches;
}

// The first match that starts at or after `pos`, wrapping to the first; -1 without matches.
export function matchAtOrAfter(matches, pos) {
  if (matches.length === 0) return -1;
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (matches[mid].from < pos) low = mid + 1;
    else high = mid;
  }
  return low < matches.length ? low : 0;
}

export const findState = StateField.define({
  create: () => EMPTY,
  update(value, tr) {
    let next = value;
    if (tr.docChanged && value.query) {
      const anchor = value.current >= 0
        ? tr.changes.mapPos(value.matches[value.current].from, -1) : -1;
      const matches = findMatches(tr.state.doc, value.query, value.caseSensitive);
      next = { ...value, matches, current: anchor >= 0 ? matchAtOrAfter(matches, anchor) : -1 };
    }
    for (const effect of tr.effects) {
      if (effect.is(setFind)) {
        const { query, caseSensitive } = effect.value;
        if (!query) {
          next = EMPTY;
          continue;
        }
        const matches = findMatches(tr.state.doc, query, caseSensitive);
        next = { query, caseSensitive, matches,
                 current: matchAtOrAfter(matches, tr.state.selection.main.from) };
      } else if (effect.is(stepFind)) {
        const count = next.matches.length;
        if (count === 0) continue;
        next = { ...next, current: (next.current + effect.value + count) % count };
      }
    }
    return next;
  },
});

// What "findResultsChanged" reports for `state`.
export function findResults(state) {
  const { matches, current } = state.field(findState);
  return { count: matches.length, currentIndex: current };
}

// The transaction that moves to the next (+1) or previous (-1) match and selects it; null
// without matches. From no current match, next goes to the first after the caret.
export function findStepSpec(state, direction) {
  const value = state.field(findState);
  const count = value.matches.length;
  if (count === 0) return null;
  let target;
  if (value.current < 0) {
    target = matchAtOrAfter(value.matches, state.selection.main.head);
    if (direction < 0) target = (target - 1 + count) % count;
  } else {
    target = (value.current + direction + count) % count;
  }
  const match = value.matches[target];
  return { effects: stepFind.of(target - value.current),
           selection: EditorSelection.single(match.from, match.to), scrollIntoView: true };
}
