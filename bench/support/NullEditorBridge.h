/*
 * Implements the editor's bridge commands with empty bodies, so that code driving a page can be
 * timed without one. No call keeps state, so calls may come in any order and one object can serve
 * many iterations without a reset. Callers still pay for making the arguments they pass, which is
 * the part left to measure.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"

namespace kestrow::bench {

// A page that takes every call and sends it nowhere: what the page services build for the page
// is built, its sending is left out.
class NullEditorBridge : public editor::EditorBridgeCommands {
 public:
  // The parameters are unnamed because nothing reads them; override turns a changed signature in
  // the interface into a compile error here.
  void setDoc(kf::TextView, editor::UndoHistory) override {}
  void loadDocument(kf::TextView, const std::vector<editor::SelectionRange>&, double, double,
                    const std::optional<std::string>&, const std::optional<std::string>&) override {
  }
  void setSelection(const std::vector<editor::SelectionRange>&, double) override {}
  void setNoteTitle(kf::TextView) override {}
  void setEditable(bool) override {}
  void focusTitle() override {}
  void pasteText(kf::TextView) override {}
  void replaceLine(double, kf::TextView) override {}
  void insertLineBelow(double, kf::TextView) override {}
  void deleteLine(double) override {}
  // Positions are dropped unchecked, so one outside the note passes unnoticed.
  void replaceLineRange(double, double, double, kf::TextView) override {}
  // The operations aren't applied to a stored set, so nothing checks a later one against those
  // before it.
  void setCodeBlockDecorations(const std::vector<editor::CodeBlockDecorationOp>&) override {}
  void setActionLineResolutions(const std::vector<editor::ActionLineResolution>&) override {}
  void replaceActionLineResolutions(double, double,
                                    const std::vector<editor::ActionLineResolution>&) override {}
  void setMediaLineStates(const std::vector<editor::MediaLineState>&) override {}
  void setRemovedLines(const std::vector<int64_t>&) override {}
  void setNoteLinkValidity(const std::vector<kf::Text>&) override {}
  void setSpellingMarks(const std::vector<editor::SpellingMarkOp>&) override {}
  // None of the references is kept, so the caller may let go of the arguments as soon as the call
  // returns.
  void setInitialConfig(const editor::ThemeTokens&, const editor::ThemeOverrides&, bool,
                        const editor::EditorAppearance&,
                        const std::vector<editor::PrefixMappingEntry>&,
                        const std::optional<std::string>&, const editor::EditorConfig&,
                        const std::vector<editor::EditorShortcutBinding>&) override {}
  void setTheme(const editor::ThemeTokens&, const editor::ThemeOverrides&, bool) override {}
  void setEditorAppearance(const editor::EditorAppearance&) override {}
  void setPrefixMapping(const std::vector<editor::PrefixMappingEntry>&,
                        const std::optional<std::string>&) override {}
  void setEditorConfig(const editor::EditorConfig&) override {}
  void setEditorShortcuts(const std::vector<editor::EditorShortcutBinding>&) override {}
  void invokeConfigurableCommand(const std::string&) override {}
  void dispatchViewCommand(const editor::ViewCommandPayload&) override {}
  // The query isn't stored, so the two match calls below do nothing whether or not one was set.
  void setFindQuery(kf::TextView, bool) override {}
  void findNextMatch() override {}
  void findPreviousMatch() override {}
  // An absent result and a filled one are treated alike: neither is looked at.
  void setAutocompleteOptions(const std::string&,
                              const std::optional<editor::AutocompleteResult>&) override {}
  void setMediaInsertionResult(const std::string&,
                               const std::optional<editor::MediaInsertionResult>&) override {}
  void setTableFormulaTotalRowResult(const std::string&, const std::optional<kf::Text>&) override {}
};

}  // namespace kestrow::bench
