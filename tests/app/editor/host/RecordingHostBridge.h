/*
 * Stands in for the page's side of the bridge: every override appends its own name to one shared
 * list, and those whose arguments the tests compare also copy them into a list of their own.
 * Nothing is sent back to the host, so a test that needs a page reaction has to put the message on
 * the host's stream itself. The lists only grow; a test clears the ones it wants to start afresh.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"

// A bridge that records every page call the editor hosts and their services make: the replies
// with their payloads, the configuration and commands, and the name of every call in order.
namespace kestrow::editor::testing {

class RecordingHostBridge : public EditorBridgeCommands {
 public:
  struct AutocompleteReply {
    std::string requestId;
    std::optional<AutocompleteResult> result;
  };
  // A row of nullopt is still an answer. The size of the list tells "answered with nothing" from
  // "not answered".
  struct TotalRowReply {
    std::string requestId;
    std::optional<kf::Text> row;
  };
  // Owns a copy of the text, because the view passed to loadDocument need not outlive the call.
  struct Loaded {
    kf::Text text;
    std::vector<SelectionRange> ranges;
  };

  // One entry per call, across all methods, in the order made. Clearing it leaves the payload
  // lists alone, so earlier configurations and documents can still be found in them.
  std::vector<std::string> calls;
  std::vector<AutocompleteReply> autocompleteReplies;
  std::vector<TotalRowReply> totalRows;
  // Filled together with initialShortcuts, so the same index in both belongs to one call.
  std::vector<EditorConfig> initialConfigs;
  std::vector<std::vector<EditorShortcutBinding>> initialShortcuts;
  std::vector<std::string> commands;
  std::vector<ViewCommandPayload> viewCommands;
  std::vector<std::vector<SelectionRange>> selections;
  // Runs in step with setDocHistories: entry n of both comes from the same setDoc call.
  std::vector<kf::Text> setDocs;
  std::vector<UndoHistory> setDocHistories;
  std::vector<Loaded> loadedDocuments;

  // Compares whole names, so "setEditorConfig" does not count "setEditorShortcuts". A name that
  // was not called, or is misspelt in the test, gives 0.
  [[nodiscard]] std::size_t count(const std::string& call) const {
    std::size_t n = 0;
    for (const auto& name : calls) n += name == call ? 1 : 0;
    return n;
  }

  void setDoc(kf::TextView text, UndoHistory history) override {
    calls.push_back("setDoc");
    // Builds an owning text from the view; a stored view could dangle once the caller's text is
    // gone.
    setDocs.emplace_back(text);
    setDocHistories.push_back(history);
  }
  void loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges, double, double,
                    const std::optional<std::string>&, const std::optional<std::string>&) override {
    // Named apart from setDoc, which lets a test tell a full reload from a plain replacement of
    // the text.
    calls.push_back("loadDocument");
    loadedDocuments.push_back({kf::Text(text), ranges});
  }
  void setSelection(const std::vector<SelectionRange>& ranges, double) override {
    calls.push_back("setSelection");
    selections.push_back(ranges);
  }
  void setNoteTitle(kf::TextView) override { calls.push_back("setNoteTitle"); }
  void setEditable(bool) override { calls.push_back("setEditable"); }
  void focusTitle() override { calls.push_back("focusTitle"); }
  void pasteText(kf::TextView text) override {
    calls.push_back("pasteText");
    pasted.emplace_back(text);
  }
  std::vector<kf::Text> pasted;
  // The line edits record their name only. A test that needs their arguments has to add a list
  // like the ones above.
  void replaceLine(double, kf::TextView) override { calls.push_back("replaceLine"); }
  void insertLineBelow(double, kf::TextView) override { calls.push_back("insertLineBelow"); }
  void deleteLine(double) override { calls.push_back("deleteLine"); }
  void replaceLineRange(double, double, double, kf::TextView) override {
    calls.push_back("replaceLineRange");
  }
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>&) override {
    calls.push_back("setCodeBlockDecorations");
  }
  void setActionLineResolutions(const std::vector<ActionLineResolution>&) override {
    calls.push_back("setActionLineResolutions");
  }
  void replaceActionLineResolutions(double, double,
                                    const std::vector<ActionLineResolution>&) override {
    calls.push_back("replaceActionLineResolutions");
  }
  void setMediaLineStates(const std::vector<MediaLineState>&) override {
    calls.push_back("setMediaLineStates");
  }
  void setRemovedLines(const std::vector<int64_t>&) override { calls.push_back("setRemovedLines"); }
  void setNoteLinkValidity(const std::vector<kf::Text>&) override {
    calls.push_back("setNoteLinkValidity");
  }
  void setSpellingMarks(const std::vector<SpellingMarkOp>&) override {
    calls.push_back("setSpellingMarks");
  }
  // Of the eight arguments only the configuration and the shortcut bindings are kept.
  void setInitialConfig(const ThemeTokens&, const ThemeOverrides&, bool, const EditorAppearance&,
                        const std::vector<PrefixMappingEntry>&, const std::optional<std::string>&,
                        const EditorConfig& config,
                        const std::vector<EditorShortcutBinding>& shortcuts) override {
    calls.push_back("setInitialConfig");
    initialConfigs.push_back(config);
    initialShortcuts.push_back(shortcuts);
  }
  void setTheme(const ThemeTokens&, const ThemeOverrides&, bool) override {
    calls.push_back("setTheme");
  }
  void setEditorAppearance(const EditorAppearance&) override {
    calls.push_back("setEditorAppearance");
  }
  void setPrefixMapping(const std::vector<PrefixMappingEntry>&,
                        const std::optional<std::string>&) override {
    calls.push_back("setPrefixMapping");
  }
  // Adds nothing to initialConfigs, so that list holds just what setInitialConfig sent.
  void setEditorConfig(const EditorConfig&) override { calls.push_back("setEditorConfig"); }
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>&) override {
    calls.push_back("setEditorShortcuts");
  }
  void invokeConfigurableCommand(const std::string& commandId) override {
    calls.push_back("invokeConfigurableCommand");
    commands.push_back(commandId);
  }
  void dispatchViewCommand(const ViewCommandPayload& payload) override {
    calls.push_back("dispatchViewCommand");
    viewCommands.push_back(payload);
  }
  void setFindQuery(kf::TextView, bool) override { calls.push_back("setFindQuery"); }
  void findNextMatch() override { calls.push_back("findNextMatch"); }
  void findPreviousMatch() override { calls.push_back("findPreviousMatch"); }
  void setAutocompleteOptions(const std::string& requestId,
                              const std::optional<AutocompleteResult>& result) override {
    calls.push_back("setAutocompleteOptions");
    // The id is kept beside the result so that a reply can be matched to its request, and an empty
    // result is recorded as well.
    autocompleteReplies.push_back({requestId, result});
  }
  void setMediaInsertionResult(const std::string&,
                               const std::optional<MediaInsertionResult>&) override {
    calls.push_back("setMediaInsertionResult");
  }
  void setTableFormulaTotalRowResult(const std::string& requestId,
                                     const std::optional<kf::Text>& row) override {
    calls.push_back("setTableFormulaTotalRowResult");
    totalRows.push_back({requestId, row});
  }
};

}  // namespace kestrow::editor::testing
