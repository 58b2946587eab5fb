// Syntax hints: on the caret's line, a faint reminder after the text of the clauses a directive
// line can still take: a find line's "| replacement" and "@ location", a completion or removal
// line's "@ location", a move or write-to line's "@ destination". The hint is drawn, never
// typed: it is no part of the document.
import { Decoration, EditorView, ViewPlugin, WidgetType } from "@codemirror/view";
import { indentOf, unlockedType } from "./lineSyntax.js";

export const DEFAULT_HINT_LABELS = {
  replacement: "replacement", location: "location", destination: "destination",
};

// The labels from the configuration's texts, the defaults for the missing ones.
export function hintLabels(strings) {
  return {
    replacement: strings?.syntaxHintReplacement || DEFAULT_HINT_LABELS.replacement,
    location: strings?.syntaxHintLocation || DEFAULT_HINT_LABELS.location,
    destination: strings?.syntaxHintDestination || DEFAULT_HINT_LABELS.destination,
  };
}

const DIRECTIVES = new Set(["find", "completion", "removal", "move", "writeTo"]);
// Directives cannot be moved; their prefixes after a move prefix make no move line.
const NOT_MOVABLE = new Set(["completion", "removal", "move", "writeTo"]);

// The text after the last `separator` when it is not blank once trimmed, else null.
function clauseAfter(words, separator) {
  const at = words.lastIndexOf(separator);
  if (at < 0) return null;
  const after = words.slice(at + separator.length).trim();
  return after ? { before: words.slice(0, at), after } : null;
}

// The directive words of a line (after its prefix and its space; for a block-scoped
// completion, after the doubled prefix and its space) with its type; null for a line that is
// no directive with words.
function directiveOf(text, context) {
  const rest = text.slice(indentOf(text).length);
  const char = rest ? String.fromCodePoint(rest.codePointAt(0)) : "";
  const type = unlockedType(context, char);
  if (!type || !DIRECTIVES.has(type)) return null;
  let words;
  if (type === "completion" && rest.startsWith(`${char}${char} `)) {
    words = rest.slice(2 * char.length + 1);
  } else if (rest[char.length] === " ") {
    words = rest.slice(char.length + 1);
  } else {
    return null;
  }
  if (words.trim() === "") return null;
  if (type === "removal" || type === "move") {
    const inner = unlockedType(context, String.fromCodePoint(words.codePointAt(0)));
    if (!inner || (type === "move" && NOT_MOVABLE.has(inner))) return null;
    // A removal of a move or write-to line: the clause belongs to the removed line.
    if (type === "removal" && (inner === "move" || inner === "writeTo")) return null;
  }
  return { type, words };
}

// The clauses still to come, as [operator, label] pairs, in the order they are written.
function pendingClauses(item, labels) {
  const { type, words } = item;
  if (type === "find") {
    const located = clauseAfter(words, " @ ");
    if (located) return [];
    const replaced = clauseAfter(words, " | ");
    const term = replaced ? replaced.before.trim() : "";
    if (replaced && term) return [["@", labels.location]];
    return [["|", labels.replacement], ["@", labels.location]];
  }
  if (clauseAfter(words, " @ ")) return [];
  return [["@", type === "move" || type === "writeTo" ? labels.destination : labels.location]];
}

// The hint shown after `text`, or null. An operator already typed at the end of the line is
// not repeated: the hint then starts with its label.
export function syntaxHintOf(text, context, labels = DEFAULT_HINT_LABELS) {
  const item = directiveOf(text, context);
  if (!item) return null;
  const clauses = pendingClauses(item, labels);
  if (clauses.length === 0) return null;
  const tail = text.trimEnd();
  const parts = clauses.map(([operator, label], index) =>
    index === 0 && tail.endsWith(` ${operator}`) ? label : `${operator} ${label}`);
  return parts.join(" ");
}

class HintWidget extends WidgetType {
  constructor(text) {
    super();
    this.text = text;
  }
  eq(other) {
    return other.text === this.text;
  }
  toDOM() {
    const span = document.createElement("span");
    span.className = "kw-syntax-hint";
    span.setAttribute("aria-hidden", "true");
    span.textContent = this.text;
    return span;
  }
  ignoreEvent() {
    return false;
  }
}

function hintDecorations(view, context, labels) {
  const { selection, doc } = view.state;
  if (selection.ranges.length !== 1 || !selection.main.empty) return Decoration.none;
  const line = doc.lineAt(selection.main.head);
  const hint = syntaxHintOf(line.text, context, labels);
  if (!hint) return Decoration.none;
  const spaced = /\s$/.test(line.text) ? hint : ` ${hint}`;
  return Decoration.set([Decoration.widget({ widget: new HintWidget(spaced), side: 1 })
    .range(line.to)]);
}

// The extension that draws the hints under `context` (lineSyntax.syntaxContext) with `labels`.
export function syntaxHints(context, labels) {
  const plugin = ViewPlugin.fromClass(class {
    constructor(view) {
      this.decorations = hintDecorations(view, context, labels);
    }
    update(update) {
      if (update.docChanged || update.selectionSet) {
        this.decorations = hintDecorations(update.view, context, labels);
      }
    }
  }, { decorations: (value) => value.decorations });
  return [plugin, EditorView.baseTheme({
    ".kw-syntax-hint": { opacity: "0.45", fontStyle: "italic", pointerEvents: "none" },
  })];
}
