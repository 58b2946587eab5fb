#include "app/settings/markup/DisplaySettingsPanel.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/settings/markup/CalloutRows.h"
#include "app/settings/markup/StringArrayJson.h"
#include "core/markup/DisplayDefaults.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/PlistValue.h"

namespace kestrow::settings {

namespace {

namespace Defaults = markup::DisplayDefaults;

constexpr const char* hiddenKey = "defaultHiddenCategories";
constexpr const char* upliftedKey = "defaultUpliftedCategories";
constexpr const char* downcastKey = "defaultDowncastCategories";
constexpr const char* orderKey = "defaultCategoryOrder";

// The text a list reads as while its key was never written.
std::string_view initialText(std::string_view key) {
  if (key == upliftedKey) return Defaults::JSON::upliftedCategories;
  if (key == downcastKey) return Defaults::JSON::downcastCategories;
  return "[]";
}

constexpr std::array<const char*, 11> switchesOnByDefault{
    "autocompleteMedia",         "autocompleteTaskCompletion", "autocompleteRemoval",
    "autocompleteMove",          "autocompleteCodeLanguage",   "autocompleteMathAggregator",
    "autocompleteMathSymbol",    "autocompleteWikiLink",       "autocompleteMetadataKey",
    "autocompleteMetadataValue", "syntaxHintsEnabled"};

constexpr std::array<const char*, 5> localeKeys{"localeDecimalSeparator", "localeGroupingSeparator",
                                                "localeQuoteStyle", "localeDateStyle",
                                                "localeTimeStyle"};

std::set<kf::Text> asSet(const std::vector<kf::Text>& list) { return {list.begin(), list.end()}; }

std::vector<kf::Text> asList(const std::set<kf::Text>& set) { return {set.begin(), set.end()}; }

bool containsId(const std::set<kf::Text>& keys, const ContentEntry& entry) {
  return keys.contains(entry.id());
}

}  // namespace

DisplaySettingsPanel::DisplaySettingsPanel(kf::Defaults& store, DisplayRenderHost* renderHost,
                                           markup::ParseSettings* parseSettings)
    : store_(store), renderHost_(renderHost), parseSettings_(parseSettings) {
  ordered_ = defaultEntries(markup::CalloutStore(markup::CalloutStore::builtInDefinitions()));
}

DisplaySettingsPanel::~DisplaySettingsPanel() {
  storeConnection_.disconnect();
  noteConnection_.disconnect();
  parseSettingsConnection_.disconnect();
}

void DisplaySettingsPanel::appear() {
  rebuildOrderedEntries();
  loadMathInputConvention();
  upliftController_.onMove = [this](int64_t from, int64_t to) {
    moveWithinTier(ContentTier::uplift, from, to);
  };
  downcastController_.onMove = [this](int64_t from, int64_t to) {
    moveWithinTier(ContentTier::downcast, from, to);
  };
  // Later changes only: the values now are the ones the notes were rendered with.
  lastTableFormat_ = store_.stringForKey(defaultTableFormatKey);
  lastDisabledPrefixes_ = store_.stringForKey(disabledPrefixesKey);
  if (const auto preference = notePreference()) lastNoteOrder_ = preference->categoryOrder;
  storeConnection_.disconnect();
  storeConnection_ = store_.changed.connect([this](const std::string& key) { storeChanged(key); });
  noteConnection_.disconnect();
  if (renderHost_) {
    noteConnection_ = renderHost_->observeActiveNote([this] { activeNoteChanged(); });
  }
  // The parser switches change through the shared object, also from elsewhere.
  parseSettingsConnection_.disconnect();
  if (parseSettings_) {
    parseSettingsConnection_ = parseSettings_->onChange.connect([this] { changed.emit(); });
  }
  changed.emit();
}

// ---- Stored settings

markup::PrefixMapping DisplaySettingsPanel::prefixMapping() const {
  return markup::storedPrefixMapping(store_);
}

void DisplaySettingsPanel::setPrefixMapping(const markup::PrefixMapping& mapping) {
  store_.set(std::string(markup::prefixMappingKey), kf::PlistValue(kf::toUtf8(mapping.rawValue())));
}

markup::CalloutStore DisplaySettingsPanel::calloutStore() const {
  if (const auto raw = store_.stringForKey(markup::calloutDefinitionsKey)) {
    if (auto stored = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw))) {
      return std::move(*stored);
    }
  }
  return markup::CalloutStore::defaultStore();
}

std::vector<kf::Text> DisplaySettingsPanel::storedList(const char* key) const {
  const std::optional<std::string> text = store_.stringForKey(key);
  return decodeStringArray(text ? std::string_view(*text) : initialText(key));
}

void DisplaySettingsPanel::writeList(const char* key, const std::vector<kf::Text>& list) {
  store_.set(key, kf::PlistValue(encodeStringArray(list)));
}

std::optional<rendered::DisplayPreference> DisplaySettingsPanel::notePreference() const {
  if (!hasNote()) return std::nullopt;
  return renderHost_->activePreference();
}

void DisplaySettingsPanel::mirrorToVault() {
  if (!renderHost_) return;
  renderHost_->writeVaultDefaults(
      rendered::DisplayPreference{.collapsedSections = {},
                                  .hiddenCategories = storedList(hiddenKey),
                                  .categoryOrder = storedList(orderKey),
                                  .upliftedCategories = storedList(upliftedKey),
                                  .downcastedCategories = storedList(downcastKey)});
}

void DisplaySettingsPanel::storeChanged(const std::string& key) {
  if (key == defaultTableFormatKey) {
    std::optional<std::string> now = store_.stringForKey(key);
    if (now == lastTableFormat_) return;
    lastTableFormat_ = std::move(now);
    if (renderHost_) renderHost_->refreshOpenNotes(false);
  } else if (key == disabledPrefixesKey) {
    std::optional<std::string> now = store_.stringForKey(key);
    if (now == lastDisabledPrefixes_) return;
    lastDisabledPrefixes_ = std::move(now);
    if (renderHost_) renderHost_->refreshOpenNotes(true);
    changed.emit();
  } else if (key == hiddenKey || key == upliftedKey || key == downcastKey || key == orderKey ||
             key == markup::prefixMappingKey || key == markup::calloutDefinitionsKey ||
             std::find(switchesOnByDefault.begin(), switchesOnByDefault.end(), key) !=
                 switchesOnByDefault.end() ||
             std::find(localeKeys.begin(), localeKeys.end(), key) != localeKeys.end()) {
    changed.emit();
  }
}

void DisplaySettingsPanel::activeNoteChanged() {
  std::optional<std::vector<kf::Text>> order;
  if (const auto preference = notePreference()) order = preference->categoryOrder;
  if (order != lastNoteOrder_) {
    lastNoteOrder_ = std::move(order);
    rebuildOrderedEntries();
  }
  changed.emit();
}

// ---- Entries

std::vector<ContentEntry> DisplaySettingsPanel::defaultEntries(const markup::CalloutStore& store) {
  using markup::ItemType;
  std::vector<ContentEntry> entries;
  for (const ItemType type :
       {ItemType::task, ItemType::highlight, ItemType::quotation, ItemType::bullet,
        ItemType::numbered, ItemType::code, ItemType::media, ItemType::math, ItemType::timer,
        ItemType::table, ItemType::plainText, ItemType::footnoteDefinition}) {
    entries.push_back(ContentEntry::ofType(type));
  }
  std::vector<ContentEntry> callouts;
  for (const markup::CalloutDefinition& definition : store.customDefinitions()) {
    callouts.push_back(ContentEntry::ofCallout(definition.id));
  }
  const auto plain =
      std::find(entries.begin(), entries.end(), ContentEntry::ofType(ItemType::plainText));
  entries.insert(plain, callouts.begin(), callouts.end());
  return entries;
}

std::vector<ContentEntry> DisplaySettingsPanel::defaultEntries() const {
  return defaultEntries(calloutStore());
}

void DisplaySettingsPanel::rebuildOrderedEntries() {
  const auto preference = notePreference();
  const std::vector<kf::Text> order = preference ? preference->categoryOrder : storedList(orderKey);
  std::vector<ContentEntry> defaults = defaultEntries();
  if (order.empty()) {
    ordered_ = std::move(defaults);
    return;
  }
  std::vector<ContentEntry> result;
  for (const kf::Text& key : order) {
    const auto found = std::find_if(defaults.begin(), defaults.end(),
                                    [&](const ContentEntry& entry) { return entry.id() == key; });
    // A key named twice is taken once: the list never shows a row twice.
    if (found != defaults.end() &&
        std::find(result.begin(), result.end(), *found) == result.end()) {
      result.push_back(*found);
    }
  }
  for (const ContentEntry& entry : defaults) {
    if (std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(entry);
  }
  ordered_ = std::move(result);
}

std::set<kf::Text> DisplaySettingsPanel::hiddenKeys() const {
  if (const auto preference = notePreference()) return asSet(preference->hiddenCategories);
  return asSet(storedList(hiddenKey));
}

std::set<kf::Text> DisplaySettingsPanel::upliftedKeys() const {
  if (const auto preference = notePreference()) return asSet(preference->upliftedCategories);
  return asSet(storedList(upliftedKey));
}

std::set<kf::Text> DisplaySettingsPanel::downcastKeys() const {
  if (const auto preference = notePreference()) return asSet(preference->downcastedCategories);
  return asSet(storedList(downcastKey));
}

std::set<kf::Text> DisplaySettingsPanel::disabledKeys() const {
  return asSet(storedList(disabledPrefixesKey));
}

std::vector<ContentEntry> DisplaySettingsPanel::upliftedEntries() const {
  const std::set<kf::Text> uplifted = upliftedKeys();
  std::vector<ContentEntry> rows;
  for (const ContentEntry& entry : ordered_) {
    if (containsId(uplifted, entry)) rows.push_back(entry);
  }
  return rows;
}

std::vector<ContentEntry> DisplaySettingsPanel::middleEntries() const {
  const std::set<kf::Text> uplifted = upliftedKeys();
  const std::set<kf::Text> downcast = downcastKeys();
  std::vector<ContentEntry> rows;
  std::optional<ContentEntry> plain;
  for (const ContentEntry& entry : ordered_) {
    if (containsId(uplifted, entry) || containsId(downcast, entry)) continue;
    if (entry == ContentEntry::ofType(markup::ItemType::plainText)) {
      plain = entry;
    } else {
      rows.push_back(entry);
    }
  }
  if (plain) rows.push_back(*plain);
  return rows;
}

std::vector<ContentEntry> DisplaySettingsPanel::downcastEntries() const {
  const std::set<kf::Text> uplifted = upliftedKeys();
  const std::set<kf::Text> downcast = downcastKeys();
  std::vector<ContentEntry> rows;
  for (const ContentEntry& entry : ordered_) {
    // Promotion wins where a list read from elsewhere names a type in both.
    if (containsId(downcast, entry) && !containsId(uplifted, entry)) rows.push_back(entry);
  }
  return rows;
}

std::vector<ContentEntry> DisplaySettingsPanel::tierEntries(ContentTier tier) const {
  return tier == ContentTier::uplift ? upliftedEntries() : downcastEntries();
}

// ---- Row actions

void DisplaySettingsPanel::moveWithinTier(ContentTier tier, int64_t from, int64_t to) {
  if (from == to) return;
  std::vector<ContentEntry> top = upliftedEntries();
  const std::vector<ContentEntry> middle = middleEntries();
  std::vector<ContentEntry> bottom = downcastEntries();
  std::vector<ContentEntry>& list = tier == ContentTier::uplift ? top : bottom;
  const auto count = static_cast<int64_t>(list.size());
  if (from < 0 || from >= count || to < 0 || to >= count) return;
  ContentEntry moved = list[static_cast<size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
  std::vector<ContentEntry> result = std::move(top);
  result.insert(result.end(), middle.begin(), middle.end());
  result.insert(result.end(), bottom.begin(), bottom.end());
  ordered_ = std::move(result);
  persistEntryOrder();
  changed.emit();
}

void DisplaySettingsPanel::persistEntryOrder() {
  std::vector<kf::Text> ids;
  ids.reserve(ordered_.size());
  for (const ContentEntry& entry : ordered_) ids.push_back(entry.id());
  if (hasNote()) {
    lastNoteOrder_ = ids;
    renderHost_->setCategoryOrder(ids);
  }
  writeList(orderKey, ids);
  mirrorToVault();
}

void DisplaySettingsPanel::toggleHidden(const kf::Text& key) {
  std::set<kf::Text> hidden = hiddenKeys();
  if (!hidden.erase(key)) hidden.insert(key);
  if (hasNote()) renderHost_->toggleHidden(key);
  writeList(hiddenKey, asList(hidden));
  mirrorToVault();
  changed.emit();
}

void DisplaySettingsPanel::toggleUplift(const ContentEntry& entry) {
  if (isDragging()) return;
  const kf::Text key = entry.id();
  std::set<kf::Text> uplifted = upliftedKeys();
  std::set<kf::Text> downcast = downcastKeys();
  bool leftDowncast = false;
  if (!uplifted.erase(key)) {
    uplifted.insert(key);
    leftDowncast = downcast.erase(key) > 0;
  }
  if (hasNote()) renderHost_->toggleUplifted(key);
  writeList(upliftedKey, asList(uplifted));
  if (leftDowncast) writeList(downcastKey, asList(downcast));
  repositionAfterTierChange(entry, uplifted, downcast);
  persistEntryOrder();
  changed.emit();
}

void DisplaySettingsPanel::toggleDowncast(const ContentEntry& entry) {
  if (isDragging()) return;
  const kf::Text key = entry.id();
  std::set<kf::Text> uplifted = upliftedKeys();
  std::set<kf::Text> downcast = downcastKeys();
  bool leftUplifted = false;
  if (!downcast.erase(key)) {
    downcast.insert(key);
    leftUplifted = uplifted.erase(key) > 0;
  }
  if (hasNote()) renderHost_->toggleDowncast(key);
  writeList(downcastKey, asList(downcast));
  if (leftUplifted) writeList(upliftedKey, asList(uplifted));
  repositionAfterTierChange(entry, uplifted, downcast);
  persistEntryOrder();
  changed.emit();
}

const std::vector<markup::ItemType>& DisplaySettingsPanel::editorOnlyTypes() {
  using markup::ItemType;
  static const std::vector<ItemType> types{
      ItemType::heading,        ItemType::completion, ItemType::removal,
      ItemType::move,           ItemType::writeTo,    ItemType::comment,
      ItemType::horizontalRule, ItemType::find,       ItemType::metadata};
  return types;
}

bool DisplaySettingsPanel::isTypeDisabled(markup::ItemType type) const {
  return disabledKeys().contains(kf::Text(markup::rawValue(type)));
}

void DisplaySettingsPanel::setCalloutStore(const markup::CalloutStore& callouts) {
  store_.set(std::string(markup::calloutDefinitionsKey),
             kf::PlistValue(kf::toUtf8(callouts.rawValue())));
}

void DisplaySettingsPanel::updateDraft(const markup::CalloutDefinition& draft) {
  if (newCalloutDraft_) newCalloutDraft_ = draft;
}

bool DisplaySettingsPanel::canRestoreBuiltIns() const {
  const markup::CalloutStore callouts = calloutStore();
  for (const markup::CalloutDefinition& builtIn : markup::CalloutStore::builtInDefinitions()) {
    if (!callouts.definitionForId(builtIn.id)) return true;
  }
  return false;
}

void DisplaySettingsPanel::showDraft(markup::CalloutDefinition draft) {
  newCalloutDraft_ = std::move(draft);
  changed.emit();
}

void DisplaySettingsPanel::startNewCallout() {
  if (newCalloutDraft_ || draftTimer_.isPending()) return;
  markup::CalloutDefinition draft = settings::newCalloutDraft(calloutStore());
  if (!expandedCalloutId_) {
    showDraft(std::move(draft));
    return;
  }
  // The open editor closes first; the draft follows once it has slid away.
  expandedCalloutId_.reset();
  changed.emit();
  draftTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(draftDelaySeconds),
                              [this, draft = std::move(draft)] { showDraft(draft); });
}

void DisplaySettingsPanel::cancelDraft() {
  draftTimer_.cancel();
  if (!newCalloutDraft_) return;
  newCalloutDraft_.reset();
  changed.emit();
}

void DisplaySettingsPanel::finishAddingCallout() {
  if (!newCalloutDraft_ || newCalloutDraft_->name.empty()) return;
  const kf::Text calloutId = newCalloutDraft_->id;
  const kf::Text key = ContentEntry::ofCallout(calloutId).id();
  std::set<kf::Text> uplifted = upliftedKeys();
  if (!uplifted.contains(key)) {
    if (hasNote()) renderHost_->toggleUplifted(key);
    uplifted.insert(key);
    writeList(upliftedKey, asList(uplifted));
  }
  const ContentEntry entry = ContentEntry::ofCallout(calloutId);
  if (std::find(ordered_.begin(), ordered_.end(), entry) == ordered_.end()) {
    ordered_.push_back(entry);
  }
  persistEntryOrder();
  closeCalloutEditors();
}

void DisplaySettingsPanel::toggleCalloutExpanded(const kf::Text& calloutId) {
  draftTimer_.cancel();
  if (expandedCalloutId_ == calloutId) {
    expandedCalloutId_.reset();
  } else {
    expandedCalloutId_ = calloutId;
  }
  newCalloutDraft_.reset();
  changed.emit();
}

void DisplaySettingsPanel::deleteCallout(const markup::CalloutDefinition& callout) {
  const ContentEntry entry = ContentEntry::ofCallout(callout.id);
  // A built-in callout's category is its item type's, under the bare id ("highlight"), so
  // removing it clears that state and a later restore brings the callout back clean.
  const kf::Text key = callout.isBuiltIn ? callout.id : entry.id();
  if (!callout.isBuiltIn) {
    markup::PrefixMapping mapping = prefixMapping();
    mapping.removeCalloutPrefix(callout.id);
    setPrefixMapping(mapping);
    std::erase(ordered_, entry);
    persistEntryOrder();
  }
  markup::CalloutStore callouts = calloutStore();
  callouts.remove(callout.id);
  setCalloutStore(callouts);
  if (expandedCalloutId_ == callout.id) expandedCalloutId_.reset();

  std::set<kf::Text> hidden = hiddenKeys();
  std::set<kf::Text> uplifted = upliftedKeys();
  std::set<kf::Text> downcast = downcastKeys();
  hidden.erase(key);
  uplifted.erase(key);
  downcast.erase(key);
  writeList(hiddenKey, asList(hidden));
  writeList(upliftedKey, asList(uplifted));
  writeList(downcastKey, asList(downcast));
  mirrorToVault();
  changed.emit();
}

void DisplaySettingsPanel::restoreBuiltInCallouts() {
  markup::CalloutStore callouts = calloutStore();
  callouts.ensureBuiltIns();
  setCalloutStore(callouts);
  changed.emit();
}

void DisplaySettingsPanel::closeCalloutEditors() {
  draftTimer_.cancel();
  newCalloutDraft_.reset();
  expandedCalloutId_.reset();
  changed.emit();
}

bool DisplaySettingsPanel::isSyntaxFeatureOn(SyntaxFeature feature) const {
  switch (feature) {
    case SyntaxFeature::multiLineBlocks:
      return parseSettings_ ? !parseSettings_->multiLineBlocksDisabled()
                            : !store_.boolForKey("multiLineBlocksDisabled");
    case SyntaxFeature::listContinuation:
      return !store_.boolForKey("listContinuationDisabled");
    case SyntaxFeature::inlineFormatting:
      return parseSettings_ ? !parseSettings_->inlineFormattingDisabled()
                            : !store_.boolForKey("inlineFormattingDisabled");
    case SyntaxFeature::smartTypography:
      return store_.storedBool("smartTypography").value_or(true);
    case SyntaxFeature::spellCheck:
      return !store_.boolForKey("spellCheckDisabled");
    case SyntaxFeature::completedTasksDisappear:
      return parseSettings_ ? parseSettings_->completionDeletesTask()
                            : store_.boolForKey("completionDeletesTask");
  }
  return false;
}

void DisplaySettingsPanel::setSyntaxFeatureOn(SyntaxFeature feature, bool on) {
  const auto setBool = [this](const char* key, bool value) {
    store_.set(key, kf::PlistValue(value));
  };
  switch (feature) {
    case SyntaxFeature::multiLineBlocks:
      if (parseSettings_) {
        parseSettings_->setMultiLineBlocksDisabled(!on);
      } else {
        setBool("multiLineBlocksDisabled", !on);
      }
      if (!isSyntaxFeatureOn(SyntaxFeature::multiLineBlocks)) {
        std::set<kf::Text> disabled = disabledKeys();
        disabled.insert(kf::Text(markup::rawValue(markup::ItemType::table)));
        writeList(disabledPrefixesKey, asList(disabled));
      }
      break;
    case SyntaxFeature::listContinuation:
      setBool("listContinuationDisabled", !on);
      break;
    case SyntaxFeature::inlineFormatting:
      if (parseSettings_) {
        parseSettings_->setInlineFormattingDisabled(!on);
      } else {
        setBool("inlineFormattingDisabled", !on);
      }
      break;
    case SyntaxFeature::smartTypography:
      setBool("smartTypography", on);
      break;
    case SyntaxFeature::spellCheck:
      setBool("spellCheckDisabled", !on);
      break;
    case SyntaxFeature::completedTasksDisappear:
      if (parseSettings_) {
        parseSettings_->setCompletionDeletesTask(on);
      } else {
        setBool("completionDeletesTask", on);
      }
      break;
  }
  changed.emit();
}

kf::Text DisplaySettingsPanel::completedTasksHelp() const {
  return kf::tr("When marking a task done with `",
                "Help of Completed Tasks Disappear, before "
                "the completion prefix") +
         prefixMapping().prefixForType(markup::ItemType::completion) +
         kf::tr("`, remove it from the rendered view instead of showing a strikethrough.",
                "Help of Completed Tasks Disappear, after the completion prefix");
}

// ---- Tables and localization

std::string DisplaySettingsPanel::storedText(const char* key, const char* absent) const {
  return store_.stringForKey(key).value_or(absent);
}

rendered::SettingsPickerBinding<std::string> DisplaySettingsPanel::storedTextBinding(
    const char* key) {
  return {.get = [this, key] { return storedText(key, "auto"); },
          .set = [this, key](std::string value) { store_.set(key, kf::PlistValue(value)); }};
}

std::vector<rendered::SettingsPickerOption<std::string>>
DisplaySettingsPanel::tableFormatOptions() {
  std::vector<rendered::SettingsPickerOption<std::string>> options;
  for (const markup::TableFormat format : markup::defaultFormatChoices()) {
    options.push_back({.title = kf::toUtf8(markup::displayName(format)),
                       .value = kf::toUtf8(markup::rawValue(format))});
  }
  return options;
}

rendered::SettingsPicker<std::string> DisplaySettingsPanel::tableFormatPicker() {
  return {kf::tr("Default table format", "Picker of the Tables settings"),
          std::nullopt,
          {.get = [this] { return storedText(defaultTableFormatKey, "kestrow"); },
           .set =
               [this](std::string value) {
                 store_.set(defaultTableFormatKey, kf::PlistValue(std::move(value)));
               }},
          tableFormatOptions()};
}

std::vector<rendered::SettingsPicker<std::string>> DisplaySettingsPanel::localizationSection() {
  using Option = rendered::SettingsPickerOption<std::string>;
  const auto title = [](const char* english, const char* comment) {
    return kf::toUtf8(kf::tr(english, comment));
  };
  const Option automatic{.title = title("Automatic", "Locale choice that follows the system"),
                         .value = "auto"};
  std::vector<rendered::SettingsPicker<std::string>> pickers;
  pickers.emplace_back(kf::tr("Decimal separator", "Localization picker"),
                       kf::tr("Used in math output", "Help of the decimal separator picker"),
                       storedTextBinding(decimalSeparatorKey),
                       std::vector<Option>{automatic, {". (1.5)", "."}, {", (1,5)", ","}});
  pickers.emplace_back(
      kf::tr("Math input", "Localization picker"),
      kf::tr("How typed math is read. Pinned to this vault", "Help of the math input picker"),
      rendered::SettingsPickerBinding<std::string>{
          .get = [this] { return mathInputConventionRaw_; },
          .set = [this](std::string raw) { setMathInputConvention(raw); }},
      std::vector<Option>{
          automatic, {". (max(1.5, 2))", "canonical"}, {", (max(1,5; 2))", "commaDecimal"}});
  pickers.emplace_back(
      kf::tr("Thousands separator", "Localization picker"),
      kf::tr("Groups large numbers in math output", "Help of the thousands separator picker"),
      storedTextBinding("localeGroupingSeparator"),
      std::vector<Option>{automatic,
                          {", (1,234)", ","},
                          {". (1.234)", "."},
                          {title("Space (1 234)", "Thousands separator choice"), "thin"},
                          {title("None (1234)", "Thousands separator choice"), "none"}});
  pickers.emplace_back(
      kf::tr("Quote style", "Localization picker"),
      kf::tr("Applied by smart typography", "Help of the quote style picker"),
      storedTextBinding("localeQuoteStyle"),
      std::vector<Option>{automatic,
                          {title("English “ ”", "Quote style choice"), "english"},
                          {title("German „ “", "Quote style choice"), "german"},
                          {title("French « »", "Quote style choice"), "french"},
                          {title("Straight \" \"", "Quote style choice"), "straight"}});
  pickers.emplace_back(kf::tr("Date format", "Localization picker"),
                       kf::tr("Used in metadata chips and timestamps", "Help of the date picker"),
                       storedTextBinding("localeDateStyle"),
                       std::vector<Option>{automatic,
                                           {title("Short", "Date format choice"), "short"},
                                           {title("Medium", "Date format choice"), "medium"},
                                           {title("Long", "Date format choice"), "long"}});
  pickers.emplace_back(kf::tr("Time format", "Localization picker"),
                       kf::tr("Hour cycle for displayed times", "Help of the time picker"),
                       storedTextBinding("localeTimeStyle"),
                       std::vector<Option>{automatic,
                                           {title("12-hour", "Time format choice"), "12h"},
                                           {title("24-hour", "Time format choice"), "24h"}});
  return pickers;
}

void DisplaySettingsPanel::setMathInputConvention(const std::string& raw) {
  using vault::MathInputConvention;
  MathInputConvention convention = MathInputConvention::canonical;
  bool automatic = false;
  if (raw == "auto") {
    automatic = true;
    convention = vault::VaultSettings::localeUsesDecimalComma() ? MathInputConvention::commaDecimal
                                                                : MathInputConvention::canonical;
  } else if (raw == "commaDecimal") {
    convention = MathInputConvention::commaDecimal;
  } else if (raw != "canonical") {
    return;
  }
  mathInputConventionRaw_ = raw;
  if (renderHost_) renderHost_->setCurrentMathInputConvention(convention);
  std::optional<vault::VaultSettings> settings =
      renderHost_ ? renderHost_->loadVaultSettings() : std::nullopt;
  if (!settings) {
    changed.emit();
    return;
  }
  if (settings->mathInputConvention != convention ||
      settings->mathInputConventionAutomatic != automatic) {
    settings->mathInputConvention = convention;
    settings->mathInputConventionAutomatic = automatic;
    // The choice still holds for this run; the file keeps its old value, which the picker
    // shows again the next time.
    if (auto saved = renderHost_->saveVaultSettings(*settings); !saved) {
      logger_.error("Failed to save the vault settings: {}", saved.error());
    }
  }
  renderHost_->updateVaultSettings(*settings);
  // The cached parses carry math results read under the old convention.
  renderHost_->refreshOpenNotes(true);
  renderHost_->reloadActiveNote();
  if (convention == MathInputConvention::commaDecimal && !automatic &&
      storedText(decimalSeparatorKey, "auto") == "auto") {
    store_.set(decimalSeparatorKey, kf::PlistValue(std::string(",")));
  }
  changed.emit();
}

void DisplaySettingsPanel::loadMathInputConvention() {
  const std::optional<vault::VaultSettings> settings =
      renderHost_ ? renderHost_->loadVaultSettings() : std::nullopt;
  if (!settings) return;
  if (settings->mathInputConventionAutomatic) {
    mathInputConventionRaw_ = "auto";
  } else if (settings->mathInputConvention == vault::MathInputConvention::commaDecimal) {
    mathInputConventionRaw_ = "commaDecimal";
  } else {
    mathInputConventionRaw_ = "canonical";
  }
}

// ---- Autocomplete

std::vector<AutocompleteRow> DisplaySettingsPanel::autocompleteSection() const {
  using markup::ItemType;
  const markup::PrefixMapping mapping = prefixMapping();
  const auto prefix = [&mapping](ItemType type) { return mapping.prefixForType(type); };
  const auto tr = [](const char* english, const char* comment) { return kf::tr(english, comment); };
  const char* help = "Help of an autocomplete switch, before a prefix";
  return {
      {.key = "syntaxHintsEnabled",
       .title = tr("Syntax hints", "Autocomplete switch"),
       .help = tr("Show inline reminders of line syntax, like the find line's replacement operator",
                  "Help of Syntax hints")},
      {.key = "autocompleteMedia",
       .title = tr("Media references", "Autocomplete switch"),
       .help = tr("Suggest files when typing ", help) + prefix(ItemType::media) +
               tr(" on a line or inside {", "Help of Media references, between the prefixes") +
               prefix(ItemType::media) + u" \u2026 }"},
      {.key = "autocompleteTaskCompletion",
       .title = tr("Task completion", "Autocomplete switch"),
       .help = tr("Suggest open tasks when typing ", help) + prefix(ItemType::completion)},
      {.key = "autocompleteRemoval",
       .title = tr("Removal directive", "Autocomplete switch"),
       .help = tr("Suggest items when typing ", help) + prefix(ItemType::removal)},
      {.key = "autocompleteMove",
       .title = tr("Move directive", "Autocomplete switch"),
       .help = tr("Suggest items when typing ", help) + prefix(ItemType::move)},
      {.key = "autocompleteCodeLanguage",
       .title = tr("Code language", "Autocomplete switch"),
       .help = tr("Suggest syntax-highlighting languages in code blocks", "Help of Code language")},
      {.key = "autocompleteMathAggregator",
       .title = tr("Math aggregator", "Autocomplete switch"),
       .help = tr("Suggest aggregator functions (sum, avg, …) for ", help) +
               prefix(ItemType::math) + prefix(ItemType::math) +
               tr(" block openers", "Help of Math aggregator, after the prefix")},
      {.key = "autocompleteMathSymbol",
       .title = tr("Math symbols", "Autocomplete switch"),
       .help = tr("Suggest functions, units, and constants in math lines, blocks, and table "
                  "formulas",
                  "Help of Math symbols")},
      {.key = "autocompleteWikiLink",
       .title = tr("Note links", "Autocomplete switch"),
       .help = tr("Suggest note titles when typing [[", "Help of Note links")},
      {.key = "autocompleteMetadataKey",
       .title = tr("Metadata keys", "Autocomplete switch"),
       .help = tr("Suggest reserved keys when typing ", help) + prefix(ItemType::metadata)},
      {.key = "autocompleteMetadataValue",
       .title = tr("Metadata values", "Autocomplete switch"),
       .help = tr("Suggest typed values for metadata keys", "Help of Metadata values")},
  };
}

bool DisplaySettingsPanel::isSwitchOn(const std::string& key) const {
  return store_.storedBool(key).value_or(true);
}

void DisplaySettingsPanel::setSwitchOn(const std::string& key, bool on) {
  store_.set(key, kf::PlistValue(on));
}

void DisplaySettingsPanel::toggleTypeDisabled(markup::ItemType type) {
  toggleDisabled(kf::Text(markup::rawValue(type)));
}

void DisplaySettingsPanel::toggleDisabled(const kf::Text& key) {
  std::set<kf::Text> disabled = disabledKeys();
  if (!disabled.erase(key)) disabled.insert(key);
  // The store's change notice refreshes the open notes.
  writeList(disabledPrefixesKey, asList(disabled));
  changed.emit();
}

void DisplaySettingsPanel::repositionAfterTierChange(const ContentEntry& entry,
                                                     const std::set<kf::Text>& uplifted,
                                                     const std::set<kf::Text>& downcast) {
  const auto found = std::find(ordered_.begin(), ordered_.end(), entry);
  if (found == ordered_.end()) return;
  std::vector<ContentEntry> list = ordered_;
  list.erase(list.begin() + (found - ordered_.begin()));
  const kf::Text key = entry.id();
  if (uplifted.contains(key)) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const ContentEntry& other) {
      return !uplifted.contains(other.id());
    });
    list.insert(at, entry);
  } else if (downcast.contains(key)) {
    list.push_back(entry);
  } else {
    const auto at = std::find_if(list.begin(), list.end(), [&](const ContentEntry& other) {
      return downcast.contains(other.id());
    });
    list.insert(at, entry);
  }
  ordered_ = std::move(list);
}

void DisplaySettingsPanel::moveUpInTier(int64_t index, int64_t count, ContentTier tier) {
  if (index > 0 && index < count) moveWithinTier(tier, index, index - 1);
}

void DisplaySettingsPanel::moveDownInTier(int64_t index, int64_t count, ContentTier tier) {
  if (index >= 0 && index < count - 1) moveWithinTier(tier, index, index + 1);
}

void DisplaySettingsPanel::resetToDefaults() {
  setPrefixMapping(markup::PrefixMapping::defaultMapping());
  writeList(hiddenKey, Defaults::hiddenCategories());
  writeList(upliftedKey, Defaults::upliftedCategories());
  writeList(downcastKey, Defaults::downcastCategories());
  writeList(orderKey, Defaults::categoryOrder());
  writeList(disabledPrefixesKey, {});

  if (parseSettings_) {
    parseSettings_->setMultiLineBlocksDisabled(false);
    parseSettings_->setInlineFormattingDisabled(false);
  } else {
    store_.set(std::string(markup::multiLineBlocksDisabledKey), kf::PlistValue(false));
    store_.set(std::string(markup::inlineFormattingDisabledKey), kf::PlistValue(false));
  }
  store_.set("smartTypography", kf::PlistValue(true));
  if (parseSettings_) {
    parseSettings_->setCompletionDeletesTask(false);
  } else {
    store_.set(std::string(markup::completionDeletesTaskKey), kf::PlistValue(false));
  }
  for (const char* key : switchesOnByDefault) store_.set(key, kf::PlistValue(true));
  for (const char* key : localeKeys) store_.set(key, kf::PlistValue(std::string("auto")));
  store_.set(std::string(markup::calloutDefinitionsKey),
             kf::PlistValue(kf::toUtf8(markup::CalloutStore::defaultStore().rawValue())));
  ordered_ = defaultEntries();

  if (hasNote()) {
    if (const auto preference = renderHost_->activePreference()) {
      for (const kf::Text& key : preference->hiddenCategories) renderHost_->toggleHidden(key);
      const std::set<kf::Text> builtIn = asSet(Defaults::upliftedCategories());
      const std::set<kf::Text> promoted = asSet(preference->upliftedCategories);
      for (const kf::Text& key : promoted) {
        if (!builtIn.contains(key)) renderHost_->toggleUplifted(key);
      }
      for (const kf::Text& key : Defaults::upliftedCategories()) {
        if (!promoted.contains(key)) renderHost_->toggleUplifted(key);
      }
    }
    // Promoting takes a type out of the demoted list: read the note again.
    if (const auto preference = renderHost_->activePreference()) {
      const std::set<kf::Text> builtIn = asSet(Defaults::downcastCategories());
      const std::set<kf::Text> demoted = asSet(preference->downcastedCategories);
      for (const kf::Text& key : demoted) {
        if (!builtIn.contains(key)) renderHost_->toggleDowncast(key);
      }
      for (const kf::Text& key : Defaults::downcastCategories()) {
        if (!demoted.contains(key)) renderHost_->toggleDowncast(key);
      }
    }
    lastNoteOrder_ = std::vector<kf::Text>{};
    renderHost_->setCategoryOrder({});
  }
  mirrorToVault();
  changed.emit();
}

}  // namespace kestrow::settings
