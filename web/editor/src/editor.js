// The note editor page: a CodeMirror 6 view that reports its edits, selection and viewport to
// native code through the "bridge" message handler and exposes the 43 methods native code calls
// on `window.editor`. It reports "editorReady" only once every method is in place.
import { EditorState, EditorSelection, Annotation, Compartment, Prec } from "@codemirror/state";
import {
  EditorView, keymap, Decoration, ViewPlugin, lineNumbers, runScopeHandlers,
} from "@codemirror/view";
import {
  historyKeymap, defaultKeymap, undo, redo, cursorPageUp, cursorPageDown,
  cursorCharLeft, cursorCharRight, selectCharLeft, selectCharRight, cursorGroupLeft,
  cursorGroupRight, selectGroupLeft, selectGroupRight, cursorLineUp, cursorLineDown,
  selectLineUp, selectLineDown, cursorDocStart, cursorDocEnd, selectDocStart, selectDocEnd,
  indentMore, indentLess,
} from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { textChangedMessage, selectionMessage } from "./changes.js";
import {
  themeSpec, cssVariableEntries, codeMarks, codeBlockOps, actionLines, actionLineStates,
  actionLineClasses, decorationsSnapshot,
} from "./pageState.js";
import {
  completionState, completionTheme, setCompletion, moveCompletion, acceptCompletion,
  closeCompletion, completionFromResult, completionQuery,
} from "./completion.js";
import { rowStart, tableAround } from "./tableRows.js";
import { PAGE_METHODS, INBOUND_KINDS, missingMethods } from "./protocol.js";
import {
  replaceLineSpec, insertLineBelowSpec, deleteLineSpec, replaceLineRangeSpec,
} from "./lineEdits.js";
import { findState, setFind, findResults, findStepSpec } from "./find.js";
import { carriesFiles, transferFileURLs, mediaLinesChange } from "./mediaDrops.js";
import {
  mediaLines, mediaLineStates, removedLineStarts, removedLines, missingTargets,
  missingLinkTargets, missingLinkRanges, spellingMarks, spellingOps, spellingMarkAt,
  spellingSnapshot, spellingDecorationSet, markStyles,
} from "./marks.js";
import { COMMANDS } from "./commands.js";
import { markupColours, setMarkupPrefixes, setLockedTypes, setBlockSyntax } from "./markupColours.js";
import { syntaxContext } from "./lineSyntax.js";
import { listContinuationSpec } from "./listContinuation.js";
import { noteHistory, withFreshHistory } from "./noteHistory.js";
import { syntaxHints, hintLabels } from "./syntaxHints.js";
import { createSuperKeyState } from "./superKey.js";

// Each message goes to native code as its JSON text. The web view hands a string over as it is,
// where it would build an object again, property by property, in a script context of its own on
// the native side, for native code to turn back into JSON text: for every message, several a key.
function post(message) {
  const handler = window.webkit?.messageHandlers?.bridge;
  if (handler) handler.postMessage(JSON.stringify(message));
}

// Whole-document replacements come from native code, which has already published them: the page
// must not report them back as edits.
const fromNative = Annotation.define();
const editable = new Compartment();
const themeRules = new Compartment();
const boundKeys = new Compartment();
const gutter = new Compartment();
const labels = new Compartment();
const appearanceRules = new Compartment();
const indentation = new Compartment();
const hints = new Compartment();

// What native code pushed that the page keeps as it is.
const pushed = { prefixMapping: { entries: [], escape: undefined }, config: null, shortcuts: [],
                 appearance: null, isDark: false };
// The custom properties set on the editor root, so a theme without one of them takes it away.
let cssVariableNames = new Set();

const CODE_TOKENS = [
  "keyword", "string", "number", "comment", "type", "function", "constant", "operator", "tag",
  "attribute", "punctuation", "title", "built-in", "literal", "regexp", "meta", "params",
  "deletion", "addition", "emphasis", "strong",
];

// The page's own colours come from the custom properties the theme sets.
const baseTheme = (() => {
  const spec = {
    "&": { backgroundColor: "var(--kw-editor-background)", color: "var(--kw-editor-text)" },
    ".cm-content": { caretColor: "var(--kw-editor-cursor)" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground":
      { backgroundColor: "var(--kw-selection-background)" },
    // The page draws the selection natively: without the theme's colour it would take the
    // desktop's.
    ".cm-content ::selection, .cm-content::selection":
      { backgroundColor: "var(--kw-selection-background)" },
    // A directive line shows its outcome as a bar along its left edge, in the theme's colour
    // for that outcome; a negated line is dimmed instead. (An underline would read as a
    // spelling mark.)
    ".kw-action-matched": { boxShadow: "inset 3px 0 0 var(--kw-completion-success)" },
    ".kw-action-noMatch": { boxShadow: "inset 3px 0 0 var(--kw-completion-failure)" },
    ".kw-action-ambiguous": { boxShadow: "inset 3px 0 0 var(--kw-completion-ambiguous)" },
    ".kw-action-negated": { opacity: "0.6" },
    ".kw-find-match": { backgroundColor: "var(--kw-find-highlight, rgba(255, 210, 0, 0.35))" },
    ".kw-find-current":
      { backgroundColor: "var(--kw-find-highlight-current, rgba(255, 150, 0, 0.6))" },
    ".kw-media-pending": { opacity: "0.7" },
    ".kw-removed-line": { textDecoration: "line-through", opacity: "0.6" },
    ...markStyles,
  };
  for (const token of CODE_TOKENS) spec[`.kw-code-${token}`] = { color: `var(--kw-code-${token})` };
  return EditorView.baseTheme(spec);
})();

const codeMarkDecorations = EditorView.decorations.compute([codeMarks], (state) => {
  const ranges = [];
  for (const marks of state.field(codeMarks).values()) {
    for (const mark of marks) ranges.push(Decoration.mark({ class: mark.cls }).range(mark.from, mark.to));
  }
  return Decoration.set(ranges, true);
});

const actionLineDecorations = EditorView.decorations.compute([actionLines], (state) =>
  Decoration.set(state.field(actionLines).map((entry) =>
    Decoration.line({ class: actionLineClasses(entry) }).range(entry.pos)), true));

const findMark = Decoration.mark({ class: "kw-find-match" });
const findCurrentMark = Decoration.mark({ class: "kw-find-match kw-find-current" });
const findDecorations = EditorView.decorations.compute([findState], (state) => {
  const { matches, current } = state.field(findState);
  return Decoration.set(matches.filter((m) => m.to > m.from).map((m, index) =>
    (index === current ? findCurrentMark : findMark).range(m.from, m.to)));
});

const lineStateDecorations = EditorView.decorations.compute(
  [mediaLines, removedLineStarts], (state) => {
    const ranges = state.field(mediaLines).map((entry) =>
      Decoration.line({ class: `kw-media-line kw-media-${entry.state}` }).range(entry.pos));
    for (const entry of state.field(removedLineStarts)) {
      ranges.push(Decoration.line({ class: "kw-removed-line" }).range(entry.pos));
    }
    return Decoration.set(ranges, true);
  });

const spellingDecorations = EditorView.decorations.compute([spellingMarks], spellingDecorationSet);

// Missing note links are looked for in the visible part of the document only.
const missingLinkMark = Decoration.mark({ class: "kw-note-link-missing" });
function missingLinkSet(view) {
  const missing = view.state.field(missingTargets);
  const ranges = [];
  for (const { from, to } of view.visibleRanges) {
    const first = view.state.doc.lineAt(from);
    const last = view.state.doc.lineAt(to);
    for (const r of missingLinkRanges(view.state.sliceDoc(first.from, last.to), first.from, missing)) {
      ranges.push(missingLinkMark.range(r.from, r.to));
    }
  }
  return Decoration.set(ranges, true);
}
const missingLinkDecorations = ViewPlugin.fromClass(class {
  constructor(view) { this.decorations = missingLinkSet(view); }
  update(update) {
    if (update.docChanged || update.viewportChanged ||
        update.startState.field(missingTargets) !== update.state.field(missingTargets)) {
      this.decorations = missingLinkSet(update.view);
    }
  }
}, { decorations: (plugin) => plugin.decorations });

// Completion requests: numbered, the latest one the only one whose answer is shown.
let completionRequests = 0;
let pendingCompletion = null;

function askCompletion(state, explicit) {
  if (pendingCompletion !== null) post({ type: "autocompleteCancel", requestId: pendingCompletion });
  pendingCompletion = `ac${++completionRequests}`;
  post(completionQuery(state, pendingCompletion, explicit));
}

function isCaptureBar() {
  return !!pushed.config?.captureBarMode;
}

// The line syntax under the pushed prefixes and configuration, rebuilt when either changes.
let lineSyntax = syntaxContext();
function updateLineSyntax() {
  const config = pushed.config ?? {};
  lineSyntax = syntaxContext({ entries: pushed.prefixMapping.entries,
                               escape: pushed.prefixMapping.escape,
                               lockedTypes: config.lockedTypes, blocksDisabled: config.blocksDisabled });
  const shown = config.syntaxHintsEnabled !== false;
  return [setLockedTypes.of(config.lockedTypes ?? []), setBlockSyntax.of(lineSyntax),
          hints.reconfigure(shown ? syntaxHints(lineSyntax, hintLabels(config.strings)) : [])];
}

// Return on a list line: the next item, or the end of the list on an empty one.
function continueList(v) {
  const spec = listContinuationSpec(v.state, lineSyntax,
                                    { disabled: !!pushed.config?.listContinuationDisabled });
  if (!spec) return false;
  v.dispatch(v.state.update(spec));
  return true;
}
const listKeys = Prec.high(keymap.of([{ key: "Enter", run: continueList }]));

// Keys that act on a shown completion first, then the capture field's own keys, then
// indentation.
const completionKeys = Prec.highest(keymap.of([
  { key: "ArrowDown", run: (v) => !!v.state.field(completionState) && (v.dispatch({ effects: moveCompletion.of(1) }), true) },
  { key: "ArrowUp", run: (v) => !!v.state.field(completionState) && (v.dispatch({ effects: moveCompletion.of(-1) }), true) },
  { key: "Enter", run: (v) => acceptCompletion(v) || (isCaptureBar() && (post({ type: "captureBarSubmit", hasShiftModifier: false }), true)) },
  { key: "Shift-Enter", run: () => isCaptureBar() && (post({ type: "captureBarSubmit", hasShiftModifier: true }), true) },
  // Ctrl+Return submits the capture field as Return does; in the note it inserts a line below.
  { key: "Mod-Enter", run: () => isCaptureBar() && (post({ type: "captureBarSubmit", hasShiftModifier: false }), true) },
  // The capture field gives Tab no meaning, and it is its bar's one control: the key keeps the
  // focus in the text rather than sending it out of the page.
  { key: "Tab", run: (v) => acceptCompletion(v) || (isCaptureBar() ? true : indentMore(v)) },
  { key: "Shift-Tab", run: (v) => isCaptureBar() || indentLess(v) },
  { key: "Escape", run: (v) => closeCompletion(v) || (isCaptureBar() && (post({ type: "captureBarEscape" }), true)) },
  { key: "Ctrl-Space", run: (v) => (askCompletion(v.state, true), true) },
]));

// A secondary click opens a menu only over a misspelled word: its spelling menu. The keys take
// the word at the caret and place the menu under it; elsewhere they open nothing, as the click.
function requestMenuAtCaret(v) {
  const pos = v.state.selection.main.head;
  const mark = spellingMarkAt(v.state, pos);
  if (mark) {
    const coords = v.coordsAtPos(pos) ?? { left: 0, bottom: 0 };
    post({ type: "spellingMenuRequested", ...mark, clientX: coords.left, clientY: coords.bottom,
           synthetic: false });
  }
  return true;
}

// The keyboard's context-menu keys open what a secondary click opens, at the caret; a binding
// the user gave one of them comes first.
const menuKeys = keymap.of([
  { key: "ContextMenu", run: requestMenuAtCaret },
  { key: "Shift-F10", run: requestMenuAtCaret },
]);

// A link under the pointer, Ctrl or Cmd held: native code decides whether to open it.
const LINK = /(?:https?|mailto|tel|file|[a-z][a-z0-9+.-]*):[^\s<>"'`)\]]+/gi;

// The key event being handled, so a command can tell a key repeat from a first press.
let currentKey = null;
// The rendered pane's held scroll: the direction of the key that started it.
let heldScroll = 0;
const RENDERED_STEP = 80;

function scrollRendered(direction) {
  if (currentKey?.repeat) {
    if (heldScroll !== direction) {
      heldScroll = direction;
      post({ type: "scrollRenderedHold", direction, phase: "start" });
    }
    // Repeats keep the held glide going.
    post({ type: "scrollRendered", delta: direction * RENDERED_STEP });
    return true;
  }
  post({ type: "scrollRendered", delta: direction * RENDERED_STEP });
  return true;
}

function endHeldScroll() {
  if (heldScroll === 0) return;
  post({ type: "scrollRenderedHold", direction: heldScroll, phase: "end" });
  heldScroll = 0;
}

// A key pressed with Super held runs the binding named with "Meta" (see superKey.js); with no
// such binding it does nothing, as it would type its letter or run the command of the same key
// without Super.
const superKey = createSuperKeyState();
const superKeys = Prec.highest(EditorView.domEventHandlers({
  keydown(event, target) {
    const init = superKey.keydown(event);
    if (init === null) return false;
    const withSuper = new KeyboardEvent("keydown", init);
    currentKey = withSuper;
    runScopeHandlers(target, withSuper, "editor");
    currentKey = null;
    event.preventDefault();
    return true;
  },
  keyup(event) {
    superKey.keyup(event);
    return false;
  },
  blur() {
    superKey.reset();
    return false;
  },
}));

// Highest: the key handlers must see a key before the bindings run on it.
const pageEvents = Prec.highest(EditorView.domEventHandlers({
  keydown(event) {
    currentKey = event;
    return false;
  },
  keyup() {
    currentKey = null;
    endHeldScroll();
    return false;
  },
  blur() {
    endHeldScroll();
    return false;
  },
  mousedown(event, view) {
    if (!(event.ctrlKey || event.metaKey)) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const line = view.state.doc.lineAt(pos);
    for (const match of line.text.matchAll(LINK)) {
      const from = line.from + match.index;
      if (pos >= from && pos <= from + match[0].length) {
        post({ type: "openExternalURL", url: match[0] });
        event.preventDefault();
        return true;
      }
    }
    return false;
  },
  // A secondary click on a misspelled word asks native code for the spelling menu.
  contextmenu(event, view) {
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const mark = spellingMarkAt(view.state, pos);
    if (!mark) return false;
    event.preventDefault();
    post({ type: "spellingMenuRequested", ...mark, clientX: event.clientX,
           clientY: event.clientY, synthetic: false });
    return true;
  },
  dragenter(event) {
    post(dropDiagnostic("dragover", event.dataTransfer));
    return false;
  },
  // A drop that carries files never reaches CodeMirror's own text drop: the files are stored
  // by native code and come back as media lines (or as nothing, when none is media).
  drop(event, view) {
    const transfer = event.dataTransfer;
    post(dropDiagnostic("drop", transfer));
    if (!carriesFiles(transfer)) return false;
    event.preventDefault();
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY }) ??
      view.state.selection.main.head;
    requestMedia(transfer, pos);
    return true;
  },
  paste(event, view) {
    const transfer = event.clipboardData;
    if (!carriesFiles(transfer)) return false;
    event.preventDefault();
    requestMedia(transfer, view.state.selection.main.head);
    return true;
  },
}));

function dropDiagnostic(phase, transfer) {
  const files = transfer ? Array.from(transfer.files ?? []) : [];
  const types = transfer ? Array.from(transfer.types ?? []) : [];
  const uriList = types.includes("text/uri-list") ? transfer.getData("text/uri-list") : undefined;
  return {
    type: "probeDropDiagnostic", phase, fileCount: files.length,
    items: files.map((file) => ({ name: file.name, mimeType: file.type, size: file.size,
                                  hasURL: false, uriListSeen: !!uriList })),
    dataTransferTypes: types,
    ...(uriList ? { uriList } : {}),
  };
}

// ---- Media insertion: dropped or pasted files are stored by native code, which answers with
// the references; each becomes a media line where the drop or paste happened.
let mediaRequests = 0;
const pendingMedia = new Map();

function base64Of(buffer) {
  const bytes = new Uint8Array(buffer);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// The transfer is read before the first await: its data are gone once the event is over.
// Files go by URL when the transfer names them, so native code copies the file itself; only
// files without one (a picture dragged out of a web page) travel as their bytes.
async function requestMedia(transfer, pos) {
  const fileURLs = transferFileURLs(transfer);
  if (fileURLs.length > 0) {
    requestFileMedia(fileURLs, pos);
    return;
  }
  const requestId = `media${++mediaRequests}`;
  pendingMedia.set(requestId, { pos, load: documentLoads });
  const rawItems = [];
  for (const file of Array.from(transfer.files ?? [])) {
    rawItems.push({ mimeType: file.type || "application/octet-stream",
                    base64Data: base64Of(await file.arrayBuffer()) });
  }
  post({ type: "mediaInsertionRequest", requestId, kind: "rawData", rawItems });
}

// Stored media are named by native code (generated, or the file's own name when the user asked
// for that); files that are no media are left out there.
function requestFileMedia(fileURLs, pos) {
  const requestId = `media${++mediaRequests}`;
  pendingMedia.set(requestId, { pos, load: documentLoads });
  post({ type: "mediaInsertionRequest", requestId, kind: "fileURLs", fileURLs });
}

function insertMediaLines(pos, references) {
  const entry = pushed.prefixMapping.entries.find((e) => e.type === "media");
  const changes = mediaLinesChange(view.state.doc, pos, references, entry ? entry.char : "");
  view.dispatch({ changes, userEvent: "input.media", scrollIntoView: true });
}

// Every key press the page receives, in the text or the title field.
let keysReceived = 0;
document.addEventListener("keydown", () => { keysReceived += 1; }, true);

let lastCaptureHeight = -1;

// Total rows: the latest request and the line its row goes below.
let totalRowRequests = 0;
let pendingTotalRow = null;

function requestTotalRow(v) {
  const entry = pushed.prefixMapping.entries.find((e) => e.type === "table");
  const line = v.state.doc.lineAt(v.state.selection.main.head).number;
  const table = tableAround(v.state.doc, line, entry?.char, pushed.config?.defaultTableFormat);
  if (!table) return false;
  const lastText = v.state.doc.line(table.lastLine).text;
  // A table written line by line gets its new row with the prefix its last row has.
  const rowPrefix = table.prefixed ? lastText.slice(0, rowStart(lastText, entry.char)) : "";
  pendingTotalRow = { requestId: `tr${++totalRowRequests}`, lastLine: table.lastLine, lastText,
                      rowPrefix };
  post({ type: "tableFormulaTotalRowRequest", requestId: pendingTotalRow.requestId,
         format: table.format, headerRow: table.headerRow, dataRows: table.dataRows });
  return true;
}

// The commands of "invokeConfigurableCommand" and of the key bindings, by command id.
const PAGE_COMMANDS = {
  ...COMMANDS,
  insertTotalRow: (v) => requestTotalRow(v),
  pageUp: (v) => cursorPageUp(v),
  pageDown: (v) => cursorPageDown(v),
  scrollRenderedUp: () => scrollRendered(-1),
  scrollRenderedDown: () => scrollRendered(1),
};

function commandContext() {
  return { prefixEntries: pushed.prefixMapping.entries,
           defaultTableFormat: pushed.config?.defaultTableFormat };
}

function runCommand(commandId, target = view) {
  const command = PAGE_COMMANDS[commandId];
  return command ? command(target, commandContext()) : false;
}

// The program's own bindings come before CodeMirror's default keymap: a key the user (or the
// program's defaults) gave a command does that command, where CodeMirror binds it to something
// else (Ctrl+Alt+Up/Down add cursors there, here they scroll the rendered pane).
function keymapOf(bindings) {
  const keys = [];
  for (const { commandId, key } of bindings ?? []) {
    if (PAGE_COMMANDS[commandId]) keys.push({ key, run: (v) => runCommand(commandId, v) });
  }
  return Prec.high(keymap.of(keys));
}

// ---- Find: the results are posted whenever the count or the current match changes.
let lastFindResults = null;
function postFindResults(state, always) {
  const results = findResults(state);
  if (!always && lastFindResults && lastFindResults.count === results.count &&
      lastFindResults.currentIndex === results.currentIndex) return;
  lastFindResults = results;
  post({ type: "findResultsChanged", ...results });
}

// ---- Diagnostics: update timings and paint sequence numbers once native code asks for them.
let perfEnabled = false;
let paintSeq = 0;
function afterPaint(then) {
  requestAnimationFrame(() => {
    paintSeq += 1;
    post({ type: "painted", seq: paintSeq });
    if (then) then(paintSeq);
  });
}

function report(update) {
  let typed = false;
  for (const tr of update.transactions) {
    if (tr.annotation(fromNative) || !tr.docChanged) continue;
    const message = textChangedMessage(tr.startState.doc, tr.state.doc, tr.changes,
                                       update.view.composing);
    if (message) post(message);
    if (tr.isUserEvent("input.type") || tr.isUserEvent("delete")) typed = true;
  }
  if (update.docChanged) {
    for (const pending of pendingMedia.values()) pending.pos = update.changes.mapPos(pending.pos);
  }
  if (typed) askCompletion(update.state, false);
  if (isCaptureBar() && update.view.contentHeight !== lastCaptureHeight) {
    lastCaptureHeight = update.view.contentHeight;
    post({ type: "captureBarHeightChanged", contentHeight: lastCaptureHeight });
  }
  if (update.selectionSet || update.docChanged) {
    post(selectionMessage(update.state.selection, update.view.composing));
  }
  if (update.state.field(findState) !== update.startState.field(findState)) {
    postFindResults(update.state, false);
  }
  if (update.viewportChanged || update.geometryChanged) {
    const { from, to } = update.view.viewport;
    const doc = update.state.doc;
    const scroller = update.view.scrollDOM;
    post({
      type: "viewportChanged",
      from, to,
      fromLine: doc.lineAt(from).number,
      toLine: doc.lineAt(to).number,
      scrollTop: scroller.scrollTop,
      viewportHeight: scroller.clientHeight,
      contentHeight: update.view.contentHeight,
      lineHeight: update.view.defaultLineHeight,
    });
  }
  if (perfEnabled && update.docChanged) afterPaint();
}

// The note's title field above the text: edits, commit (Enter), cancel (Escape) and leaving
// it are reported; its position is reported so native chrome can line up with it.
const titleField = document.createElement("input");
titleField.type = "text";
titleField.className = "kw-note-title";
titleField.setAttribute("aria-label", "Note title");
document.getElementById("editor").before(titleField);
let titleActionSent = false;
titleField.addEventListener("input", () => post({ type: "noteTitleChanged", title: titleField.value }));
titleField.addEventListener("keydown", (event) => {
  const action = event.key === "Enter" ? "commit" : event.key === "Escape" ? "cancel" : null;
  if (!action) return;
  event.preventDefault();
  post({ type: "noteTitleEditAction", action, title: titleField.value });
  titleActionSent = true;
  view.focus();
});
titleField.addEventListener("blur", () => {
  // Leaving through Enter or Escape was already reported as that action.
  if (!titleActionSent) post({ type: "noteTitleEditAction", action: "blur", title: titleField.value });
  titleActionSent = false;
});
let lastTitleTop = null;
function reportTitleMetrics() {
  const top = titleField.hidden ? 0 : titleField.getBoundingClientRect().top;
  if (top === lastTitleTop) return;
  lastTitleTop = top;
  post({ type: "titleMetricsChanged", capTopPx: top });
}
window.addEventListener("resize", reportTitleMetrics);

const view = new EditorView({
  parent: document.getElementById("editor"),
  dispatchTransactions(transactions, target) {
    const started = perfEnabled ? performance.now() : 0;
    target.update(transactions);
    if (perfEnabled) post({ type: "perfEvent", phase: "update", durationMs: performance.now() - started });
  },
  state: EditorState.create({
    doc: "",
    extensions: [
      EditorState.lineSeparator.of("\n"),
      EditorState.allowMultipleSelections.of(true),
      noteHistory,
      superKeys,
      pageEvents,
      keymap.of([...historyKeymap, ...defaultKeymap]),
      EditorView.lineWrapping,
      editable.of(EditorView.editable.of(true)),
      baseTheme,
      themeRules.of([]),
      appearanceRules.of([]),
      indentation.of(indentUnit.of("  ")),
      boundKeys.of([]),
      menuKeys,
      listKeys,
      hints.of([]),
      gutter.of([]),
      labels.of([]),
      markupColours,
      codeMarks,
      actionLines,
      findState,
      mediaLines,
      removedLineStarts,
      missingTargets,
      spellingMarks,
      codeMarkDecorations,
      actionLineDecorations,
      lineStateDecorations,
      missingLinkDecorations,
      spellingDecorations,
      findDecorations,
      completionState,
      completionTheme,
      completionKeys,
      EditorView.contentAttributes.of({ spellcheck: "false", autocorrect: "off", autocapitalize: "off" }),
      EditorView.updateListener.of(report),
    ],
  }),
});

let documentLoads = 0;

function clampPos(pos) {
  return Math.max(0, Math.min(view.state.doc.length, Math.round(pos)));
}

function selectionOf(ranges, mainIndex) {
  if (!ranges || ranges.length === 0) return EditorSelection.single(0);
  const list = ranges.map((r) => EditorSelection.range(clampPos(r.anchor), clampPos(r.head)));
  return EditorSelection.create(list, Math.max(0, Math.min(list.length - 1, mainIndex | 0)));
}

function replaceDocument(text, selection) {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    selection,
    annotations: [fromNative.of(true)],
  });
}

function typeText(text, userEvent = "input.type") {
  view.dispatch(view.state.replaceSelection(text), { userEvent, scrollIntoView: true });
}

function dispatchSpec(spec) {
  if (spec) view.dispatch(spec);
}

// Input the DOM has seen but CodeMirror not yet read becomes a transaction now, so what the
// page answers or posts next holds every keystroke.
function flushInput() {
  try {
    view.observer?.flush?.();
  } catch {
    // An observer without pending input has nothing to read.
  }
}

function lineSnapshot(lineFrom, lineTo) {
  const doc = view.state.doc;
  const first = Math.max(1, Math.min(doc.lines, lineFrom ?? 1));
  const last = Math.max(first, Math.min(doc.lines, lineTo ?? doc.lines));
  const lines = [];
  for (let n = first; n <= last; n++) lines.push(doc.line(n).text);
  return { text: doc.toString(), totalLines: doc.lines, lineFrom: first, lineTo: last, lines };
}

function applyTheme(tokens, overrides, isDark) {
  const names = new Set();
  // The title field stands outside the editor's element, so it takes the colours too.
  const themed = [view.dom, titleField];
  for (const [name, value] of cssVariableEntries(tokens)) {
    for (const element of themed) element.style.setProperty(name, value);
    names.add(name);
  }
  for (const name of cssVariableNames) {
    if (!names.has(name))
      for (const element of themed) element.style.setProperty(name, '');
  }
  cssVariableNames = names;
  pushed.isDark = !!isDark;
  view.dispatch({ effects: themeRules.reconfigure(EditorView.theme(themeSpec(overrides), { dark: !!isDark })) });
  drawPaper();
}

// The paper styles the settings store ("editorPaperStyle"); anything else is plain paper.
const PAPER_STYLES = ["none", "lined", "graph", "dotted", "dashed"];
const DEFAULT_PAPER_COLOUR = "rgba(0, 0, 0, 0.06)";

// One tile of a paper pattern, `step` pixels high (a text line), as an SVG picture: a rule at
// its foot (lined), a square cell (graph), a dot where rules would cross (dotted), a dash of a
// rule (dashed). Null for plain paper.
function paperTile(style, step, colour) {
  const rect = (x, y, width, height) =>
    `<rect x="${x}" y="${y}" width="${width}" height="${height}" fill="${colour}"/>`;
  const svg = (width, body) => ({
    width,
    image: `url("data:image/svg+xml,${encodeURIComponent(
      `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${step}" ` +
      `viewBox="0 0 ${width} ${step}">${body}</svg>`)}")`,
  });
  switch (style) {
    case "lined": return svg(step, rect(0, step - 1, step, 1));
    case "graph": return svg(step, rect(0, step - 1, step, 1) + rect(step - 1, 0, 1, step));
    case "dotted": return svg(step, `<circle cx="${step / 2}" cy="${step - 1}" r="1.25" fill="${colour}"/>`);
    case "dashed": return svg(10, rect(0, step - 1, 6, 1));
    default: return null;
  }
}

// Draws the stored paper behind the text, one rule per line of the default height, in the
// theme's paper colour. The pattern scrolls with the text and fills the editor below it.
function drawPaper() {
  const style = pushed.appearance?.paperStyle ?? "none";
  view.requestMeasure({
    key: "kw-paper",
    read: () => ({
      step: view.defaultLineHeight,
      top: parseFloat(getComputedStyle(view.contentDOM).paddingTop) || 0,
      colour: getComputedStyle(view.dom).getPropertyValue("--kw-editor-paper-pattern").trim()
        || DEFAULT_PAPER_COLOUR,
    }),
    write: ({ step, top, colour }) => {
      const scroller = view.scrollDOM;
      const tile = Number.isFinite(step) && step >= 4 ? paperTile(style, step, colour) : null;
      if (!tile) {
        scroller.style.removeProperty("background-image");
        return;
      }
      scroller.style.backgroundImage = tile.image;
      scroller.style.backgroundSize = `${tile.width}px ${step}px`;
      scroller.style.backgroundPosition = `0 ${top}px`;
      scroller.style.backgroundAttachment = "local";
    },
  });
}

function applyAppearance(appearance) {
  if (!appearance) return;
  pushed.appearance = appearance;
  const rules = {};
  const size = Number(appearance.fontSize);
  if (Number.isFinite(size) && size > 0) rules["&"] = { fontSize: `${size}px` };
  if (appearance.fontFamily) {
    rules[".cm-scroller"] = { fontFamily: `${JSON.stringify(appearance.fontFamily)}, monospace` };
  }
  for (const style of PAPER_STYLES) view.dom.classList.remove(`kw-paper-${style}`);
  view.dom.classList.add(`kw-paper-${appearance.paperStyle || "none"}`);
  view.dispatch({ effects: appearanceRules.reconfigure(EditorView.theme(rules)) });
  drawPaper();
}

function applyConfig(config) {
  if (!config) return;
  pushed.config = config;
  titleField.hidden = !!config.captureBarMode;
  reportTitleMetrics();
  const strings = config.strings ?? {};
  const attributes = {};
  if (strings.editorAriaLabel) attributes["aria-label"] = strings.editorAriaLabel;
  if (strings.editorAriaRoleDescription) attributes["aria-roledescription"] = strings.editorAriaRoleDescription;
  const size = Math.max(1, Math.min(16, Math.round(Number(config.indentSize) || 2)));
  view.dispatch({ effects: [
    gutter.reconfigure(config.showLineNumbers ? lineNumbers() : []),
    labels.reconfigure(EditorView.contentAttributes.of(attributes)),
    indentation.reconfigure(indentUnit.of(" ".repeat(size))),
    ...updateLineSyntax(),
  ] });
}

function applyShortcuts(bindings) {
  pushed.shortcuts = bindings ?? [];
  view.dispatch({ effects: boundKeys.reconfigure(keymapOf(pushed.shortcuts)) });
}

function cssVariables() {
  const values = {};
  for (const name of cssVariableNames) values[name] = view.dom.style.getPropertyValue(name);
  return values;
}

// A key in CodeMirror's notation ("Mod-Shift-k", "Enter") as the key event it names.
function keyEventOf(spec, extraModifiers = []) {
  const parts = String(spec).split(/-(?!$)/);
  let key = parts.pop();
  const held = new Set([...parts, ...extraModifiers].map((m) => m.toLowerCase()));
  const isMac = /Mac/.test(navigator.platform);
  const ctrl = held.has("ctrl") || held.has("control") || (held.has("mod") && !isMac);
  const meta = held.has("meta") || held.has("cmd") || held.has("command") || (held.has("mod") && isMac);
  if (key === "Space") key = " ";
  return new KeyboardEvent("keydown", {
    key, ctrlKey: ctrl, metaKey: meta, altKey: held.has("alt") || held.has("option"),
    shiftKey: held.has("shift"), bubbles: true, cancelable: true,
  });
}

// Runs the page's bindings for one key; a printable key nothing is bound to types itself.
function pressKey(spec, modifiers = []) {
  const event = keyEventOf(spec, modifiers);
  currentKey = event;
  const handled = runScopeHandlers(view, event, "editor");
  currentKey = null;
  if (handled) return true;
  if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
    typeText(event.key);
    return true;
  }
  return false;
}

// To the start of the paragraph before the caret, or past the end of the one after it.
function paragraphMove(direction, extend) {
  return (target) => {
    const { state } = target;
    target.dispatch(state.update({
      selection: EditorSelection.create(state.selection.ranges.map((range) => {
        const doc = state.doc;
        const isBlank = (n) => doc.line(n).text.trim() === "";
        let n = doc.lineAt(range.head).number;
        if (direction < 0) {
          if (range.head === doc.line(n).from && n > 1) n--;
          while (n > 1 && isBlank(n)) n--;
          while (n > 1 && !isBlank(n - 1)) n--;
        } else {
          while (n < doc.lines && isBlank(n)) n++;
          while (n < doc.lines && !isBlank(n + 1)) n++;
        }
        const head = direction < 0 ? doc.line(n).from : doc.line(n).to;
        return extend ? EditorSelection.range(range.anchor, head) : EditorSelection.cursor(head);
      }), state.selection.mainIndex),
      scrollIntoView: true, userEvent: "select",
    }));
    return true;
  };
}

const MOVES = {
  char: [cursorCharLeft, cursorCharRight, selectCharLeft, selectCharRight],
  word: [cursorGroupLeft, cursorGroupRight, selectGroupLeft, selectGroupRight],
  line: [cursorLineUp, cursorLineDown, selectLineUp, selectLineDown],
  paragraph: [paragraphMove(-1, false), paragraphMove(1, false), paragraphMove(-1, true),
              paragraphMove(1, true)],
  document: [cursorDocStart, cursorDocEnd, selectDocStart, selectDocEnd],
};

function editCommand(payload) {
  if (!payload) return;
  if (payload.kind === "undo") undo(view);
  else if (payload.kind === "redo") redo(view);
  else if (payload.kind === "moveCursor") {
    const moves = MOVES[payload.unit ?? "char"];
    if (!moves) return;
    const index = (payload.direction === "backward" ? 0 : 1) + (payload.extend ? 2 : 0);
    moves[index](view);
  }
}

function editInput(payload) {
  if (!payload) return;
  const count = Math.max(1, Math.min(1000, Math.round(Number(payload.count) || 1)));
  for (let i = 0; i < count; i++) {
    if (payload.kind === "type") typeText(payload.text ?? "");
    else if (payload.kind === "paste") typeText(payload.text ?? "", "input.paste");
    else if (payload.kind === "keyDown" && payload.key) pressKey(payload.key, payload.modifiers ?? []);
  }
}

// An acknowledged variant answers, once the result is painted, with a "painted" message.
function acknowledge() {
  afterPaint();
}

let mutationProbe = null;
function installMutationProbe(durationMs) {
  if (mutationProbe) mutationProbe.disconnect();
  let left = 500;
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (left-- <= 0) return;
      const node = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      const target = record.target === view.contentDOM ? "contentDOM"
        : node?.closest?.(".cm-line") ? "line" : "other";
      const summary = record.type === "attributes" ? `attribute ${record.attributeName}`
        : record.type === "childList" ? `+${record.addedNodes.length} -${record.removedNodes.length}`
        : "text";
      post({ type: "mutationProbeEvent", mutationType: record.type, target, summary });
    }
  });
  observer.observe(view.dom, { subtree: true, childList: true, characterData: true, attributes: true });
  mutationProbe = observer;
  setTimeout(() => {
    observer.disconnect();
    if (mutationProbe === observer) mutationProbe = null;
  }, Math.max(0, Number(durationMs) || 0));
}

function stateAnswer(kind, lineFrom, lineTo) {
  const state = view.state;
  switch (kind) {
    case "lineSnapshot": return lineSnapshot(lineFrom, lineTo);
    case "decorations": {
      const snapshot = decorationsSnapshot(state);
      const line = (pos) => state.doc.lineAt(pos).number;
      return {
        ...snapshot,
        find: findResults(state),
        mediaLines: state.field(mediaLines).map((e) => ({ line: line(e.pos), state: e.state })),
        removedLines: state.field(removedLineStarts).map((e) => line(e.pos)),
        missingLinks: missingLinkRanges(state.doc.toString(), 0, state.field(missingTargets))
          .map((r) => ({ line: line(r.from), target: r.target })),
        spelling: spellingSnapshot(state),
      };
    }
    case "cssVariables": return cssVariables();
    case "viewportPx": {
      const scroller = view.scrollDOM;
      return { scrollTop: scroller.scrollTop, viewportHeight: scroller.clientHeight,
               contentHeight: view.contentHeight, lineHeight: view.defaultLineHeight,
               from: view.viewport.from, to: view.viewport.to };
    }
    case "contentAttributes": {
      const attributes = {};
      for (const attribute of view.contentDOM.attributes) attributes[attribute.name] = attribute.value;
      return attributes;
    }
    case "autocomplete": {
      const shown = state.field(completionState);
      return { open: !!shown, options: shown ? shown.options.map((o) => o.label) : [],
               pendingRequest: pendingCompletion };
    }
    case "facets": return { prefixMapping: pushed.prefixMapping, config: pushed.config,
                            shortcuts: pushed.shortcuts, isDark: pushed.isDark,
                            appearance: pushed.appearance,
                            editable: state.facet(EditorView.editable) };
    case "themeMeta": return { isDark: pushed.isDark, variableCount: cssVariableNames.size };
    case "bundleInfo": return { methods: PAGE_METHODS, kinds: INBOUND_KINDS,
                                missing: missingMethods(window.editor ?? {}) };
    default: return {};
  }
}

const editor = {
  setTheme({ tokens, themeOverrides, isDark }) {
    applyTheme(tokens, themeOverrides, isDark);
  },
  setPrefixMapping({ entries, escape }) {
    pushed.prefixMapping = { entries: entries ?? [], escape };
    view.dispatch({ effects: [setMarkupPrefixes.of(pushed.prefixMapping.entries),
                              ...updateLineSyntax()] });
  },
  setEditorConfig({ config }) {
    applyConfig(config);
  },
  setEditorShortcuts({ bindings }) {
    applyShortcuts(bindings);
  },
  setEditorAppearance({ appearance }) {
    applyAppearance(appearance);
  },
  setInitialConfig(args) {
    applyTheme(args.themeTokens, args.themeOverrides, args.themeIsDark);
    applyAppearance(args.appearance);
    pushed.prefixMapping = { entries: args.prefixMappingEntries ?? [], escape: args.prefixMappingEscape };
    view.dispatch({ effects: [setMarkupPrefixes.of(pushed.prefixMapping.entries),
                              ...updateLineSyntax()] });
    applyConfig(args.config);
    applyShortcuts(args.shortcuts);
  },
  setCodeBlockDecorations({ ops }) {
    view.dispatch({ effects: codeBlockOps.of(ops ?? []) });
  },
  setActionLineResolutions({ resolutions, fromLine, toLine }) {
    // With a line range, only the records of those lines are replaced.
    const value = fromLine === undefined ? resolutions ?? []
                                         : { fromLine, toLine, resolutions: resolutions ?? [] };
    view.dispatch({ effects: actionLineStates.of(value) });
  },
  setMediaLineStates({ states }) {
    view.dispatch({ effects: mediaLineStates.of(states ?? []) });
  },
  setRemovedLines({ lines }) {
    view.dispatch({ effects: removedLines.of(lines ?? []) });
  },
  setNoteLinkValidity({ missingTargets: targets }) {
    view.dispatch({ effects: missingLinkTargets.of(targets ?? []) });
  },
  setSpellingMarks({ ops }) {
    view.dispatch({ effects: spellingOps.of(ops ?? []) });
  },
  setDoc({ text, freshHistory }) {
    // The note's file read in again starts a new undo history, as a loaded note does: edits made
    // before it belong to a version the file no longer holds. A rewrite of the open note
    // (Squash) stays one step the user can undo.
    if (freshHistory) {
      withFreshHistory(view, () => replaceDocument(text, EditorSelection.single(0)));
    } else {
      replaceDocument(text, EditorSelection.single(0));
    }
  },
  loadDocument({ text, ranges, mainIndex, scrollY }) {
    // A loaded note starts a fresh undo history, and the load itself is not undoable.
    withFreshHistory(view, () => {
      replaceDocument("", undefined);
      view.dispatch({
        changes: { from: 0, insert: text },
        annotations: [fromNative.of(true)],
      });
      view.dispatch({ selection: selectionOf(ranges, mainIndex) });
    });
    // Marks of the note left behind go with it.
    view.setState(view.state);
    view.dispatch({ effects: [mediaLineStates.of([]), removedLines.of([]),
                              spellingOps.of([{ fromLine: 1, toLine: view.state.doc.lines, spans: [] }])] });
    view.scrollDOM.scrollTop = scrollY ?? 0;
    // Two animation frames on, the loaded text has been painted: the host times note opening.
    const load = ++documentLoads;
    requestAnimationFrame(() => requestAnimationFrame(() => post({ type: "painted", seq: load })));
  },
  setSelection({ ranges, mainIndex }) {
    view.dispatch({ selection: selectionOf(ranges, mainIndex) });
  },
  setSelectionAcknowledged(args) {
    editor.setSelection(args);
    acknowledge();
  },
  setNoteTitle({ title }) {
    titleField.value = title ?? "";
  },
  focusTitle() {
    // Rename: the caret in the title with its text selected, so typing replaces it.
    titleField.focus();
    titleField.select();
  },
  setEditable({ editable: on }) {
    titleField.readOnly = !on;
    view.dispatch({ effects: editable.reconfigure(EditorView.editable.of(!!on)) });
  },
  pasteText({ text }) {
    typeText(text, "input.paste");
  },
  replaceLine({ lineNumber, newText }) {
    dispatchSpec(replaceLineSpec(view.state, lineNumber, newText));
  },
  insertLineBelow({ lineNumber, text }) {
    dispatchSpec(insertLineBelowSpec(view.state, lineNumber, text));
  },
  deleteLine({ lineNumber }) {
    dispatchSpec(deleteLineSpec(view.state, lineNumber));
  },
  replaceLineRange({ line, from, to, text }) {
    dispatchSpec(replaceLineRangeSpec(view.state, line, from, to, text));
  },
  dispatchViewCommand({ payload }) {
    const { offset, line, y } = payload ?? {};
    if (offset !== undefined) {
      view.dispatch({ effects: EditorView.scrollIntoView(clampPos(offset), { y: "start" }) });
    } else if (line !== undefined) {
      const doc = view.state.doc;
      const target = doc.line(Math.max(1, Math.min(doc.lines, Math.round(line))));
      view.dispatch({ effects: EditorView.scrollIntoView(target.from, { y: "start" }) });
    } else if (y !== undefined) {
      view.scrollDOM.scrollTop = y;
    }
  },
  invokeConfigurableCommand({ commandId }) {
    runCommand(commandId);
  },
  // Every query is answered with one "findResultsChanged", also when the results stay the same.
  setFindQuery({ query, caseSensitive }) {
    const before = view.state.field(findState);
    lastFindResults = null;
    view.dispatch({ effects: setFind.of({ query: query ?? "", caseSensitive: !!caseSensitive }) });
    const { matches, current } = view.state.field(findState);
    if (view.state.field(findState) === before) postFindResults(view.state, true);
    if (current >= 0) {
      view.dispatch({ effects: EditorView.scrollIntoView(matches[current].from, { y: "center" }) });
    }
  },
  findNextMatch() {
    dispatchSpec(findStepSpec(view.state, 1));
  },
  findPreviousMatch() {
    dispatchSpec(findStepSpec(view.state, -1));
  },
  setAutocompleteOptions({ requestId, result }) {
    // Only the latest request's answer is shown; an older one arrives after its cancel.
    if (requestId !== pendingCompletion) return;
    pendingCompletion = null;
    view.dispatch({ effects: setCompletion.of(completionFromResult(result)) });
  },
  setMediaInsertionResult({ requestId, result }) {
    const pending = pendingMedia.get(requestId);
    if (!pending) return;
    pendingMedia.delete(requestId);
    // An answer for a note that is no longer loaded has no line to go to.
    if (pending.load !== documentLoads) return;
    const references = result?.references ?? [];
    if (references.length > 0) insertMediaLines(pending.pos, references);
  },
  setTableFormulaTotalRowResult({ requestId, row }) {
    const pending = pendingTotalRow;
    if (!pending || pending.requestId !== requestId) return;
    pendingTotalRow = null;
    const doc = view.state.doc;
    // The table's last row must still be where it was asked from.
    if (row === undefined || pending.lastLine > doc.lines ||
        doc.line(pending.lastLine).text !== pending.lastText) return;
    const end = doc.line(pending.lastLine).to;
    view.dispatch({ changes: { from: end, insert: `\n${pending.rowPrefix}${row}` },
                    userEvent: "input.totalRow",
                    scrollIntoView: true });
  },
  enablePerf() {
    perfEnabled = true;
  },
  // Answers with a message; returns the number of keys the page has received, which native
  // code compares with the keys it handed on.
  queryEditorState({ requestId, kind, lineFrom, lineTo }) {
    flushInput();
    if (kind === "paintBarrier") {
      afterPaint((seq) => post({ type: "editorStateResult", requestId, kind, payload: { seq } }));
    } else {
      post({ type: "editorStateResult", requestId, kind, payload: stateAnswer(kind, lineFrom, lineTo) });
    }
    return keysReceived;
  },
  installMutationProbe({ durationMs }) {
    installMutationProbe(durationMs);
  },
  devSynthesizeContextMenu({ line, column }) {
    const doc = view.state.doc;
    const n = Math.round(Number(line));
    if (!(n >= 1 && n <= doc.lines)) return;
    const target = doc.line(n);
    const pos = target.from + Math.max(0, Math.min(target.length, Math.round(Number(column) || 0)));
    const mark = spellingMarkAt(view.state, pos);
    if (!mark) return;
    const coords = view.coordsAtPos(pos) ?? { left: 0, bottom: 0 };
    post({ type: "spellingMenuRequested", ...mark, clientX: coords.left, clientY: coords.bottom,
           synthetic: true });
  },
  dispatchKeystroke({ key }) {
    pressKey(key);
  },
  dispatchEditInput({ payload }) {
    editInput(payload);
  },
  dispatchEditInputAcknowledged({ payload }) {
    editInput(payload);
    acknowledge();
  },
  dispatchEditCommand({ payload }) {
    editCommand(payload);
  },
  dispatchEditCommandAcknowledged({ payload }) {
    editCommand(payload);
    acknowledge();
  },
  // Files dropped onto the view: native code receives the drop, whose file URLs the web view
  // keeps from the page, and hands over the files and the point of the drop.
  dropFiles({ fileURLs, x, y }) {
    if (!fileURLs || fileURLs.length === 0) return;
    const pos = view.posAtCoords({ x, y }) ?? view.state.selection.main.head;
    requestFileMedia(fileURLs, pos);
  },
  dispatchMediaInsertionFixture({ kind, base64PNG, mimeType, filename, dropX, dropY }) {
    const pos = kind === "drop" && dropX !== undefined && dropY !== undefined
      ? view.posAtCoords({ x: dropX, y: dropY }) ?? view.state.selection.main.head
      : view.state.selection.main.head;
    const requestId = `media${++mediaRequests}`;
    pendingMedia.set(requestId, { pos, load: documentLoads });
    post({ type: "mediaInsertionRequest", requestId, kind: "rawData",
           rawItems: [{ mimeType: mimeType ?? "image/png", base64Data: base64PNG }],
           ...(filename ? { names: [filename] } : {}) });
  },
};

window.editor = editor;
view.focus();

// A page with a method missing stays silent: native code keeps its calls queued rather than
// calling into nothing.
if (missingMethods(window.editor).length === 0) {
  post({ type: "editorReady" });
}
