#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/commands/ReorderController.h"
#include "app/rendered/DisplayPreference.h"
#include "app/rendered/settings/SettingsPicker.h"
#include "app/settings/markup/ContentEntry.h"
#include "app/vault/VaultSettings.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::markup {
class ParseSettings;
}

namespace kestrow::settings {

// The switches of the "Syntax Features" section, in the order they are shown.
enum class SyntaxFeature {
  multiLineBlocks,
  listContinuation,
  inlineFormatting,
  smartTypography,
  spellCheck,
  completedTasksDisappear,
};

// What the markup settings reach of the window they were opened from: the note active there
// and the application's open notes. Main thread.
class DisplayRenderHost {
 public:
  virtual ~DisplayRenderHost() = default;
  [[nodiscard]] virtual bool hasActiveNote() const = 0;
  // The active note's own display preference; none without a note or while it has none.
  [[nodiscard]] virtual std::optional<rendered::DisplayPreference> activePreference() const = 0;
  // The active note's operations: each stores the note's preference and renders it again.
  virtual void toggleHidden(const kf::Text& key) = 0;
  virtual void toggleUplifted(const kf::Text& key) = 0;
  virtual void toggleDowncast(const kf::Text& key) = 0;
  virtual void setCategoryOrder(std::vector<kf::Text> order) = 0;
  // The bound vault's default lists become these, so its notes without a preference of their
  // own follow them; nothing without a bound vault.
  virtual void writeVaultDefaults(const rendered::DisplayPreference& lists) = 0;
  // Loads and renders the active note of every window again; `emptyParseCache` first drops
  // the parsed notes.
  virtual void refreshOpenNotes(bool emptyParseCache) = 0;
  // `changed` runs after the active note, or its display preference, changed.
  [[nodiscard]] virtual sigc::connection observeActiveNote(std::function<void()> changed) = 0;

  // The bound vault's settings file, where its math input convention lives: what it holds (the
  // defaults when it cannot be read or decoded); none while no vault is bound.
  [[nodiscard]] virtual std::optional<vault::VaultSettings> loadVaultSettings() const = 0;
  // Writes the bound vault's settings file; the failure's description when it was not written.
  [[nodiscard]] virtual kf::Expected<void, std::string> saveVaultSettings(
      const vault::VaultSettings& settings) = 0;
  // The window's rendered notes take `settings` (nothing while the window has none).
  virtual void updateVaultSettings(const vault::VaultSettings& settings) = 0;
  // The window's active note is read from the vault again and rebuilt; nothing without one.
  virtual void reloadActiveNote() = 0;
  // The convention every math evaluation of the process reads from now on.
  virtual void setCurrentMathInputConvention(vault::MathInputConvention convention) = 0;
};

// One switch of the "Autocomplete" section: the setting it writes (a Boolean, on unless stored
// off) with its title and help.
struct AutocompleteRow {
  std::string key;
  kf::Text title;
  kf::Text help;
  bool operator==(const AutocompleteRow&) const = default;
};

// The markup settings behind the Markup tab: the stored display and markup settings (in the
// user-defaults store, under the keys every reader uses) and the content types list with its
// promoted and demoted tiers. Every change goes to the store and, while a note is active in
// the window, to that note. The lists are kept as compact JSON arrays of strings; a stored
// text that does not decode reads as the empty list and is replaced on the next write of it.
// Main thread.
class DisplaySettingsPanel {
 public:
  // The stored keys this panel owns besides the category lists.
  static constexpr const char* disabledPrefixesKey = "disabledPrefixes";
  static constexpr const char* defaultTableFormatKey = "defaultTableFormat";
  static constexpr const char* decimalSeparatorKey = "localeDecimalSeparator";

  // Borrows all three; `renderHost` and `parseSettings` may be null.
  DisplaySettingsPanel(kf::Defaults& store, DisplayRenderHost* renderHost,
                       markup::ParseSettings* parseSettings);
  ~DisplaySettingsPanel();
  DisplaySettingsPanel(const DisplaySettingsPanel&) = delete;
  DisplaySettingsPanel& operator=(const DisplaySettingsPanel&) = delete;

  // Emitted after anything the content types list shows changed.
  sigc::signal<void()> changed;

  // What the panel does when it is shown: the list is built, the tiers' move handlers are set
  // and the active note and the store are followed.
  void appear();

  // ---- Stored settings
  [[nodiscard]] markup::PrefixMapping prefixMapping() const;
  void setPrefixMapping(const markup::PrefixMapping& mapping);
  [[nodiscard]] markup::CalloutStore calloutStore() const;
  [[nodiscard]] std::vector<kf::Text> storedList(const char* key) const;

  // ---- Editor-only prefixes
  // The types whose lines never become content blocks, in the order their rows are shown.
  [[nodiscard]] static const std::vector<markup::ItemType>& editorOnlyTypes();
  [[nodiscard]] bool isTypeDisabled(markup::ItemType type) const;

  // ---- Callouts
  // The delay before a new callout's draft shows when an open editor closes first.
  static constexpr double draftDelaySeconds = 0.18;
  void setCalloutStore(const markup::CalloutStore& callouts);
  [[nodiscard]] const std::optional<kf::Text>& expandedCalloutId() const {
    return expandedCalloutId_;
  }
  [[nodiscard]] const std::optional<markup::CalloutDefinition>& newCalloutDraft() const {
    return newCalloutDraft_;
  }
  // The draft as its row edits it; nothing while no draft exists.
  void updateDraft(const markup::CalloutDefinition& draft);
  // "Restore Built-ins" is offered while a built-in callout is missing from the store.
  [[nodiscard]] bool canRestoreBuiltIns() const;
  void startNewCallout();
  void cancelDraft();
  // After the draft row stored the definition and its prefix: the new callout is promoted
  // (in the active note and the stored defaults) and appended to the order; the editors close.
  void finishAddingCallout();
  void toggleCalloutExpanded(const kf::Text& calloutId);
  void deleteCallout(const markup::CalloutDefinition& callout);
  void restoreBuiltInCallouts();
  void closeCalloutEditors();

  // ---- Syntax features
  // Every switch reads "on" while its feature works; some keys store the opposite.
  [[nodiscard]] bool isSyntaxFeatureOn(SyntaxFeature feature) const;
  // Switching multi-line blocks off also disables the table prefix.
  void setSyntaxFeatureOn(SyntaxFeature feature, bool on);
  // The help of "Completed Tasks Disappear", naming the completion prefix.
  [[nodiscard]] kf::Text completedTasksHelp() const;

  // ---- Tables
  // The formats offered as the default table format, each titled by its name.
  [[nodiscard]] static std::vector<rendered::SettingsPickerOption<std::string>>
  tableFormatOptions();
  // "Default table format", bound to "defaultTableFormat" ("kestrow" while absent).
  [[nodiscard]] rendered::SettingsPicker<std::string> tableFormatPicker();

  // ---- Localization
  // The six pickers of the section: the decimal separator, the vault's math input convention,
  // the thousands separator, the quote style, the date and the time format. The locale
  // settings read "auto" while absent. The pickers call back into the panel, which outlives
  // them.
  [[nodiscard]] std::vector<rendered::SettingsPicker<std::string>> localizationSection();
  // The vault's convention as its picker shows it: "auto", "canonical" or "commaDecimal".
  [[nodiscard]] const std::string& mathInputConventionRaw() const {
    return mathInputConventionRaw_;
  }
  // Takes the picker's choice: the process-wide convention follows at once, the vault's
  // settings file when it holds another one, and the window's notes are read again. Without a
  // bound vault only the picker and the process-wide convention change. Any other text than
  // the three values changes nothing.
  void setMathInputConvention(const std::string& raw);
  // Reads the bound vault's convention into the picker; nothing without a vault.
  void loadMathInputConvention();

  // ---- Autocomplete
  // "Syntax hints" and the ten kinds of suggestion, their help naming the current prefixes.
  [[nodiscard]] std::vector<AutocompleteRow> autocompleteSection() const;
  [[nodiscard]] bool isSwitchOn(const std::string& key) const;
  void setSwitchOn(const std::string& key, bool on);

  // ---- Entries
  // The twelve listed item types, the stored custom callouts just before plainText.
  [[nodiscard]] static std::vector<ContentEntry> defaultEntries(const markup::CalloutStore& store);
  [[nodiscard]] std::vector<ContentEntry> defaultEntries() const;
  void rebuildOrderedEntries();
  [[nodiscard]] const std::vector<ContentEntry>& orderedEntries() const { return ordered_; }

  [[nodiscard]] std::set<kf::Text> hiddenKeys() const;
  [[nodiscard]] std::set<kf::Text> upliftedKeys() const;
  [[nodiscard]] std::set<kf::Text> downcastKeys() const;
  [[nodiscard]] std::set<kf::Text> disabledKeys() const;
  [[nodiscard]] std::vector<ContentEntry> upliftedEntries() const;
  // Neither promoted nor demoted, plainText last.
  [[nodiscard]] std::vector<ContentEntry> middleEntries() const;
  [[nodiscard]] std::vector<ContentEntry> downcastEntries() const;
  [[nodiscard]] std::vector<ContentEntry> tierEntries(ContentTier tier) const;

  [[nodiscard]] commands::ReorderController<kf::Text>& controller(ContentTier tier) {
    return tier == ContentTier::uplift ? upliftController_ : downcastController_;
  }
  [[nodiscard]] bool isDragging() const {
    return upliftController_.isDragging() || downcastController_.isDragging();
  }

  // ---- Row actions
  void moveWithinTier(ContentTier tier, int64_t from, int64_t to);
  void persistEntryOrder();
  void toggleHidden(const kf::Text& key);
  void toggleUplift(const ContentEntry& entry);
  void toggleDowncast(const ContentEntry& entry);
  void toggleTypeDisabled(markup::ItemType type);
  void toggleDisabled(const kf::Text& key);
  void repositionAfterTierChange(const ContentEntry& entry, const std::set<kf::Text>& uplifted,
                                 const std::set<kf::Text>& downcast);
  void moveUpInTier(int64_t index, int64_t count, ContentTier tier);
  void moveDownInTier(int64_t index, int64_t count, ContentTier tier);

  // "Reset to Defaults".
  void resetToDefaults();

 private:
  enum class TierMove { up, down };
  [[nodiscard]] bool hasNote() const { return renderHost_ && renderHost_->hasActiveNote(); }
  [[nodiscard]] std::optional<rendered::DisplayPreference> notePreference() const;
  void writeList(const char* key, const std::vector<kf::Text>& list);
  // The application-wide lists were written: the bound vault's defaults follow.
  void mirrorToVault();
  void storeChanged(const std::string& key);
  void activeNoteChanged();

  void showDraft(markup::CalloutDefinition draft);
  [[nodiscard]] std::string storedText(const char* key, const char* absent) const;
  [[nodiscard]] rendered::SettingsPickerBinding<std::string> storedTextBinding(const char* key);

  kf::Defaults& store_;
  DisplayRenderHost* renderHost_;
  markup::ParseSettings* parseSettings_;
  std::vector<ContentEntry> ordered_;
  commands::ReorderController<kf::Text> upliftController_;
  commands::ReorderController<kf::Text> downcastController_;
  std::optional<std::string> lastTableFormat_;
  std::optional<std::string> lastDisabledPrefixes_;
  std::optional<std::vector<kf::Text>> lastNoteOrder_;
  std::optional<kf::Text> expandedCalloutId_;
  std::optional<markup::CalloutDefinition> newCalloutDraft_;
  std::string mathInputConventionRaw_ = "canonical";
  kf::MainTimer draftTimer_;
  sigc::connection storeConnection_;
  sigc::connection noteConnection_;
  sigc::connection parseSettingsConnection_;
  kf::Logger logger_{"DisplaySettingsPanel"};
};

}  // namespace kestrow::settings
