/*
 * Translates typed editor operations into named calls on the page object "editor". An operation
 * builds its arguments by chaining on a temporary Args, which turns into the optional JSON object
 * that send() takes; operations without parameters pass std::nullopt instead. send() then hands
 * the method name, arguments and completion to the executor. The sole state is the borrowed
 * executor, so calls do not depend on one another here, and any ordering between them is up to the
 * caller and the executor's queue. The key strings are the contract with the page: renaming a C++
 * parameter is harmless, renaming a key is not.
 */
#include "app/editor/bridge/EditorOutbound.h"

#include <utility>

#include "app/editor/bridge/RecordCodec.h"

namespace kestrow::editor {
namespace {

// One call's argument object, keys in the order they are added; an absent optional adds nothing.
class Args {
 public:
  // Takes whatever is not a kf::TextView: numbers, booleans, enums, std::string, records, vectors
  // and optionals, all encoded by appendWireField. The && qualifier restricts chaining to
  // temporaries. The returned reference points into the temporary Args, which lives until the end
  // of the full expression, so a chain must be consumed in the statement that creates it.
  template <class T>
  Args&& add(std::string_view key, const T& value) && {
    appendWireField(object_, key, value);
    return std::move(*this);
  }
  // A kf::TextView argument matches both overloads equally well, and the non-template one wins, so
  // note text becomes a JSON string directly without passing through appendWireField. A
  // std::string still picks the template, because reaching this overload would take a conversion.
  Args&& add(std::string_view key, kf::TextView text) && {
    object_.append(std::string(key), kf::Json(text));
    return std::move(*this);
  }

  // Implicit, so that a finished chain can be passed straight as the args parameter of send(). It
  // moves the object out, which is why it too works only on an expiring Args. The result always
  // holds an object, even if every optional added was absent; that differs from the std::nullopt
  // of a call without parameters.
  operator std::optional<kf::Json>() && { return kf::Json(std::move(object_)); }

 private:
  kf::JsonObject object_;
};

}  // namespace

// The single exit to the executor for all operations. The name is copied into a std::string and
// the arguments and completion are moved, so the call owns what it needs if it has to wait in the
// queue. An empty completion, the default in the header, is forwarded like any other. The compiler
// does not check the name against pageMethods, so a new operation needs its entry there as well.
void EditorOutbound::send(std::string_view method, std::optional<kf::Json> args,
                          Completion completion) {
  jsExecutor_.call("editor", std::string(method), std::move(args), std::move(completion));
}

// The enum crosses the bridge as a boolean: UndoHistory::startAfresh gives "freshHistory": true,
// any other value gives false.
void EditorOutbound::setDoc(kf::TextView text, UndoHistory history, Completion completion) {
  send("setDoc", Args().add("text", text).add("freshHistory", history == UndoHistory::startAfresh),
       std::move(completion));
}

void EditorOutbound::loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges,
                                  double mainIndex, double scrollY,
                                  const std::optional<std::string>& saveKey,
                                  const std::optional<std::string>& loadKey,
                                  Completion completion) {
  // The two keys are independent of each other. With no note being left, saveKey is absent and the
  // object holds text, ranges, mainIndex, scrollY and loadKey; the page sees a missing key, not a
  // null or an empty string.
  send("loadDocument",
       Args()
           .add("text", text)
           .add("ranges", ranges)
           .add("mainIndex", mainIndex)
           .add("scrollY", scrollY)
           .add("saveKey", saveKey)
           .add("loadKey", loadKey),
       std::move(completion));
}

void EditorOutbound::setSelection(const std::vector<SelectionRange>& ranges, double mainIndex,
                                  Completion completion) {
  send("setSelection", Args().add("ranges", ranges).add("mainIndex", mainIndex),
       std::move(completion));
}

void EditorOutbound::setNoteTitle(kf::TextView title, Completion completion) {
  send("setNoteTitle", Args().add("title", title), std::move(completion));
}

void EditorOutbound::setEditable(bool editable, Completion completion) {
  send("setEditable", Args().add("editable", editable), std::move(completion));
}

// Passes std::nullopt rather than an empty Args, as do the other operations that have nothing to
// send.
void EditorOutbound::focusTitle(Completion completion) {
  send("focusTitle", std::nullopt, std::move(completion));
}

void EditorOutbound::pasteText(kf::TextView text, Completion completion) {
  send("pasteText", Args().add("text", text), std::move(completion));
}

// The line number is passed on as given, without a range check, so the caller must supply a line
// that exists, counting from 1.
void EditorOutbound::replaceLine(double lineNumber, kf::TextView newText, Completion completion) {
  send("replaceLine", Args().add("lineNumber", lineNumber).add("newText", newText),
       std::move(completion));
}

void EditorOutbound::insertLineBelow(double lineNumber, kf::TextView text, Completion completion) {
  send("insertLineBelow", Args().add("lineNumber", lineNumber).add("text", text),
       std::move(completion));
}

void EditorOutbound::deleteLine(double lineNumber, Completion completion) {
  send("deleteLine", Args().add("lineNumber", lineNumber), std::move(completion));
}

// The key here is "line", unlike the "lineNumber" of the whole-line edits above.
void EditorOutbound::replaceLineRange(double line, double from, double to, kf::TextView text,
                                      Completion completion) {
  send("replaceLineRange",
       Args().add("line", line).add("from", from).add("to", to).add("text", text),
       std::move(completion));
}

void EditorOutbound::setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops,
                                             Completion completion) {
  send("setCodeBlockDecorations", Args().add("ops", ops), std::move(completion));
}

// Sends no line range, which is what marks the list as replacing the records of the whole
// document.
void EditorOutbound::setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions,
                                              Completion completion) {
  send("setActionLineResolutions", Args().add("resolutions", resolutions), std::move(completion));
}

void EditorOutbound::replaceActionLineResolutions(
    double fromLine, double toLine, const std::vector<ActionLineResolution>& resolutions,
    Completion completion) {
  send("setActionLineResolutions",
       Args().add("resolutions", resolutions).add("fromLine", fromLine).add("toLine", toLine),
       std::move(completion));
}

void EditorOutbound::setMediaLineStates(const std::vector<MediaLineState>& states,
                                        Completion completion) {
  send("setMediaLineStates", Args().add("states", states), std::move(completion));
}

void EditorOutbound::setRemovedLines(const std::vector<double>& lines, Completion completion) {
  send("setRemovedLines", Args().add("lines", lines), std::move(completion));
}

void EditorOutbound::setNoteLinkValidity(const std::vector<kf::Text>& missingTargets,
                                         Completion completion) {
  send("setNoteLinkValidity", Args().add("missingTargets", missingTargets), std::move(completion));
}

void EditorOutbound::setSpellingMarks(const std::vector<SpellingMarkOp>& ops,
                                      Completion completion) {
  send("setSpellingMarks", Args().add("ops", ops), std::move(completion));
}

void EditorOutbound::setInitialConfig(
    const ThemeTokens& themeTokens, const ThemeOverrides& themeOverrides, bool themeIsDark,
    const EditorAppearance& appearance, const std::vector<PrefixMappingEntry>& prefixMappingEntries,
    const std::optional<std::string>& prefixMappingEscape, const EditorConfig& config,
    const std::vector<EditorShortcutBinding>& shortcuts, Completion completion) {
  // Bundles the settings that the separate setters below also send, but under longer keys:
  // themeTokens and themeIsDark here are tokens and isDark in setTheme, and prefixMappingEntries
  // and prefixMappingEscape are entries and escape in setPrefixMapping. A change to one of these
  // records affects both routes.
  send("setInitialConfig",
       Args()
           .add("themeTokens", themeTokens)
           .add("themeOverrides", themeOverrides)
           .add("themeIsDark", themeIsDark)
           .add("appearance", appearance)
           .add("prefixMappingEntries", prefixMappingEntries)
           .add("prefixMappingEscape", prefixMappingEscape)
           .add("config", config)
           .add("shortcuts", shortcuts),
       std::move(completion));
}

void EditorOutbound::setTheme(const ThemeTokens& tokens, const ThemeOverrides& themeOverrides,
                              bool isDark, Completion completion) {
  send("setTheme",
       Args().add("tokens", tokens).add("themeOverrides", themeOverrides).add("isDark", isDark),
       std::move(completion));
}

void EditorOutbound::setEditorAppearance(const EditorAppearance& appearance,
                                         Completion completion) {
  send("setEditorAppearance", Args().add("appearance", appearance), std::move(completion));
}

void EditorOutbound::setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                                      const std::optional<std::string>& escape,
                                      Completion completion) {
  // Without an escape the object carries only the entries; the key is left out.
  send("setPrefixMapping", Args().add("entries", entries).add("escape", escape),
       std::move(completion));
}

void EditorOutbound::setEditorConfig(const EditorConfig& config, Completion completion) {
  send("setEditorConfig", Args().add("config", config), std::move(completion));
}

void EditorOutbound::setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings,
                                        Completion completion) {
  send("setEditorShortcuts", Args().add("bindings", bindings), std::move(completion));
}

void EditorOutbound::invokeConfigurableCommand(const std::string& commandId,
                                               Completion completion) {
  send("invokeConfigurableCommand", Args().add("commandId", commandId), std::move(completion));
}

void EditorOutbound::dispatchViewCommand(const ViewCommandPayload& payload, Completion completion) {
  send("dispatchViewCommand", Args().add("payload", payload), std::move(completion));
}

// An empty query is still sent as a present "query" key, since the text overload adds its value
// unconditionally.
void EditorOutbound::setFindQuery(kf::TextView query, bool caseSensitive, Completion completion) {
  send("setFindQuery", Args().add("query", query).add("caseSensitive", caseSensitive),
       std::move(completion));
}

void EditorOutbound::findNextMatch(Completion completion) {
  send("findNextMatch", std::nullopt, std::move(completion));
}

void EditorOutbound::findPreviousMatch(Completion completion) {
  send("findPreviousMatch", std::nullopt, std::move(completion));
}

void EditorOutbound::setAutocompleteOptions(const std::string& requestId,
                                            const std::optional<AutocompleteResult>& result,
                                            Completion completion) {
  // The requestId is added whether or not there is a result. Without one, the object is just the
  // requestId, and the missing "result" key is how the page learns that the request yielded
  // nothing. The next two replies work the same way.
  send("setAutocompleteOptions", Args().add("requestId", requestId).add("result", result),
       std::move(completion));
}

void EditorOutbound::setMediaInsertionResult(const std::string& requestId,
                                             const std::optional<MediaInsertionResult>& result,
                                             Completion completion) {
  send("setMediaInsertionResult", Args().add("requestId", requestId).add("result", result),
       std::move(completion));
}

void EditorOutbound::setTableFormulaTotalRowResult(const std::string& requestId,
                                                   const std::optional<kf::Text>& row,
                                                   Completion completion) {
  send("setTableFormulaTotalRowResult", Args().add("requestId", requestId).add("row", row),
       std::move(completion));
}

void EditorOutbound::enablePerf(Completion completion) {
  send("enablePerf", std::nullopt, std::move(completion));
}

void EditorOutbound::queryEditorState(const std::string& requestId,
                                      EditorOutboundQueryEditorStateKind kind,
                                      std::optional<double> lineFrom, std::optional<double> lineTo,
                                      Completion completion) {
  // Each line bound is optional by itself, so a query may carry both, one or neither. The answer
  // does not come through the completion but as an inbound message with this requestId, so callers
  // with several queries open need distinct identifiers.
  send("queryEditorState",
       Args()
           .add("requestId", requestId)
           .add("kind", kind)
           .add("lineFrom", lineFrom)
           .add("lineTo", lineTo),
       std::move(completion));
}

void EditorOutbound::installMutationProbe(double durationMs, Completion completion) {
  send("installMutationProbe", Args().add("durationMs", durationMs), std::move(completion));
}

void EditorOutbound::devSynthesizeContextMenu(double line, double column, Completion completion) {
  send("devSynthesizeContextMenu", Args().add("line", line).add("column", column),
       std::move(completion));
}

void EditorOutbound::dispatchKeystroke(const std::string& key, Completion completion) {
  send("dispatchKeystroke", Args().add("key", key), std::move(completion));
}

void EditorOutbound::dispatchEditInput(const EditInputPayload& payload, Completion completion) {
  send("dispatchEditInput", Args().add("payload", payload), std::move(completion));
}

// Packs the same payload as dispatchEditInput; only the page method differs. The edit command and
// selection pairs follow the same pattern, so a key changed in one of a pair must change in the
// other.
void EditorOutbound::dispatchEditInputAcknowledged(const EditInputPayload& payload,
                                                   Completion completion) {
  send("dispatchEditInputAcknowledged", Args().add("payload", payload), std::move(completion));
}

void EditorOutbound::dispatchEditCommand(const EditCommandPayload& payload, Completion completion) {
  send("dispatchEditCommand", Args().add("payload", payload), std::move(completion));
}

void EditorOutbound::dispatchEditCommandAcknowledged(const EditCommandPayload& payload,
                                                     Completion completion) {
  send("dispatchEditCommandAcknowledged", Args().add("payload", payload), std::move(completion));
}

void EditorOutbound::setSelectionAcknowledged(const std::vector<SelectionRange>& ranges,
                                              double mainIndex, Completion completion) {
  send("setSelectionAcknowledged", Args().add("ranges", ranges).add("mainIndex", mainIndex),
       std::move(completion));
}

void EditorOutbound::dispatchMediaInsertionFixture(
    EditorOutboundDispatchMediaInsertionFixtureKind kind, const std::string& base64PNG,
    const std::optional<std::string>& mimeType, const std::optional<std::string>& filename,
    std::optional<double> dropX, std::optional<double> dropY, Completion completion) {
  // The kind does not decide which optional fields are sent: a paste given no coordinates simply
  // lacks dropX and dropY, and nothing here requires a drop to have them.
  send("dispatchMediaInsertionFixture",
       Args()
           .add("kind", kind)
           .add("base64PNG", base64PNG)
           .add("mimeType", mimeType)
           .add("filename", filename)
           .add("dropX", dropX)
           .add("dropY", dropY),
       std::move(completion));
}

// Unlike the fixture's drop position, x and y are plain numbers and are present in every call,
// even at 0.
void EditorOutbound::dropFiles(const std::vector<std::string>& fileURLs, double x, double y,
                               Completion completion) {
  send("dropFiles", Args().add("fileURLs", fileURLs).add("x", x).add("y", y),
       std::move(completion));
}

}  // namespace kestrow::editor
