#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/settings/markup/DisplaySettingsPanel.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kf {
class Defaults;
}
namespace kestrow::markup {
class ParseSettings;
}
namespace kestrow::editor {
class IgnoredSpellingWords;
}
namespace Gtk {
class DrawingArea;
class SizeGroup;
}

namespace kestrow::settings::ui {

class CalloutDraftRow;
class CalloutSettingsRow;
class ContentRowView;
class SettingsToggle;
class EditorOnlyRow;
class EscapeRow;
class IgnoredWordsSettingsRow;
class SettingsPickerRow;
class SettingsResetButton;
class SettingsSection;

// The Markup tab: the "Content Types" section (promoted tier, ordinary rows, demoted tier and
// the legend of the row controls), "Editor-Only Prefixes", "Callouts", "Syntax Features" (with
// the ignored spelling words), "Tables", "Autocomplete", "Localization" and "Reset to
// Defaults". The rows of the two tiers drag by their handle into another order, and offer
// "Move Up" and "Move Down" in their context menu and on Alt+Up and Alt+Down. Rows are made
// once per entry and placed again after every change. Main thread.
class DisplaySettingsPanelView : public Gtk::Box, public ThemedSettingsWidget {
 public:
  // Borrows `store`, `parseSettings` (may be null) and `ignoredWords` (null: the
  // application's list); owns `renderHost` (may be null).
  DisplaySettingsPanelView(kf::Defaults& store, std::unique_ptr<DisplayRenderHost> renderHost,
                           markup::ParseSettings* parseSettings, themes::Theme theme,
                           editor::IgnoredSpellingWords* ignoredWords = nullptr);
  ~DisplaySettingsPanelView() override;

  // The list's own style; its rows and sections are handed the theme on their own.
  void setTheme(themes::Theme theme) override;

  [[nodiscard]] DisplaySettingsPanel& model() { return *model_; }
  // The row of an entry while it is shown; null otherwise.
  [[nodiscard]] ContentRowView* row(const kf::Text& key) const;
  // The boxes of the three groups of rows, top to bottom.
  [[nodiscard]] Gtk::Box& tierBox(ContentTier tier) {
    return tier == ContentTier::uplift ? uplifted_ : downcast_;
  }
  [[nodiscard]] Gtk::Box& ordinaryBox() { return middle_; }
  [[nodiscard]] SettingsResetButton& resetButton() { return *reset_; }
  // The editor-only prefix row of a type; null for other types.
  [[nodiscard]] EditorOnlyRow* editorOnlyRow(markup::ItemType type) const;
  [[nodiscard]] EscapeRow& escapeRow() { return *escapeRow_; }
  // The Callouts list: a stored callout's row while it is shown (null otherwise), the draft
  // row while a callout is being made, and the buttons under the list.
  [[nodiscard]] CalloutSettingsRow* calloutRow(const kf::Text& calloutId) const;
  [[nodiscard]] CalloutDraftRow* draftRow() const { return draftRow_.get(); }
  [[nodiscard]] Gtk::Button& newCalloutButton() { return newCallout_; }
  [[nodiscard]] Gtk::Button& restoreBuiltInsButton() { return restoreBuiltIns_; }
  [[nodiscard]] SettingsToggle& syntaxToggle(SyntaxFeature feature) {
    return *syntaxToggles_.at(static_cast<size_t>(feature));
  }
  [[nodiscard]] IgnoredWordsSettingsRow& ignoredWordsRow() { return *ignoredWords_; }
  [[nodiscard]] SettingsPickerRow& tableFormatRow() { return *tableFormat_; }
  // The switch of an autocomplete setting ("syntaxHintsEnabled", "autocompleteMedia", …);
  // null for another key.
  [[nodiscard]] SettingsToggle* autocompleteToggle(const std::string& key) const;
  // The Localization pickers, top to bottom.
  [[nodiscard]] const std::vector<std::unique_ptr<SettingsPickerRow>>& localizationRows() const {
    return localizationRows_;
  }
  // The Alt+Up and Alt+Down of a tier row (public for tests); false where nothing moves.
  bool moveRow(const kf::Text& key, int step);

  class Slot;

 private:
  void refresh();
  void placeRows(Gtk::Box& box, const std::vector<ContentEntry>& entries,
                 std::optional<ContentTier> tier);
  Slot* slotFor(const ContentEntry& entry);
  void reportFrames(ContentTier tier);
  void applyOffsets(ContentTier tier);
  void buildLegend();
  void buildEditorOnlySection();
  void refreshEditorOnlyRows();
  void buildCalloutsSection();
  void buildSyntaxFeaturesSection(editor::IgnoredSpellingWords& ignoredWords);
  void refreshSyntaxFeatures();
  void buildTablesSection();
  void buildAutocompleteSection();
  void refreshAutocomplete();
  void buildLocalizationSection();
  void refreshPickers();
  void refreshCallouts();
  // A row whose own button led to its removal goes once that signal is over.
  void retire(std::unique_ptr<Gtk::Widget> widget);

  std::unique_ptr<DisplayRenderHost> renderHost_;
  std::unique_ptr<DisplaySettingsPanel> model_;
  themes::Theme theme_;
  std::unique_ptr<SettingsSection> contentTypes_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box uplifted_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box middle_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box downcast_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box legend_{Gtk::Orientation::HORIZONTAL, 4};
  std::vector<Gtk::DrawingArea*> legendMarkers_;
  std::unique_ptr<SettingsSection> editorOnly_;
  Gtk::Box editorOnlyList_{Gtk::Orientation::VERTICAL, 8};
  std::vector<std::unique_ptr<EditorOnlyRow>> editorOnlyRows_;
  std::unique_ptr<EscapeRow> escapeRow_;
  std::unique_ptr<SettingsSection> callouts_;
  Gtk::Box calloutList_{Gtk::Orientation::VERTICAL, 0};
  std::map<kf::Text, std::unique_ptr<CalloutSettingsRow>> calloutRows_;
  std::unique_ptr<CalloutDraftRow> draftRow_;
  kf::Text draftId_;
  Gtk::Box calloutButtons_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button newCallout_;
  Gtk::Button restoreBuiltIns_;
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;
  sigc::connection retiredIdle_;
  std::unique_ptr<SettingsSection> syntaxFeatures_;
  std::vector<std::unique_ptr<SettingsToggle>> syntaxToggles_;
  std::unique_ptr<IgnoredWordsSettingsRow> ignoredWords_;
  std::unique_ptr<SettingsSection> tables_;
  std::unique_ptr<SettingsPickerRow> tableFormat_;
  std::unique_ptr<SettingsSection> autocomplete_;
  std::vector<std::pair<std::string, std::unique_ptr<SettingsToggle>>> autocompleteToggles_;
  std::unique_ptr<SettingsSection> localization_;
  Glib::RefPtr<Gtk::SizeGroup> localizationLabels_;
  Glib::RefPtr<Gtk::SizeGroup> localizationDropDowns_;
  std::vector<std::unique_ptr<SettingsPickerRow>> localizationRows_;
  std::unique_ptr<SettingsResetButton> reset_;
  std::map<kf::Text, std::unique_ptr<Slot>> slots_;
  sigc::connection changed_;
  sigc::connection upliftDrag_;
  sigc::connection downcastDrag_;
};

}  // namespace kestrow::settings::ui
