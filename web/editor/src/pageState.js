// The state native code pushes into the page and the page keeps per document: code-token marks
// per code block, directive line states, and the theme's CSS custom properties and rules.
// Pure (CodeMirror state only, no DOM): shared by the page and its node tests.
import { StateField, StateEffect } from "@codemirror/state";

// A theme rule's selector as CodeMirror's theme facility reads it: "&" stands for the editor
// root, and a selector without "&" (".cm-focused") still means a state of the root.
export function themeSelector(selector) {
  return selector.includes("&") ? selector : `&${selector}`;
}

export function themeSpec(overrides) {
  const spec = {};
  for (const [selector, declarations] of Object.entries(overrides ?? {})) {
    spec[themeSelector(selector)] = { ...declarations };
  }
  return spec;
}

// Only custom properties are written; anything else in the map is ignored.
export function cssVariableEntries(tokens) {
  return Object.entries(tokens ?? {}).filter(
    ([name, value]) => name.startsWith("--") && typeof value === "string");
}

// A span's line (from 1) and columns (UTF-16 units) in `doc`, clamped to what exists: a line
// past the end is the last line, columns past the line's end its end. Null when nothing is left.
export function clampedSpan(doc, span) {
  const number = Math.max(1, Math.min(doc.lines, Math.round(span.line)));
  const line = doc.line(number);
  const from = line.from + Math.max(0, Math.min(line.length, Math.round(span.from)));
  const to = line.from + Math.max(0, Math.min(line.length, Math.round(span.to)));
  if (to <= from) return null;
  return { from, to, cls: span.cls };
}

export const codeBlockOps = StateEffect.define();

// blockId → [{from, to, cls}] in document positions, mapped through every edit. "set" replaces a
// block's marks, "clear" removes them, "reset" removes every block's.
export const codeMarks = StateField.define({
  create: () => new Map(),
  update(value, tr) {
    let blocks = value;
    if (tr.docChanged) {
      blocks = new Map();
      for (const [id, marks] of value) {
        const mapped = [];
        for (const mark of marks) {
          const from = tr.changes.mapPos(mark.from, 1);
          const to = tr.changes.mapPos(mark.to, -1);
          if (to > from) mapped.push({ from, to, cls: mark.cls });
        }
        blocks.set(id, mapped);
      }
    }
    for (const effect of tr.effects) {
      if (!effect.is(codeBlockOps)) continue;
      if (blocks === value) blocks = new Map(value);
      for (const op of effect.value) {
        if (op.kind === "reset") {
          blocks.clear();
        } else if (op.kind === "clear") {
          blocks.delete(op.blockId);
        } else if (op.kind === "set") {
          const marks = [];
          for (const span of op.spans ?? []) {
            const mark = clampedSpan(tr.state.doc, span);
            if (mark) marks.push(mark);
          }
          marks.sort((a, b) => a.from - b.from || a.to - b.to);
          blocks.set(op.blockId, marks);
        }
      }
    }
    return blocks;
  },
});

export const actionLineStates = StateEffect.define();

// [{pos (start of the line), state, clauseAsPayload}] for the directive lines, mapped through
// every edit; a new list replaces the old one, a run ({fromLine, toLine, resolutions}) only the
// records of lines fromLine..toLine (from 1); lines past the end of the document are dropped.
export const actionLines = StateField.define({
  create: () => [],
  update(value, tr) {
    let lines = value;
    if (tr.docChanged) {
      lines = value.map((entry) => ({ ...entry, pos: tr.changes.mapPos(entry.pos, 1) }));
    }
    for (const effect of tr.effects) {
      if (!effect.is(actionLineStates)) continue;
      const doc = tr.state.doc;
      const run = Array.isArray(effect.value) ? null : effect.value;
      const given = [];
      for (const resolution of (run ? run.resolutions : effect.value) ?? []) {
        const number = Math.round(resolution.lineNumber);
        if (number < 1 || number > doc.lines) continue;
        given.push({ pos: doc.line(number).from, state: resolution.state,
                     clauseAsPayload: resolution.clauseAsPayload === true });
      }
      if (!run) {
        lines = given;
        continue;
      }
      const outside = (entry) => {
        const number = doc.lineAt(entry.pos).number;
        return number < run.fromLine || number > run.toLine;
      };
      lines = lines.filter(outside).concat(given).sort((a, b) => a.pos - b.pos);
    }
    return lines;
  },
});

// The classes a directive line carries.
export function actionLineClasses(entry) {
  const classes = [`kw-action-${entry.state}`];
  if (entry.clauseAsPayload) classes.push("kw-action-clause-payload");
  return classes.join(" ");
}

// What "queryEditorState" answers for "decorations": code marks per block in the page's
// numbering (line from 1, columns in the line) and the directive line states.
export function decorationsSnapshot(state) {
  const doc = state.doc;
  const codeBlocks = {};
  for (const [id, marks] of state.field(codeMarks)) {
    codeBlocks[id] = marks.map((mark) => {
      const line = doc.lineAt(mark.from);
      return { line: line.number, from: mark.from - line.from, to: mark.to - line.from,
               cls: mark.cls };
    });
  }
  const action = state.field(actionLines).map((entry) => ({
    line: doc.lineAt(entry.pos).number,
    state: entry.state,
    className: actionLineClasses(entry),
  }));
  return { codeBlocks, actionLines: action };
}
