/*
 * Takes the place of the editor page's command interface in spelling tests. Two overrides copy
 * what they are given into public vectors and the others do nothing, so a test can run a service
 * and then read what it sent, in the order of the calls. The vectors grow until the test clears
 * them.
 */
#pragma once

#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"

namespace kestrow::editor::testing {

// Records the spelling marks and line replacements the services send; ignores the rest.
class RecordingBridge final : public EditorBridgeCommands {
 public:
  // One line replacement as it was sent. The positions stay doubles, as the command passes them,
  // so a test compares them unconverted.
  struct Replacement {
    double line = 0;
    double from = 0;
    double to = 0;
    // An owned copy: the command gets a view, whose characters may be gone by the time a test
    // looks.
    kf::Text text;
    // Lets a test compare a whole vector of replacements with ==.
    bool operator==(const Replacement&) const = default;
  };
  // One inner vector for each call, not flattened, so two calls with one op each differ from one
  // call with two. A call with no ops is kept as an empty entry.
  std::vector<std::vector<SpellingMarkOp>> spellingMarks;
  std::vector<Replacement> replacements;

  // Here and below, a parameter name inside a comment keeps the signature readable without a
  // warning about an unused parameter.
  void setDoc(kf::TextView /*text*/) override {}
  void loadDocument(kf::TextView /*text*/, const std::vector<SelectionRange>& /*ranges*/,
                    double /*mainIndex*/, double /*scrollY*/,
                    const std::optional<std::string>& /*saveKey*/,
                    const std::optional<std::string>& /*loadKey*/) override {}
  void setSelection(const std::vector<SelectionRange>& /*ranges*/, double /*mainIndex*/) override {}
  void setNoteTitle(kf::TextView /*title*/) override {}
  void setEditable(bool /*editable*/) override {}
  void focusTitle() override {}
  void pasteText(kf::TextView /*text*/) override {}
  // Replacing a whole line leaves no trace here; replaceLineRange is the one that is recorded.
  void replaceLine(double /*lineNumber*/, kf::TextView /*newText*/) override {}
  void insertLineBelow(double /*lineNumber*/, kf::TextView /*text*/) override {}
  void deleteLine(double /*lineNumber*/) override {}
  void replaceLineRange(double line, double from, double to, kf::TextView text) override {
    replacements.push_back({line, from, to, kf::Text(text)});
  }
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& /*ops*/) override {}
  void setActionLineResolutions(const std::vector<ActionLineResolution>& /*resolutions*/) override {
  }
  void setMediaLineStates(const std::vector<MediaLineState>& /*states*/) override {}
  void setRemovedLines(const std::vector<int64_t>& /*lines*/) override {}
  void setNoteLinkValidity(const std::vector<kf::Text>& /*missingTargets*/) override {}
  // Copies the ops, so the caller may reuse or free its vector after the call.
  void setSpellingMarks(const std::vector<SpellingMarkOp>& ops) override {
    spellingMarks.push_back(ops);
  }
  void setInitialConfig(const ThemeTokens& /*themeTokens*/,
                        const ThemeOverrides& /*themeOverrides*/, bool /*themeIsDark*/,
                        const EditorAppearance& /*appearance*/,
                        const std::vector<PrefixMappingEntry>& /*prefixMappingEntries*/,
                        const std::optional<std::string>& /*prefixMappingEscape*/,
                        const EditorConfig& /*config*/,
                        const std::vector<EditorShortcutBinding>& /*shortcuts*/) override {}
  void setTheme(const ThemeTokens& /*tokens*/, const ThemeOverrides& /*themeOverrides*/,
                bool /*isDark*/) override {}
  void setEditorAppearance(const EditorAppearance& /*appearance*/) override {}
  void setPrefixMapping(const std::vector<PrefixMappingEntry>& /*entries*/,
                        const std::optional<std::string>& /*escape*/) override {}
  void setEditorConfig(const EditorConfig& /*config*/) override {}
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>& /*bindings*/) override {}
  void invokeConfigurableCommand(const std::string& /*commandId*/) override {}
  void dispatchViewCommand(const ViewCommandPayload& /*payload*/) override {}
  void setFindQuery(kf::TextView /*query*/, bool /*caseSensitive*/) override {}
  void findNextMatch() override {}
  void findPreviousMatch() override {}
  // Results that belong to a request id are dropped too, so this class can't show whether a
  // request was answered.
  void setAutocompleteOptions(const std::string& /*requestId*/,
                              const std::optional<AutocompleteResult>& /*result*/) override {}
  void setMediaInsertionResult(const std::string& /*requestId*/,
                               const std::optional<MediaInsertionResult>& /*result*/) override {}
  void setTableFormulaTotalRowResult(const std::string& /*requestId*/,
                                     const std::optional<kf::Text>& /*row*/) override {}
};

}  // namespace kestrow::editor::testing
