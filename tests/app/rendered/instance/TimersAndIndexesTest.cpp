/*
 * Checks that a NoteRenderInstance lists the timers of a note, places its lines and keeps saved
 * timer state in step with the note. Small fakes stand in for the table source, the pane and the
 * notification sink, and record or answer what the instance asks of them. Most tests feed items in
 * through rebuild or by setting sections directly, change something, and compare what the instance
 * then lists, holds or sends. Caches have to be filled before an edit for their dropping to show,
 * so the order of calls inside a test matters. LineIndex is also tested alone, against fixed
 * results and against a plain std::map.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "core/markup/DurationParser.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using markup::TimerMode;
using test::ItemSpec;
using test::makeItem;
using Instance = NoteRenderInstance;
using Mode = Instance::InlineTimerMode;

// The content goes into the embed as raw text, not parsed here. A hint left out stays nullopt,
// which is not the same as an empty hint: the mode tests below expect a timer without one to run
// once.
formatting::InlineSegment timerSegment(kf::Text content, std::optional<kf::Text> hint = {}) {
  formatting::InlineEmbedSpan embed{.type = formatting::InlineEmbedType::timer};
  embed.content.rawText = std::move(content);
  embed.languageHint = std::move(hint);
  return {embed};
}

// A paragraph on `line` holding the given inline timers.
ItemNodePtr paragraph(int64_t line, std::vector<formatting::InlineSegment> timers) {
  // The raw text is "p" whatever the timers are, so an inline timer is found here through the
  // segments and not by reading the text.
  return makeItem({.type = ItemType::plainText, .line = line, .text = u"p", .segments = timers});
}

// Keeps a copy of every update in the order it came. Tests count the calls to tell whether a sync
// sent anything, so an update with no descriptors still counts as one.
struct FakeSink final : TimerNotificationSink {
  void updateNote(const kf::Text& path, const kf::Text& title,
                  const std::vector<TimerNotificationDescriptor>& descriptors) override {
    calls.push_back({path, title, descriptors});
  }
  struct Call {
    kf::Text path;
    kf::Text title;
    std::vector<TimerNotificationDescriptor> descriptors;
  };
  std::vector<Call> calls;
};

// Tables whose every row holds one inline timer "5m" at its line.
struct FakeTables final : TableCellSource {
  // Answering yes without looking keeps the instance from ruling a table out early, so the calls
  // to resolve depend on its caches alone.
  bool containsInlineEmbed(const std::vector<ItemNodePtr>&,
                           const std::vector<kf::Text>&) const override {
    return true;
  }
  bool mayContainInlineTimers(const std::vector<ItemNodePtr>&, const std::vector<kf::Text>&,
                              const markup::PrefixMapping&,
                              const std::vector<markup::FindDirective>&) const override {
    return true;
  }
  ResolvedTableCells resolve(const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>&,
                             markup::TableFormat, const markup::PrefixMapping&,
                             const std::vector<markup::FindDirective>&) const override {
    ResolvedTableCells table;
    for (const auto& item : items) {
      table.rows.push_back({item, {{timerSegment(u"5m")}}});
      table.timers.push_back({item->lineNumber(), u"5m"});
      // The reference has a leading space and a folder, while the test asks for plain "cell.png",
      // so the lookup has to match the file name inside a longer reference.
      table.mediaReferences.push_back(u" kestrow-media/cell.png");
    }
    return table;
  }
};

// One section per entry, in the given order, each one group of loose chunks; a group also
// holds the extra chunks.
std::vector<RenderedSectionPtr> sectionsOf(const std::vector<std::vector<ItemNodePtr>>& items,
                                           std::vector<ChunkValue> extra = {}) {
  std::vector<RenderedSectionPtr> sections;
  for (size_t i = 0; i < items.size(); ++i) {
    // Every group has the same id "g"; the sections are what differ, by their index as id.
    auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"g"});
    std::vector<ChunkValue> chunks;
    for (const auto& item : items[i]) chunks.push_back(ChunkValue::makeLoose(item));
    // The extra chunks go into the first section alone, after its loose chunks. With no sections
    // at all they would be dropped.
    if (i == 0) chunks.insert(chunks.end(), extra.begin(), extra.end());
    group->setChunkNodes(std::move(chunks));
    sections.push_back(std::make_shared<RenderedSection>(
        RenderedSection::Init{.id = kf::toUtf16(std::to_string(i)), .categoryGroups = {group}}));
  }
  return sections;
}

TEST(InlineTimers, timerItemsComeInLineOrderAndCachesHoldUntilTheRevisionMoves) {
  auto instance = std::make_shared<Instance>();
  FakeTables tables;
  // The instance is given a plain pointer, so the fake must be alive whenever timers are listed.
  instance->tableCells = &tables;
  const std::vector<ItemNodePtr> rows = {makeItem({.type = ItemType::table, .line = 20}),
                                         makeItem({.type = ItemType::table, .line = 21})};
  instance->sections.set(sectionsOf(
      {{makeItem({.type = ItemType::timer, .line = 9}), paragraph(10, {timerSegment(u"1m")})},
       {makeItem({.type = ItemType::timer, .line = 3})}},
      {ChunkValue{.items = rows, .kind = ChunkValue::Kind::tableBlock}}));
  std::vector<int64_t> lines;
  for (const auto& node : instance->timerNodes()) lines.push_back(node->lineNumber());
  EXPECT_EQ(lines, (std::vector<int64_t>{3, 9}));

  const auto descriptors = instance->inlineTimerDescriptors();
  EXPECT_EQ(descriptors,
            (std::vector<TableInlineTimerDescriptor>{{10, u"1m"}, {20, u"5m"}, {21, u"5m"}}));
  // Both rows belong to one table block, so one resolution covers them. Asking again must leave
  // the count at 1, which shows that the answer came from the cache.
  const int64_t resolutions = instance->tableResolutions();
  EXPECT_EQ(resolutions, 1);
  EXPECT_EQ(instance->inlineTimerDescriptors(), descriptors);
  EXPECT_EQ(instance->tableResolutions(), resolutions);
  const auto& modes = instance->inlineTimerModes(descriptors);
  EXPECT_EQ(modes.size(), 3u);
  // A table's timer descriptor carries a line and a text but no hint, so its mode is the default
  // one.
  EXPECT_EQ(modes.at({21, u"5m"}), Mode{});
  EXPECT_TRUE(instance->referencesMedia(u"cell.png"));
  EXPECT_FALSE(instance->referencesMedia(u"other.png"));

  // Invalidating moves the revision by exactly one and empties the cached timer items at once; the
  // table is resolved again only when the descriptors are next asked for.
  const int64_t revision = instance->timerSectionRevision.get();
  instance->invalidateTimerCaches();
  EXPECT_EQ(instance->timerSectionRevision.get(), revision + 1);
  EXPECT_FALSE(instance->cachedTimerNodes.has_value());
  // The count is taken after invalidating, so the step of one belongs to the request below and not
  // to the invalidation itself.
  const int64_t before = instance->tableResolutions();
  (void)instance->inlineTimerDescriptors();
  EXPECT_EQ(instance->tableResolutions(), before + 1);
}

TEST(InlineTimers, oneTextOnOneLineCountsAsOneTimerWithTheStrongestMode) {
  struct Case {
    std::optional<kf::Text> first;
    std::optional<kf::Text> second;
    Mode mode;
  };
  // The cases fix the order of strength: alarm wins over since and repeating, since wins over
  // repeating, and a plain timer wins over repeating from either side. Two repeating hints keep
  // their count only if they agree: repeat2 with repeat2 gives 2, repeat2 with repeat3 gives no
  // count.
  const Case cases[] = {
      {u"repeat2", u"repeat3", {TimerMode::repeating, std::nullopt}},
      {u"repeat2", u"repeat2", {TimerMode::repeating, 2}},
      {u"repeat2", u"alarm", {TimerMode::alarm, std::nullopt}},
      {std::nullopt, u"repeat2", {TimerMode::once, std::nullopt}},
      {u"repeat2", std::nullopt, {TimerMode::once, std::nullopt}},
      {u"since", u"alarm", {TimerMode::alarm, std::nullopt}},
      {u"repeat", u"since", {TimerMode::since, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.first.value_or(u"-")) + " " + kf::toUtf8(c.second.value_or(u"-")));
    auto instance = std::make_shared<Instance>();
    ASSERT_TRUE(instance->rebuild(
        {.nodes = {paragraph(0, {timerSegment(u"5m", c.first), timerSegment(u"5m", c.second)})}}));
    const auto descriptors = instance->inlineTimerDescriptors();
    // Two descriptors against one mode: the merge happens in the modes, not in the list they are
    // made from.
    ASSERT_EQ(descriptors.size(), 2u);
    const auto& modes = instance->inlineTimerModes(descriptors);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes.begin()->second, c.mode);
  }
}

TEST(InlineTimers, editsDropOnlyTheCachesTheyAffect) {
  // Each call makes new items, so an edit to one case's list cannot reach the list that was built
  // first or the next case.
  const auto base = [] {
    return std::vector<ItemNodePtr>{
        makeItem({.type = ItemType::timer, .line = 0, .text = u"5m"}),
        paragraph(1, {timerSegment(u"10m")}),
        makeItem({.line = 2, .text = u"words"}),
    };
  };
  struct Case {
    const char* name;
    int64_t line;
    std::function<std::vector<ItemNodePtr>(std::vector<ItemNodePtr>)> edit;
    // How far the timer revision moves: 1 where the inline timers differ after the edit, 0 where
    // they read the same.
    int64_t revisionStep;
    // Whether the edit leaves the timer items themselves alone. It does not settle by itself
    // whether their cache survives, see the last check of the test.
    bool timerItemsKept;
  };
  const Case cases[] = {
      {"a line without timers", 2,
       [](auto nodes) {
         nodes[2] = makeItem({.line = 2, .text = u"other words"});
         return nodes;
       },
       0, true},
      {"an inline timer added", 2,
       [](auto nodes) {
         nodes[2] = paragraph(2, {timerSegment(u"1m")});
         return nodes;
       },
       1, true},
      {"an inline timer's text changed", 1,
       [](auto nodes) {
         nodes[1] = paragraph(1, {timerSegment(u"11m")});
         return nodes;
       },
       1, true},
      {"the only inline timer's line deleted", 1,
       [](auto nodes) {
         nodes.erase(nodes.begin() + 1);
         return nodes;
       },
       1, true},
      {"a timer item edited", 0,
       [](auto nodes) {
         nodes[0] = makeItem({.type = ItemType::timer, .line = 0, .text = u"6m"});
         return nodes;
       },
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = std::make_shared<Instance>();
    ASSERT_TRUE(instance->rebuild({.nodes = base()}));
    (void)instance->timerNodes();
    (void)instance->inlineTimerDescriptors();
    // The two calls above fill both caches, since an empty cache could not show that it was
    // dropped. The revision is read after the build so that only the edit's own step is compared.
    const int64_t revision = instance->timerSectionRevision.get();
    // applyEditEvents is told line numbers only; the edited items reach the instance through
    // lastNodes, which is therefore set first. The sections are not rebuilt in between.
    instance->lastNodes = c.edit(base());
    instance->applyEditEvents({c.line});
    EXPECT_EQ(instance->timerSectionRevision.get(), revision + c.revisionStep);
    // A revision step drops the timer items' cache too. Adding an inline timer leaves the timer
    // items alone, yet its step of 1 means the cache is expected to be empty; only an edit with
    // neither effect keeps it.
    EXPECT_EQ(instance->cachedTimerNodes.has_value(), c.timerItemsKept && c.revisionStep == 0);
  }
}

// What the groups told of their timers is read again where a group or an item changed in place:
// the timers then are those a walk of every row reads.
TEST(InlineTimers, groupsAndItemsChangedInPlaceAreReadAgain) {
  using Nodes = std::vector<ItemNodePtr>;
  // Each change gets the instance, its single group and the items it was built from, and makes the
  // edit and the call that reports it. The two counts are what must be listed afterwards.
  struct Case {
    const char* name;
    std::function<void(Instance&, CategoryGroup&, const Nodes&)> change;
    size_t timerItems;
    size_t inlineTimers;
  };
  const Case cases[] = {
      {"a group's items replaced in place",
       [](Instance& instance, CategoryGroup& group, const Nodes& nodes) {
         Nodes replaced = nodes;
         replaced[1] = makeItem({.type = ItemType::timer, .line = 1, .text = u"3m"});
         std::vector<ChunkValue> chunks;
         for (const ItemNodePtr& item : replaced) chunks.push_back(ChunkValue::makeLoose(item));
         group.setChunkNodes(std::move(chunks));
         instance.timerSectionsChanged();
       },
       2, 0},
      {"an item given an inline timer in place, its line told",
       [](Instance& instance, CategoryGroup&, const Nodes& nodes) {
         formatting::InlineContent content = nodes[2]->content();
         content.segments.push_back(timerSegment(u"1m"));
         nodes[2]->setContent(std::move(content));
         instance.applyEditEvents({2});
       },
       1, 2},
      {"an item made a timer in place, its line told",
       [](Instance& instance, CategoryGroup&, const Nodes& nodes) {
         nodes[2]->setType(ItemType::timer);
         instance.applyEditEvents({2});
       },
       2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Nodes nodes = {makeItem({.type = ItemType::timer, .line = 0, .text = u"5m"}),
                         paragraph(1, {timerSegment(u"10m")}),
                         makeItem({.line = 2, .text = u"words"})};
    auto instance = std::make_shared<Instance>();
    instance->sections.set(sectionsOf({nodes}));
    instance->lastNodes = nodes;
    // These two checks also fill the caches, so the change that follows meets remembered answers
    // and not a first reading.
    ASSERT_EQ(instance->timerNodes().size(), 1u);
    ASSERT_EQ(instance->inlineTimerDescriptors().size(), 1u);
    c.change(*instance, *instance->sections.get().front()->categoryGroups().front(), nodes);
    // Reduces the items to their ids, so the two listings are compared by which items they hold
    // and in what order.
    const auto timerIDs = [&] {
      std::vector<uint64_t> ids;
      for (const ItemNodePtr& node : instance->timerNodes()) ids.push_back(node->id().raw);
      return ids;
    };
    const std::vector<uint64_t> timers = timerIDs();
    const std::vector<TableInlineTimerDescriptor> inlines = instance->inlineTimerDescriptors();
    EXPECT_EQ(timers.size(), c.timerItems);
    EXPECT_EQ(inlines.size(), c.inlineTimers);
    // Dropping every cache forces a full reading. If it lists the same timers as before, the
    // narrower refresh after the change missed nothing and kept nothing stale.
    instance->invalidateTimerCaches();
    EXPECT_EQ(timerIDs(), timers);
    EXPECT_EQ(instance->inlineTimerDescriptors(), inlines);
  }
}

// Tables whose rows hold a timer "5m" where their text opens one with "{:".
struct TimerOpenerTables final : TableCellSource {
  // Looks for the opening characters in the raw text as it stands now, so an item's answer changes
  // as soon as its content is set anew.
  static bool opens(const ItemNodePtr& item) {
    return item->contentRawText().find(u"{:") != kf::Text::npos;
  }
  bool containsInlineEmbed(const std::vector<ItemNodePtr>&,
                           const std::vector<kf::Text>&) const override {
    return true;
  }
  // Unlike in FakeTables, this answer depends on the rows. An instance may skip resolving a table
  // on a no, and then has to ask again once a row changes.
  bool mayContainInlineTimers(const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>&,
                              const markup::PrefixMapping&,
                              const std::vector<markup::FindDirective>&) const override {
    return std::any_of(items.begin(), items.end(), opens);
  }
  ResolvedTableCells resolve(const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>&,
                             markup::TableFormat, const markup::PrefixMapping&,
                             const std::vector<markup::FindDirective>&) const override {
    ResolvedTableCells table;
    // Only the timers are filled in; the rows stay empty because the test reads nothing but the
    // inline descriptors. The text is "5m" for any opened timer, whatever time the row itself
    // gives.
    for (const auto& item : items) {
      if (opens(item)) table.timers.push_back({item->lineNumber(), u"5m"});
    }
    return table;
  }
};

// A table row given a timer in place after the tables were looked at, while no one held the
// note's inline timers, is looked at again when they are next asked for.
TEST(InlineTimers, aTableRowGivenATimerInPlaceIsLookedAtAgain) {
  TimerOpenerTables tables;
  // Neither row has "{:" at first. The bare "4m" in the second is ordinary cell text, so the table
  // starts out without timers.
  const std::vector<ItemNodePtr> rows = {
      makeItem({.type = ItemType::table, .line = 1, .text = u"Item | Time"}),
      makeItem({.type = ItemType::table, .line = 2, .text = u"tea | 4m"})};
  const ItemNodePtr words = makeItem({.line = 0, .text = u"words"});
  auto instance = std::make_shared<Instance>();
  instance->tableCells = &tables;
  instance->sections.set(
      sectionsOf({{words}}, {ChunkValue{.items = rows, .kind = ChunkValue::Kind::tableBlock}}));
  instance->lastNodes = std::vector<ItemNodePtr>{words, rows[0], rows[1]};
  // This request makes the instance look at the table while it has no timers, so there is an
  // earlier answer that could wrongly be reused later.
  EXPECT_TRUE(instance->inlineTimerDescriptors().empty());
  // Lets go of the descriptors just listed. The edit below then arrives with no list to compare
  // against, and must still make the table be looked at again.
  instance->timerSectionsChanged();

  formatting::InlineContent content = rows[1]->content();
  content.rawText = u"tea | {: 4m}";
  rows[1]->setContent(std::move(content));
  instance->applyEditEvents({2});
  // The row says 4m but the fake names every timer "5m", so the line is what ties this descriptor
  // to the edited row.
  const std::vector<TableInlineTimerDescriptor> expected = {{2, u"5m"}};
  EXPECT_EQ(instance->inlineTimerDescriptors(), expected);
  // A full reading afterwards must agree with the list that the edit alone led to.
  instance->invalidateTimerCaches();
  EXPECT_EQ(instance->inlineTimerDescriptors(), expected);
}

// A pane that draws nothing: it logs the layout calls by name in one list, keeps what the instance
// installs, and lets a test fire scroll and resize events by hand.
struct LayoutHooksPane final : RenderedPaneHooks {
  bool hasScrollView() const override { return scrollView; }
  bool hasListLayout() const override { return listLayout; }
  void setLayoutProviders(LayoutProviders given) override { providers = std::move(given); }
  void setOnLegacyWheel(std::function<void()> action) override { legacyWheel = std::move(action); }
  void applyHeldBackFits() override { calls.push_back("fits"); }
  void resumePrewarm() override { calls.push_back("prewarm"); }
  void freezeLayoutWidth() override { calls.push_back("freeze"); }
  void endLiveResize() override { calls.push_back("endResize"); }
  void refreshEnvironment() override { calls.push_back("environment"); }
  // Remembers the set of lines of each call, so a test can tell one call with two lines from two
  // calls with one line each.
  RowsRemeasured remeasureRows(const std::set<int64_t>& lines) override {
    remeasured.push_back(lines);
    return RowsRemeasured::asked;
  }
  // Gives no event source when there is no scroll view, which is how the last part of the test
  // reaches the case without gates.
  LiveScrollEvents* liveScrollEvents() override { return scrollView ? &scrollEvents : nullptr; }
  LiveResizeEvents* liveResizeEvents() override { return scrollView ? &resizeEvents : nullptr; }
  // The same number as the resize events below are emitted with, so those count as events of this
  // pane's own window.
  std::optional<WindowID> windowOfScrollView() const override { return 1; }
  std::optional<double> visibleTop() const override { return std::nullopt; }
  // Runs the callback at once, as if the rows were already on screen, so nothing in the test waits
  // for a first drawing.
  void whenRowsDrawn(std::function<void()> callback) override { callback(); }
  bool hasDrawnRows() const override { return true; }

  LiveScrollEvents scrollEvents;
  LiveResizeEvents resizeEvents;
  bool scrollView = true;
  bool listLayout = true;
  LayoutProviders providers;
  std::function<void()> legacyWheel;
  std::vector<std::string> calls;
  std::vector<std::set<int64_t>> remeasured;
};

TEST(PaneHooks, editEventsRemeasureRowsAndGatesReachTheLayout) {
  auto instance = std::make_shared<Instance>();
  auto pane = std::make_shared<LayoutHooksPane>();
  instance->applyEditEvents({3});  // no pane yet: only the caches
  instance->pane = pane;
  // An empty set of lines must not reach the pane at all; a call with an empty set would show up
  // in the list and fail the next check.
  instance->applyEditEvents({});
  EXPECT_TRUE(pane->remeasured.empty());
  instance->applyEditEvents({3, 4});
  EXPECT_EQ(pane->remeasured, (std::vector<std::set<int64_t>>{{3, 4}}));

  // Installing the gates hands the pane its providers and its wheel action. Both are needed below:
  // events go in through the pane, and the state is read back through the providers.
  instance->installScrollGates();
  ASSERT_TRUE(instance->scrollViewGate && instance->resizeGate);
  ASSERT_TRUE(pane->providers.liveScrolling && pane->legacyWheel);
  EXPECT_FALSE(pane->providers.liveScrolling());
  pane->scrollEvents.willStartLiveScroll.emit();
  EXPECT_TRUE(pane->providers.liveScrolling());
  // The old-style wheel has no end event, so its state is set here and cleared later by an idle
  // delay, unlike the live scroll, which ends when told.
  pane->legacyWheel();
  EXPECT_TRUE(pane->providers.wheelScrolling());
  pane->scrollEvents.didEndLiveScroll.emit();
  pane->resizeEvents.willStartLiveResize.emit(1);
  EXPECT_TRUE(pane->providers.liveResizing());
  pane->resizeEvents.didEndLiveResize.emit(1);
  // One list covers the whole run, so it checks order and number together: held-back fits are
  // applied before prewarming resumes, the width is frozen before the resize is ended, and the
  // second prewarm comes after that end.
  EXPECT_EQ(pane->calls, (std::vector<std::string>{"fits", "prewarm", "freeze", "environment",
                                                   "endResize", "prewarm"}));
  // The wheel settles after its idle delay.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !pane->providers.wheelScrolling(); }, 5));
  EXPECT_EQ(pane->calls.back(), "prewarm");

  // Providers hold the instance weakly.
  auto providers = pane->providers;
  // The copy of the providers outlives the instance here. A provider called afterwards has to
  // answer false rather than reach for what is gone, and must not have kept the instance alive.
  instance.reset();
  EXPECT_FALSE(providers.liveScrolling());

  auto unbound = std::make_shared<Instance>();
  auto noView = std::make_shared<LayoutHooksPane>();
  // Turns the event sources into null pointers before the gates are installed, so installing has
  // nothing to listen to and must leave the gate unset.
  noView->scrollView = false;
  unbound->pane = noView;
  unbound->installScrollGates();
  EXPECT_FALSE(unbound->scrollViewGate);
}

// One heading, a bullet with a link preview and a code block cover the ways a line gets its place:
// drawn as a heading, loose, twice, or inside a block.
TEST(LineIndexes, mapEveryShownLineToItsPlaceAnchorAndHeading) {
  const auto bullet = makeItem({.type = ItemType::bullet, .line = 2});
  std::vector<ItemNodePtr> code;
  for (int64_t line = 10; line <= 12; ++line) {
    code.push_back(makeItem({.type = ItemType::code, .line = line, .group = u"g"}));
  }
  ChunkValue preview{.kind = ChunkValue::Kind::linkPreview, .lineNumber = 2};
  preview.setURL(u"https://a.b");
  ChunkValue block{.items = code, .kind = ChunkValue::Kind::codeBlock};

  auto preamble = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"p"});
  preamble->setChunkNodes({ChunkValue::makeLoose(makeItem({.line = 0}))});
  auto links = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"l"});
  links->setChunkNodes({ChunkValue::makeLoose(bullet), preview, block});

  auto instance = std::make_shared<Instance>();
  instance->sections.set({
      std::make_shared<RenderedSection>(
          RenderedSection::Init{.id = u"pre", .categoryGroups = {preamble}}),
      std::make_shared<RenderedSection>(RenderedSection::Init{
          .id = u"h", .heading = u"H", .sectionLineNumber = 1, .categoryGroups = {links}}),
  });
  instance->rebuildLineIndexes();
  EXPECT_EQ(instance->renderedLineOrderIndex,
            (LineIndex{{0, 0}, {1, 1}, {2, 2}, {10, 4}, {11, 5}, {12, 6}}));
  EXPECT_EQ(instance->multiplyRenderedLines, std::set<int64_t>{2});
  const test::LookedUpLines looked = test::lookedUpLines(*instance);
  EXPECT_EQ(looked.anchors,
            (std::vector<LineIndex::Entry>{{0, 0}, {2, 2}, {10, 10}, {11, 10}, {12, 10}}));
  EXPECT_EQ(looked.headings, (std::vector<LineIndex::Entry>{{2, 1}, {10, 1}, {11, 1}, {12, 1}}));
}

// A line two sections draw answers as indexes written drawing by drawing would: the anchor of
// its last drawing, the heading of its last drawing under a heading.
TEST(LineIndexes, aLineDrawnTwiceLooksUpAsItsLastDrawings) {
  const auto headed = [] {
    auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{
        .id = u"a", .chunkNodes = {ChunkValue::makeLoose(makeItem({.line = 5}))}});
    return std::make_shared<RenderedSection>(RenderedSection::Init{
        .id = u"a", .heading = u"A", .sectionLineNumber = 1, .categoryGroups = {group}});
  };
  const auto unheaded = [] {
    ChunkValue block{.kind = ChunkValue::Kind::namedBlock};
    for (const int64_t line : {4, 5}) block.items.push_back(makeItem({.line = line}));
    auto group =
        std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"b", .chunkNodes = {block}});
    return std::make_shared<RenderedSection>(
        RenderedSection::Init{.id = u"b", .categoryGroups = {group}});
  };
  struct Case {
    const char* name;
    bool headedFirst;
    test::LookedUpLines looked;
  };
  const Case cases[] = {
      {"the headed section first", true, {.anchors = {{4, 4}, {5, 4}}, .headings = {{5, 1}}}},
      {"the headed section last", false, {.anchors = {{4, 4}, {5, 5}}, .headings = {{5, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = std::make_shared<Instance>();
    if (c.headedFirst) {
      instance->sections.set({headed(), unheaded()});
    } else {
      instance->sections.set({unheaded(), headed()});
    }
    instance->rebuildLineIndexes();
    ASSERT_EQ(instance->multiplyRenderedLines, std::set<int64_t>{5});
    const test::LookedUpLines looked = test::lookedUpLines(*instance);
    EXPECT_EQ(looked.anchors, c.looked.anchors);
    EXPECT_EQ(looked.headings, c.looked.headings);
    // The heading's own line has neither.
    EXPECT_EQ(instance->scrollAnchorLine(1), std::nullopt);
    EXPECT_EQ(instance->sectionHeadingLine(1), std::nullopt);
    EXPECT_EQ(instance->scrollAnchorLine(7), std::nullopt);
  }
}

TEST(LineIndexes, aLineIndexGrowsEitherWayAndAnswersOnlyForTheLinesItHolds) {
  LineIndex index;
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.find(0), std::nullopt);
  // The first line set lies in the middle, so the next two make the index grow once downwards and
  // once upwards.
  index.set(10, 3);
  index.set(4, 0);   // below the first line
  index.set(20, 7);  // above the last
  EXPECT_FALSE(index.insert(10, 9));
  EXPECT_TRUE(index.insert(12, 0));
  index.set(4, 1);
  EXPECT_EQ(index.size(), 4U);
  // Entries come in line order, though the lines were put in as 10, 4, 20, 12.
  EXPECT_EQ(index.entries(), (std::vector<LineIndex::Entry>{{4, 1}, {10, 3}, {12, 0}, {20, 7}}));
  // Tries a line just below the first, two in the gaps, one just past the last and a negative one.
  // None may give a value or read outside what is held.
  for (const int64_t line : {3, 5, 11, 21, -1}) {
    EXPECT_FALSE(index.contains(line)) << line;
    EXPECT_EQ(index.find(line), std::nullopt) << line;
  }
  // A stored 0 is a real value and must not be taken for a line that is absent.
  EXPECT_EQ(index.find(12), 0);
  // Room made ahead of time holds no line.
  LineIndex reserved;
  reserved.reserveLines(0, 100);
  EXPECT_TRUE(reserved.empty());
  // Compares equal to an index that never reserved anything, so equality looks at the lines held
  // and not at the room made for them.
  reserved.set(50, 2);
  EXPECT_EQ(reserved, (LineIndex{{50, 2}}));
  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.find(10), std::nullopt);
}

TEST(LineIndexes, aSpliceDropsTheClearedLinesAndMovesTheOnesBelow) {
  struct Case {
    const char* name;
    int64_t clearFrom;
    // The first line that moves. Where it equals clearFrom nothing is dropped, as in the third
    // case, where 12 moves to 42, past every line held before.
    int64_t movedFrom;
    int64_t lineDelta;
    // Separate from the line delta, since a line put into the note may take no place on screen:
    // the lines below then move while their values stay.
    int64_t valueDelta;
    std::vector<LineIndex::Entry> after;
  };
  // Before each splice: lines 10, 12, 20 and 25.
  const std::vector<Case> cases{
      {.name = "lines put in below the kept ones",
       .clearFrom = 11,
       .movedFrom = 20,
       .lineDelta = 2,
       .valueDelta = 5,
       .after = {{10, 1}, {22, 8}, {27, 9}}},
      {.name = "a line taken out moves the ones below up into it",
       .clearFrom = 11,
       .movedFrom = 20,
       .lineDelta = -1,
       .valueDelta = -1,
       .after = {{10, 1}, {19, 2}, {24, 3}}},
      {.name = "more lines put in than there are below",
       .clearFrom = 11,
       .movedFrom = 11,
       .lineDelta = 30,
       .valueDelta = -1,
       .after = {{10, 1}, {42, 1}, {50, 2}, {55, 3}}},
      {.name = "lines taken out up to the line after the first held",
       .clearFrom = 11,
       .movedFrom = 20,
       .lineDelta = -9,
       .valueDelta = 2,
       .after = {{10, 1}, {11, 5}, {16, 6}}},
      {.name = "every line moves",
       .clearFrom = 0,
       .movedFrom = 5,
       .lineDelta = -3,
       .valueDelta = 0,
       .after = {{7, 1}, {9, 2}, {17, 3}, {22, 4}}},
      {.name = "the moved lines land below the first line held",
       .clearFrom = 0,
       .movedFrom = 15,
       .lineDelta = -12,
       .valueDelta = 0,
       .after = {{8, 3}, {13, 4}}},
      {.name = "nothing below the cleared lines",
       .clearFrom = 12,
       .movedFrom = 100,
       .lineDelta = 4,
       .valueDelta = 7,
       .after = {{10, 1}}},
      {.name = "nothing cleared, nothing moved",
       .clearFrom = 30,
       .movedFrom = 30,
       .lineDelta = 0,
       .valueDelta = 0,
       .after = {{10, 1}, {12, 2}, {20, 3}, {25, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so every splice starts from the same four entries.
    LineIndex index{{10, 1}, {12, 2}, {20, 3}, {25, 4}};
    index.spliceLines(c.clearFrom, c.movedFrom, c.lineDelta, c.valueDelta);
    EXPECT_EQ(index.entries(), c.after);
    // The size is checked beside the entries because dropped lines must leave the count too, not
    // only the listing.
    EXPECT_EQ(index.size(), c.after.size());
    // The index goes on answering and growing from where the splice left it.
    for (const auto& [line, value] : c.after) EXPECT_EQ(index.find(line), value);
    index.set(0, 9);
    index.set(40, 9);
    EXPECT_EQ(index.size(), c.after.size() + 2);
  }
}

// Edits one after another at lines near and far apart, lines set between them below, inside
// and past the lines held: after each the index holds what a plain map of the same entries does.
TEST(LineIndexes, splicesInTurnKeepTheEntriesOfAMapSplicedAlike) {
  // One edit of a series run on a single index. The line numbers of a step are those the earlier
  // steps left, so leaving a step out changes what the later ones test.
  struct Step {
    const char* name;
    int64_t clearFrom;
    int64_t movedFrom;
    int64_t lineDelta;
    int64_t valueDelta;
    std::vector<LineIndex::Entry> setAfter;  // set once the splice is made
  };
  const std::vector<Step> steps{
      {"Return", 50, 51, 1, 1, {{51, 7}}},
      {"Return again below it", 51, 52, 1, 0, {{52, 8}}},
      {"the empty line joined again", 52, 53, -1, -1, {}},
      {"a line not drawn put in further below", 400, 401, 1, 0, {{401, 5}, {450, 11}}},
      {"a drawn line put in between them", 200, 201, 1, 1, {{201, 6}}},
      {"lines taken out below, their places kept", 300, 303, -3, 0, {{310, 4}}},
      {"a line not drawn put in above them all", 20, 21, 1, 0, {}},
      {"a paste far above", 10, 11, 120, 120, {{11, 3}, {12, 4}}},
      {"lines taken out far below", 300, 340, -40, -3, {}},
      {"a line set past the last", 400, 400, 0, 0, {{900, 2}}},
      {"a line set before the first", 5, 5, 0, 0, {{1, 1}}},
      {"a paste back at the first edit", 171, 172, 200, 150, {{172, 9}}},
      {"the lines above the first taken out", 0, 30, -30, 0, {}},
      {"everything moves", 0, 0, 7, 2, {}},
  };
  LineIndex index;
  std::map<int64_t, int64_t> model;
  // Fills the odd lines from 3 to 599, each with three times its number, so every held line has an
  // empty one beside it and a value shows which line it came from.
  for (int64_t line = 3; line < 600; line += 2) {
    index.set(line, line * 3);
    model[line] = line * 3;
  }
  const auto spliceModel = [&](int64_t clearFrom, int64_t movedFrom, int64_t lineDelta,
                               int64_t valueDelta) {
    // Built as a new map, because moving entries inside the old one could overwrite a line that
    // has not been moved yet. Lines between clearFrom and movedFrom match neither branch and so
    // are left out.
    std::map<int64_t, int64_t> spliced;
    for (const auto& [line, value] : model) {
      if (line < clearFrom) {
        spliced[line] = value;
      } else if (line >= movedFrom) {
        spliced[line + lineDelta] = value + valueDelta;
      }
    }
    model = std::move(spliced);
  };
  const auto expectSame = [&] {
    const std::vector<LineIndex::Entry> expected(model.begin(), model.end());
    EXPECT_EQ(index.entries(), expected);
    EXPECT_EQ(index.size(), model.size());
    // The entries are already compared above; this asks line by line as well, so that gaps and
    // lines before the first are seen to hold nothing.
    for (int64_t line = -5; line < 1400; ++line) {
      const auto found = model.find(line);
      // A failed ASSERT leaves only this lambda, which stops at the first wrong line instead of
      // reporting over a thousand of them.
      ASSERT_EQ(index.find(line),
                found == model.end() ? std::nullopt : std::optional<int64_t>(found->second))
          << "line " << line;
    }
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    index.spliceLines(step.clearFrom, step.movedFrom, step.lineDelta, step.valueDelta);
    spliceModel(step.clearFrom, step.movedFrom, step.lineDelta, step.valueDelta);
    for (const auto& [line, value] : step.setAfter) {
      index.set(line, value);
      model[line] = value;
    }
    expectSame();
  }

  // Splices here and there, each moving the values below it by its own count, as lines drawn or
  // not are put in and taken out.
  std::mt19937 random(89);
  for (int edit = 0; edit < 300; ++edit) {
    SCOPED_TRACE(edit);
    // Both ends are included: pick(0, 4) takes the remainder by 5, and pick(-3, 3) adds 0 to 6 to
    // -3. The remainder is taken unsigned, and low is added after it is signed again.
    const auto pick = [&](int64_t low, int64_t high) {
      return low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1));
    };
    const int64_t clearFrom = pick(0, 1100);
    // Clears between none and four lines.
    const int64_t movedFrom = clearFrom + pick(0, 4);
    const int64_t lineDelta = pick(clearFrom - movedFrom, 6);
    // Stays within three of the line delta, which makes lines and values drift apart as the edits
    // add up.
    const int64_t valueDelta = lineDelta + pick(-3, 3);
    index.spliceLines(clearFrom, movedFrom, lineDelta, valueDelta);
    spliceModel(clearFrom, movedFrom, lineDelta, valueDelta);
    // Sets a line after about a third of the splices, sometimes over one already held, so growing
    // and splicing are mixed.
    if (random() % 3 == 0) {
      const int64_t line = pick(0, 1200);
      index.set(line, line + 17);
      model[line] = line + 17;
    }
    expectSame();
  }
}

// A render instance of the note at a vault path whose timers keep their state in `state` and
// are announced to `sink`.
struct TimerSetup {
  // The members below are already initialised when this body runs, although they are declared
  // after it.
  explicit TimerSetup(kf::Text vaultPath) {
    instance->vaultPath.set(std::move(vaultPath));
    // Shared with the test, which can fill in saved state before a rebuild and read what is left
    // of it after.
    instance->sessionState = state;
    instance->timerNotifications = &sink;
  }
  // The instance holds a pointer to this object's own sink; a copy's instance would go on pointing
  // at the first one's.
  TimerSetup(const TimerSetup&) = delete;
  TimerSetup& operator=(const TimerSetup&) = delete;

  std::shared_ptr<editor::NoteSessionState> state = editor::NoteSessionState::create(std::nullopt);
  FakeSink sink;
  std::shared_ptr<Instance> instance = std::make_shared<Instance>();
};

TEST(TimerSync, savedStateAndNotificationsFollowTheNotesTimers) {
  TimerSetup setup(u"folder/Note.md");
  // The names bind to the members in the order they are declared, as references, so replacing one
  // here changes the setup itself.
  auto& [state, sink, instance] = setup;

  auto timer = makeItem({.type = ItemType::timer, .line = 3, .text = u"25m focus"});
  // The phases are set by hand; the expected duration of 1500 and label "focus" are read from
  // them.
  timer->setParsedPhases(markup::DurationParser::parse(u"25m focus"));
  auto since = makeItem({.type = ItemType::timer, .line = 1, .text = u"9:00", .ownHint = u"since"});
  auto inlineTimer = paragraph(2, {timerSegment(u"5m", u"repeat3")});
  const std::string path = "folder/Note.md";
  using Key = editor::NoteSessionState::TimerKey;
  const kf::Date start = kf::Date::now();
  // Two starts belong to timers the note still has, one to a timer it lost, and one to another
  // note with the same line and text as the lost one, so the path alone tells those two apart.
  state->timerStartDates.set({{Key{path, 3, "25m focus"}, start},
                              {Key{path, 1, "9:00"}, start},
                              {Key{path, 7, "gone"}, start},
                              {Key{"other.md", 7, "gone"}, start}});
  // A signature that does not match the note's present timers, so the dismissal no longer applies
  // and must be dropped.
  state->fullPaneTimerDismissalSignatures.set({{path, "old signature"}});

  ASSERT_TRUE(instance->rebuild({.nodes = {since, inlineTimer, timer}}));
  // The since timer keeps its saved start; the removed one's is dropped.
  EXPECT_TRUE(state->timerStartDates.get().contains(Key{path, 1, "9:00"}));
  EXPECT_TRUE(state->timerStartDates.get().contains(Key{path, 3, "25m focus"}));
  EXPECT_FALSE(state->timerStartDates.get().contains(Key{path, 7, "gone"}));
  EXPECT_TRUE(state->timerStartDates.get().contains(Key{"other.md", 7, "gone"}));
  EXPECT_FALSE(state->fullPaneTimerDismissalSignatures.get().contains(path));

  ASSERT_EQ(sink.calls.size(), 1u);
  // The title is the last part of the vault path, with its extension.
  EXPECT_EQ(sink.calls[0].title, u"Note.md");
  const auto& descriptors = sink.calls[0].descriptors;
  ASSERT_EQ(descriptors.size(), 2u);  // no notification for the since timer
  EXPECT_EQ(descriptors[0].lineNumber, 2);
  // 5m is 300 seconds, with no label, repeating, three times as the hint repeat3 says.
  EXPECT_EQ(descriptors[0].duration,
            (TimerNotificationDescriptor::Duration{300, std::nullopt, true, 3}));
  EXPECT_EQ(descriptors[1].lineNumber, 3);
  // 25m is 1500 seconds, and the word after the time becomes the label.
  EXPECT_EQ(descriptors[1].duration,
            (TimerNotificationDescriptor::Duration{1500, u"focus", false, std::nullopt}));

  // Deleting every timer empties the note's list and its saved state.
  ASSERT_TRUE(instance->rebuild({.nodes = {makeItem({.line = 0})}}));
  // The removal is sent as a call with an empty list, not left out, so that the sink learns that
  // the earlier notifications no longer hold.
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_TRUE(sink.calls[1].descriptors.empty());
  EXPECT_FALSE(state->timerStartDates.get().contains(Key{path, 3, "25m focus"}));
}

// A find line that renames a timer renames it for the full-pane timer and its notification too,
// as its row shows it; its key stays that of the note's text, as its row's does.
TEST(TimerSync, aTimerIsTimedAndNamedAsTheFindLinesMakeIt) {
  TimerSetup setup(u"Tea.md");
  auto& [state, sink, instance] = setup;
  auto timer = makeItem({.type = ItemType::timer, .line = 0, .text = u"4m tea"});
  timer->setParsedPhases(markup::DurationParser::parse(u"4m tea"));
  // Replaces the whole text "4m tea" by "6m coffee", which changes both the time and the label the
  // timer is shown with.
  const auto find = makeItem({.type = ItemType::find, .line = 1, .text = u"4m tea | 6m coffee"});

  ASSERT_TRUE(instance->rebuild({.nodes = {timer, find}}));
  const std::vector<ItemNodePtr> shown = instance->shownTimerNodes();
  ASSERT_EQ(shown.size(), 1u);
  // The shown item may carry other words, but keeps the id of the note's item and so can still be
  // matched to it.
  EXPECT_EQ(shown[0]->id(), timer->id());
  EXPECT_EQ(shown[0]->displayContent(), kf::Text(u"6m coffee"));
  // The key is made from the note's text and not from the display text, so editing the find line
  // does not lose a running timer's start.
  EXPECT_EQ(timers::timerKeyOf(*shown[0], "Tea.md"), timers::timerKeyOf(*timer, "Tea.md"));
  ASSERT_EQ(sink.calls.size(), 1u);
  ASSERT_EQ(sink.calls[0].descriptors.size(), 1u);
  // The content stays "4m tea", in line with the key, while the duration is that of the shown
  // text: 6 minutes are 360 seconds, labelled "coffee".
  EXPECT_EQ(sink.calls[0].descriptors[0].content, u"4m tea");
  EXPECT_EQ(sink.calls[0].descriptors[0].duration,
            (TimerNotificationDescriptor::Duration{360, u"coffee", false, std::nullopt}));
  // The note's own item is left as it reads.
  EXPECT_EQ(instance->timerNodes()[0]->displayContent(), std::nullopt);
  EXPECT_EQ(instance->timerNodes()[0]->parsedPhases(), markup::DurationParser::parse(u"4m tea"));

  // Without the find line the item is shown as it reads.
  ASSERT_TRUE(instance->rebuild({.nodes = {timer}}));
  EXPECT_EQ(instance->shownTimerNodes()[0]->displayContent(), std::nullopt);
  // The timer item is the very same object as before, but its time went from 360 to 240 seconds
  // with the find line gone, so it has to be sent again.
  ASSERT_EQ(sink.calls.size(), 2u);
  ASSERT_EQ(sink.calls[1].descriptors.size(), 1u);
  EXPECT_EQ(sink.calls[1].descriptors[0].duration,
            (TimerNotificationDescriptor::Duration{240, u"tea", false, std::nullopt}));
}

// A timer a section heading draws keeps its start through a rebuild, under the heading's line,
// as long as the heading draws it, and is sent for notification as an item's inline timer is.
TEST(TimerSync, aHeadingsTimerKeepsItsStartWhileTheHeadingShowsIt) {
  TimerSetup setup(u"Tea.md");
  auto& [state, sink, instance] = setup;
  // The segments are passed apart from the text, so a heading can be made with or without its
  // timer while its words stay the same.
  const auto heading = [](int64_t line, kf::Text text,
                          std::vector<formatting::InlineSegment> segments) {
    return makeItem({.type = ItemType::heading, .line = line, .text = text, .segments = segments});
  };
  const formatting::InlineSegment words{formatting::InlineSegment::Literal{u"Steep "}};
  using Key = editor::NoteSessionState::TimerKey;
  const Key key{"Tea.md", 2, "5m"};
  state->timerStartDates.set({{key, kf::Date::now()},
                              {Key{"Tea.md", 0, "5m"}, kf::Date::now()},
                              {Key{"Tea.md", 7, "gone"}, kf::Date::now()}});

  const ItemNodePtr above = makeItem({.line = 0, .text = u"kettle"});
  const ItemNodePtr below = makeItem({.line = 3, .text = u"leaves"});
  ASSERT_TRUE(instance->rebuild(
      {.nodes = {above, makeItem({.line = 1}),
                 heading(2, u"Steep {: 5m}", {words, timerSegment(u"5m")}), below}}));
  EXPECT_EQ(instance->inlineTimerDescriptors(),
            (std::vector<TableInlineTimerDescriptor>{{2, u"5m"}}));
  // Only the heading's own line keeps a start: not line 0, where its row once kept it.
  EXPECT_EQ(state->timerStartDates.get().size(), 1u);
  EXPECT_TRUE(state->timerStartDates.get().contains(key));
  ASSERT_EQ(sink.calls.size(), 1u);
  ASSERT_EQ(sink.calls[0].descriptors.size(), 1u);
  EXPECT_EQ(sink.calls[0].descriptors[0].lineNumber, 2);
  EXPECT_EQ(sink.calls[0].descriptors[0].content, u"5m");
  EXPECT_EQ(sink.calls[0].descriptors[0].duration,
            (TimerNotificationDescriptor::Duration{300, std::nullopt, false, std::nullopt}));

  // The timer taken out of the heading lets its start go, and its notification.
  ASSERT_TRUE(instance->rebuild(
      {.nodes = {above, makeItem({.line = 1}), heading(2, u"Steep", {words}), below}}));
  // The heading is still there with its words; taking out the timer segment is enough to end the
  // listing, the saved start and the notification.
  EXPECT_TRUE(instance->inlineTimerDescriptors().empty());
  EXPECT_FALSE(state->timerStartDates.get().contains(key));
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_TRUE(sink.calls[1].descriptors.empty());
}

// Two headings of the same words are two timers, each with its own start, neither the start of a
// line-0 item timer of the same text; each is sent once.
TEST(TimerSync, headingsOfTheSameTimerWordsKeepTheirOwnStates) {
  TimerSetup setup(u"Tea.md");
  auto& [state, sink, instance] = setup;
  // Both headings get the same text and the same timer, so the line is all that sets their keys
  // apart.
  const auto heading = [](int64_t line) {
    return makeItem({.type = ItemType::heading,
                     .line = line,
                     .text = u"Steep {: 5m}",
                     .segments = {timerSegment(u"5m")}});
  };
  auto item = makeItem({.type = ItemType::timer, .line = 0, .text = u"5m"});
  item->setParsedPhases(markup::DurationParser::parse(u"5m"));
  using Key = editor::NoteSessionState::TimerKey;
  const kf::Date first = kf::Date::now();
  // The three starts lie a minute apart, so one handed to the wrong timer would show in the
  // comparison of the whole map.
  const kf::Date second{.secondsSinceReference = first.secondsSinceReference - 60};
  const kf::Date third{.secondsSinceReference = first.secondsSinceReference - 120};
  const std::map<Key, kf::Date> starts{{Key{"Tea.md", 0, "5m"}, first},
                                       {Key{"Tea.md", 1, "5m"}, second},
                                       {Key{"Tea.md", 3, "5m"}, third}};
  state->timerStartDates.set(starts);

  ASSERT_TRUE(instance->rebuild({.nodes = {item, heading(1), makeItem({.line = 2, .text = u"a"}),
                                           heading(3), makeItem({.line = 4, .text = u"b"})}}));
  EXPECT_EQ(state->timerStartDates.get(), starts);
  ASSERT_EQ(sink.calls.size(), 1u);
  // Collects the lines with repeats left in, so a timer sent twice would make the list too long.
  std::vector<int64_t> sentLines;
  for (const auto& descriptor : sink.calls[0].descriptors)
    sentLines.push_back(descriptor.lineNumber);
  EXPECT_EQ(sentLines, (std::vector<int64_t>{0, 1, 3}));
}

// Typing, Return and pastes over and around headings with timers leave the instance listing the
// timers a fresh build lists, each under its heading's line; a heading moved to another line is
// a new timer, whose start the old line's does not carry over.
TEST(TimerSync, headingTimersFollowEachEditAsAFreshBuildListsThem) {
  using Descriptors = std::vector<TableInlineTimerDescriptor>;
  using Key = editor::NoteSessionState::TimerKey;
  auto state = editor::NoteSessionState::create(std::nullopt);
  FakeSink sink;
  test::EditedNote note({u"# Steep {: 5m}", u"* leaves", u"# Brew {: 5m}", u"* pot"}, false);
  note.instance().vaultPath.set(u"Tea.md");
  note.instance().sessionState = state;
  note.instance().timerNotifications = &sink;
  ASSERT_TRUE(note.sync());
  // The listing after an edit is compared by content and not by order, so it is sorted first. What
  // is sent is compared as it comes and has to be in line order.
  const auto sorted = [](Descriptors descriptors) {
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
  };
  struct Step {
    const char* name;
    std::function<void(test::EditedNote&)> edit;
    Descriptors timers;  // by line
  };
  // The edits add up, so each expected list follows from the step before. Return above the first
  // heading moves the timers from 0 and 2 to 1 and 3. In the last step the splice with true takes
  // two lines for one, which brings the second timer from 5 back to 4.
  const std::vector<Step> steps{
      {"the first heading's timer retyped",
       [](test::EditedNote& n) { n.type(0, u"# Steep {: 4m}"); },
       {{0, u"4m"}, {2, u"5m"}}},
      {"Return above the first heading",
       [](test::EditedNote& n) {
         n.splice(0, {u"", u"# Steep {: 4m}"});
       },
       {{1, u"4m"}, {3, u"5m"}}},
      {"a paste over the heading that changes its timer",
       [](test::EditedNote& n) {
         n.splice(1, {u"# Steep {: 3m}", u"* more"});
       },
       {{1, u"3m"}, {4, u"5m"}}},
      {"Return below every heading",
       [](test::EditedNote& n) {
         n.splice(5, {u"* pot", u""});
       },
       {{1, u"3m"}, {4, u"5m"}}},
      {"the timer taken out of a heading",
       [](test::EditedNote& n) { n.type(1, u"# Steep"); },
       {{4, u"5m"}}},
      {"a timer put into a heading with a line",
       [](test::EditedNote& n) {
         n.splice(1, {u"# Steep {: 2m}", u""});
       },
       {{1, u"2m"}, {5, u"5m"}}},
      {"the line above a heading joined away",
       [](test::EditedNote& n) { n.splice(0, {u"# Steep {: 2m}"}, true); },
       {{0, u"2m"}, {4, u"5m"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Every timer listed now has a start, as each heading's row gives it when it shows.
    std::map<Key, kf::Date> starts;
    // Starts are given to the timers as listed before the edit, under their old lines, so the
    // check afterwards sees exactly which of them the edit let through.
    for (const auto& timer : note.instance().inlineTimerDescriptors()) {
      starts[Key{"Tea.md", timer.lineNumber, kf::toUtf8(timer.content)}] = kf::Date::now();
    }
    state->timerStartDates.set(starts);
    step.edit(note);
    EXPECT_EQ(sorted(note.instance().inlineTimerDescriptors()), step.timers);
    // A full build of the same text is the measure for the instance that was updated edit by edit.
    EXPECT_EQ(sorted(note.fullBuild()->inlineTimerDescriptors()), step.timers);
    // A timer still on its line and words keeps its start; any other's is let go.
    std::map<Key, kf::Date> kept;
    // Works out the survivors by key. After the first step {2, "5m"} is kept and {0, "4m"} has no
    // start, as its text is new. After the second both lines have moved, so nothing is kept.
    for (const auto& timer : step.timers) {
      const Key key{"Tea.md", timer.lineNumber, kf::toUtf8(timer.content)};
      if (starts.contains(key)) kept[key] = starts.at(key);
    }
    EXPECT_EQ(state->timerStartDates.get(), kept);
    ASSERT_FALSE(sink.calls.empty());
    Descriptors sent;
    // Reads the latest call, which also holds good for a step that leaves the timers as they were:
    // the last list sent still describes them.
    for (const auto& descriptor : sink.calls.back().descriptors) {
      sent.push_back({descriptor.lineNumber, descriptor.content});
    }
    EXPECT_EQ(sent, step.timers);
  }
}

// What the session keeps of other notes' timers, and a dismissal made for these very timers,
// outlast a rebuild; a paused state alone is let go with its timer. One notification stands for
// the same timer text twice on a line.
TEST(TimerSync, aRebuildLetsGoOnlyTheStateOfThisNotesRemovedTimers) {
  TimerSetup setup(u"folder/Note.md");
  auto& [state, sink, instance] = setup;
  auto timer = makeItem({.type = ItemType::timer, .line = 4, .text = u"10m"});
  timer->setParsedPhases(markup::DurationParser::parse(u"10m"));
  // Two equal timers on one line make a single descriptor, so with the timer item two are expected
  // and not three.
  auto twice = paragraph(1, {timerSegment(u"5m"), timerSegment(u"5m")});
  const std::string path = "folder/Note.md";
  using Key = editor::NoteSessionState::TimerKey;
  // Paths that only begin like this note's, or that this note's begins with. A comparison by
  // prefix would wrongly drop them; the whole path has to match.
  const std::map<Key, kf::Date> others{{Key{"folder/Note.md2", 9, "gone"}, kf::Date::now()},
                                       {Key{"folder/Note", 9, "gone"}, kf::Date::now()}};
  state->timerStartDates.set(others);
  state->timerPausedElapsed.set({{Key{path, 9, "gone"}, 12}, {Key{"other.md", 9, "gone"}, 3}});
  // Made from the timer item alone, without the inline timers. As it matches what the rebuild
  // finds, the dismissal stays.
  const std::string signature = timers::TimerActivity::signature({timer});
  state->fullPaneTimerDismissalSignatures.set({{path, signature}});

  ASSERT_TRUE(instance->rebuild({.nodes = {twice, timer}}));
  EXPECT_EQ(state->timerStartDates.get(), others);
  EXPECT_EQ(state->timerPausedElapsed.get(),
            (std::map<Key, double>{{Key{"other.md", 9, "gone"}, 3}}));
  EXPECT_EQ(state->fullPaneTimerDismissalSignatures.get(),
            (std::map<std::string, std::string>{{path, signature}}));
  ASSERT_EQ(sink.calls.size(), 1u);
  const auto& descriptors = sink.calls[0].descriptors;
  ASSERT_EQ(descriptors.size(), 2u);
  EXPECT_EQ(descriptors[0].lineNumber, 1);
  EXPECT_EQ(descriptors[0].content, u"5m");
  EXPECT_EQ(descriptors[1].lineNumber, 4);
}

// A rebuild that finds the timers reading as they did when last sent sends nothing again; any
// change of what the notifications or the session state read sends them, each alone, and the
// descriptors sent are those of a note synced once.
TEST(TimerSync, aRebuildOfTimersReadingTheSameSendsNothingAgain) {
  const std::string path = "folder/Note.md";
  using Key = editor::NoteSessionState::TimerKey;
  // Made anew for each case. It has two sinks, so that a case can switch from one to the other
  // after the first rebuild.
  struct Setup {
    std::shared_ptr<editor::NoteSessionState> state =
        editor::NoteSessionState::create(std::nullopt);
    FakeSink sink;
    FakeSink otherSink;
    std::shared_ptr<Instance> instance = std::make_shared<Instance>();
    ItemNodePtr timer = makeItem({.type = ItemType::timer, .line = 3, .text = u"25m focus"});
    ItemNodePtr inlineTimer = paragraph(1, {timerSegment(u"5m", u"repeat3")});
  };
  struct Case {
    const char* name;
    std::function<void(Setup&)> change;
    // Whether the second rebuild must send again.
    bool sent;
    // The note's timer started before the first rebuild, beside a start of a timer the note no
    // longer has, which that rebuild lets go.
    bool startedBefore = false;
  };
  const Case cases[] = {
      {"nothing", [](Setup&) {}, false},
      {"nothing, with the note's timer started", [](Setup&) {}, false, true},
      {"the started timer paused",
       [&](Setup& setup) {
         // Nothing in the note differs, only the session's state does. That alone must make the
         // second rebuild sync again.
         setup.state->timerPausedElapsed.set({{Key{path, 3, "25m focus"}, 12}});
       },
       true, true},
      {"a start of a timer the note does not have, with the note's timer started",
       [&](Setup& setup) {
         // Adds to the starts instead of replacing them, so the running timer's start stays and
         // the added one is all that changed.
         auto starts = setup.state->timerStartDates.get();
         starts[Key{path, 9, "gone"}] = kf::Date::now();
         setup.state->timerStartDates.set(std::move(starts));
       },
       true, true},
      {"a timer's words changed in place",
       [](Setup& setup) {
         // Only the words change; the parsed phases stay at 25 minutes. The words alone must be
         // enough to send again.
         formatting::InlineContent content = setup.timer->content();
         content.rawText = u"26m focus";
         setup.timer->setContent(std::move(content));
       },
       true},
      {"a timer's parsed time changed in place",
       [](Setup& setup) { setup.timer->setParsedPhases(markup::DurationParser::parse(u"1m")); },
       true},
      {"the timer on the next line",
       [](Setup& setup) {
         // A new item with the same text and phases as the old one, so the line is the only thing
         // that reads differently.
         setup.timer = makeItem({.type = ItemType::timer, .line = 4, .text = u"25m focus"});
         setup.timer->setParsedPhases(markup::DurationParser::parse(u"25m focus"));
       },
       true},
      {"a timer's own hint changed in place",
       [](Setup& setup) { setup.timer->setOwnLanguageHint(u"repeat2"); }, true},
      {"another sink", [](Setup& setup) { setup.instance->timerNotifications = &setup.otherSink; },
       true},
      {"another path", [](Setup& setup) { setup.instance->vaultPath.set(u"folder/Other.md"); },
       true},
      {"a timer of the note started",
       [&](Setup& setup) {
         setup.state->timerStartDates.set({{Key{path, 3, "25m focus"}, kf::Date::now()}});
       },
       true},
      {"a timer of another note started",
       [](Setup& setup) {
         // Line and text are those of this note's timer, and only the path differs. A change in
         // another note's state must not cause a sync here.
         setup.state->timerStartDates.set({{Key{"other.md", 3, "25m focus"}, kf::Date::now()}});
       },
       false},
      {"a dismissal of the note's timers",
       [&](Setup& setup) {
         // The signature does not fit these timers, so the rebuild has to sync in order to clear
         // it.
         setup.state->fullPaneTimerDismissalSignatures.set({{path, "old signature"}});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup setup;
    setup.instance->vaultPath.set(kf::toUtf16(path));
    setup.instance->sessionState = setup.state;
    setup.instance->timerNotifications = &setup.sink;
    setup.timer->setParsedPhases(markup::DurationParser::parse(u"25m focus"));
    const Key started{path, 3, "25m focus"};
    // The second start belongs to no timer of the note. The first rebuild lets it go, so it cannot
    // be a reason for the second one to sync.
    if (c.startedBefore) {
      setup.state->timerStartDates.set(
          {{started, kf::Date::now()}, {Key{path, 9, "gone"}, kf::Date::now()}});
    }
    ASSERT_TRUE(setup.instance->rebuild({.nodes = {setup.inlineTimer, setup.timer}}));
    // Every case starts from one call sent; what the second rebuild does is counted on top of it.
    ASSERT_EQ(setup.sink.calls.size(), 1u);

    c.change(setup);
    // Put together after the change, because one case swaps in another timer item. The rebuild
    // below is forced, so it runs even where the items are the same.
    const std::vector<ItemNodePtr> nodes = {setup.inlineTimer, setup.timer};
    (void)setup.instance->rebuild({.nodes = nodes, .force = true});
    // Both sinks are counted together, since the case with another sink has its second call
    // recorded there.
    const size_t calls = setup.sink.calls.size() + setup.otherSink.calls.size();
    EXPECT_EQ(calls, c.sent ? 2u : 1u);
    // Confirms from the instance's own count that a missing call was a sync skipped on purpose,
    // and that the first rebuild was not counted as one.
    EXPECT_EQ(setup.instance->timerSyncsSkipped, c.sent ? 0 : 1);
    // The dismissal made for other timers went; the started timer stayed, and the starts of
    // timers the note does not have went.
    EXPECT_TRUE(setup.state->fullPaneTimerDismissalSignatures.get().empty());
    if (c.startedBefore) {
      // Only the started timer's key may be left, also in the case that adds a start for a missing
      // timer between the rebuilds.
      std::vector<Key> keys;
      for (const auto& entry : setup.state->timerStartDates.get()) keys.push_back(entry.first);
      EXPECT_EQ(keys, std::vector<Key>{started});
    }

    // Where the second sink got a call, that is the latest one; in every other case the latest is
    // in the first sink.
    const FakeSink& last = setup.otherSink.calls.empty() ? setup.sink : setup.otherSink;
    FakeSink fresh;
    // An instance with no earlier sync to compare against has to send, so its call shows what the
    // timers read as now. It takes the path the case left behind, which one case changes.
    auto synced = std::make_shared<Instance>();
    synced->vaultPath.set(*setup.instance->vaultPath.get());
    const auto freshState = editor::NoteSessionState::create(std::nullopt);
    synced->sessionState = freshState;
    synced->timerNotifications = &fresh;
    ASSERT_TRUE(synced->rebuild({.nodes = nodes}));
    ASSERT_EQ(fresh.calls.size(), 1u);
    EXPECT_EQ(last.calls.back().path, fresh.calls.back().path);
    // Holds for the skipped cases too: the call from the first rebuild must still say what a new
    // sync would.
    EXPECT_EQ(last.calls.back().descriptors, fresh.calls.back().descriptors);
  }
}

}  // namespace
}  // namespace kestrow::rendered
