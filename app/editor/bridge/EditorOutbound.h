#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "app/editor/bridge/InboundMessage.h"
#include "app/editor/bridge/OutboundRecords.h"
#include "app/editor/bridge/UndoHistory.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// The editor's CSS custom-property values keyed by property name.
using ThemeTokens = std::map<std::string, std::string>;
// CSS declarations (property to value) keyed by the editor selector they apply to.
using ThemeOverrides = std::map<std::string, std::map<std::string, std::string>>;

using EditorOutboundQueryEditorStateKind = EditorStateKind;

enum class EditorOutboundDispatchMediaInsertionFixtureKind { drop, paste };
template <>
struct EnumNames<EditorOutboundDispatchMediaInsertionFixtureKind> {
  static constexpr std::array<std::string_view, 2> names = {"drop", "paste"};
};

// One operation per method of the page object "editor": each packs its parameters into one
// JSON object (keys as named, optional ones only when present) and hands it to the executor,
// which queues it until the page is ready. Nothing is logged, counted or suppressed here:
// repeated calls all reach the page. Every answer the native side needs comes back as an
// inbound message carrying the request's "requestId". Main thread only.
class EditorOutbound {
 public:
  // The page methods, one per operation below, in the order of the groups.
  static constexpr std::array<std::string_view, 43> pageMethods = {
      "setDoc",
      "loadDocument",
      "setSelection",
      "setNoteTitle",
      "setEditable",
      "focusTitle",
      "pasteText",
      "replaceLine",
      "insertLineBelow",
      "deleteLine",
      "replaceLineRange",
      "setCodeBlockDecorations",
      "setActionLineResolutions",
      "setMediaLineStates",
      "setRemovedLines",
      "setNoteLinkValidity",
      "setSpellingMarks",
      "setInitialConfig",
      "setTheme",
      "setEditorAppearance",
      "setPrefixMapping",
      "setEditorConfig",
      "setEditorShortcuts",
      "invokeConfigurableCommand",
      "dispatchViewCommand",
      "setFindQuery",
      "findNextMatch",
      "findPreviousMatch",
      "setAutocompleteOptions",
      "setMediaInsertionResult",
      "setTableFormulaTotalRowResult",
      "enablePerf",
      "queryEditorState",
      "installMutationProbe",
      "devSynthesizeContextMenu",
      "dispatchKeystroke",
      "dispatchEditInput",
      "dispatchEditInputAcknowledged",
      "dispatchEditCommand",
      "dispatchEditCommandAcknowledged",
      "setSelectionAcknowledged",
      "dispatchMediaInsertionFixture",
      "dropFiles",
  };

  // Borrows the executor, which must outlive this object.
  explicit EditorOutbound(BridgeJSExecutor& jsExecutor) : jsExecutor_(jsExecutor) {}
  EditorOutbound(const EditorOutbound&) = delete;
  EditorOutbound& operator=(const EditorOutbound&) = delete;

  using Completion = BridgeJSCompletion;

  // Document and editing. Line numbers are 1-based; "saveKey" and "loadKey" name the note being
  // left and the one being opened.
  void setDoc(kf::TextView text, UndoHistory history, Completion completion = {});
  void loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges, double mainIndex,
                    double scrollY, const std::optional<std::string>& saveKey,
                    const std::optional<std::string>& loadKey, Completion completion = {});
  void setSelection(const std::vector<SelectionRange>& ranges, double mainIndex,
                    Completion completion = {});
  void setNoteTitle(kf::TextView title, Completion completion = {});
  void setEditable(bool editable, Completion completion = {});
  void focusTitle(Completion completion = {});
  void pasteText(kf::TextView text, Completion completion = {});
  void replaceLine(double lineNumber, kf::TextView newText, Completion completion = {});
  void insertLineBelow(double lineNumber, kf::TextView text, Completion completion = {});
  void deleteLine(double lineNumber, Completion completion = {});
  void replaceLineRange(double line, double from, double to, kf::TextView text,
                        Completion completion = {});

  // Decorations and line states.
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops,
                               Completion completion = {});
  void setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions,
                                Completion completion = {});
  // "setActionLineResolutions" for lines [fromLine, toLine] alone.
  void replaceActionLineResolutions(double fromLine, double toLine,
                                    const std::vector<ActionLineResolution>& resolutions,
                                    Completion completion = {});
  void setMediaLineStates(const std::vector<MediaLineState>& states, Completion completion = {});
  void setRemovedLines(const std::vector<double>& lines, Completion completion = {});
  void setNoteLinkValidity(const std::vector<kf::Text>& missingTargets, Completion completion = {});
  void setSpellingMarks(const std::vector<SpellingMarkOp>& ops, Completion completion = {});

  // Configuration.
  void setInitialConfig(const ThemeTokens& themeTokens, const ThemeOverrides& themeOverrides,
                        bool themeIsDark, const EditorAppearance& appearance,
                        const std::vector<PrefixMappingEntry>& prefixMappingEntries,
                        const std::optional<std::string>& prefixMappingEscape,
                        const EditorConfig& config,
                        const std::vector<EditorShortcutBinding>& shortcuts,
                        Completion completion = {});
  void setTheme(const ThemeTokens& tokens, const ThemeOverrides& themeOverrides, bool isDark,
                Completion completion = {});
  void setEditorAppearance(const EditorAppearance& appearance, Completion completion = {});
  void setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                        const std::optional<std::string>& escape, Completion completion = {});
  void setEditorConfig(const EditorConfig& config, Completion completion = {});
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings,
                          Completion completion = {});

  // Commands and find.
  void invokeConfigurableCommand(const std::string& commandId, Completion completion = {});
  void dispatchViewCommand(const ViewCommandPayload& payload, Completion completion = {});
  void setFindQuery(kf::TextView query, bool caseSensitive, Completion completion = {});
  void findNextMatch(Completion completion = {});
  void findPreviousMatch(Completion completion = {});

  // Replies to the page's requests; an absent result or row still answers the request.
  void setAutocompleteOptions(const std::string& requestId,
                              const std::optional<AutocompleteResult>& result,
                              Completion completion = {});
  void setMediaInsertionResult(const std::string& requestId,
                               const std::optional<MediaInsertionResult>& result,
                               Completion completion = {});
  void setTableFormulaTotalRowResult(const std::string& requestId,
                                     const std::optional<kf::Text>& row,
                                     Completion completion = {});

  // Diagnostics and scripted input: no component of the application sends these.
  void enablePerf(Completion completion = {});
  void queryEditorState(const std::string& requestId, EditorOutboundQueryEditorStateKind kind,
                        std::optional<double> lineFrom, std::optional<double> lineTo,
                        Completion completion = {});
  void installMutationProbe(double durationMs, Completion completion = {});
  void devSynthesizeContextMenu(double line, double column, Completion completion = {});
  void dispatchKeystroke(const std::string& key, Completion completion = {});
  void dispatchEditInput(const EditInputPayload& payload, Completion completion = {});
  void dispatchEditInputAcknowledged(const EditInputPayload& payload, Completion completion = {});
  void dispatchEditCommand(const EditCommandPayload& payload, Completion completion = {});
  void dispatchEditCommandAcknowledged(const EditCommandPayload& payload,
                                       Completion completion = {});
  void setSelectionAcknowledged(const std::vector<SelectionRange>& ranges, double mainIndex,
                                Completion completion = {});
  void dispatchMediaInsertionFixture(EditorOutboundDispatchMediaInsertionFixtureKind kind,
                                     const std::string& base64PNG,
                                     const std::optional<std::string>& mimeType,
                                     const std::optional<std::string>& filename,
                                     std::optional<double> dropX, std::optional<double> dropY,
                                     Completion completion = {});
  // Files dropped onto the view, as file URLs, at (x, y) in the page's CSS pixels from the top
  // left of the view: the web view keeps the URLs of dropped files from the page's own drop
  // event, so native code receives the drop and the page stores the files as if it had.
  void dropFiles(const std::vector<std::string>& fileURLs, double x, double y,
                 Completion completion = {});

 private:
  void send(std::string_view method, std::optional<kf::Json> args, Completion completion);

  BridgeJSExecutor& jsExecutor_;
};

}  // namespace kestrow::editor
