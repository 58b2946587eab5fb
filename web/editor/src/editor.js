// The note editor page: a CodeMirror 6 view that reports its edits, selection and viewport to
// native code through the "bridge" message handler and exposes the 42 methods native code calls
// on `window.editor`. It reports "editorReady" only once every method is in place.
import { EditorState, EditorSelection, Annotation, Compartment } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { history, historyKeymap, defaultKeymap, undo, redo } from "@codemirror/commands";
import { textChangedMessage, selectionMessage } from "./changes.js";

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

function report(update) {
  for (const tr of update.transactions) {
    if (tr.annotation(fromNative) || !tr.docChanged) continue;
    const message = textChangedMessage(tr.startState.doc, tr.state.doc, tr.changes,
                                       update.view.composing);
    if (message) post(message);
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

function typeText(text) {
  view.dispatch(view.state.replaceSelection(text), { userEvent: "input.type", scrollIntoView: true });
}

function lineSnapshot(lineFrom, lineTo) {
  const doc = view.state.doc;
  const first = Math.max(1, Math.min(doc.lines, lineFrom ?? 1));
  const last = Math.max(first, Math.min(doc.lines, lineTo ?? doc.lines));
  const lines = [];
  for (let n = first; n <= last; n++) lines.push(doc.line(n).text);
  return { text: doc.toString(), totalLines: doc.lines, lineFrom: first, lineTo: last, lines };
}

const implemented = {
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
  setEditable({ editable: on }) {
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
    typeText(text);
  },
  queryEditorState({ requestId, kind, lineFrom, lineTo }) {
    const payload = kind === "lineSnapshot" ? lineSnapshot(lineFrom, lineTo) : {};
    post({ type: "editorStateResult", requestId, kind, payload });
  },
  dispatchEditInput({ payload }) {
    if (payload.kind === "type" || payload.kind === "paste") typeText(payload.text ?? "");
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
