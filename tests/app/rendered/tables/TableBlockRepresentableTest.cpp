/*
 * Checks how a table becomes cache keys, when it is resolved again, which start its timers get and
 * where find tints fall. TableWorld owns the settings, store, fonts, measurer and link resolver,
 * and the tables it builds point into it, so a world has to outlive its tables. Key tests take a
 * key or source hash, change one input and compare: the render key follows appearance, the source
 * hash what resolution reads, the geometry key what layout reads. CountingLinks shows whether a
 * resolution ran.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/editor/NoteSessionState.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/timers/TimerTickClock.h"
#include "core/math/FormulaClock.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Calendar.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/TimeZone.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered::tables {
namespace {

using markup::FindDirective;
using markup::ItemType;
namespace fs = std::filesystem;

// Answers every link and counts the questions: one resolution of a table asks once per link.
class CountingLinks final : public resolution::NoteLinkResolving {
 public:
  // The answer is the same note whatever link is asked about, so between two resolutions nothing
  // but the counter differs.
  formatting::NoteLinkResolution resolve(kf::TextView) override {
    ++asked;
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = u"Other"}};
  }
  void recordOutgoing(kf::TextView, const std::set<kf::Text>&) override {}
  [[nodiscard]] int64_t generation() const override { return 1; }
  int asked = 0;
};

// Members are built in the order they are declared: the folder has to come before the store that
// uses it, and the store before the settings and locale made from it.
struct TableWorld {
  // The process id keeps test processes that run at once apart. Worlds made one after another in
  // one process share the path, which is why the destructor removes it.
  fs::path folder =
      fs::temp_directory_path() / ("kestrow-tablehost-" + std::to_string(::getpid()));
  kf::Defaults store{"test", folder};
  RenderSettings settings{store};
  LocaleSettings locale{store, [] { return std::string("en_US"); }};
  formatting::FakeFontCatalog fonts;
  test::FakeTextMeasurer measurer;
  CountingLinks links;
  // A destructor's body runs before the members are destroyed, so the path is still valid here.
  ~TableWorld() { fs::remove_all(folder); }

  // The header line on line `firstLine`, then one data line per entry on the lines after it.
  [[nodiscard]] TableBlockRepresentable table(std::vector<kf::Text> columns,
                                              std::initializer_list<const char16_t*> rows,
                                              int64_t firstLine = 4) {
    TableBlockRepresentable made;
    kf::Text header;
    // Joins the titles the way a header line is written: A and B give "A | B".
    for (const kf::Text& column : columns) header += (header.empty() ? u"" : u" | ") + column;
    int64_t line = firstLine;
    made.nodes.push_back(test::makeItem(ItemType::table, header, 0, std::nullopt, line++));
    for (const char16_t* row : rows) {
      made.nodes.push_back(test::makeItem(ItemType::table, row, 0, std::nullopt, line++));
    }
    // Moved only now, because the loop above still had to read the titles.
    made.columns = std::move(columns);
    made.noteLinkResolution =
        TableNoteLinkResolutionContext{.signature = {.note = u"n"}, .resolver = &links};
    // These are plain pointers into this world. A copy of the table shares them, so a change to
    // the world's settings or store shows in every copy, const ones included.
    made.environment.settings = &settings;
    made.environment.localeSettings = &locale;
    made.environment.defaults = &store;
    made.environment.fonts = &fonts;
    made.environment.measurer = &measurer;
    return made;
  }
};

FindDirective findOnly(kf::Text term) {
  return FindDirective{.searchTerm = std::move(term), .lineNumber = 100};
}

TEST(TableBlockKeys, eachInputMovesTheKeysItBelongsTo) {
  TableWorld world;
  const TableBlockRepresentable base = world.table({u"A", u"B"}, {u"1 | [[Other]]"});
  // Key and hash are values taken before anything changes. They keep the first state while base,
  // which points at the live settings, moves on with them.
  const TableRenderCache::Key key = base.makeRenderKey(300, std::nullopt);
  const int64_t hash = base.tableSourceHash();
  EXPECT_EQ(key.formatRaw, "kestrow");
  EXPECT_EQ(key.mathInputConventionRaw, "canonical");
  EXPECT_EQ(base.makeRenderKey(300, std::nullopt), key) << "stable";

  TableRenderCache::Key wider = base.makeRenderKey(301, std::nullopt);
  EXPECT_EQ(wider.snappedWidth, 301);
  // With the one expected difference put back, equality proves that no other field of the key took
  // in the width.
  wider.snappedWidth = 300;
  EXPECT_EQ(wider, key) << "the width moves only snappedWidth";

  // This changes the settings that base points at, so base itself now gives another key. From here
  // on the test makes base's key afresh for each comparison instead of using the one saved above.
  world.settings.renderedFontSize.set(world.settings.renderedFontSize.get() + 3);
  EXPECT_NE(base.makeRenderKey(300, std::nullopt), key);
  EXPECT_EQ(base.tableSourceHash(), hash) << "fonts are not resolution's business";

  TableBlockRepresentable found = base;
  found.environment.findDirectives = {findOnly(u"1")};
  // A directive can change a cell's text as well as its colours, so it has to move both the render
  // key and the source hash.
  EXPECT_NE(found.makeRenderKey(300, std::nullopt).context.directivesSig,
            base.makeRenderKey(300, std::nullopt).context.directivesSig);
  EXPECT_NE(found.tableSourceHash(), hash);

  TableBlockRepresentable dark = base;
  // The theme decides colours alone: the resolved table can be kept, but its rendered strings
  // can't.
  dark.environment.theme.isDark = !dark.environment.theme.isDark;
  EXPECT_EQ(dark.tableSourceHash(), hash);
  EXPECT_NE(dark.makeRenderKey(300, std::nullopt), base.makeRenderKey(300, std::nullopt));

  TableBlockRepresentable withoutLinks = base;
  withoutLinks.noteLinkResolution.reset();
  TableBlockRepresentable emptyNote = base;
  emptyNote.noteLinkResolution->signature.note.clear();
  // No link context and a context for a note with an empty name must not fall together: the first
  // leaves links unresolved, the second asks the resolver.
  EXPECT_NE(withoutLinks.tableSourceHash(), emptyNote.tableSourceHash());
  EXPECT_NE(withoutLinks.makeRenderKey(300, std::nullopt),
            emptyNote.makeRenderKey(300, std::nullopt));
}

TEST(TableBlockKeys, aMovedTableKeepsItsGeometryKeyUnlessItsLayoutReadsTheLine) {
  struct Case {
    const char* name;
    std::initializer_list<const char16_t*> rows;
    std::vector<FindDirective> directives;
    // The directives where the table lies at line 60; none: `directives`.
    std::optional<std::vector<FindDirective>> movedDirectives;
    bool geometryMoves = false;
  };
  const auto find = [](kf::Text term, int64_t line) {
    return FindDirective{.searchTerm = std::move(term), .lineNumber = line};
  };
  const Case cases[] = {
      {.name = "plain cells", .rows = {u"1 | two", u"3 | four"}},
      {.name = "a find directive the table moves past",
       .rows = {u"1 | two"},
       .directives = {find(u"two", 50)},
       .geometryMoves = true},
      {.name = "a find directive moved with the table",
       .rows = {u"1 | two"},
       .directives = {find(u"two", 50)},
       .movedDirectives = {{find(u"two", 106)}}},
      {.name = "find directives above and far below the table, all moved with it",
       .rows = {u"1 | two", u"3 | four"},
       .directives = {find(u"x", 2), find(u"two", 5), find(u"four", 900)},
       .movedDirectives = {{find(u"x", 58), find(u"two", 61), find(u"four", 956)}}},
      {.name = "a moved directive that now reaches another row",
       .rows = {u"1 | two", u"3 | four"},
       .directives = {find(u"two", 5)},
       .movedDirectives = {{find(u"two", 62)}},
       .geometryMoves = true},
      {.name = "an inline timer", .rows = {u"1 | {:5m}"}, .geometryMoves = true},
  };
  TableWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableBlockRepresentable above = world.table({u"A", u"B"}, c.rows, 4);
    TableBlockRepresentable below = world.table({u"A", u"B"}, c.rows, 60);
    above.environment.findDirectives = c.directives;
    // Without directives of its own for the second position, the case leaves them on the same
    // lines while the table moves past them.
    below.environment.findDirectives = c.movedDirectives.value_or(c.directives);
    const TableRenderCache::Key aboveKey = above.makeRenderKey(300, std::nullopt);
    const TableRenderCache::Key belowKey = below.makeRenderKey(300, std::nullopt);
    EXPECT_NE(aboveKey, belowKey) << "cell strings carry their lines";
    EXPECT_NE(above.tableSourceHash(), below.tableSourceHash());
    // Both geometry keys are taken at the same width, so a difference can only come from the
    // table's position and its directives.
    const auto aboveGeometry = TableRenderCache::GeometryKey::of(aboveKey, 300);
    const auto belowGeometry = TableRenderCache::GeometryKey::of(belowKey, 300);
    // Comparing the inequality with the flag lets one line check both outcomes: equal where the
    // geometry should be reused, different where it must be laid out again.
    EXPECT_EQ(aboveGeometry != belowGeometry, c.geometryMoves);
    // Equal keys must hash alike or a lookup would miss. For the cases that move, this asks for
    // more than a hash has to promise, since two different keys may share a hash; it holds for the
    // inputs listed here.
    EXPECT_EQ(TableRenderCache::GeometryKeyHash{}(aboveGeometry) !=
                  TableRenderCache::GeometryKeyHash{}(belowGeometry),
              c.geometryMoves);
  }
  // Lines within the table still count: a blank line between two rows is another table.
  TableBlockRepresentable gapped = world.table({u"A", u"B"}, {u"1 | two", u"3 | four"});
  TableBlockRepresentable tight = gapped;
  gapped.nodes.back() = test::makeItem(ItemType::table, u"3 | four", 0, std::nullopt, 7);
  EXPECT_NE(TableRenderCache::GeometryKey::of(gapped.makeRenderKey(300, std::nullopt), 300),
            TableRenderCache::GeometryKey::of(tight.makeRenderKey(300, std::nullopt), 300));
}

TEST(TableBlockKeys, thePanesContextGivesTheEnvironment) {
  TableWorld world;
  kf::FakeClock sessionClock(kf::Date::fromUnix(1'700'000'000));
  RenderContext context;
  context.settings = &world.settings;
  context.findDirectives = {findOnly(u"x")};
  context.noteSessionState = editor::NoteSessionState::create(std::nullopt, sessionClock);
  context.currentNoteVaultPath = u"n.md";
  context.vaultURL = world.folder;
  context.mediaPaneHeight = 900;
  timers::TimerTickClock clock(kf::Date::fromUnix(1'700'000'000));
  const TableBlockEnvironment environment =
      makeTableBlockEnvironment(context, world.locale, markup::PrefixMapping::defaultMapping(),
                                &clock, world.fonts, world.measurer);
  // The context was given no theme, so the environment gets the fallback.
  EXPECT_EQ(environment.theme, themes::Theme::fallback());
  EXPECT_EQ(environment.settings, &world.settings);
  EXPECT_EQ(environment.findDirectives, context.findDirectives);
  EXPECT_EQ(environment.noteSessionState, context.noteSessionState);
  EXPECT_EQ(environment.currentNoteVaultPath, context.currentNoteVaultPath);
  EXPECT_EQ(environment.vaultURL, context.vaultURL);
  EXPECT_EQ(environment.mediaPaneHeight, 900);
  // The environment keeps the address of the clock, not a copy, so the clock has to live as long
  // as the environment does.
  EXPECT_EQ(environment.timerTick, &clock);
  TableBlockRepresentable table = world.table({u"A"}, {u"1"});
  table.environment.mediaPaneHeight = 900;
  // The pane's height doesn't enter the key as it is: a pane 900 high gives a cap of 640.
  EXPECT_EQ(table.makeRenderKey(100, std::nullopt).mediaCapHeight, 640);
}

TEST(TableBlockKeys, disabledPrefixesEnterSortedWhateverTheStoredOrder) {
  TableWorld world;
  const TableBlockRepresentable table = world.table({u"A"}, {u"1"});
  // The list is stored as JSON text inside a string. The table reads it from the store each time a
  // key is made, so the same const table gives new keys as the store changes.
  world.store.set("disabledPrefixes", kf::PlistValue(std::string(R"(["timer","task"])")));
  const TableRenderCache::Key first = table.makeRenderKey(200, std::nullopt);
  const int64_t firstHash = table.tableSourceHash();
  // Stored as timer, task and keyed as task, timer: sorting makes two stored orders of one set
  // share a cache entry.
  EXPECT_EQ(first.lockedTypeRaws, (std::vector<std::string>{"task", "timer"}));
  world.store.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task","timer"])")));
  EXPECT_EQ(table.makeRenderKey(200, std::nullopt), first);
  EXPECT_EQ(table.tableSourceHash(), firstHash);
  // A real change to the set, unlike the new order above, must lead to a new resolution.
  world.store.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task"])")));
  EXPECT_NE(table.tableSourceHash(), firstHash);
}

TEST(TableBlockKeys, aTableWithoutMediaIsNotResolvedToMakeItsKey) {
  TableWorld world;
  // The link is there as a tripwire: if making the key resolved the table, the counter would leave
  // zero.
  const TableBlockRepresentable table = world.table({u"A", u"B"}, {u"1 | [[Other]]"});
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  EXPECT_FALSE(table.tableMayContainMedia());
  const TableRenderInputs inputs = table.makeRenderInputs(250, coordinator.get(), nullptr);
  EXPECT_EQ(world.links.asked, 0);
  EXPECT_EQ(inputs.mediaSnapshot, TableCellMediaSnapshot::empty());
  EXPECT_EQ(inputs.key.mediaSignature, std::nullopt);
  // The coordinator must stay untouched too, so that a later resolution doesn't take it for one
  // that already holds this table.
  EXPECT_FALSE(coordinator->resolvedTableSourceHash.has_value());

  // A find replacement that brings an embed makes the probe true though no cell has one.
  TableBlockRepresentable replaced = table;
  // The term matches the cell "1", and the embed exists only in the replacement, so a probe that
  // read just the cells would answer no.
  replaced.environment.findDirectives = {
      FindDirective{.searchTerm = u"1", .replacement = u"{@ a.png}", .lineNumber = 100}};
  EXPECT_TRUE(replaced.tableMayContainMedia());
}

TEST(TableBlockKeys, mediaEmbedsUnderTheUsersOwnPrefixGetASnapshot) {
  TableWorld world;
  media::testing::TemporaryMediaWorld media;
  // The file has to exist before the inputs are made, because the snapshot looks for it in the
  // vault.
  media::testing::TemporaryMediaWorld::write(media.vaultMedia() / "photo.png", "png");
  TableBlockRepresentable table = world.table({u"A"}, {u"{§ photo.png}"});
  table.environment.prefixMapping =
      *markup::PrefixMapping::fromRawValue(uR"({"media":"§"})");
  table.environment.vaultURL = media.vault();
  // The probe has to go by the user's own prefix. Under the default mapping this cell wouldn't be
  // written as a media embed.
  ASSERT_TRUE(table.tableMayContainMedia());
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  const TableRenderInputs inputs = table.makeRenderInputs(250, coordinator.get(), nullptr);
  // Stops the test here if there is no signature, because the next line reads through the
  // optional.
  ASSERT_TRUE(inputs.key.mediaSignature.has_value());
  EXPECT_EQ(inputs.key.mediaSignature->fixedBoxes.size(), 1u);
  EXPECT_TRUE(inputs.mediaSnapshot->references.contains("photo.png"));
  EXPECT_EQ(coordinator->resolvedTableSourceHash, table.tableSourceHash())
      << "the coordinator keeps the table resolved for the snapshot";
}

TEST(TableBlockKeys, aTableReadingTodaysDateIsKeyedByTheDay) {
  TableWorld world;
  const TableBlockRepresentable table = world.table({u"Day"}, {u"{=today()}"});
  // The formula clock is shared by the whole process, so the old one is kept and put back at the
  // end. The checks between are all EXPECT, which carry on after a failure; an ASSERT would return
  // early and leave the test's clock in place for later tests.
  const auto before = editor::assist::sharedFormulaClock();
  auto now = std::make_shared<kf::Date>(kf::Date::fromUnix(1'700'006'399));  // 23:59:59 UTC
  // The clock reads the date through a shared pointer, so writing to it later moves the time
  // without installing a new clock. The UTC calendar keeps the day the same in whatever time zone
  // the test runs.
  editor::assist::setSharedFormulaClock(std::make_shared<math::FormulaClock>(
      [now] { return *now; }, [] { return kf::Calendar::gregorian(kf::TimeZone::utc()); }));
  const int64_t evening = table.tableSourceHash();
  const TableRenderCache::Key eveningKey = table.makeRenderKey(300, std::nullopt);
  *now = now->addingSeconds(60);
  // The date has moved 60 seconds, from 23:59:59 to 00:00:59 of the next day. The key made in the
  // evening still holds the day it was made on.
  EXPECT_EQ(eveningKey.formulaDay, "2023-11-14");
  EXPECT_NE(table.tableSourceHash(), evening);
  EXPECT_NE(table.makeRenderKey(300, std::nullopt), eveningKey);
  // The day is part of the geometry as well, since the date is text in the cell and another date
  // may take another width.
  EXPECT_NE(TableRenderCache::GeometryKey::of(table.makeRenderKey(300, std::nullopt), 600),
            TableRenderCache::GeometryKey::of(eveningKey, 600));
  editor::assist::setSharedFormulaClock(before);
}

TEST(TableBlockResolution, theCoordinatorKeepsTheTableWhileTheSourceHolds) {
  TableWorld world;
  // One link in the whole table, so the counter rises by exactly one for each resolution.
  TableBlockRepresentable table = world.table({u"A", u"B"}, {u"x | [[Other]]", u"y | {= 2 + 2}"});
  TableBlockRepresentable::Coordinator coordinator;
  const ResolvedTable first = table.currentResolvedTable(coordinator);
  const ResolvedTable second = table.currentResolvedTable(coordinator);
  EXPECT_EQ(world.links.asked, 1);
  ASSERT_EQ(first.dataRows.size(), 2u);
  EXPECT_EQ(first.headers.size(), 2u);
  // A data row keeps the item it came from. The header is nodes[0], so the first data row belongs
  // to nodes[1].
  EXPECT_EQ(first.dataRows[0].node, table.nodes[1]);
  EXPECT_EQ(second.dataRows[1].cells, first.dataRows[1].cells);

  table.environment.findDirectives = {findOnly(u"x")};
  (void)table.currentResolvedTable(coordinator);
  EXPECT_EQ(world.links.asked, 2) << "a new directive resolves again";
  // The source hash still matches at this point, and only the type held in the any is wrong. The
  // cache must check the type too, and resolve again instead of failing on the cast.
  coordinator.cachedResolvedTable = std::string("not a table");
  (void)table.currentResolvedTable(coordinator);
  EXPECT_EQ(world.links.asked, 3) << "a cached value of another type counts as absent";
  // The pointer form of any_cast gives null on a wrong type rather than throwing, so this shows
  // that a real table has replaced the string.
  EXPECT_TRUE(std::any_cast<ResolvedTable>(&coordinator.cachedResolvedTable) != nullptr);
}

TEST(TableBlockResolution, defaultOptionsFollowTheSettingsAndStore) {
  TableWorld world;
  const TableBlockRepresentable table = world.table({u"A"}, {u"1"});
  EXPECT_TRUE(table.defaultResolutionOptions().allowRemoteMedia) << "absent";
  // Only a stored Boolean counts. The string "no" is ignored and the default, allowed, stays in
  // force.
  world.store.set("allowRemoteMedia", kf::PlistValue(std::string("no")));
  EXPECT_TRUE(table.defaultResolutionOptions().allowRemoteMedia) << "not a Boolean";
  world.store.set("allowRemoteMedia", kf::PlistValue(false));
  EXPECT_FALSE(table.defaultResolutionOptions().allowRemoteMedia);
  world.settings.smartTypography.set(false);
  world.store.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task"])")));
  world.store.set("multiLineBlocksDisabled", kf::PlistValue(true));
  const auto options = table.defaultResolutionOptions();
  EXPECT_EQ(options.lockedTypes, markup::ItemTypeSet{ItemType::task});
  EXPECT_TRUE(options.blocksDisabled);
  EXPECT_FALSE(options.smartTypography);
  EXPECT_EQ(options.projection, editor::assist::AppFindReplaceResolver::Projection::tableCell);
  // The table has no timerNow, and the options don't fill one in from a clock.
  EXPECT_FALSE(options.timerNow.has_value());
}

TEST(TableBlockTimers, startsComeFromTheSessionAndPausesCountBackFromNow) {
  TableWorld world;
  TableBlockRepresentable table = world.table({u"A", u"B"}, {u"{: 5m} | {: 1m}"});
  kf::FakeClock sessionClock(kf::Date::fromUnix(1'700'000'000));
  auto session = editor::NoteSessionState::create(std::nullopt, sessionClock);
  table.environment.noteSessionState = session;
  table.environment.currentNoteVaultPath = u"Notes/n.md";
  timers::TimerTickClock clock(kf::Date::fromUnix(1'700'000'000));
  table.environment.timerTick = &clock;

  const ResolvedTable resolved = table.resolveTable();
  ASSERT_EQ(resolved.timerDescriptors.size(), 2u);
  EXPECT_FALSE(table.makeTimerRenderContext({}).has_value()) << "no timers, no context";
  const auto context = table.makeTimerRenderContext(resolved.timerDescriptors);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->now, clock.now.get()) << "no timerNow: the tick clock";
  EXPECT_EQ(context->vaultPath, "Notes/n.md");
  // A time set on the table itself wins over the tick clock. The context made above keeps the
  // earlier time, which the checks below count from.
  table.timerNow = kf::Date::fromUnix(1'700'000'500);
  EXPECT_EQ(table.makeTimerRenderContext(resolved.timerDescriptors)->now, *table.timerNow);

  using Key = editor::NoteSessionState::TimerKey;
  const Key paused{.vaultPath = "Notes/n.md", .lineNumber = 5, .content = "5m"};
  // The context was made before this and still sees the pause, because it refers to the session
  // rather than to a copy of its state.
  session->timerPausedElapsed.set({{paused, 90.0}});
  // A paused timer is given a start that fits what had elapsed: 90 seconds before now,
  // 1'700'000'000, is 1'699'999'910.
  EXPECT_EQ(TableBlockRepresentable::effectiveTimerStart(*context, 5, u"5m"),
            context->now.addingSeconds(-90));
  // The other timer on the same line has neither a start nor a pause, so the pause of "5m" must
  // not leak into it.
  EXPECT_EQ(TableBlockRepresentable::effectiveTimerStart(*context, 5, u"1m"), std::nullopt);
  const kf::Date started = kf::Date::fromUnix(1'699'999'000);
  session->timerStartDates.set({{Key{.vaultPath = "Notes/n.md", .lineNumber = 5, .content = "1m"},
                                 started}});
  // A running timer gives back its stored start unchanged, here 1000 seconds before now.
  EXPECT_EQ(TableBlockRepresentable::effectiveTimerStart(*context, 5, u"1m"), started);

  // Resolved again with the timers' state, the table keeps its shape.
  const ResolvedTable running = table.resolveTableForTimers(*context, resolved.timerDescriptors);
  EXPECT_EQ(running.timerDescriptors, resolved.timerDescriptors);
  ASSERT_EQ(running.dataRows.size(), 1u);
  EXPECT_EQ(running.dataRows[0].cells.size(), 2u);
}

TEST(TableBlockHighlights, findOnlyDirectivesTintEveryOccurrence) {
  TableWorld world;
  TableBlockRepresentable table = world.table({u"A"}, {u"x"});
  const kf::Rgba tint{1, 0.5, 0, 1};
  table.environment.theme.findHighlight = tint;
  // Tinting changes the cell in place, so each case starts from a fresh one.
  const auto cellText = [] {
    RowText cell;
    cell.append(u"Apple pie, apple tart", formatting::TextAttributes{});
    return cell;
  };
  const auto tinted = [&](const RowText& cell) {
    std::vector<int64_t> offsets;
    for (int64_t i = 0; i < cell.length(); ++i) {
      if (cell.attributed.attributesAt(i).backgroundColor == tint) offsets.push_back(i);
    }
    return offsets;
  };
  struct Case {
    const char* name;
    std::vector<FindDirective> directives;
    std::vector<int64_t> tinted;
  };
  const Case cases[] = {
      {"every case", {findOnly(u"APPLE")}, {0, 1, 2, 3, 4, 11, 12, 13, 14, 15}},
      {"empty term", {findOnly(u"")}, {}},
      {"replacement",
       {FindDirective{.searchTerm = u"apple", .replacement = u"pear", .lineNumber = 100}},
       {}},
      {"a later line only", {FindDirective{.searchTerm = u"pie", .lineNumber = 2}}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.environment.findDirectives = c.directives;
    RowText cell = cellText();
    table.applyFindHighlights(cell, table.nodes[1]);
    EXPECT_EQ(tinted(cell), c.tinted);
    // Highlighting may only change attributes. A change to the text would shift the ranges of
    // other marks in the cell.
    EXPECT_EQ(cell.text(), cellText().text());
  }
  // Without a row item the cell stands on line 0, so every directive below reaches it.
  table.environment.findDirectives = {FindDirective{.searchTerm = u"pie", .lineNumber = 2}};
  RowText cell = cellText();
  table.applyFindHighlights(cell, nullptr);
  EXPECT_EQ(tinted(cell), (std::vector<int64_t>{6, 7, 8}));
  RowText empty;
  table.applyFindHighlights(empty, nullptr);
  EXPECT_EQ(empty.length(), 0);
}

// Many directives over many cells, as a note holds them: the tint falls where a search of each
// applicable term alone finds it, foldings that change a text's length and canonically
// equivalent forms included.
TEST(TableBlockHighlights, manyDirectivesTintWhatEachTermsOwnSearchFinds) {
  TableWorld world;
  TableBlockRepresentable table = world.table({u"A"}, {u"x"});
  const kf::Rgba tint{1, 0.5, 0, 1};
  table.environment.theme.findHighlight = tint;
  // Chosen to be awkward: the sharp s folds to two letters, and the accented e comes both as one
  // character and as e with a combining accent, which pieces drawn side by side can form.
  const std::vector<kf::Text> pieces{u"a",      u"A", u"b",      u"s",      u"SS", u"\u00df",
                                     u"\u00e9", u"e", u"\u0301", u"\u00c9", u" "};
  // A fixed seed, so a failing round comes back with the same number when the test is run again
  // with the same library.
  std::mt19937 random(83);
  // Joins the given number of random pieces. Zero gives an empty text, and since "SS" is two units
  // long, the result can be longer than the count.
  const auto pick = [&](int count) {
    kf::Text text;
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    for (int i = 0; i < count; ++i) text += pieces[piece(random)];
    return text;
  };
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<FindDirective> directives;
    const int count = between(1, 8);
    for (int i = 0; i < count; ++i) {
      // Up to three pieces, so an empty term turns up as well, which must tint nothing.
      FindDirective directive = findOnly(pick(between(0, 3)));
      if (between(0, 5) == 0) directive.replacement = u"r";
      if (between(0, 5) == 0) directive.lineNumber = 0;  // reaches no row of the table
      directives.push_back(std::move(directive));
    }
    const kf::Text text = pick(between(0, 12));
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::set<int64_t> expected;
    for (const FindDirective& directive : directives) {
      // Leaves out the directives that must not tint: those that replace, those that stand above
      // the row, and those with nothing to search for.
      if (directive.replacement || directive.lineNumber == 0 || directive.searchTerm.empty()) {
        continue;
      }
      for (const kf::Range range : kf::findAllCi(text, directive.searchTerm)) {
        // The set merges overlapping and repeated matches, so a unit that several terms cover is
        // expected once, just as it can only be tinted once.
        for (int64_t i = range.location; i < range.location + range.length; ++i) expected.insert(i);
      }
    }
    table.environment.findDirectives = directives;
    RowText cell;
    cell.append(text, formatting::TextAttributes{});
    table.applyFindHighlights(cell, table.nodes[1]);
    std::set<int64_t> tinted;
    for (int64_t i = 0; i < cell.length(); ++i) {
      if (cell.attributed.attributesAt(i).backgroundColor == tint) tinted.insert(i);
    }
    // Comparing whole sets catches a missing tint as well as one that falls where no term matches.
    EXPECT_EQ(tinted, expected);
  }
}

}  // namespace
}  // namespace kestrow::rendered::tables
