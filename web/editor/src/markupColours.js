// Colours each line of the note by its item type, as the line's prefix character says under
// the user's prefix mapping: the same colours the rendered pane uses, from the theme's
// "--kw-…" custom properties. Only the lines in view are decorated, so a long note costs what
// fits on the screen.
import { StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";
import { blockDelimiterOf, closedBlocksOf, syntaxContext } from "./lineSyntax.js";

// The mapping's entries as the native side sends them: [{ char, type }].
export const setMarkupPrefixes = StateEffect.define();
// The text forms of the item types whose prefixes the user disabled: their lines are plain.
export const setLockedTypes = StateEffect.define();
// The line syntax (lineSyntax.syntaxContext) that pairs the note's block delimiters: the lines
// of a block take its colour, whatever their own first character.
export const setBlockSyntax = StateEffect.define();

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

const DIRECTIVES = new Set(["completion", "removal", "move", "writeTo"]);

function firstChar(text) {
  return text ? String.fromCodePoint(text.codePointAt(0)) : "";
}

// The words after an inner type prefix of a removal, move or write-to (`words`: the text after
// the directive's prefix and its space), or null when there is no such prefix: a type of the
// table (a move's and a write-to's never a directive), doubled for a block where the form takes
// one, then a space.
function afterInnerPrefix(type, words, table) {
  const inner = firstChar(words);
  const innerType = table.get(inner);
  if (!innerType || (type !== "removal" && DIRECTIVES.has(innerType))) return null;
  let rest = words.slice(inner.length);
  if (type !== "writeTo" && innerType !== "writeTo" && innerType !== "horizontalRule" &&
      firstChar(rest) === inner) {
    rest = rest.slice(inner.length);
  }
  return rest.startsWith(" ") ? rest.slice(1) : null;
}

// Whether a line of a directive type reads as that directive, as the note parser's directive
// rule says (`rest`: the trimmed line after its prefix character `char`); otherwise it is plain
// text, which "--", ">>" or "-x" are.
function holdsDirective(type, char, rest, table) {
  if (type === "completion") {
    if (rest === "" || rest.startsWith(" ")) return true;
    return rest.startsWith(char) && rest.slice(char.length).startsWith(" ");
  }
  if (!rest.startsWith(" ")) return false;
  const words = rest.slice(1);
  const inner = afterInnerPrefix(type, words, table);
  if (type !== "writeTo") return inner !== null;
  if (inner !== null) return true;
  // Without an inner prefix the text before the destination must hold words.
  const at = words.lastIndexOf(" @ ");
  const before = at >= 0 ? words.slice(0, at) : words;
  const split = at >= 0 && before.trim() !== "" && words.slice(at + 3).trim() !== "";
  return (split ? before : words).trim() !== "";
}

// The item type of a line: its first character after the indentation (spaces and tabs), looked
// up in `table`; null for plain text, which a directive line that breaks the directive rule is.
export function lineItemType(text, table) {
  let at = 0;
  while (at < text.length && (text[at] === " " || text[at] === "\t")) at++;
  if (at >= text.length) return null;
  const first = String.fromCodePoint(text.codePointAt(at));
  const type = table.get(first) ?? null;
  if (!DIRECTIVES.has(type)) return type;
  const rest = text.slice(at + first.length).replace(/[\p{Zs}\t]*$/u, "");
  return holdsDirective(type, first, rest, table) ? type : null;
}

// The item type of each line of `doc` in a block: line number -> the block's type, for its
// delimiters and the lines between them. Under `syntax` (lineSyntax.syntaxContext).
export function blockLineTypes(doc, syntax) {
  const types = new Map();
  for (const block of closedBlocksOf(doc, syntax)) {
    for (let line = block.openerLine; line <= block.closerLine; line++) types.set(line, block.type);
  }
  return types;
}

// The type a line is coloured by: its block's when it lies in one, none for a delimiter that
// pairs with no other (the parser reads it as a plain paragraph), else its own.
export function shownLineType(lineNumber, text, table, blockTypes, syntax) {
  if (blockTypes.has(lineNumber)) {
    const type = blockTypes.get(lineNumber);
    return TYPE_COLOURS[type] ? type : null;
  }
  if (blockDelimiterOf(text, syntax)) return null;
  return lineItemType(text, table);
}

export function lineClass(type) {
  return `kw-line-${type}`;
}

const markupPrefixes = StateField.define({
  create: () => ({ entries: [], locked: [], table: new Map(), syntax: syntaxContext() }),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setMarkupPrefixes)) value = { ...value, entries: effect.value ?? [] };
      else if (effect.is(setLockedTypes)) value = { ...value, locked: effect.value ?? [] };
      else if (effect.is(setBlockSyntax)) value = { ...value, syntax: effect.value ?? syntaxContext() };
      else continue;
      value.table = prefixTable(value.entries, value.locked);
    }
    return value;
  },
});

// The block lines of the note, read again when its text or the syntax changes.
const blockLines = StateField.define({
  create: (state) => blockLineTypes(state.doc, state.field(markupPrefixes).syntax),
  update(value, tr) {
    const syntax = tr.state.field(markupPrefixes).syntax;
    if (!tr.docChanged && syntax === tr.startState.field(markupPrefixes).syntax) return value;
    return blockLineTypes(tr.state.doc, syntax);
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
  const { table, syntax } = view.state.field(markupPrefixes);
  const blockTypes = view.state.field(blockLines);
  const builder = new RangeSetBuilder();
  if (table.size === 0) return builder.finish();
  const doc = view.state.doc;
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      const type = shownLineType(line.number, line.text, table, blockTypes, syntax);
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
      const remapped = update.startState.field(markupPrefixes) !==
        update.state.field(markupPrefixes);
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

export const markupColours = [markupPrefixes, blockLines, colourPlugin,
                              EditorView.baseTheme(themeRules())];
