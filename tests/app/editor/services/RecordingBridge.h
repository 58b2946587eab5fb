/*
 * Stands in for the page side of the editor bridge: it appends the arguments of some calls to
 * public lists and lets the other calls pass without effect. A test shares one instance with the
 * service it exercises, runs the service and then compares the lists with what it expects. Nothing
 * is sent back, so a test that needs the page's own state has to model it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"

// A bridge that records the page calls the editor services make (replies, line rewrites, line
// states and spelling marks) and ignores the rest.
namespace kestrow::editor::testing {

class RecordingBridge : public EditorBridgeCommands {
 public:
  // An absent result is stored as such, so a reply without a result can be told from no reply. The
  // defaulted comparison here and on the two records below lets a test compare a whole list at
  // once.
  struct Reply {
    std::string requestId;
    std::optional<MediaInsertionResult> result;
    bool operator==(const Reply&) const = default;
  };
  struct LineReplacement {
    double lineNumber = 0;
    kf::Text text;
    bool operator==(const LineReplacement&) const = default;
  };
  // A replaced range of one line.
  struct Replacement {
    double line = 0;
    double from = 0;
    double to = 0;
    kf::Text text;
    bool operator==(const Replacement&) const = default;
  };

  // Each list grows by one entry per recorded call and is not cleared here, so a reused bridge
  // still shows earlier calls. Use back() for the latest message only once one has arrived; size()
  // shows whether an update sent anything.
  std::vector<Reply> replies;
  std::vector<LineReplacement> replacedLines;
  std::vector<std::vector<MediaLineState>> mediaLineStates;
  std::vector<std::vector<int64_t>> removedLines;
  std::vector<std::vector<kf::Text>> noteLinkValidity;
  std::vector<std::vector<SpellingMarkOp>> spellingMarks;
  std::vector<Replacement> replacements;

  void setMediaInsertionResult(const std::string& requestId,
                               const std::optional<MediaInsertionResult>& result) override {
    replies.push_back({requestId, result});
  }
  void replaceLine(double lineNumber, kf::TextView newText) override {
    // The text arrives as a view and is stored as a Text, so that the record does not depend on
    // the caller's text when a test reads it later.
    replacedLines.push_back({lineNumber, kf::Text(newText)});
  }
  void setMediaLineStates(const std::vector<MediaLineState>& states) override {
    mediaLineStates.push_back(states);
  }
  void setRemovedLines(const std::vector<int64_t>& lines) override {
    removedLines.push_back(lines);
  }
  // An empty list is recorded like any other, because it is the message that takes back targets
  // reported missing before.
  void setNoteLinkValidity(const std::vector<kf::Text>& missingTargets) override {
    noteLinkValidity.push_back(missingTargets);
  }

  // An empty body leaves no trace of the call; a subclass overrides the ones it wants to observe.
  // Two methods further down, replaceLineRange and setSpellingMarks, do record.
  void setDoc(kf::TextView, UndoHistory) override {}
  void loadDocument(kf::TextView, const std::vector<SelectionRange>&, double, double,
                    const std::optional<std::string>&, const std::optional<std::string>&) override {
  }
  void setSelection(const std::vector<SelectionRange>&, double) override {}
  void setNoteTitle(kf::TextView) override {}
  void setEditable(bool) override {}
  void focusTitle() override {}
  void pasteText(kf::TextView) override {}
  void insertLineBelow(double, kf::TextView) override {}
  void deleteLine(double) override {}
  void replaceLineRange(double line, double from, double to, kf::TextView text) override {
    replacements.push_back({line, from, to, kf::Text(text)});
  }
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>&) override {}
  void setActionLineResolutions(const std::vector<ActionLineResolution>&) override {}
  void replaceActionLineResolutions(double, double,
                                    const std::vector<ActionLineResolution>&) override {}
  void setSpellingMarks(const std::vector<SpellingMarkOp>& ops) override {
    spellingMarks.push_back(ops);
  }
  void setInitialConfig(const ThemeTokens&, const ThemeOverrides&, bool, const EditorAppearance&,
                        const std::vector<PrefixMappingEntry>&, const std::optional<std::string>&,
                        const EditorConfig&, const std::vector<EditorShortcutBinding>&) override {}
  void setTheme(const ThemeTokens&, const ThemeOverrides&, bool) override {}
  void setEditorAppearance(const EditorAppearance&) override {}
  void setPrefixMapping(const std::vector<PrefixMappingEntry>&,
                        const std::optional<std::string>&) override {}
  void setEditorConfig(const EditorConfig&) override {}
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>&) override {}
  void invokeConfigurableCommand(const std::string&) override {}
  void dispatchViewCommand(const ViewCommandPayload&) override {}
  void setFindQuery(kf::TextView, bool) override {}
  void findNextMatch() override {}
  void findPreviousMatch() override {}
  void setAutocompleteOptions(const std::string&,
                              const std::optional<AutocompleteResult>&) override {}
  void setTableFormulaTotalRowResult(const std::string&, const std::optional<kf::Text>&) override {}
};

}  // namespace kestrow::editor::testing
