// Colours each line of the note by its item type, as the line's prefix character says under
// the user's prefix mapping: the same colours the rendered pane uses, from the theme's
// "--kw-…" custom properties. Only the lines in view are decorated, so a long note costs what
// fits on the screen.
import { StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";

// The mapping's entries as the native side sends them: [{ char, type }].
export const setMarkupPrefixes = StateEffect.define();
// The text forms of the item types whose prefixes the user disabled: their lines are plain.
export const setLockedTypes = StateEffect.define();

// Item type -> the theme property its lines are drawn with. Types the theme gives no colour of
// their own (completion and removal lines, rules) take the delimiter colour. The user's own
// callouts arrive as entries of type "callout", one per prefix.
export const TYPE_COLOURS = {
  heading: "--kw-heading",
  task: "--kw-task",
  completion: "--kw-delimiter",
  removal: "--kw-delimiter",
  highlight: "--kw-highlight",
  quotation: "--kw-quotation",
  bullet: "--kw-bullet",
  numbered: "--kw-numbered",
  code: "--kw-code",
  media: "--kw-media",
  math: "--kw-math",
  timer: "--kw-timer",
  table: "--kw-table",
  move: "--kw-move",
  writeTo: "--kw-write-to",
  comment: "--kw-comment",
  horizontalRule: "--kw-delimiter",
  find: "--kw-find",
  metadata: "--kw-metadata",
  "footnote-definition": "--kw-footnote-definition",
  callout: "--kw-callout",
};

// prefix character -> item type, for the types this page colours and that are not locked.
export function prefixTable(entries, lockedTypes = []) {
  const locked = new Set(lockedTypes);
  const table = new Map();
  for (const entry of entries ?? []) {
    if (entry && typeof entry.char === "string" && entry.char && TYPE_COLOURS[entry.type] &&
        !locked.has(entry.type)) {
      table.set(entry.char, entry.type);
    }
  }
  return table;
}

// The item type of a line: its first character after the indentation (spaces and tabs), looked
// up in `table`; null for plain text.
export function lineItemType(text, table) {
  let at = 0;
  while (at < text.length && (text[at] === " " || text[at] === "\t")) at++;
  if (at >= text.length) return null;
  const first = String.fromCodePoint(text.codePointAt(at));
  return table.get(first) ?? null;
}

export function lineClass(type) {
  return `kw-line-${type}`;
}

const markupPrefixes = StateField.define({
  create: () => ({ entries: [], locked: [], table: new Map() }),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setMarkupPrefixes)) value = { ...value, entries: effect.value ?? [] };
      else if (effect.is(setLockedTypes)) value = { ...value, locked: effect.value ?? [] };
      else continue;
      value.table = prefixTable(value.entries, value.locked);
    }
    return value;
  },
});

const lineDecorations = new Map();
function decorationFor(type) {
  let decoration = lineDecorations.get(type);
  if (!decoration) {
    decoration = Decoration.line({ class: lineClass(type) });
    lineDecorations.set(type, decoration);
  }
  return decoration;
}

function visibleDecorations(view) {
  const { table } = view.state.field(markupPrefixes);
  const builder = new RangeSetBuilder();
  if (table.size === 0) return builder.finish();
  const doc = view.state.doc;
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      const type = lineItemType(line.text, table);
      if (type) builder.add(line.from, line.from, decorationFor(type));
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

const colourPlugin = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = visibleDecorations(view);
    }
    update(update) {
      const remapped = update.startState.field(markupPrefixes).table !==
        update.state.field(markupPrefixes).table;
      if (update.docChanged || update.viewportChanged || remapped) {
        this.decorations = visibleDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

function themeRules() {
  const rules = {};
  for (const [type, property] of Object.entries(TYPE_COLOURS)) {
    rules[`.cm-line.${lineClass(type)}`] = { color: `var(${property})` };
  }
  rules[`.cm-line.${lineClass("heading")}`].fontWeight = "bold";
  return rules;
}

export const markupColours = [markupPrefixes, colourPlugin, EditorView.baseTheme(themeRules())];
