// The note editor page: a CodeMirror 6 view that reports its edits, selection and viewport to
// native code through the "bridge" message handler and exposes the 42 methods native code calls
// on `window.editor`. It reports "editorReady" only once every method is in place.
import { EditorState, EditorSelection, Annotation, Compartment, Prec } from "@codemirror/state";
import { EditorView, keymap, Decoration, lineNumbers } from "@codemirror/view";
import {
  history, historyKeymap, defaultKeymap, undo, redo, insertBlankLine, copyLineDown, deleteLine,
  moveLineUp, moveLineDown, deleteToLineEnd, deleteToLineStart, cursorPageUp, cursorPageDown,
  selectLine, toggleComment,
} from "@codemirror/commands";
import { textChangedMessage, selectionMessage } from "./changes.js";
import {
  themeSpec, cssVariableEntries, codeMarks, codeBlockOps, actionLines, actionLineStates,
  actionLineClasses, decorationsSnapshot,
} from "./pageState.js";
import {
  completionState, completionTheme, setCompletion, moveCompletion, acceptCompletion,
  closeCompletion, completionFromResult, completionQuery,
} from "./completion.js";
import { formattingChange } from "./formatting.js";
import { tableAround } from "./tableRows.js";
import { markupColours, setMarkupPrefixes } from "./markupColours.js";

const METHODS = [
  "setDoc", "loadDocument", "setSelection", "setNoteTitle", "setEditable", "focusTitle",
  "pasteText", "replaceLine", "insertLineBelow", "deleteLine", "replaceLineRange",
  "setCodeBlockDecorations", "setActionLineResolutions", "setMediaLineStates", "setRemovedLines",
  "setNoteLinkValidity", "setSpellingMarks", "setInitialConfig", "setTheme",
  "setEditorAppearance", "setPrefixMapping", "setEditorConfig", "setEditorShortcuts",
  "invokeConfigurableCommand", "dispatchViewCommand", "setFindQuery", "findNextMatch",
  "findPreviousMatch", "setAutocompleteOptions", "setMediaInsertionResult",
  "setTableFormulaTotalRowResult", "enablePerf", "queryEditorState", "installMutationProbe",
  "devSynthesizeContextMenu", "dispatchKeystroke", "dispatchEditInput",
  "dispatchEditInputAcknowledged", "dispatchEditCommand", "dispatchEditCommandAcknowledged",
  "setSelectionAcknowledged", "dispatchMediaInsertionFixture",
];

function post(message) {
  const handler = window.webkit?.messageHandlers?.bridge;
  if (handler) handler.postMessage(message);
}

// Whole-document replacements come from native code, which has already published them: the page
// must not report them back as edits.
const fromNative = Annotation.define();
const editable = new Compartment();
const themeRules = new Compartment();
const boundKeys = new Compartment();
const gutter = new Compartment();
const labels = new Compartment();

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
    ".kw-action-matched": { textDecorationColor: "var(--kw-completion-success)" },
    ".kw-action-noMatch": { textDecorationColor: "var(--kw-completion-failure)" },
    ".kw-action-ambiguous": { textDecorationColor: "var(--kw-completion-ambiguous)" },
    ".kw-action-negated": { opacity: "0.6" },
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

// The page commands a key binding can run; commands the page does not implement yet are bound
// to nothing, so their keys keep the browser's default.
const BOUND_COMMANDS = {
  insertLineBelow: insertBlankLine, duplicateLines: copyLineDown, deleteLines: deleteLine,
  moveLineUp, moveLineDown, deleteToEndOfLine: deleteToLineEnd,
  deleteToBeginningOfLine: deleteToLineStart, pageUp: cursorPageUp, pageDown: cursorPageDown,
  selectLine, toggleComment, insertTotalRow: (v) => requestTotalRow(v),
};

function keymapOf(bindings) {
  const keys = [];
  for (const { commandId, key } of bindings ?? []) {
    const run = BOUND_COMMANDS[commandId];
    if (run) keys.push({ key, run });
  }
  return keymap.of(keys);
}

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

// Keys that act on a shown completion first, then the capture field's own keys.
const completionKeys = Prec.highest(keymap.of([
  { key: "ArrowDown", run: (v) => !!v.state.field(completionState) && (v.dispatch({ effects: moveCompletion.of(1) }), true) },
  { key: "ArrowUp", run: (v) => !!v.state.field(completionState) && (v.dispatch({ effects: moveCompletion.of(-1) }), true) },
  { key: "Enter", run: (v) => acceptCompletion(v) || (isCaptureBar() && (post({ type: "captureBarSubmit", hasShiftModifier: false }), true)) },
  { key: "Shift-Enter", run: () => isCaptureBar() && (post({ type: "captureBarSubmit", hasShiftModifier: true }), true) },
  { key: "Tab", run: acceptCompletion },
  { key: "Escape", run: (v) => closeCompletion(v) || (isCaptureBar() && (post({ type: "captureBarEscape" }), true)) },
  { key: "Ctrl-Space", run: (v) => (askCompletion(v.state, true), true) },
]));

// A link under the pointer, Ctrl or Cmd held: native code decides whether to open it.
const LINK = /(?:https?|mailto|tel|file|[a-z][a-z0-9+.-]*):[^\s<>"'`)\]]+/gi;
const linkClicks = EditorView.domEventHandlers({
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
});

let lastCaptureHeight = -1;

// Total rows: the latest request and the line its row goes below.
let totalRowRequests = 0;
let pendingTotalRow = null;

function requestTotalRow(v) {
  const entry = pushed.prefixMapping.entries.find((e) => e.type === "table");
  const line = v.state.doc.lineAt(v.state.selection.main.head).number;
  const table = tableAround(v.state.doc, line, entry?.char);
  if (!table) return false;
  pendingTotalRow = { requestId: `tr${++totalRowRequests}`, lastLine: table.lastLine,
                      lastText: v.state.doc.line(table.lastLine).text };
  post({ type: "tableFormulaTotalRowRequest", requestId: pendingTotalRow.requestId,
         format: table.format, headerRow: table.headerRow, dataRows: table.dataRows });
  return true;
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
  if (typed) askCompletion(update.state, false);
  if (isCaptureBar() && update.view.contentHeight !== lastCaptureHeight) {
    lastCaptureHeight = update.view.contentHeight;
    post({ type: "captureBarHeightChanged", contentHeight: lastCaptureHeight });
  }
  if (update.selectionSet || update.docChanged) {
    post(selectionMessage(update.state.selection, update.view.composing));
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
  state: EditorState.create({
    doc: "",
    extensions: [
      EditorState.lineSeparator.of("\n"),
      history(),
      keymap.of([...historyKeymap, ...defaultKeymap]),
      EditorView.lineWrapping,
      editable.of(EditorView.editable.of(true)),
      baseTheme,
      themeRules.of([]),
      boundKeys.of([]),
      gutter.of([]),
      labels.of([]),
      markupColours,
      codeMarks,
      actionLines,
      codeMarkDecorations,
      actionLineDecorations,
      completionState,
      completionTheme,
      completionKeys,
      linkClicks,
      EditorView.contentAttributes.of({ spellcheck: "false", autocorrect: "off", autocapitalize: "off" }),
      EditorView.updateListener.of(report),
    ],
  }),
});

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
  for (const [name, value] of cssVariableEntries(tokens)) {
    view.dom.style.setProperty(name, value);
    names.add(name);
  }
  for (const name of cssVariableNames) {
    if (!names.has(name)) view.dom.style.setProperty(name, "");
  }
  cssVariableNames = names;
  pushed.isDark = !!isDark;
  view.dispatch({ effects: themeRules.reconfigure(EditorView.theme(themeSpec(overrides), { dark: !!isDark })) });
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
  view.dispatch({ effects: [
    gutter.reconfigure(config.showLineNumbers ? lineNumbers() : []),
    labels.reconfigure(EditorView.contentAttributes.of(attributes)),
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

const implemented = {
  setTheme({ tokens, themeOverrides, isDark }) {
    applyTheme(tokens, themeOverrides, isDark);
  },
  setPrefixMapping({ entries, escape }) {
    pushed.prefixMapping = { entries: entries ?? [], escape };
    view.dispatch({ effects: setMarkupPrefixes.of(pushed.prefixMapping.entries) });
  },
  setEditorConfig({ config }) {
    applyConfig(config);
  },
  setEditorShortcuts({ bindings }) {
    applyShortcuts(bindings);
  },
  setEditorAppearance({ appearance }) {
    pushed.appearance = appearance;
  },
  setInitialConfig(args) {
    applyTheme(args.themeTokens, args.themeOverrides, args.themeIsDark);
    pushed.appearance = args.appearance;
    pushed.prefixMapping = { entries: args.prefixMappingEntries ?? [], escape: args.prefixMappingEscape };
    view.dispatch({ effects: setMarkupPrefixes.of(pushed.prefixMapping.entries) });
    applyConfig(args.config);
    applyShortcuts(args.shortcuts);
  },
  setCodeBlockDecorations({ ops }) {
    view.dispatch({ effects: codeBlockOps.of(ops ?? []) });
  },
  setActionLineResolutions({ resolutions }) {
    view.dispatch({ effects: actionLineStates.of(resolutions ?? []) });
  },
  setDoc({ text }) {
    replaceDocument(text, EditorSelection.single(0));
  },
  loadDocument({ text, ranges, mainIndex, scrollY }) {
    replaceDocument("", undefined);
    view.dispatch({
      changes: { from: 0, insert: text },
      annotations: [fromNative.of(true)],
    });
    view.dispatch({ selection: selectionOf(ranges, mainIndex) });
    // A loaded note starts a fresh undo history.
    view.setState(view.state);
    view.scrollDOM.scrollTop = scrollY ?? 0;
  },
  setSelection({ ranges, mainIndex }) {
    view.dispatch({ selection: selectionOf(ranges, mainIndex) });
  },
  setSelectionAcknowledged(args) {
    implemented.setSelection(args);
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
  dispatchViewCommand({ offset, line, y }) {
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
  pasteText({ text }) {
    typeText(text, "input.paste");
  },
  setAutocompleteOptions({ requestId, result }) {
    // Only the latest request's answer is shown; an older one arrives after its cancel.
    if (requestId !== pendingCompletion) return;
    pendingCompletion = null;
    view.dispatch({ effects: setCompletion.of(completionFromResult(result)) });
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
    view.dispatch({ changes: { from: end, insert: `\n${row}` }, userEvent: "input.totalRow",
                    scrollIntoView: true });
  },
  invokeConfigurableCommand({ commandId }) {
    if (commandId === "insertTotalRow") {
      requestTotalRow(view);
      return;
    }
    const spec = formattingChange(view.state, commandId, pushed.prefixMapping.entries);
    if (spec) view.dispatch({ ...spec, userEvent: "input.format", scrollIntoView: true });
  },
  queryEditorState({ requestId, kind, lineFrom, lineTo }) {
    let payload = {};
    if (kind === "lineSnapshot") payload = lineSnapshot(lineFrom, lineTo);
    else if (kind === "decorations") payload = decorationsSnapshot(view.state);
    else if (kind === "cssVariables") payload = cssVariables();
    else if (kind === "autocomplete") {
      const shown = view.state.field(completionState);
      payload = { open: !!shown, options: shown ? shown.options.map((o) => o.label) : [],
                  pendingRequest: pendingCompletion };
    }
    else if (kind === "facets") payload = { prefixMapping: pushed.prefixMapping, config: pushed.config,
                                            shortcuts: pushed.shortcuts, isDark: pushed.isDark };
    post({ type: "editorStateResult", requestId, kind, payload });
  },
  dispatchEditInput({ payload }) {
    if (payload.kind === "type") typeText(payload.text ?? "");
    else if (payload.kind === "paste") typeText(payload.text ?? "", "input.paste");
  },
  dispatchEditInputAcknowledged(args) {
    implemented.dispatchEditInput(args);
  },
  dispatchEditCommand({ payload }) {
    if (payload.kind === "undo") undo(view);
    else if (payload.kind === "redo") redo(view);
  },
  dispatchEditCommandAcknowledged(args) {
    implemented.dispatchEditCommand(args);
  },
};

const editor = {};
for (const name of METHODS) editor[name] = implemented[name] ?? (() => {});
window.editor = editor;
view.focus();

if (METHODS.every((name) => typeof window.editor[name] === "function")) {
  post({ type: "editorReady" });
}
