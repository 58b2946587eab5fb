// Line states and marks native code computes for the page: media lines (resolved, pending,
// failed), removed lines, note links whose target names no note, and misspelled words. Each is a
// state field that follows edits; the page draws them as decorations, styled by `markStyles`.
// No view is made here: shared with the node tests.
import { StateField, StateEffect, RangeSet, RangeValue } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { clampedSpan } from "./pageState.js";

export const mediaLineStates = StateEffect.define();
export const removedLines = StateEffect.define();
export const missingLinkTargets = StateEffect.define();
export const spellingOps = StateEffect.define();

function lineStart(doc, lineNumber) {
  const n = Math.round(Number(lineNumber));
  return Number.isFinite(n) && n >= 1 && n <= doc.lines ? doc.line(n).from : null;
}

function mapStarts(entries, changes) {
  return entries.map((entry) => ({ ...entry, pos: changes.mapPos(entry.pos, 1) }));
}

// [{pos, state}] at line starts; a new list replaces the old one.
export const mediaLines = StateField.define({
  create: () => [],
  update(value, tr) {
    let lines = tr.docChanged ? mapStarts(value, tr.changes) : value;
    for (const effect of tr.effects) {
      if (!effect.is(mediaLineStates)) continue;
      lines = [];
      for (const entry of effect.value) {
        const pos = lineStart(tr.state.doc, entry.lineNumber);
        if (pos !== null && ["resolved", "pending", "failed"].includes(entry.state)) {
          lines.push({ pos, state: entry.state });
        }
      }
    }
    return lines;
  },
});

// [{pos}] at the starts of the lines a removal item strikes out.
export const removedLineStarts = StateField.define({
  create: () => [],
  update(value, tr) {
    let lines = tr.docChanged ? mapStarts(value, tr.changes) : value;
    for (const effect of tr.effects) {
      if (!effect.is(removedLines)) continue;
      lines = [];
      for (const number of effect.value) {
        const pos = lineStart(tr.state.doc, number);
        if (pos !== null) lines.push({ pos });
      }
    }
    return lines;
  },
});

// The canonical form native code compares targets in.
export function canonicalTarget(target) {
  return String(target).normalize("NFC");
}

export const missingTargets = StateField.define({
  create: () => new Set(),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(missingLinkTargets)) value = new Set(effect.value.map(canonicalTarget));
    }
    return value;
  },
});

const LINK = /\[\[([^\]\n]*)\]\]/g;

// The note links "[[target#fragment|text]]" in `text` (which starts at `offset`) whose target
// is in `missing`: [{from, to, target}] over the whole link, brackets included.
export function missingLinkRanges(text, offset, missing) {
  const ranges = [];
  if (missing.size === 0) return ranges;
  for (const match of text.matchAll(LINK)) {
    const target = match[1].split("|")[0].split("#")[0].trim();
    if (target && missing.has(canonicalTarget(target))) {
      ranges.push({ from: offset + match.index, to: offset + match.index + match[0].length,
                    target });
    }
  }
  return ranges;
}

// Text typed or a line break put right before or after a word stays out of its mark: native
// code sends no op for a line whose marks did not change, so a mark must cover what it was
// given, moved with the text.
class SpellingMark extends RangeValue {}
SpellingMark.prototype.startSide = 1;
SpellingMark.prototype.endSide = -1;
const spellingMark = new SpellingMark();

// Misspelled words as document ranges. An op replaces every mark of its lines (inclusive).
export const spellingMarks = StateField.define({
  create: () => RangeSet.empty,
  update(value, tr) {
    let marks = tr.docChanged ? value.map(tr.changes) : value;
    for (const effect of tr.effects) {
      if (!effect.is(spellingOps)) continue;
      const doc = tr.state.doc;
      for (const op of effect.value) {
        const first = Math.max(1, Math.min(doc.lines, Math.round(Number(op.fromLine) || 1)));
        const last = Math.max(first, Math.min(doc.lines, Math.round(Number(op.toLine) || first)));
        const from = doc.line(first).from;
        const to = doc.line(last).to;
        const added = [];
        for (const span of op.spans ?? []) {
          if (span.line < first || span.line > last) continue;
          const mark = clampedSpan(doc, span);
          if (mark) added.push(spellingMark.range(mark.from, mark.to));
        }
        added.sort((a, b) => a.from - b.from || a.to - b.to);
        marks = marks.update({ filterFrom: from, filterTo: to,
                               filter: (a, b) => b < from || a > to, add: added });
      }
    }
    return marks;
  },
});

// The misspelled word at `pos` as the spelling menu asks about it: its line, columns and text.
export function spellingMarkAt(state, pos) {
  let found = null;
  state.field(spellingMarks).between(pos, pos, (from, to) => {
    if (from <= pos && pos <= to) {
      found = { from, to };
      return false;
    }
    return undefined;
  });
  if (!found) return null;
  const line = state.doc.lineAt(found.from);
  return { line: line.number, from: found.from - line.from, to: found.to - line.from,
           word: state.sliceDoc(found.from, found.to) };
}

// Every mark as {line, from, to} (columns), for the state snapshot.
export function spellingSnapshot(state) {
  const list = [];
  const iter = state.field(spellingMarks).iter();
  for (; iter.value; iter.next()) {
    const line = state.doc.lineAt(iter.from);
    list.push({ line: line.number, from: iter.from - line.from, to: iter.to - line.from });
  }
  return list;
}

// An underline as longhand properties. WebKit drops a `text-decoration` shorthand that carries a
// style or a colour (all the more one whose colour is a custom property), so the mark would not
// be drawn at all; the longhands it does read.
function underline(style, colour) {
  return { textDecorationLine: "underline", textDecorationStyle: style,
           textDecorationColor: colour };
}

// The look of the marks drawn under words: a media line whose file failed, a note link naming no
// note, a misspelled word (its wavy line kept whole under descenders).
export const markStyles = {
  ".kw-media-failed": underline("wavy", "var(--kw-completion-failure, #d33)"),
  ".kw-note-link-missing": underline("dotted", "var(--kw-completion-failure, #d33)"),
  ".kw-spelling-error": { ...underline("wavy", "var(--kw-spelling, #e33)"),
                          textDecorationSkipInk: "none" },
};

const spellingDecoration = Decoration.mark({ class: "kw-spelling-error" });

// The misspelled words as the decorations the page draws.
export function spellingDecorationSet(state) {
  const ranges = [];
  const iter = state.field(spellingMarks).iter();
  for (; iter.value; iter.next()) ranges.push(spellingDecoration.range(iter.from, iter.to));
  return Decoration.set(ranges);
}
