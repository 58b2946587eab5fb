// What the page needs to know of a line's syntax under the user's prefix mapping: the line's
// prefix character and item type, and the multi-line blocks the delimiter lines open and close.
// The rules are the note parser's, as far as Return and the syntax hints need them. Pure: shared
// with the node tests.

// The types whose doubled prefix opens a block; the other types never do.
const BLOCKABLE = new Set([
  "task", "highlight", "quotation", "bullet", "numbered", "code", "media", "math", "timer", "table",
  "comment", "footnote-definition", "escape",
]);
// The types whose block opener may carry a word glued to the doubled prefix.
const HINTED = new Set(["code", "math", "timer", "table"]);
const TIMER_MODE = /^(?:repeat\d*|alarm|since)$/;

// The page's reading of the user's settings: `entries` as the prefix mapping sends them
// ([{ char, type }]), the escape character, the locked types' text forms and the blocks flag.
export function syntaxContext({ entries, escape, lockedTypes, blocksDisabled } = {}) {
  const locked = new Set(lockedTypes ?? []);
  const types = new Map();
  const prefixes = new Map();
  for (const entry of entries ?? []) {
    if (!entry || typeof entry.char !== "string" || !entry.char || !entry.type) continue;
    const char = String.fromCodePoint(entry.char.codePointAt(0));
    types.set(char, entry.type);
    prefixes.set(entry.type, char);
  }
  const escapeChar = typeof escape === "string" && escape ? String.fromCodePoint(escape.codePointAt(0))
                                                          : null;
  return { types, prefixes, locked, escape: escapeChar, blocksDisabled: !!blocksDisabled };
}

const LEADING_SPACE = /^[\p{Zs}\t]*/u;
const TRAILING_SPACE = /[\p{Zs}\t]*$/u;

export function indentOf(text) {
  return LEADING_SPACE.exec(text)[0];
}

function trimmed(text) {
  return text.slice(indentOf(text).length).replace(TRAILING_SPACE, "");
}

function firstChar(text) {
  return text ? String.fromCodePoint(text.codePointAt(0)) : "";
}

// The type a prefix character gives, or null; a locked type gives null too.
export function unlockedType(context, char) {
  const type = context.types.get(char);
  return type && !context.locked.has(type) ? type : null;
}

// The block delimiter a line is, or null: { type, hint, named, char }. A doubled prefix alone (or
// with a glued hint) is a bare delimiter, one followed by a space and a name a named opener.
export function blockDelimiterOf(text, context) {
  if (context.blocksDisabled) return null;
  const t = trimmed(text);
  const c0 = firstChar(t);
  if (!c0 || firstChar(t.slice(c0.length)) !== c0) return null;
  const type = c0 === context.escape ? "escape" : context.types.get(c0);
  if (!type || !BLOCKABLE.has(type) || context.locked.has(type)) return null;
  const rest = t.slice(2 * c0.length);
  if (rest === "") return { type, hint: null, named: false, char: c0 };
  if (rest[0] === " ") return { type, hint: null, named: rest.slice(1).trim() !== "", char: c0 };
  if (!HINTED.has(type)) return null;
  const hint = /^[\p{L}_]\S*/u.exec(rest)?.[0];
  if (!hint || /[()[\]{},]/.test(hint) || (type === "timer" && !TIMER_MODE.test(hint))) return null;
  const after = rest.slice(hint.length);
  if (after === "") return { type, hint, named: false, char: c0 };
  if (after[0] !== " ") return null;
  return { type, hint, named: after.trim() !== "", char: c0 };
}

// Only a bare delimiter closes a block, one of the block's type (of the same callout, whose
// prefix names it): delimiters close each other by this key.
function closingKey(delimiter) {
  return delimiter.type === "callout" ? `callout ${delimiter.char}` : delimiter.type;
}

// The blocks of `doc` (a CodeMirror Text) as the note parser pairs them: [{ type, openerLine,
// closerLine }] in line order. An opener takes the first closer after it, and the lines between
// are its content whatever they hold; an opener that finds none is an ordinary line, and the
// lines after it are read as before it.
export function closedBlocksOf(doc, context) {
  if (context.blocksDisabled) return [];
  const delimiters = [];
  let n = 0;
  for (const text of doc.iterLines()) {
    n += 1;
    if (!mayBeDelimiter(text)) continue;
    const delimiter = blockDelimiterOf(text, context);
    if (delimiter) delimiters.push({ ...delimiter, line: n });
  }
  // For each delimiter, the position of the next one that would close a block it opened.
  const closer = new Array(delimiters.length).fill(-1);
  const nextBare = new Map();
  for (let k = delimiters.length - 1; k >= 0; k--) {
    const delimiter = delimiters[k];
    const key = closingKey(delimiter);
    closer[k] = nextBare.get(key) ?? -1;
    if (!delimiter.named && !delimiter.hint) nextBare.set(key, k);
  }
  const blocks = [];
  for (let k = 0; k < delimiters.length;) {
    const end = closer[k];
    if (end < 0) {
      k += 1;
      continue;
    }
    blocks.push({ type: delimiters[k].type, openerLine: delimiters[k].line,
                  closerLine: delimiters[end].line });
    k = end + 1;
  }
  return blocks;
}

// The block open after reading lines 1 to `lastLine` of `doc` (a CodeMirror Text), or null:
// { type, openerLine }. Any delimiter opens a block when none is open; blocks do not nest, and
// only a bare delimiter of the open block's type, without a hint, closes it.
export function openBlockAfter(doc, lastLine, context) {
  if (context.blocksDisabled) return null;
  let open = null;
  let n = 0;
  const last = Math.min(lastLine, doc.lines);
  for (const text of doc.iterLines(1, last + 1)) {
    n += 1;
    if (!mayBeDelimiter(text)) continue;
    const delimiter = blockDelimiterOf(text, context);
    if (!delimiter) continue;
    if (!open) open = { type: delimiter.type, openerLine: n };
    else if (delimiter.type === open.type && !delimiter.named && !delimiter.hint) open = null;
  }
  return open;
}

// Whether the line's first two characters after its indentation are the same: the quick test
// that lets a long note's other lines pass unread.
export function mayBeDelimiter(text) {
  let at = 0;
  while (at < text.length && (text[at] === " " || text[at] === "\t")) at++;
  // Other spaces may indent the line too: the full reading decides then.
  if (/\p{Zs}/u.test(text[at] ?? "")) return true;
  const unit = text.charCodeAt(at);
  const width = unit >= 0xd800 && unit < 0xdc00 ? 2 : 1;
  return at + 2 * width <= text.length &&
    text.slice(at, at + width) === text.slice(at + width, at + 2 * width);
}

// The block whose content line `lineNumber` is, or null: the opening line is outside its block,
// and so is the line that closes it.
export function enclosingBlock(doc, lineNumber, context) {
  const open = openBlockAfter(doc, lineNumber, context);
  return open && open.openerLine !== lineNumber ? open : null;
}

// A line's single-prefix item: { indent, char, type, words } where `words` is the text after
// the prefix and its space (as written), or null for a line without one. Types listed in
// `wanted` only; a locked type, a block delimiter and an escaped line have none.
export function prefixedItemOf(text, context, wanted) {
  const indent = indentOf(text);
  const rest = text.slice(indent.length);
  const char = firstChar(rest);
  if (!char || char === context.escape) return null;
  const type = unlockedType(context, char);
  if (!type || !wanted.has(type) || rest[char.length] !== " ") return null;
  return { indent, char, type, words: rest.slice(char.length + 1) };
}
