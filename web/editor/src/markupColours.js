// Colours each line of the note by its item type, as the line's prefix character says under
// the user's prefix mapping: the same colours the rendered pane uses, from the theme's
// "--kw-…" custom properties. Only the lines in view are decorated, so a long note costs what
// fits on the screen.
import { StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";
import { blockDelimiterOf, closedBlocksOf, mayBeDelimiter, syntaxContext } from "./lineSyntax.js";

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

// The type of the block (of `blocks`, in line order) that holds line `lineNumber`, or null.
function blockTypeAt(blocks, lineNumber) {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].closerLine < lineNumber) low = middle + 1;
    else high = middle;
  }
  const block = blocks[low];
  return block && block.openerLine <= lineNumber ? block.type : null;
}

// The type a line is coloured by: its block's when it lies in one (of `blocks`, the note's
// closed blocks in line order as lineSyntax.closedBlocksOf reads them), none for a delimiter
// that pairs with no other (the parser reads it as a plain paragraph), else its own.
export function shownLineType(lineNumber, text, table, blocks, syntax) {
  const blockType = blockTypeAt(blocks, lineNumber);
  if (blockType) return TYPE_COLOURS[blockType] ? blockType : null;
  if (blockDelimiterOf(text, syntax)) return null;
  return lineItemType(text, table);
}

// Whether a line from `from` to `to` of `doc` is one that may delimit a block.
function touchesDelimiter(doc, from, to) {
  for (let pos = from; ;) {
    const line = doc.lineAt(pos);
    if (mayBeDelimiter(line.text)) return true;
    if (line.to >= to) return false;
    pos = line.to + 1;
  }
}

// `blocks` after the transaction `tr`, or null when it must be read again: how the delimiters
// pair depends only on the delimiter lines, so a change that neither touches one nor makes one
// keeps the blocks, their lines moved by the lines the change adds or takes away.
export function blocksAfterChange(blocks, tr) {
  let reread = false;
  let shifts = false;
  const before = tr.startState.doc;
  const after = tr.state.doc;
  tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    if (reread) return;
    if (touchesDelimiter(before, fromA, toA) || touchesDelimiter(after, fromB, toB)) {
      reread = true;
      return;
    }
    const linesA = before.lineAt(toA).number - before.lineAt(fromA).number;
    const linesB = after.lineAt(toB).number - after.lineAt(fromB).number;
    if (linesA !== linesB) shifts = true;
  });
  if (reread) return null;
  if (!shifts) return blocks;
  const moved = (line) => after.lineAt(tr.changes.mapPos(before.line(line).from, 1)).number;
  return blocks.map((block) => ({ type: block.type, openerLine: moved(block.openerLine),
                                  closerLine: moved(block.closerLine) }));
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
      else if (effect.is(setBlockSyntax)) {
        value = { ...value, syntax: effect.value ?? syntaxContext() };
      }
      else continue;
      value.table = prefixTable(value.entries, value.locked);
    }
    return value;
  },
});

// The closed blocks of the note, kept across edits that leave its delimiter lines alone and read
// again when one changes or the syntax does.
const blockLines = StateField.define({
  create: (state) => closedBlocksOf(state.doc, state.field(markupPrefixes).syntax),
  update(value, tr) {
    const syntax = tr.state.field(markupPrefixes).syntax;
    if (syntax !== tr.startState.field(markupPrefixes).syntax) {
      return closedBlocksOf(tr.state.doc, syntax);
    }
    if (!tr.docChanged) return value;
    return blocksAfterChange(value, tr) ?? closedBlocksOf(tr.state.doc, syntax);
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
  const blocks = view.state.field(blockLines);
  const builder = new RangeSetBuilder();
  if (table.size === 0) return builder.finish();
  const doc = view.state.doc;
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      const type = shownLineType(line.number, line.text, table, blocks, syntax);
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
