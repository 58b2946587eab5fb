#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorOutbound.h"
#include "app/editor/bridge/OutboundRecords.h"
#include "app/editor/bridge/UndoHistory.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// The page commands under which the editor feature services hold the bridge: document and
// editing, decorations and line states, configuration, commands and find, and the replies to the
// page's requests. Each forwards to the `EditorOutbound` operation of the same name without a
// completion; nothing the services send waits for the page. Main thread only.
class EditorBridgeCommands {
 public:
  virtual ~EditorBridgeCommands() = default;

  // Document and editing.
  virtual void setDoc(kf::TextView text, UndoHistory history) = 0;
  virtual void loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges,
                            double mainIndex, double scrollY,
                            const std::optional<std::string>& saveKey,
                            const std::optional<std::string>& loadKey) = 0;
  virtual void setSelection(const std::vector<SelectionRange>& ranges, double mainIndex) = 0;
  virtual void setNoteTitle(kf::TextView title) = 0;
  virtual void setEditable(bool editable) = 0;
  virtual void focusTitle() = 0;
  virtual void pasteText(kf::TextView text) = 0;
  virtual void replaceLine(double lineNumber, kf::TextView newText) = 0;
  virtual void insertLineBelow(double lineNumber, kf::TextView text) = 0;
  virtual void deleteLine(double lineNumber) = 0;
  virtual void replaceLineRange(double line, double from, double to, kf::TextView text) = 0;

  // Decorations and line states.
  virtual void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops) = 0;
  virtual void setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions) = 0;
  // The records of lines [fromLine, toLine] (from 1) in place of those the page holds there; its
  // other lines keep theirs, which the page moved with their text.
  virtual void replaceActionLineResolutions(
      double fromLine, double toLine, const std::vector<ActionLineResolution>& resolutions) = 0;
  virtual void setMediaLineStates(const std::vector<MediaLineState>& states) = 0;
  // 1-based line numbers as integers; the implementation sends each as a number.
  virtual void setRemovedLines(const std::vector<int64_t>& lines) = 0;
  virtual void setNoteLinkValidity(const std::vector<kf::Text>& missingTargets) = 0;
  virtual void setSpellingMarks(const std::vector<SpellingMarkOp>& ops) = 0;

  // Configuration.
  virtual void setInitialConfig(const ThemeTokens& themeTokens,
                                const ThemeOverrides& themeOverrides, bool themeIsDark,
                                const EditorAppearance& appearance,
                                const std::vector<PrefixMappingEntry>& prefixMappingEntries,
                                const std::optional<std::string>& prefixMappingEscape,
                                const EditorConfig& config,
                                const std::vector<EditorShortcutBinding>& shortcuts) = 0;
  virtual void setTheme(const ThemeTokens& tokens, const ThemeOverrides& themeOverrides,
                        bool isDark) = 0;
  virtual void setEditorAppearance(const EditorAppearance& appearance) = 0;
  virtual void setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                                const std::optional<std::string>& escape) = 0;
  virtual void setEditorConfig(const EditorConfig& config) = 0;
  virtual void setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings) = 0;

  // Commands and find.
  virtual void invokeConfigurableCommand(const std::string& commandId) = 0;
  virtual void dispatchViewCommand(const ViewCommandPayload& payload) = 0;
  virtual void setFindQuery(kf::TextView query, bool caseSensitive) = 0;
  virtual void findNextMatch() = 0;
  virtual void findPreviousMatch() = 0;

  // Replies to the page's requests, each echoing the request's identifier.
  virtual void setAutocompleteOptions(const std::string& requestId,
                                      const std::optional<AutocompleteResult>& result) = 0;
  virtual void setMediaInsertionResult(const std::string& requestId,
                                       const std::optional<MediaInsertionResult>& result) = 0;
  virtual void setTableFormulaTotalRowResult(const std::string& requestId,
                                             const std::optional<kf::Text>& row) = 0;
};

// Integer line numbers as the page's numbers.
[[nodiscard]] inline std::vector<double> removedLineNumbers(const std::vector<int64_t>& lines) {
  return std::vector<double>(lines.begin(), lines.end());
}

}  // namespace kestrow::editor
