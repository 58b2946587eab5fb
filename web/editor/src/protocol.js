// The page's side of the native protocol: the 43 methods native code calls on `window.editor`
// and the 24 kinds of message the page posts to the "bridge" handler. The page reports ready only
// when every method is a real one; a guard test holds these lists against the native ones.
export const PAGE_METHODS = [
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
  "setSelectionAcknowledged", "dispatchMediaInsertionFixture", "dropFiles",
];

export const INBOUND_KINDS = [
  "textChanged", "viewportChanged", "selectionChanged", "autocompleteQuery",
  "autocompleteCancel", "tableFormulaTotalRowRequest", "probeDropDiagnostic",
  "mediaInsertionRequest", "editorStateResult", "mutationProbeEvent", "captureBarSubmit",
  "captureBarHeightChanged", "noteTitleChanged", "noteTitleEditAction", "scrollRendered",
  "scrollRenderedHold", "findResultsChanged", "titleMetricsChanged", "perfEvent", "painted",
  "spellingMenuRequested", "openExternalURL", "editorReady", "captureBarEscape",
];

// The methods of `table` that are missing or not functions, in protocol order.
export function missingMethods(table) {
  return PAGE_METHODS.filter((name) => typeof table[name] !== "function");
}
