/*
 * Tests the panel that sorts content types and callouts into promoted, middle and demoted tiers
 * and holds the syntax, localization and autocomplete settings. Each fixture test seeds a store,
 * opens a panel on it, acts, and compares the stored text with what the panel shows. A fake host
 * plays the open note and the vault: with a note open the tiers follow that note, and changes
 * reach the note, the store and the vault's defaults. The host also records refreshes, reloads and
 * saves, which shows how much work a change causes.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/markup/DisplaySettingsPanel.h"
#include "app/settings/markup/MarkupRowTexts.h"
#include "app/settings/markup/StringArrayJson.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/PlistValue.h"

namespace kestrow::settings {
namespace {

using markup::ItemType;
using rendered::DisplayPreference;
using Keys = std::vector<kf::Text>;

// A window's active note as the render instance keeps it: a note without a preference of its
// own shows the vault's defaults, and its first toggle makes it one from them.
class FakeRenderHost : public DisplayRenderHost {
 public:
  bool noteOpen = false;
  // Empty until the note's first edit; from then on it wins over the vault's defaults.
  std::optional<DisplayPreference> own;
  // The same tiers the panel falls back to with an empty store.
  DisplayPreference vaultDefaults{.upliftedCategories = {u"task", u"highlight", u"quotation"},
                                  .downcastedCategories = {u"footnote-definition"}};
  // One entry for each refresh request; the value tells whether parsed notes had to be thrown away
  // too.
  std::vector<bool> refreshes;
  int vaultWrites = 0;
  std::function<void()> observer;

  bool hasActiveNote() const override { return noteOpen; }
  std::optional<DisplayPreference> activePreference() const override {
    if (!noteOpen) return std::nullopt;
    return own ? *own : vaultDefaults;
  }
  void toggleHidden(const kf::Text& key) override {
    edit([&](DisplayPreference& p) { toggle(p.hiddenCategories, key); });
  }
  // Promoting a key takes it off the demoted list, and demoting does the reverse, so a toggle
  // cannot leave it in both. Taking a key off one list does not put it back on the other.
  void toggleUplifted(const kf::Text& key) override {
    edit([&](DisplayPreference& p) {
      if (toggle(p.upliftedCategories, key)) erase(p.downcastedCategories, key);
    });
  }
  void toggleDowncast(const kf::Text& key) override {
    edit([&](DisplayPreference& p) {
      if (toggle(p.downcastedCategories, key)) erase(p.upliftedCategories, key);
    });
  }
  void setCategoryOrder(std::vector<kf::Text> order) override {
    edit([&](DisplayPreference& p) { p.categoryOrder = std::move(order); });
  }
  void writeVaultDefaults(const DisplayPreference& lists) override {
    vaultDefaults = lists;
    ++vaultWrites;
  }
  void refreshOpenNotes(bool emptyParseCache) override { refreshes.push_back(emptyParseCache); }
  // Holds a single observer, so a panel opened later replaces the earlier one's. The connection
  // returned is empty, and disconnecting it changes nothing here.
  sigc::connection observeActiveNote(std::function<void()> changed) override {
    observer = std::move(changed);
    return {};
  }

  // The bound vault's settings file; none: no vault is bound.
  std::optional<vault::VaultSettings> vaultFile;
  bool savesFail = false;
  int saves = 0;
  // Settings passed on to the open notes, kept apart from those written to the file.
  std::vector<vault::VaultSettings> handedToNotes;
  int reloads = 0;
  std::vector<vault::MathInputConvention> conventions;

  std::optional<vault::VaultSettings> loadVaultSettings() const override { return vaultFile; }
  // The attempt is counted before it can fail, and a failed save leaves the file's settings as
  // they were.
  kf::Expected<void, std::string> saveVaultSettings(const vault::VaultSettings& settings) override {
    ++saves;
    if (savesFail) return kf::unexpected(std::string("the disk is full"));
    vaultFile = settings;
    return {};
  }
  void updateVaultSettings(const vault::VaultSettings& settings) override {
    handedToNotes.push_back(settings);
  }
  void reloadActiveNote() override { ++reloads; }
  void setCurrentMathInputConvention(vault::MathInputConvention convention) override {
    conventions.push_back(convention);
  }

  // A second note opened afterwards, without a preference of its own.
  void openOtherNote() {
    own.reset();
    noteOpen = true;
  }

 private:
  // Returns true when the key was added and false when it was removed; the callers use this to
  // decide whether the opposite list needs clearing.
  static bool toggle(std::vector<kf::Text>& list, const kf::Text& key) {
    if (erase(list, key)) return false;
    list.push_back(key);
    return true;
  }
  static bool erase(std::vector<kf::Text>& list, const kf::Text& key) {
    const auto found = std::find(list.begin(), list.end(), key);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
  }
  // Does nothing without an open note. Otherwise the first edit starts from a copy of the vault's
  // defaults, and the observer is told only after the result is in place, so it reads the new
  // preference.
  void edit(const std::function<void(DisplayPreference&)>& change) {
    if (!noteOpen) return;
    DisplayPreference preference = own ? *own : vaultDefaults;
    change(preference);
    own = preference;
    if (observer) observer();
  }
};

class DisplaySettingsPanelTest : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Each call destroys the previous panel and opens a new one on the same store, as reopening the
  // settings would. A reference from an earlier call must not be used afterwards.
  DisplaySettingsPanel& panel(bool withHost = true) {
    panel_.emplace(store_, withHost ? &host_ : nullptr, &parseSettings_);
    panel_->appear();
    return *panel_;
  }
  // Writes to the store directly and not through the panel, to seed a value or to imitate a change
  // from elsewhere.
  void storeText(const char* key, const std::string& text) {
    store_.set(key, kf::PlistValue(text));
  }
  std::optional<std::string> text(const char* key) const { return store_.stringForKey(key); }
  // Drops the order, for lists whose order does not matter. An absent key and an empty list both
  // come out empty, so tests that care about the difference look at the text itself.
  std::set<kf::Text> storedSet(const char* key) const {
    const Keys list = decodeStringArray(store_.stringForKey(key).value_or(""));
    return {list.begin(), list.end()};
  }
  static Keys ids(const std::vector<ContentEntry>& entries) {
    Keys result;
    for (const ContentEntry& entry : entries) result.push_back(entry.id());
    return result;
  }
  // Stores one built-in and two custom callouts, idea and risk. The quotation built-in is not
  // among them.
  void addCallouts() {
    storeText("calloutDefinitions",
              R"([{"fontWeight":"regular","icon":"star","id":"highlight","isBuiltIn":true,)"
              R"("isItalic":false,"name":"","paletteColorId":"yellow"},)"
              R"({"fontWeight":"regular","icon":"star","id":"idea","isBuiltIn":false,)"
              R"("isItalic":false,"name":"Idea","paletteColorId":"purple"},)"
              R"({"fontWeight":"regular","icon":"star","id":"risk","isBuiltIn":false,)"
              R"("isItalic":false,"name":"Risk","paletteColorId":"red"}])");
  }

  // The test's name is part of the path, so two tests do not share a folder. It has to be ready
  // before the store below is built on it.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() /
      ("kestrow-display-panel-" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // The members that follow depend on this store. Since destruction runs in reverse, the panel
  // goes first, while the store, the parse settings and the host it points to still exist.
  kf::Defaults store_{"test", folder_};
  markup::ParseSettings parseSettings_{store_};
  FakeRenderHost host_;
  std::optional<DisplaySettingsPanel> panel_;
};

TEST(StringArrayJson, readsOnlyArraysOfStringsAndWritesCompactArrays) {
  struct Case {
    std::string text;
    Keys list;
  };
  // One element that is not a string makes the whole list empty: ["task",3] does not yield "task".
  // Text that is not JSON and JSON that is not an array read the same way.
  for (const Case& c : std::vector<Case>{{R"(["task","highlight"])", {u"task", u"highlight"}},
                                         {"[]", {}},
                                         {"task,highlight", {}},
                                         {R"(["task",3])", {}},
                                         {R"({"a":"b"})", {}},
                                         {"", {}},
                                         {R"(["Ünïcode"])", {u"Ünïcode"}}}) {
    EXPECT_EQ(decodeStringArray(c.text), c.list) << c.text;
  }
  // A quotation mark inside a key is escaped, and no spaces are written.
  EXPECT_EQ(encodeStringArray({u"task", u"a\"b"}), R"(["task","a\"b"])");
  EXPECT_EQ(encodeStringArray({}), "[]");
}

TEST_F(DisplaySettingsPanelTest, anEmptyStoreShowsTheBuiltInTiers) {
  DisplaySettingsPanel& p = panel(false);
  // No list is stored, so the built-in tiers apply. This differs from a stored empty list, which
  // promotes nothing.
  EXPECT_EQ(ids(p.upliftedEntries()), (Keys{u"task", u"highlight", u"quotation"}));
  EXPECT_EQ(ids(p.middleEntries()), (Keys{u"bullet", u"numbered", u"code", u"media", u"math",
                                          u"timer", u"table", u"plainText"}));
  EXPECT_EQ(ids(p.downcastEntries()), (Keys{u"footnote-definition"}));
  EXPECT_TRUE(p.hiddenKeys().empty());
  EXPECT_TRUE(p.disabledKeys().empty());
}

TEST_F(DisplaySettingsPanelTest, aStoredListThatIsNotJsonReadsAsEmptyAndIsReplacedOnWrite) {
  storeText("defaultUpliftedCategories", "task,highlight");
  DisplaySettingsPanel& p = panel(false);
  EXPECT_TRUE(p.upliftedEntries().empty());
  EXPECT_EQ(text("defaultUpliftedCategories"), "task,highlight");  // never rewritten unasked
  // The unreadable list counted as empty, so the new list holds only "code" and the built-in
  // promotions are not mixed back in.
  p.toggleUplift(ContentEntry::ofType(ItemType::code));
  EXPECT_EQ(text("defaultUpliftedCategories"), R"(["code"])");
}

TEST_F(DisplaySettingsPanelTest, customCalloutsLandJustBeforePlainText) {
  addCallouts();
  DisplaySettingsPanel& p = panel(false);
  const Keys middle = ids(p.middleEntries());
  ASSERT_GE(middle.size(), 3U);
  EXPECT_EQ((Keys{middle.end() - 3, middle.end()}),
            (Keys{u"callout:idea", u"callout:risk", u"plainText"}));
}

TEST_F(DisplaySettingsPanelTest, aStoredOrderPutsItsKeysFirstAndSkipsUnknownOnes) {
  addCallouts();
  // Names four keys, one of which belongs to no callout. The three known ones lead, followed by
  // the remaining entries in their usual order, beginning with highlight.
  storeText("defaultCategoryOrder", R"(["math","callout:gone","task","callout:risk"])");
  DisplaySettingsPanel& p = panel(false);
  const Keys ordered = ids(p.orderedEntries());
  EXPECT_EQ((Keys{ordered.begin(), ordered.begin() + 4}),
            (Keys{u"math", u"task", u"callout:risk", u"highlight"}));
  EXPECT_EQ(std::count(ordered.begin(), ordered.end(), u"callout:gone"), 0);
  // The order arranges rows inside a tier but does not move them between tiers: math comes first
  // overall and still is not promoted.
  EXPECT_EQ(ids(p.upliftedEntries()), (Keys{u"task", u"highlight", u"quotation"}));
  EXPECT_EQ(ids(p.middleEntries()).front(), u"math");
  // A callout the order does not name joins after the ordered entries, plainText still last.
  const Keys middle = ids(p.middleEntries());
  EXPECT_EQ((Keys{middle.end() - 2, middle.end()}), (Keys{u"callout:idea", u"plainText"}));
}

TEST_F(DisplaySettingsPanelTest, draggingAPromotedRowSavesTheOrderToTheNoteAndTheStore) {
  host_.noteOpen = true;
  DisplaySettingsPanel& p = panel();
  // Moves the row at index 0 to index 2, which turns task, highlight, quotation into highlight,
  // quotation, task.
  p.controller(ContentTier::uplift).onMove(0, 2);
  EXPECT_EQ(ids(p.upliftedEntries()), (Keys{u"highlight", u"quotation", u"task"}));
  EXPECT_EQ(ids(p.middleEntries()).front(), u"bullet");
  EXPECT_EQ(ids(p.downcastEntries()), (Keys{u"footnote-definition"}));
  ASSERT_TRUE(host_.own);
  const Keys order = ids(p.orderedEntries());
  // The complete order of all entries is saved, not just that of the tier in which the row was
  // dragged.
  EXPECT_EQ(host_.own->categoryOrder, order);
  EXPECT_EQ(decodeStringArray(*text("defaultCategoryOrder")), order);
  EXPECT_EQ((Keys{order.begin(), order.begin() + 3}), (Keys{u"highlight", u"quotation", u"task"}));
}

TEST_F(DisplaySettingsPanelTest, moveUpOnTheFirstRowAndMoveDownOnTheLastDoNothing) {
  DisplaySettingsPanel& p = panel(false);
  // The arguments are the row's index, the number of rows in the tier and the tier. A move past
  // either end does not even write the order key.
  p.moveUpInTier(0, 3, ContentTier::uplift);
  p.moveDownInTier(2, 3, ContentTier::uplift);
  EXPECT_FALSE(text("defaultCategoryOrder"));
  p.moveDownInTier(0, 3, ContentTier::uplift);
  EXPECT_EQ(ids(p.upliftedEntries()), (Keys{u"highlight", u"task", u"quotation"}));
}

TEST_F(DisplaySettingsPanelTest, promotingWithoutANoteMovesTheRowBetweenTiers) {
  DisplaySettingsPanel& p = panel(false);
  const ContentEntry code = ContentEntry::ofType(ItemType::code);
  p.toggleUplift(code);
  EXPECT_EQ(storedSet("defaultUpliftedCategories"),
            (std::set<kf::Text>{u"task", u"highlight", u"quotation", u"code"}));
  // A newly promoted type joins at the end of its tier.
  EXPECT_EQ(ids(p.upliftedEntries()).back(), u"code");
  EXPECT_FALSE(text("defaultDowncastCategories"));  // nothing left the demoted list
  p.toggleUplift(code);
  const Keys middle = ids(p.middleEntries());
  // Coming back, the row does not return to its old place between numbered and media; it lands at
  // the end of the tier, just ahead of plain text.
  EXPECT_EQ((Keys{middle.end() - 3, middle.end()}), (Keys{u"table", u"code", u"plainText"}));
  EXPECT_EQ(storedSet("defaultUpliftedCategories"),
            (std::set<kf::Text>{u"task", u"highlight", u"quotation"}));
}

TEST_F(DisplaySettingsPanelTest, promotingADemotedTypeWritesBothListsAndDemotingMirrorsIt) {
  DisplaySettingsPanel& p = panel(false);
  // Footnote definitions are demoted from the start, so promoting one has to change both lists.
  p.toggleUplift(ContentEntry::ofType(ItemType::footnoteDefinition));
  EXPECT_TRUE(storedSet("defaultDowncastCategories").empty());
  EXPECT_TRUE(storedSet("defaultUpliftedCategories").contains(u"footnote-definition"));
  p.toggleDowncast(ContentEntry::ofType(ItemType::task));
  EXPECT_FALSE(storedSet("defaultUpliftedCategories").contains(u"task"));
  // Task is alone here, because the footnote definitions left this tier two steps earlier.
  EXPECT_EQ(ids(p.downcastEntries()), (Keys{u"task"}));
}

TEST_F(DisplaySettingsPanelTest, promoteClicksDuringADragDoNothing) {
  DisplaySettingsPanel& p = panel(false);
  auto& controller = p.controller(ContentTier::downcast);
  // No widgets are laid out in this test, so the row's position is supplied by hand before the
  // drag begins.
  controller.liveRows.set({{u"footnote-definition", {.index = 0, .frame = {0, 33}}}});
  controller.beginDrag(u"footnote-definition", 0, 10);
  ASSERT_TRUE(p.isDragging());
  p.toggleUplift(ContentEntry::ofType(ItemType::code));
  p.toggleDowncast(ContentEntry::ofType(ItemType::code));
  // The keys are still absent, which shows that the clicks wrote nothing at all and did not merely
  // write the same lists again.
  EXPECT_FALSE(text("defaultUpliftedCategories"));
  EXPECT_FALSE(text("defaultDowncastCategories"));
  controller.endDrag();
}

TEST_F(DisplaySettingsPanelTest, hidingWithANoteOpenReachesNotesWithoutAPreference) {
  host_.noteOpen = true;
  DisplaySettingsPanel& p = panel();
  p.toggleHidden(u"math");
  ASSERT_TRUE(host_.own);
  EXPECT_EQ(host_.own->hiddenCategories, (Keys{u"math"}));
  EXPECT_EQ(storedSet("defaultHiddenCategories"), (std::set<kf::Text>{u"math"}));
  host_.openOtherNote();
  // This note has no preference of its own, so the hidden key can only have come from the vault's
  // defaults.
  EXPECT_EQ(host_.activePreference()->hiddenCategories, (Keys{u"math"}));
  EXPECT_TRUE(p.hiddenKeys().contains(u"math"));
  // Showing it again, from the second note, empties the stored list.
  p.toggleHidden(u"math");
  EXPECT_TRUE(storedSet("defaultHiddenCategories").empty());
}

TEST_F(DisplaySettingsPanelTest, theTiersFollowTheActiveNoteNotTheStore) {
  host_.noteOpen = true;
  // The store has no lists, so without the note the panel would show the built-in tiers. An empty
  // demoted list in the note is taken as it is.
  host_.own = DisplayPreference{.upliftedCategories = {u"math"}, .downcastedCategories = {}};
  DisplaySettingsPanel& p = panel();
  EXPECT_EQ(ids(p.upliftedEntries()), (Keys{u"math"}));
  EXPECT_TRUE(p.downcastEntries().empty());
  // The host changes without the panel's help; the panel learns of it through its observer.
  host_.setCategoryOrder({u"table"});
  EXPECT_EQ(ids(p.orderedEntries()).front(), u"table");
}

TEST_F(DisplaySettingsPanelTest, disablingAPrefixStoresItAndRefreshesWithAnEmptiedCache) {
  DisplaySettingsPanel& p = panel();
  p.toggleTypeDisabled(ItemType::bullet);
  p.toggleDisabled(u"callout:idea");
  EXPECT_EQ(storedSet("disabledPrefixes"), (std::set<kf::Text>{u"bullet", u"callout:idea"}));
  // One refresh for each toggle. Prefixes decide how a note is parsed, so results from before the
  // change cannot be kept.
  EXPECT_EQ(host_.refreshes, (std::vector<bool>{true, true}));
  p.toggleTypeDisabled(ItemType::bullet);
  EXPECT_EQ(storedSet("disabledPrefixes"), (std::set<kf::Text>{u"callout:idea"}));
}

TEST_F(DisplaySettingsPanelTest, aTableFormatChangeRefreshesWithoutEmptyingTheCache) {
  // The returned reference is not needed, but the panel has to be open for changes in the store to
  // be noticed.
  panel();
  storeText("defaultTableFormat", "csv");
  storeText("defaultTableFormat", "csv");  // the same value again: nothing to do
  // The format does not affect parsing, so parsed notes are kept, and the second write of the same
  // value causes no refresh.
  EXPECT_EQ(host_.refreshes, (std::vector<bool>{false}));
}

TEST_F(DisplaySettingsPanelTest, resetRestoresTheNoteAndTheStoreAndKeepsTheOtherSettings) {
  host_.noteOpen = true;
  // All four lists differ from the defaults, so a list that the reset skipped would show.
  host_.own = DisplayPreference{.hiddenCategories = {u"math", u"code"},
                                .categoryOrder = {u"table", u"task"},
                                .upliftedCategories = {u"task", u"code"},
                                .downcastedCategories = {u"quotation"}};
  // The list continuation, spelling and table format values must survive the reset. The quote
  // style, media suggestions, disabled prefixes and inline formatting set below must not.
  store_.set("listContinuationDisabled", kf::PlistValue(true));
  store_.set("spellCheckDisabled", kf::PlistValue(true));
  storeText("defaultTableFormat", "csv");
  storeText("localeQuoteStyle", "german");
  store_.set("autocompleteMedia", kf::PlistValue(false));
  storeText("disabledPrefixes", R"(["bullet"])");
  parseSettings_.setInlineFormattingDisabled(true);
  addCallouts();
  DisplaySettingsPanel& p = panel();
  p.resetToDefaults();

  ASSERT_TRUE(host_.own);
  EXPECT_TRUE(host_.own->hiddenCategories.empty());
  EXPECT_EQ(std::set<kf::Text>(host_.own->upliftedCategories.begin(),
                               host_.own->upliftedCategories.end()),
            (std::set<kf::Text>{u"task", u"highlight", u"quotation"}));
  EXPECT_EQ(host_.own->downcastedCategories, (Keys{u"footnote-definition"}));
  // The reset clears the order instead of writing the default one out in full.
  EXPECT_TRUE(host_.own->categoryOrder.empty());

  EXPECT_TRUE(store_.boolForKey("listContinuationDisabled"));
  EXPECT_TRUE(store_.boolForKey("spellCheckDisabled"));
  EXPECT_EQ(text("defaultTableFormat"), "csv");
  // The locale settings go back to a stored "auto"; the key is not removed.
  EXPECT_EQ(text("localeQuoteStyle"), "auto");
  EXPECT_TRUE(store_.boolForKey("autocompleteMedia"));
  EXPECT_TRUE(store_.boolForKey("smartTypography"));
  EXPECT_FALSE(parseSettings_.inlineFormattingDisabled());
  EXPECT_EQ(text("disabledPrefixes"), "[]");
  // Here the exact text is compared: the built-in promotions are written out explicitly and in
  // their usual order.
  EXPECT_EQ(text("defaultUpliftedCategories"), R"(["task","highlight","quotation"])");
  // Resetting also removes the custom callouts, not just the lists that mention them.
  EXPECT_TRUE(p.calloutStore().customDefinitions().empty());
  EXPECT_EQ(ids(p.orderedEntries()),
            ids(DisplaySettingsPanel::defaultEntries(markup::CalloutStore::defaultStore())));
  EXPECT_EQ(host_.vaultDefaults.hiddenCategories, Keys{});
  // Emptying the disabled list re-parses; the table format did not change.
  EXPECT_EQ(host_.refreshes, (std::vector<bool>{true}));
}

TEST_F(DisplaySettingsPanelTest, withoutANoteOnlyTheStoredDefaultsChange) {
  DisplaySettingsPanel& p = panel();
  p.toggleHidden(u"timer");
  p.toggleUplift(ContentEntry::ofType(ItemType::media));
  p.resetToDefaults();
  // Neither the toggles nor the reset may give a note a preference when none is open.
  EXPECT_FALSE(host_.own);
  EXPECT_TRUE(storedSet("defaultHiddenCategories").empty());
}

}  // namespace
}  // namespace kestrow::settings

namespace kestrow::settings {
namespace {

// Keeps the stored order, so tests can see where a restored or added callout ends up.
std::vector<kf::Text> calloutIds(const markup::CalloutStore& store) {
  std::vector<kf::Text> result;
  for (const auto& definition : store.definitions()) result.push_back(definition.id);
  return result;
}

TEST_F(DisplaySettingsPanelTest, restoreBuiltInsShowsWhileABuiltInIsMissing) {
  DisplaySettingsPanel& p = panel(false);
  EXPECT_EQ(calloutIds(p.calloutStore()), (Keys{u"highlight", u"quotation"}));
  EXPECT_FALSE(p.canRestoreBuiltIns());

  // Built-in callouts can be deleted too, which is what makes restoring them necessary.
  p.deleteCallout(markup::CalloutDefinition::highlight());
  EXPECT_EQ(calloutIds(p.calloutStore()), Keys{u"quotation"});
  EXPECT_TRUE(p.canRestoreBuiltIns());
  // A built-in's item type keeps its prefix.
  EXPECT_FALSE(p.prefixMapping().prefixForType(ItemType::highlight).empty());

  // With a custom callout the store holds two definitions again, but highlight still misses.
  markup::CalloutStore callouts = p.calloutStore();
  // The new id makes the count match the default again, so the panel has to look for the missing
  // built-in by its id and not by the number of definitions.
  callouts.add(markup::CalloutDefinition{.id = u"idea",
                                         .name = u"Idea",
                                         .icon = u"star.fill",
                                         .paletteColorId = u"blue",
                                         .fontWeight = u"regular",
                                         .isItalic = false,
                                         .isBuiltIn = false});
  p.setCalloutStore(callouts);
  EXPECT_TRUE(p.canRestoreBuiltIns());

  p.restoreBuiltInCallouts();
  // A restored built-in is appended at the end and does not return to its former place at the
  // front.
  EXPECT_EQ(calloutIds(p.calloutStore()), (Keys{u"quotation", u"idea", u"highlight"}));
  EXPECT_FALSE(p.canRestoreBuiltIns());
}

TEST_F(DisplaySettingsPanelTest, removingABuiltInCalloutClearsItsBareCategoryKey) {
  const char* lists[] = {"defaultHiddenCategories", "defaultUpliftedCategories",
                         "defaultDowncastCategories"};
  // All three lists start with the same keys, so each one is seen to be cleaned separately.
  for (const char* list : lists) {
    storeText(list, encodeStringArray({u"highlight", u"quotation", u"callout:highlight"}));
  }
  DisplaySettingsPanel& p = panel(false);
  p.deleteCallout(markup::CalloutDefinition::highlight());
  // Restoring the callout must not bring its removed category key back.
  p.restoreBuiltInCallouts();
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    // Only the removed built-in's bare key goes; the other built-in's and the "callout:" form
    // (a custom callout's key) stay.
    EXPECT_EQ(storedSet(list), (std::set<kf::Text>{u"quotation", u"callout:highlight"}));
  }
}

TEST_F(DisplaySettingsPanelTest, addingACalloutPromotesItAndDeletingRemovesEveryTrace) {
  host_.noteOpen = true;
  DisplaySettingsPanel& p = panel();
  // No editor is open, so the draft exists at once; with one open it would have to wait.
  p.startNewCallout();
  ASSERT_TRUE(p.newCalloutDraft());
  markup::CalloutDefinition draft = *p.newCalloutDraft();
  // The id is eight lower-case hexadecimal digits.
  EXPECT_EQ(draft.id.size(), 8U);
  EXPECT_EQ(draft.id.find_first_not_of(u"0123456789abcdef"), kf::Text::npos);

  // The draft row stores the definition and its prefix, then the panel finishes.
  draft.name = u"Idea";
  // The draft is updated first, then the definition and the prefix are stored, and only then does
  // the panel finish. Finishing promotes the callout, adds it to the order and drops the draft.
  p.updateDraft(draft);
  markup::CalloutStore callouts = p.calloutStore();
  callouts.add(draft);
  p.setCalloutStore(callouts);
  markup::PrefixMapping mapping = p.prefixMapping();
  ASSERT_TRUE(mapping.setCalloutPrefix(u"?", draft.id));
  p.setPrefixMapping(mapping);
  p.finishAddingCallout();

  const kf::Text key = u"callout:" + draft.id;
  EXPECT_FALSE(p.newCalloutDraft());
  EXPECT_TRUE(storedSet("defaultUpliftedCategories").contains(key));
  ASSERT_TRUE(host_.own);
  // With a note open, the promotion has to reach the note's own list as well as the stored
  // default.
  EXPECT_NE(
      std::find(host_.own->upliftedCategories.begin(), host_.own->upliftedCategories.end(), key),
      host_.own->upliftedCategories.end());
  const Keys order = decodeStringArray(text("defaultCategoryOrder").value_or(""));
  ASSERT_FALSE(order.empty());
  // The order now has an entry for the new callout, placed last.
  EXPECT_EQ(order.back(), key);
  EXPECT_EQ(ids(p.upliftedEntries()).back(), key);

  p.toggleCalloutExpanded(draft.id);
  // The editor is opened so that deleting has to close it too.
  EXPECT_EQ(p.expandedCalloutId(), draft.id);
  p.deleteCallout(*p.calloutStore().definitionForId(draft.id));
  EXPECT_FALSE(p.expandedCalloutId());
  EXPECT_FALSE(p.calloutStore().definitionForId(draft.id));
  // The callout's prefix goes with it, so that character is free for another callout.
  EXPECT_FALSE(p.prefixMapping().mapping().contains(key));
  for (const char* list :
       {"defaultHiddenCategories", "defaultUpliftedCategories", "defaultDowncastCategories"}) {
    EXPECT_FALSE(storedSet(list).contains(key)) << list;
  }
  const Keys after = decodeStringArray(text("defaultCategoryOrder").value_or(""));
  EXPECT_EQ(std::find(after.begin(), after.end(), key), after.end());
}

TEST_F(DisplaySettingsPanelTest, aNewCalloutWhileAnEditorIsOpenWaitsForTheEditorToClose) {
  // Takes over the main loop's timers, so time passes only when the test advances it. It is
  // created before the panel starts a timer.
  kf::FakeMainLoopClock clock;
  DisplaySettingsPanel& p = panel(false);
  p.toggleCalloutExpanded(u"quotation");
  p.startNewCallout();
  // The open editor closes at once, while the draft appears only after a delay: not yet after 0.1
  // seconds, but there after 0.2.
  EXPECT_FALSE(p.expandedCalloutId());
  EXPECT_FALSE(p.newCalloutDraft());
  clock.advance(0.1);
  EXPECT_FALSE(p.newCalloutDraft());
  clock.advance(0.1);
  ASSERT_TRUE(p.newCalloutDraft());
  // Opening an editor drops the draft; cancelling stores nothing.
  p.toggleCalloutExpanded(u"highlight");
  EXPECT_FALSE(p.newCalloutDraft());
  p.startNewCallout();
  clock.advance(0.2);
  p.cancelDraft();
  EXPECT_FALSE(p.newCalloutDraft());
  EXPECT_EQ(calloutIds(p.calloutStore()), (Keys{u"highlight", u"quotation"}));
}

}  // namespace
}  // namespace kestrow::settings

namespace kestrow::settings {
namespace {

TEST_F(DisplaySettingsPanelTest, theSyntaxSwitchesReadOnAndStoreWhatTheirReadersExpect) {
  DisplaySettingsPanel& p = panel(false);
  // These settings read as on with nothing stored, even the ones whose keys record that something
  // is disabled.
  for (const SyntaxFeature feature :
       {SyntaxFeature::multiLineBlocks, SyntaxFeature::listContinuation,
        SyntaxFeature::inlineFormatting, SyntaxFeature::smartTypography,
        SyntaxFeature::spellCheck}) {
    EXPECT_TRUE(p.isSyntaxFeatureOn(feature));
  }
  EXPECT_FALSE(p.isSyntaxFeatureOn(SyntaxFeature::completedTasksDisappear));

  // Blocks off disables the table prefix; on again leaves it disabled.
  p.setSyntaxFeatureOn(SyntaxFeature::multiLineBlocks, false);
  EXPECT_TRUE(parseSettings_.multiLineBlocksDisabled());
  EXPECT_EQ(text("disabledPrefixes"), R"(["table"])");
  p.setSyntaxFeatureOn(SyntaxFeature::multiLineBlocks, true);
  EXPECT_FALSE(parseSettings_.multiLineBlocksDisabled());
  EXPECT_EQ(text("disabledPrefixes"), R"(["table"])");

  int changes = 0;
  // Counts the notifications from the parse settings, so the switch has to go through that object
  // for a change to be noticed.
  parseSettings_.onChange.connect([&] { ++changes; });
  p.setSyntaxFeatureOn(SyntaxFeature::inlineFormatting, false);
  p.setSyntaxFeatureOn(SyntaxFeature::inlineFormatting, true);
  EXPECT_EQ(changes, 2);
  // Turning the feature on again stores an explicit false; the key is not removed.
  EXPECT_FALSE(store_.boolForKey("inlineFormattingDisabled"));
  EXPECT_TRUE(store_.storedBool("inlineFormattingDisabled").has_value());

  p.setSyntaxFeatureOn(SyntaxFeature::spellCheck, false);
  p.setSyntaxFeatureOn(SyntaxFeature::smartTypography, false);
  // The two switches store opposite senses: spell check off is a true in its "disabled" key, while
  // smart typography off is a plain false.
  EXPECT_TRUE(store_.boolForKey("spellCheckDisabled"));
  EXPECT_EQ(store_.storedBool("smartTypography"), false);

  const kf::Text help = p.completedTasksHelp();
  // The help text quotes the task prefix in use, which is a hyphen in the default mapping.
  EXPECT_NE(help.find(u"with `-`, remove"), kf::Text::npos) << kf::toUtf8(help);
}

TEST_F(DisplaySettingsPanelTest, theTableFormatPickerOffersTheFiveDefaultFormats) {
  DisplaySettingsPanel& p = panel();
  rendered::SettingsPicker<std::string> picker = p.tableFormatPicker();
  EXPECT_EQ(picker.items().titles, (std::vector<std::string>{"Kestrow (pipes)", "Markdown", "CSV",
                                                             "Semicolon CSV", "TSV"}));
  EXPECT_EQ(picker.items().selectedIndex, 0);
  // Index 2 is CSV. The write causes one refresh that keeps the parsed notes.
  picker.chooseItem(2);
  EXPECT_EQ(text("defaultTableFormat"), "csv");
  EXPECT_EQ(host_.refreshes, std::vector<bool>{false});
  // A value that names no offered format selects nothing new and writes nothing.
  storeText("defaultTableFormat", "html");
  // Reports no change and leaves CSV selected, because "html" is not offered here. The stored
  // value is not corrected.
  EXPECT_FALSE(picker.refresh());
  EXPECT_EQ(picker.items().selectedIndex, 2);
  EXPECT_EQ(text("defaultTableFormat"), "html");
}

TEST_F(DisplaySettingsPanelTest, theLocalizationPickersReadAutomaticAndStoreTheirChoices) {
  DisplaySettingsPanel& p = panel();
  std::vector<rendered::SettingsPicker<std::string>> pickers = p.localizationSection();
  std::vector<std::string> labels;
  for (const auto& picker : pickers) {
    // Each picker's first option has to be "Automatic", since the checks below rely on index 0 for
    // settings that are absent.
    labels.push_back(kf::toUtf8(picker.label()));
    ASSERT_FALSE(picker.options().empty());
    EXPECT_EQ(picker.options().front().title, "Automatic");
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Decimal separator", "Math input", "Thousands separator",
                                      "Quote style", "Date format", "Time format"}));
  // The five locale settings show Automatic while absent; the math input shows the vault's
  // convention, canonical without a vault setting.
  for (const size_t index : {0, 2, 3, 4, 5}) EXPECT_EQ(pickers[index].items().selectedIndex, 0);
  EXPECT_EQ(pickers[1].items().titles[static_cast<size_t>(pickers[1].items().selectedIndex)],
            ". (max(1.5, 2))");
  EXPECT_EQ(pickers[3].items().titles.back(), "Straight \" \"");

  // Picker 2 is the thousands separator and picker 5 the time format, following the labels above.
  pickers[2].chooseItem(3);
  pickers[5].chooseItem(2);
  EXPECT_EQ(text("localeGroupingSeparator"), "thin");
  EXPECT_EQ(text("localeTimeStyle"), "24h");
  p.resetToDefaults();
  EXPECT_EQ(text("localeGroupingSeparator"), "auto");
  EXPECT_EQ(text("localeTimeStyle"), "auto");
}

TEST_F(DisplaySettingsPanelTest, theMathInputConventionGoesToTheVaultAndTheOpenNotes) {
  using vault::MathInputConvention;
  host_.vaultFile = vault::VaultSettings::defaults();
  // Set so that saving can be seen to keep fields that have nothing to do with math input.
  host_.vaultFile->tutorialSeeded = true;
  struct Case {
    const char* name;
    const char* locale;
    const char* choice;
    std::optional<std::string> separator;  // "localeDecimalSeparator" before the choice
    MathInputConvention convention;
    bool automatic;
    std::optional<std::string> separatorAfter;
  };
  // "auto" follows the locale, so de_DE gives a decimal comma and en_US the canonical form.
  // Choosing the comma also sets the decimal separator to "," when that was absent or automatic,
  // but an explicit "." is kept. Choosing automatic or canonical leaves the separator alone.
  const Case cases[] = {
      {"automatic on a decimal comma", "de_DE", "auto", std::nullopt,
       MathInputConvention::commaDecimal, true, std::nullopt},
      {"automatic on a decimal point", "en_US", "auto", std::nullopt,
       MathInputConvention::canonical, true, std::nullopt},
      {"comma with the separator automatic", "en_US", "commaDecimal", "auto",
       MathInputConvention::commaDecimal, false, ","},
      {"comma with the separator absent", "en_US", "commaDecimal", std::nullopt,
       MathInputConvention::commaDecimal, false, ","},
      {"comma with a point separator", "en_US", "commaDecimal", ".",
       MathInputConvention::commaDecimal, false, "."},
      {"canonical", "de_DE", "canonical", "auto", MathInputConvention::canonical, false, "auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lasts for one round of the loop, and has to be in place before the choice is made, because
    // "auto" is resolved against it.
    const kf::ScopedCurrentLocale locale(c.locale);
    store_.remove("localeDecimalSeparator");
    if (c.separator) storeText("localeDecimalSeparator", *c.separator);
    host_.vaultFile->mathInputConvention = MathInputConvention::commaDecimal;
    // The flag starts as the opposite of the expected one, so each case changes the settings and
    // causes exactly one save. An unchanged value would not be saved.
    host_.vaultFile->mathInputConventionAutomatic = !c.automatic;
    DisplaySettingsPanel& p = panel();
    const int saves = host_.saves;
    p.setMathInputConvention(c.choice);
    EXPECT_EQ(p.mathInputConventionRaw(), c.choice);
    EXPECT_EQ(host_.conventions.back(), c.convention);
    EXPECT_EQ(host_.saves, saves + 1);
    EXPECT_EQ(host_.vaultFile->mathInputConvention, c.convention);
    EXPECT_EQ(host_.vaultFile->mathInputConventionAutomatic, c.automatic);
    EXPECT_TRUE(host_.vaultFile->tutorialSeeded);
    // The open notes receive the same settings that went into the file.
    EXPECT_EQ(host_.handedToNotes.back(), *host_.vaultFile);
    EXPECT_EQ(text("localeDecimalSeparator"), c.separatorAfter);
    // Shown again the same way.
    EXPECT_EQ(panel().mathInputConventionRaw(), c.choice);
  }
}

TEST_F(DisplaySettingsPanelTest, theStoredConventionIsNotWrittenAgainButTheNoteIsReadAgain) {
  host_.vaultFile = vault::VaultSettings::defaults();
  DisplaySettingsPanel& p = panel();
  EXPECT_EQ(p.mathInputConventionRaw(), "canonical");
  // The choice equals the stored one, so no save happens, but the settings are still handed to the
  // notes and the active note is reloaded.
  p.setMathInputConvention("canonical");
  EXPECT_EQ(host_.saves, 0);
  EXPECT_EQ(host_.reloads, 1);
  EXPECT_EQ(host_.handedToNotes.size(), 1U);
  // Parsed notes hold math results: they are read again.
  EXPECT_EQ(host_.refreshes, std::vector<bool>{true});

  // Text that names no convention changes nothing.
  p.setMathInputConvention("comma");
  EXPECT_EQ(p.mathInputConventionRaw(), "canonical");
  // The count is still 1 from the first choice; the unknown text is dropped before it reaches the
  // host.
  EXPECT_EQ(host_.reloads, 1);
  EXPECT_EQ(host_.conventions.size(), 1U);
}

TEST_F(DisplaySettingsPanelTest, aFailedSaveOfTheVaultSettingsIsLoggedAndTheChoiceStillHolds) {
  host_.vaultFile = vault::VaultSettings::defaults();
  host_.savesFail = true;
  DisplaySettingsPanel& p = panel();
  // Starts capturing after the panel has been built, so only messages caused by the choice are
  // counted.
  const kf::LogCapture log;
  p.setMathInputConvention("commaDecimal");
  ASSERT_EQ(log.entries().size(), 1U);
  EXPECT_EQ(log.entries().front().level, kf::LogLevel::error);
  EXPECT_TRUE(log.entries().front().message.starts_with("Failed to save the vault settings"));
  // The failed save does not undo the choice: the panel, the process and the reloaded note all use
  // the comma until the panel is opened again.
  EXPECT_EQ(p.mathInputConventionRaw(), "commaDecimal");
  EXPECT_EQ(host_.conventions.back(), vault::MathInputConvention::commaDecimal);
  EXPECT_EQ(host_.reloads, 1);
  // The file keeps its value, which the picker shows the next time.
  EXPECT_EQ(panel().mathInputConventionRaw(), "canonical");
}

TEST_F(DisplaySettingsPanelTest, withoutAVaultOnlyThePickerAndTheProcessTakeTheConvention) {
  DisplaySettingsPanel& p = panel();
  p.setMathInputConvention("commaDecimal");
  EXPECT_EQ(p.mathInputConventionRaw(), "commaDecimal");
  EXPECT_EQ(host_.conventions,
            std::vector<vault::MathInputConvention>{vault::MathInputConvention::commaDecimal});
  // With no vault bound there is nothing to save, reload or hand over.
  EXPECT_EQ(host_.saves, 0);
  EXPECT_EQ(host_.reloads, 0);
  EXPECT_TRUE(host_.refreshes.empty());
  EXPECT_TRUE(host_.handedToNotes.empty());
  // The decimal separator is left alone as well, although the comma was chosen; with a vault it
  // would have become ",".
  EXPECT_FALSE(text("localeDecimalSeparator"));
}

TEST_F(DisplaySettingsPanelTest, theAutocompleteSwitchesNameTheCurrentPrefixes) {
  DisplaySettingsPanel& p = panel();
  // Asks for the rows anew on each call, so a changed prefix shows up in the text. An unknown key
  // gives a readable answer in place of a crash.
  const auto help = [&p](const std::string& key) {
    for (const AutocompleteRow& row : p.autocompleteSection()) {
      if (row.key == key) return kf::toUtf8(row.help);
    }
    return std::string("(no row)");
  };
  const std::vector<AutocompleteRow> rows = p.autocompleteSection();
  ASSERT_EQ(rows.size(), 11U);
  EXPECT_EQ(rows.front().key, "syntaxHintsEnabled");
  EXPECT_EQ(kf::toUtf8(rows[1].title), "Media references");
  // Every row is on while nothing is stored.
  for (const AutocompleteRow& row : rows) EXPECT_TRUE(p.isSwitchOn(row.key)) << row.key;
  EXPECT_EQ(help("autocompleteMedia"), "Suggest files when typing @ on a line or inside {@ … }");
  EXPECT_EQ(help("autocompleteTaskCompletion"), "Suggest open tasks when typing -");
  // The block opener is the math prefix written twice: "=" gives "==", and after the change below
  // ";" gives ";;".
  EXPECT_EQ(help("autocompleteMathAggregator"),
            "Suggest aggregator functions (sum, avg, …) for == block openers");
  EXPECT_EQ(help("autocompleteMetadataKey"), "Suggest reserved keys when typing $");

  // A copy of the mapping, so the edit takes effect only once it is handed back to the panel.
  markup::PrefixMapping mapping = p.prefixMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u";", markup::ItemType::math));
  p.setPrefixMapping(mapping);
  EXPECT_EQ(help("autocompleteMathAggregator"),
            "Suggest aggregator functions (sum, avg, …) for ;; block openers");

  p.setSwitchOn("autocompleteMedia", false);
  p.setSwitchOn("syntaxHintsEnabled", false);
  EXPECT_EQ(store_.storedBool("autocompleteMedia"), false);
  EXPECT_FALSE(p.isSwitchOn("syntaxHintsEnabled"));
  // The reset turns the suggestion switches on again, whether or not they were the ones changed
  // here.
  p.resetToDefaults();
  EXPECT_TRUE(p.isSwitchOn("autocompleteMedia"));
  EXPECT_TRUE(p.isSwitchOn("syntaxHintsEnabled"));
}

TEST(IgnoredWords, areListedByCodePointAfterComposition) {
  // Upper case sorts before lower case, so "Zeta" comes ahead of "alpha". Composition is used only
  // for comparing: the decomposed word sorts after "f", as its composed form would, but comes back
  // spelled as it was given.
  EXPECT_EQ(sortedIgnoredWords({u"Zeta", u"alpha", u"Alpha"}), (Keys{u"Alpha", u"Zeta", u"alpha"}));
  // U+FFFD before U+1F600, which UTF-16 units would put the other way round; a decomposed "é"
  // sorts as the composed one.
  EXPECT_EQ(sortedIgnoredWords({u"\U0001F600", u"\uFFFD", u"e\u0301t", u"f"}),
            (Keys{u"f", u"e\u0301t", u"\uFFFD", u"\U0001F600"}));
  EXPECT_EQ(kf::toUtf8(manageIgnoredWordsTitle(3)), "Manage (3)");
  // The visible help puts the word in quotation marks, while the accessible name leaves them out.
  EXPECT_EQ(kf::toUtf8(stopIgnoringHelp(u"teh")), "Stop ignoring “teh”");
  EXPECT_EQ(kf::toUtf8(stopIgnoringAccessibleName(u"teh")), "Stop ignoring teh");
}

}  // namespace
}  // namespace kestrow::settings
