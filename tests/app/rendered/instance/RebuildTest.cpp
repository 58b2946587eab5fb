#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/EditorRenderInstancePort.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "core/document/ItemNode.h"
#include "platform/base/Hasher.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"
#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"

namespace kestrow::rendered {
namespace {

using test::headedNote;
using test::inputOf;
using test::parse;
using test::sectionIDs;
using Instance = NoteRenderInstance;
using test::EditedNote;
using test::nameOf;
using test::shapeOf;
using test::SplicedRows;

TEST(Rebuild, hashesAreTheSyncEnginesAndThePreferenceHashIsSharedWithTheEditorSide) {
  sync::SyncEngine engine{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                          [] { return nullptr; }};
  const kf::Text note = u"# Title\n+ one\n* two [[Other]]\nplain words^1\n^ note\n";
  const sync::SyncResult result = engine.syncSynchronous(u"a", note, {}, {}, std::nullopt);
  EXPECT_EQ(itemsHashOf(result.nodes), result.nodesHash);
  EXPECT_EQ(renderStructureFoldOf(result.nodes), result.renderStructureFold);
  EXPECT_EQ(itemsHashOf({}), std::bit_cast<int64_t>(0xcbf29ce484222325ULL));
  EXPECT_EQ(renderStructureFoldOf({}), std::bit_cast<int64_t>(0xcbf29ce484222324ULL));

  // The editor skips the call when both its hashes match what the instance recorded.
  auto instance = std::make_shared<Instance>();
  instance->vaultPath.set(u"a.md");
  instance->deps = RenderDependencies{};
  ASSERT_TRUE(instance->rebuild({.nodes = result.nodes,
                                 .footnotePairs = result.footnotePairs,
                                 .itemsHash = result.nodesHash,
                                 .renderStructureFold = result.renderStructureFold}));
  ASSERT_TRUE(instance->cachedDisplayPreference.has_value());
  EXPECT_EQ(preferenceHashOf(instance->cachedDisplayPreference), instance->lastPrefHash);
  EXPECT_EQ(result.nodesHash, instance->lastItemsHash);
  EXPECT_FALSE(instance->needsRebuildAfterSync(result.nodesHash));
  EXPECT_TRUE(instance->needsRebuildAfterSync(result.nodesHash + 1));
  EXPECT_EQ(preferenceHashOf(std::nullopt), 0);
  DisplayPreference other = *instance->cachedDisplayPreference;
  other.hiddenCategories.push_back(u"task");
  EXPECT_NE(preferenceHashOf(other), instance->lastPrefHash);
  instance->cachedDisplayPreference = other;
  EXPECT_TRUE(instance->needsRebuildAfterSync(result.nodesHash));

  // The editor's port reaches the same instance, weakly.
  EditorRenderInstancePort port(instance);
  EXPECT_EQ(port.vaultPath(), kf::Text(u"a.md"));
  instance.reset();
  EXPECT_EQ(port.vaultPath(), std::nullopt);
  port.applyEditEvents({1});
}

TEST(Rebuild, identicalInputsSkipQuietlyUnlessForced) {
  const auto note = parse(u"# A\n+ task\n* bullet\n");
  auto instance = std::make_shared<Instance>();
  EXPECT_TRUE(instance->rebuild(inputOf(note)));
  const auto digest = instance->lastRenderDigest;
  ASSERT_TRUE(digest.has_value());
  const auto shown = instance->sections.get();

  instance->lastRenderDigest.reset();
  EXPECT_FALSE(instance->rebuild(inputOf(note)));
  EXPECT_EQ(instance->lastRenderDigest, digest);
  EXPECT_EQ(instance->sections.get(), shown);

  auto forced = inputOf(note);
  forced.force = true;
  EXPECT_TRUE(instance->rebuild(forced));
  // The same ids keep their objects.
  EXPECT_EQ(instance->sections.get(), shown);
}

TEST(Rebuild, aPreferenceChangeAloneRebuildsWithThatCauseAndNoEditEvents) {
  const auto note = parse(u"# A\n+ task\n* bullet\n");
  auto instance = std::make_shared<Instance>();
  instance->vaultPath.set(u"a.md");
  ASSERT_TRUE(instance->rebuild(inputOf(note)));
  EXPECT_FALSE(instance->lastAddedLineRuns.empty());

  // Without a preference store nothing is cached: start from the preference the build used.
  ASSERT_TRUE(instance->displayPreference.get());
  DisplayPreference hidden = *instance->displayPreference.get();
  hidden.hiddenCategories = {u"bullet"};
  instance->cachedDisplayPreference = hidden;
  EXPECT_TRUE(instance->rebuild(inputOf(note)));
  EXPECT_EQ(instance->lastRebuildCause, Instance::RebuildCause::preference);
  EXPECT_TRUE(instance->lastEditEvents().empty());
  EXPECT_TRUE(instance->lastAddedLines().empty());
  EXPECT_EQ(instance->displayPreference.get(), hidden);
}

TEST(Rebuild, firstBuildsOfLongNotesBuildAWindowAroundTheRestoreAnchor) {
  struct Case {
    const char* name;
    int sections;
    std::optional<int64_t> anchorLine;  // none: no pending restore
    int64_t built;
    std::optional<Instance::DeepBand> band;
    bool deferred;
    kf::Text prefix;  // lines above the first heading, of the hidden category "numbered"
  };
  const Case cases[] = {
      {.name = "24 sections", .sections = 24, .built = 24, .deferred = false},
      {.name = "25 without restore", .sections = 25, .built = 24, .deferred = true},
      {.name = "anchor in 50",
       .sections = 100,
       .anchorLine = 101,
       .built = 24,
       .band = Instance::DeepBand{38, 62, 100},
       .deferred = true},
      {.name = "anchor in 3",
       .sections = 100,
       .anchorLine = 6,
       .built = 24,
       .band = Instance::DeepBand{0, 24, 100},
       .deferred = true},
      {.name = "anchor in 99",
       .sections = 100,
       .anchorLine = 199,
       .built = 24,
       .band = Instance::DeepBand{76, 100, 100},
       .deferred = true},
      {.name = "anchor below 0", .sections = 30, .anchorLine = -1, .built = 24, .deferred = true},
      {.name = "anchor above the first section",
       .sections = 30,
       .anchorLine = 0,
       .built = 30,
       .deferred = false,
       .prefix = u"% hidden\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto note = parse(c.prefix + headedNote(c.sections));
    auto instance = std::make_shared<Instance>();
    instance->vaultPath.set(u"a.md");
    instance->cachedDisplayPreference = DisplayPreference{.hiddenCategories = {u"numbered"}};
    if (c.anchorLine) instance->seedScrollRestore(Instance::ScrollAnchor{*c.anchorLine, 0});
    ASSERT_TRUE(instance->rebuild(inputOf(note)));
    EXPECT_EQ(std::ssize(instance->sections.get()), c.built);
    EXPECT_EQ(instance->windowedDeepBand, c.band);
    EXPECT_EQ(instance->deepRestorePinActive, c.band.has_value());
    EXPECT_EQ(instance->windowedDeferredNodes.has_value(), c.deferred);
    if (c.band) {
      const auto ids = sectionIDs(*instance);
      ASSERT_TRUE(instance->windowedStubDescriptors.has_value());
      const auto& stubs = *instance->windowedStubDescriptors;
      ASSERT_EQ(std::ssize(stubs), c.sections - c.built);
      std::vector<int64_t> stubIndexes;
      for (const auto& stub : stubs) stubIndexes.push_back(stub->descriptorIndex);
      std::vector<int64_t> expected;
      for (int64_t i = 0; i < c.sections; ++i) {
        if (i < c.band->lower || i >= c.band->upper) expected.push_back(i);
      }
      EXPECT_EQ(stubIndexes, expected);
      EXPECT_EQ(stubs.front()->startLine, stubs.front()->key);
      EXPECT_TRUE(stubs.front()->hasHeading);
      // The first built section is the band's lower end.
      EXPECT_EQ(instance->sections.get().front()->sectionLineNumber(), 2 * c.band->lower);
    } else {
      EXPECT_FALSE(instance->windowedStubDescriptors.has_value());
    }
  }
}

TEST(Rebuild, theDeferredPartOfAWindowedBuildFollowsOnALaterTurn) {
  const auto note = parse(headedNote(40));
  auto instance = std::make_shared<Instance>();
  instance->seedScrollRestore(Instance::ScrollAnchor{60, 0});
  ASSERT_TRUE(instance->rebuild(inputOf(note)));
  instance->bumpRebuildGeneration();
  ASSERT_EQ(instance->sections.get().size(), 24u);
  const auto windowObjects = instance->sections.get();

  // The band reaches the end of the note already: the step below it builds the same sections,
  // and the pane's follow-up builds the rest.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return instance->rebuildGeneration.get() == 2; }, 10));
  EXPECT_EQ(instance->convergenceKind, Instance::ConvergenceKind::deepBelow);
  EXPECT_EQ(instance->sections.get().size(), 24u);
  instance->convergeDeepAbove();
  EXPECT_EQ(instance->rebuildGeneration.get(), 3);
  EXPECT_EQ(instance->convergenceKind, Instance::ConvergenceKind::deepAbove);
  EXPECT_EQ(instance->sections.get().size(), 40u);
  EXPECT_FALSE(instance->windowedDeferredNodes.has_value());
  EXPECT_FALSE(instance->windowedDeepBand.has_value());
  // The sections already shown kept their objects.
  for (const auto& section : windowObjects) {
    EXPECT_NE(std::find(instance->sections.get().begin(), instance->sections.get().end(), section),
              instance->sections.get().end());
  }

  // A range window builds the asked positions and stands the rest in as stubs.
  auto ranged = std::make_shared<Instance>();
  auto input = inputOf(note);
  input.window = Instance::RebuildWindow::range(10, 15);
  ASSERT_TRUE(ranged->rebuild(input));
  EXPECT_EQ(ranged->sections.get().size(), 5u);
  ASSERT_TRUE(ranged->windowedStubDescriptors.has_value());
  EXPECT_EQ(ranged->windowedStubDescriptors->size(), 35u);
}

TEST(Rebuild, editEventsCountOnlyTrulyNewItems) {
  kf::Text ten;
  for (int i = 0; i < 10; ++i) ten += u"* item " + kf::toUtf16(std::to_string(i)) + u"\n";

  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    std::optional<int64_t> cursor;
    std::vector<int64_t> added;
  };
  const Case cases[] = {
      {.name = "inserted above ten", .before = ten, .after = u"* new\n" + ten, .added = {0}},
      {.name = "copy without cursor",
       .before = u"* a\n* b\n* c\n",
       .after = u"* a\n* b\n* c\n* a\n",
       .added = {3}},
      {.name = "copy nearer the cursor",
       .before = u"* a\n* b\n* c\n",
       .after = u"* a\n* b\n* c\n* a\n",
       .cursor = 1,
       .added = {0}},
      {.name = "equal distance: smaller line",
       .before = u"* a\n* b\n",
       .after = u"* a\n* b\n* a\n",
       .cursor = 1,
       .added = {0}},
      {.name = "changed kind", .before = u"* a\n* b\n", .after = u"* a\n+ b\n", .added = {1}},
      {.name = "deleted line", .before = u"* a\n* b\n", .after = u"* b\n", .added = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = std::make_shared<Instance>();
    ASSERT_TRUE(instance->rebuild(inputOf(parse(c.before))));
    instance->lastSyncCursorLine = c.cursor;
    instance->pendingExternalEvents = {{.triggerLine = 7, .primaryLine = 8}};
    ASSERT_TRUE(instance->rebuild(inputOf(parse(c.after))));
    EXPECT_EQ(instance->lastAddedLineRuns.lines(), c.added);
    EXPECT_EQ(instance->lastAddedLines(), std::set<int64_t>(c.added.begin(), c.added.end()));
    // An added line's event is triggered on that line; external events follow the added ones
    // and are consumed.
    std::vector<Instance::EditEvent> events;
    for (const int64_t line : c.added) events.push_back({line, line});
    events.push_back({7, 8});
    EXPECT_EQ(instance->lastEditEvents(), events);
    EXPECT_EQ(instance->lastExternalEditEvents.size(), 1u);
    EXPECT_TRUE(instance->pendingExternalEvents.empty());
  }
}

// The sync engine hands on the items it kept as the same objects: those count as before, and a
// new copy of a kept item's words still competes with the kept one for the cursor.
TEST(Rebuild, editEventsOfKeptObjectsCountLikeThoseOfCopies) {
  const auto kept = parse(u"* a\n* b\n* c\n").nodes;
  const auto copies = parse(u"* a\n* b\n* c\n* a\n").nodes;
  const auto other = parse(u"* a\n* x\n* c\n").nodes;
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> after;
    std::optional<int64_t> cursor;
    std::vector<int64_t> added;
  };
  const Case cases[] = {
      {.name = "a copy after the kept items",
       .after = {kept[0], kept[1], kept[2], copies[3]},
       .added = {3}},
      {.name = "a copy, the kept one nearer the cursor",
       .after = {kept[0], kept[1], kept[2], copies[3]},
       .cursor = 1,
       .added = {0}},
      {.name = "a new object with the same words beside new words",
       .after = {kept[0], copies[1], other[1]},
       .added = {1}},
      {.name = "new words between kept items", .after = {kept[0], other[1], kept[2]}, .added = {1}},
      {.name = "kept items dropped at both ends", .after = {copies[1]}},
      {.name = "new words at the end", .after = {kept[0], kept[1], other[1]}, .added = {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = std::make_shared<Instance>();
    ASSERT_TRUE(instance->rebuild({.nodes = kept}));
    instance->lastSyncCursorLine = c.cursor;
    // Forced: items with the same ids would otherwise be refreshed in place, without events.
    ASSERT_TRUE(instance->rebuild({.nodes = c.after, .force = true}));
    EXPECT_EQ(instance->lastAddedLineRuns.lines(), c.added);
  }
}

TEST(Rebuild, anInPlaceRefreshSwapsNodesOnlyInTheGroupsThatHoldThem) {
  // Tasks are lifted into their own group; bullets form another.
  const auto note = parse(u"# A\n+ first task\n+ second task\n* bullet one\n* bullet two\n");
  auto instance = std::make_shared<Instance>();
  ASSERT_TRUE(instance->rebuild(inputOf(note)));
  const auto shown = instance->sections.get();
  ASSERT_EQ(shown.size(), 1u);
  const auto groups = shown[0]->categoryGroups();
  ASSERT_EQ(groups.size(), 2u);

  // A task's words change: the node is a new object with the same id, and the drawn structure
  // (and so the digest) is the same.
  auto nodes = note.nodes;
  size_t taskIndex = 0;
  while (nodes[taskIndex]->type() != markup::ItemType::task) ++taskIndex;
  auto refreshed = nodes[taskIndex]->withPlainText(u"first task, reworded");
  ASSERT_EQ(refreshed->id(), nodes[taskIndex]->id());
  nodes[taskIndex] = refreshed;

  const CategoryGroupPtr taskGroup =
      groups[0]->type() == markup::ItemType::task ? groups[0] : groups[1];
  const CategoryGroupPtr bulletGroup = taskGroup == groups[0] ? groups[1] : groups[0];
  const auto bulletChunks = bulletGroup->chunkNodes();
  int taskNodes = 0, taskChunks = 0, bulletNotices = 0, sectionNotices = 0;
  taskGroup->nodesChanged().connect([&] { ++taskNodes; });
  taskGroup->chunkNodesChanged().connect([&] { ++taskChunks; });
  bulletGroup->nodesChanged().connect([&] { ++bulletNotices; });
  bulletGroup->chunkNodesChanged().connect([&] { ++bulletNotices; });
  instance->sections.changed().connect([&] { ++sectionNotices; });
  const int64_t revision = instance->timerSectionRevision.get();

  EXPECT_FALSE(instance->rebuild({.nodes = nodes, .document = note.document}));
  EXPECT_EQ(taskNodes, 1);
  EXPECT_EQ(taskChunks, 1);
  EXPECT_EQ(bulletNotices, 0);
  EXPECT_EQ(sectionNotices, 0);
  EXPECT_EQ(bulletGroup->chunkNodes(), bulletChunks);
  EXPECT_EQ(instance->sections.get(), shown);
  EXPECT_EQ(instance->lastRebuildCause, Instance::RebuildCause::data);
  EXPECT_EQ(instance->timerSectionRevision.get(), revision);
  EXPECT_EQ(taskGroup->nodes().front(), refreshed);
  bool refreshedInChunks = false;
  for (const auto& chunk : taskGroup->chunkNodes()) {
    for (const auto& item : chunk.items) refreshedInChunks |= item == refreshed;
  }
  EXPECT_TRUE(refreshedInChunks);
  EXPECT_EQ(instance->lastItemsHash, itemsHashOf(nodes));
}

TEST(Rebuild, codeBlocksWithoutAHintTakeTheDetectedLanguage) {
  const auto note = parse(u"` int main() {}\n");
  auto instance = std::make_shared<Instance>();
  std::vector<kf::Text> asked;
  instance->detectCodeLanguage = [&](kf::TextView code) -> std::optional<kf::Text> {
    asked.emplace_back(code);
    return kf::Text(u"cpp");
  };
  ASSERT_TRUE(instance->rebuild(inputOf(note)));
  std::optional<kf::Text> language;
  for (const auto& section : instance->sections.get()) {
    for (const auto& group : section->categoryGroups()) {
      for (const auto& chunk : group->chunkNodes()) {
        if (chunk.kind == ChunkValue::Kind::codeBlock) language = chunk.language();
      }
    }
  }
  EXPECT_EQ(language, kf::Text(u"cpp"));
  EXPECT_EQ(asked, std::vector<kf::Text>{u"int main() {}"});
}

// The lines of the items an edit added, by what added means: each hash of rendered content found
// more often than before gives its surplus to its copies nearest the cursor (the smaller line
// first at equal distance), or to its last ones without a cursor; every item is hashed.
std::vector<int64_t> addedLinesByDefinition(const std::vector<ItemNodePtr>& before,
                                            const std::vector<ItemNodePtr>& after,
                                            std::optional<int64_t> cursor) {
  const auto hashOf = [](const ItemNodePtr& node) {
    kf::Hasher hasher;
    node->hashRenderedContent(hasher);
    return hasher.finish();
  };
  std::map<uint64_t, int64_t> surplus;
  for (const auto& node : after) ++surplus[hashOf(node)];
  for (const auto& node : before) --surplus[hashOf(node)];
  std::vector<bool> added(after.size(), before.empty());
  for (const auto& [hash, count] : surplus) {
    if (count <= 0 || before.empty()) continue;
    std::vector<size_t> copies;
    for (size_t i = 0; i < after.size(); ++i) {
      if (hashOf(after[i]) == hash) copies.push_back(i);
    }
    if (cursor) {
      std::stable_sort(copies.begin(), copies.end(), [&](size_t a, size_t b) {
        const int64_t lineA = after[a]->lineNumber();
        const int64_t lineB = after[b]->lineNumber();
        const auto key = [&](int64_t line) { return std::pair(std::abs(line - *cursor), line); };
        return key(lineA) < key(lineB);
      });
    } else {
      std::reverse(copies.begin(), copies.end());
    }
    for (int64_t k = 0; k < count; ++k) added[copies[static_cast<size_t>(k)]] = true;
  }
  std::vector<int64_t> lines;
  for (size_t i = 0; i < after.size(); ++i) {
    if (added[i]) lines.push_back(after[i]->lineNumber());
  }
  return lines;
}

TEST(Rebuild, incrementalBuildsThroughTheSyncEngineEqualFreshFullBuilds) {
  const std::vector<kf::Text> lineKinds = {u"# Heading",
                                           u"## Sub",
                                           u"+ task",
                                           u"* bullet",
                                           u"% numbered",
                                           u"plain text",
                                           u"~",
                                           u"! highlight",
                                           u"\" quote",
                                           u"",
                                           u"* https://example.com",
                                           u"  * nested bullet",
                                           u"- done",
                                           u"` code",
                                           u"@ kestrow-media/a.png",
                                           u"a fact^ here",
                                           u"^ the fact's source"};
  std::mt19937 random(62);
  int inPlace = 0;
  int full = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    std::vector<kf::Text> start;
    for (int i = 0; i < 12; ++i) start.push_back(lineKinds[random() % lineKinds.size()]);
    EditedNote note(std::move(start), false);
    Instance& incremental = note.instance();
    for (int edit = 0; edit < 15; ++edit) {
      SCOPED_TRACE(edit);
      if (edit > 0) {
        const std::vector<kf::Text>& lines = note.lines();
        const int64_t line = static_cast<int64_t>(random() % lines.size());
        // The editor's cursor stays on the edited line, mostly.
        incremental.lastSyncCursorLine =
            random() % 4 == 0 ? std::nullopt : std::optional<int64_t>(line);
        const kf::Text at = lines[static_cast<size_t>(line)];
        switch (random() % 6) {
          case 0:  // typing at the end of a line
            note.edit(line, line, {at + u" w"});
            break;
          case 1:  // rewriting a line, perhaps into another kind
            note.edit(line, line, {lineKinds[random() % lineKinds.size()]});
            break;
          case 2:  // a new line above
            note.edit(line, line, {lineKinds[random() % lineKinds.size()], at});
            break;
          case 3:  // Return inside a line
            note.edit(line, line, {at.substr(0, at.size() / 2), at.substr(at.size() / 2)});
            break;
          case 4: {  // three lines pasted after a line
            std::vector<kf::Text> pasted = {at};
            for (int k = 0; k < 3; ++k) pasted.push_back(lineKinds[random() % lineKinds.size()]);
            note.edit(line, line, std::move(pasted));
            break;
          }
          default:  // joining with the next line's text removed
            if (line + 1 >= std::ssize(lines)) continue;
            note.edit(line, line + 1, {at});
            break;
        }
      }
      const int64_t itemsHashBefore = incremental.lastItemsHash;
      const std::vector<ItemNodePtr> shownNodes =
          incremental.lastNodes ? incremental.lastNodes->get() : std::vector<ItemNodePtr>{};
      const bool rebuilt = note.sync();
      const sync::SyncResult& result = note.result();
      if (rebuilt) {
        ++full;
        if (itemsHashBefore != result.nodesHash) {
          EXPECT_EQ(incremental.lastAddedLineRuns.lines(),
                    addedLinesByDefinition(shownNodes, result.nodes.get(),
                                           incremental.lastSyncCursorLine));
        }
      } else if (itemsHashBefore != result.nodesHash) {
        ++inPlace;
      }
      EXPECT_EQ(shapeOf(incremental), shapeOf(*note.fullBuild())) << kf::toUtf8(note.text());
    }
  }
  // Both the in-place path and the full path were taken.
  EXPECT_GT(inPlace, 5);
  EXPECT_GT(full, 20);
}

// Return and paste build again only the sections whose items changed: the sections after the
// edit keep their objects, with their lines moved, and every section equals a fresh full build's,
// the footnote texts' display copies included (made anew at their lines on a full build, moved
// with their items where the edit's splice moved the sections).
TEST(Rebuild, returnAndPasteKeepTheSectionsTheyLeaveAsAFullBuildShowsThem) {
  // Sections far enough apart that an edit re-reads the lines of one only.
  std::vector<kf::Text> note;
  const std::vector<std::vector<kf::Text>> sections = {
      {u"# Top", u"plain words", u"* bullet"},
      {u"# Facts", u"a fact^ here", u"^ its source"},
      {u"# Links", u"* https://example.com"},
      {u"# Code", u"```", u"` code", u"```"},
      {u"# Last", u"+ task"}};
  for (const auto& section : sections) {
    note.insert(note.end(), section.begin(), section.end());
    for (int i = 0; i < 400; ++i) note.push_back(u"filler " + kf::toUtf16(std::to_string(i)));
    // Copies near and far of the words some edits add, which compete for the cursor.
    note.push_back(u"* again");
    note.push_back(u"");
  }
  struct Case {
    const char* name;
    int64_t line;                 // the line the edit starts on, kept as it is
    std::vector<kf::Text> added;  // the lines added after it
    size_t firstKept;             // the first section (by index) whose object stays
  };
  const Case cases[] = {
      {"Return in a paragraph", 1, {u""}, 1},
      {"Return after a footnote", 406, {u""}, 2},
      {"three lines pasted", 1, {u"pasted", u"* more", u"% last"}, 1},
      {"a heading pasted", 2, {u"# Pasted", u"words"}, 2},
      {"copies of other lines pasted", 1, {u"* again", u"", u"* again"}, 1},
      {"Return after a copy", 403, {u""}, 1},
      // The block's items change: its section is built again, the ones after it are kept.
      {"a line pasted inside a code block", 1216, {u"` more code"}, 4},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      EditedNote edits(note, false);
      edits.handSplicedRows(rows);
      Instance& instance = edits.instance();
      // Built whole, as a note is once its window's build has converged, edited once (the engine's
      // first edit makes the tree it edits from then on), and built whole again.
      (void)edits.sync(Instance::RebuildWindow::complete());
      const int64_t last = std::ssize(note) - 1;
      edits.edit(last, last, {note.back() + u"s"});
      (void)edits.sync();
      (void)edits.sync(Instance::RebuildWindow::complete());
      std::vector<uint64_t> before;
      // Each group that shows a display copy, and whether it announced new items.
      std::vector<std::pair<CategoryGroupPtr, std::shared_ptr<bool>>> copies;
      std::vector<sigc::connection> connections;
      for (const auto& section : instance.sections.get()) {
        before.push_back(section->serial());
        for (const auto& group : section->categoryGroups()) {
          const auto& nodes = group->nodes();
          if (std::none_of(nodes.begin(), nodes.end(),
                           [](const ItemNodePtr& node) { return node->displayContent(); })) {
            continue;
          }
          auto announced = std::make_shared<bool>(false);
          connections.emplace_back(
              group->nodesChanged().connect([announced] { *announced = true; }));
          copies.emplace_back(group, announced);
        }
      }
      ASSERT_FALSE(copies.empty());

      std::vector<kf::Text> newLines = {edits.lines()[static_cast<size_t>(c.line)]};
      newLines.insert(newLines.end(), c.added.begin(), c.added.end());
      edits.edit(c.line, c.line, std::move(newLines));
      const std::vector<ItemNodePtr> shownNodes = instance.lastNodes->get();
      instance.lastSyncCursorLine = c.line + std::ssize(c.added);
      const int64_t splicedBefore = instance.splicedRebuilds;
      (void)edits.sync();
      const bool spliced = instance.splicedRebuilds > splicedBefore;
      const sync::SyncResult& result = edits.result();
      EXPECT_EQ(
          instance.lastAddedLineRuns.lines(),
          addedLinesByDefinition(shownNodes, result.nodes.get(), instance.lastSyncCursorLine));

      EXPECT_EQ(shapeOf(instance), shapeOf(*edits.fullBuild()));
      const auto& after = instance.sections.get();
      ASSERT_GE(after.size(), before.size());
      const size_t added = after.size() - before.size();
      for (size_t i = c.firstKept; i < before.size(); ++i) {
        EXPECT_EQ(after[i + added]->serial(), before[i]) << "section " << i;
      }
      for (const auto& [group, announced] : copies) {
        EXPECT_EQ(*announced, !spliced) << kf::toUtf8(group->id());
      }
      for (auto& connection : connections) connection.disconnect();
    }
  }
}

// A note whose find lines read " @ " as part of their term when a line above shows the whole
// text: typing into other lines keeps the shown sections and only re-reads the readings, and
// whatever path a rebuild takes, the sections and find directives equal a fresh full build's.
TEST(Rebuild, typingKeepsTheSectionsWhileEveryFindLineReadsAsBefore) {
  const std::vector<kf::Text> note = {
      u"# Places",      u"* mail @ home today",  u"plain words",     u"+ errands",
      u", mail @ home", u", post @ Places",      u", + call @ bank", u"* tail",
      u"# Later",       u"+ post @ places below"};
  struct Case {
    const char* name;
    int64_t line;
    kf::Text text;
    bool rebuilt;
    std::set<int64_t> literal;  // the find lines read whole afterwards
  };
  const Case cases[] = {
      {"words typed where no reading looks", 2, u"plain words and more", false, {4}},
      {"the line that shows a term keeps it", 1, u"* Mail @ Home, today!", false, {4}},
      {"a term shown again on a second line", 2, u"mail @ home too", false, {4}},
      {"a whole term typed below its find line", 7, u"* tail post @ places", false, {4}},
      {"a whole term typed above its find line", 2, u"plain POST @ places", true, {4, 5}},
      {"the term taken from the only line that showed it", 1, u"* mail today", true, {}},
      {"a term of the wrong type for its target", 2, u"call @ bank", false, {4}},
      {"a term of the target type", 3, u"+ call @ bank", true, {4, 6}},
      {"a find line's own words", 5, u", post @ Later", true, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditedNote edits(note);
    edits.expectSameAsFullBuild();
    EXPECT_EQ(edits.type(c.line, c.text), c.rebuilt);
    edits.expectSameAsFullBuild();
    std::set<int64_t> literal;
    for (const auto& directive : edits.instance().findDirectives.get()) {
      if (!directive.hasLocationClause) literal.insert(directive.lineNumber);
    }
    EXPECT_EQ(literal, c.literal);
  }

  // Words typed line after line, bringing whole terms and taking them away again.
  const std::vector<kf::Text> words = {
      u" mail @ home", u" POST @ places", u" call @ bank", u" mail", u" @", u" words"};
  std::mt19937 random(11);
  EditedNote edits(note);
  std::vector<kf::Text> lines = note;
  int kept = 0;
  int rebuilt = 0;
  for (int edit = 0; edit < 150; ++edit) {
    SCOPED_TRACE(edit);
    // Not a heading or a find line: those change what is drawn.
    size_t line = 0;
    do {
      line = random() % lines.size();
    } while (lines[line].starts_with(u"#") || lines[line].starts_with(u","));
    kf::Text& text = lines[line];
    if (text.size() > 24) {
      // Back to the line's first words, or to its prefix and one letter.
      text = random() % 2 ? note[line] : note[line].substr(0, 2) + u"w";
    } else {
      text += words[random() % words.size()];
    }
    (edits.type(static_cast<int64_t>(line), text) ? rebuilt : kept)++;
    edits.expectSameAsFullBuild();
  }
  EXPECT_GT(kept, 20);
  EXPECT_GT(rebuilt, 5);
}

// Typing in a table row, a comment or a metadata line builds again only the sections that hold
// it; typing where the words reach other sections (a heading, a find line) or a find line's
// reading builds the note as before. Either way every build equals a full build, down to what
// the chunks read of the words (a table's columns, a code block's language, a preview's address).
TEST(Rebuild, typingInTablesCommentsAndMetadataMatchesAFullBuild) {
  const std::vector<kf::Text> note = {u"# Costs",
                                      u"&& Costs",
                                      u"Item | Qty | Total",
                                      u"Tea | 2 | {=Qty * 3}",
                                      u"Total | {=sum(Qty)} | {=sum(Total)}",
                                      u"&&",
                                      u"/ check the tea",
                                      u"$ status=active",
                                      u"```",
                                      u"let x = 1",
                                      u"```",
                                      u"# Later",
                                      u"+ call the plumber",
                                      u", plumber | fixer",
                                      u"& Bob | tea | 3",
                                      u"//",
                                      u"a comment block",
                                      u"//",
                                      u"# Last",
                                      u". + call the plumber @ Costs",
                                      u"$ tags=home, work",
                                      u"plain words"};
  struct Case {
    const char* name;
    int64_t line;
    kf::Text text;
  };
  const Case cases[] = {
      {"a row of a table block", 3, u"Tea | 27 | {=Qty * 3}"},
      {"a table's header", 2, u"Item | Qty | Totals"},
      {"a single-line table row", 14, u"& Bob | tea | 35"},
      {"a comment", 6, u"/ check the teas"},
      {"a line of a comment block", 16, u"a comment block too"},
      {"a metadata line", 7, u"$ status=done"},
      {"a metadata line's key", 20, u"$ tag=home, work"},
      {"a row turned into words", 3, u"Tea costs two"},
      {"a comment turned into a task", 6, u"+ check the tea"},
      {"the heading a move names", 0, u"# Cost"},
      {"a find line", 13, u", plumber | fixers"},
      {"a table row that shows a find line's term", 3, u"Tea plumber | 2 | {=Qty * 3}"},
  };
  using ChunkWords = std::tuple<std::vector<kf::Text>, std::optional<kf::Text>, kf::Text>;
  const auto chunkWordsOf = [](const Instance& instance) {
    std::vector<ChunkWords> words;
    for (const auto& section : instance.sections.get()) {
      for (const auto& group : section->categoryGroups()) {
        for (const auto& chunk : group->chunkNodes()) {
          words.emplace_back(chunk.columns(),
                             chunk.language() ? std::optional(*chunk.language()) : std::nullopt,
                             chunk.url());
        }
      }
    }
    return words;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<kf::Text> lines = note;
    const auto joined = [&] {
      kf::Text text;
      for (const auto& line : lines) text += line + u"\n";
      return text;
    };
    sync::SyncEngine engine{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                            [] { return nullptr; }};
    auto incremental = std::make_shared<Instance>();
    // The tree counts the edits it took: the next edit's number is the one the sync names.
    uint64_t sequence = 0;
    const auto rebuildAfter = [&](bool first) {
      const sync::SyncResult result = engine.syncSynchronous(u"n", joined(), {}, {}, sequence);
      // As the editor hands it over: where no line moved and no link was resolved again.
      const std::set<int64_t>* changedBesideTouched = nullptr;
      if (result.resolutionChangedLines && !result.splicedLines && !result.noteLinksMayHaveChanged)
        changedBesideTouched = &*result.resolutionChangedLines;
      (void)incremental->rebuild(
          {.nodes = result.nodes,
           .document = result.document,
           .footnotePairs = result.footnotePairs,
           .itemsHash = result.nodesHash,
           .renderStructureFold = result.renderStructureFold,
           .touched = result.touched,
           .changedBesideTouched = changedBesideTouched,
           .window = first ? Instance::RebuildWindow::complete() : Instance::RebuildWindow{}});
      auto scratch = std::make_shared<Instance>();
      ASSERT_TRUE(scratch->rebuild({.nodes = result.nodes,
                                    .document = result.document,
                                    .footnotePairs = result.footnotePairs,
                                    .window = Instance::RebuildWindow::complete()}));
      EXPECT_EQ(shapeOf(*incremental), shapeOf(*scratch)) << kf::toUtf8(joined());
      EXPECT_EQ(chunkWordsOf(*incremental), chunkWordsOf(*scratch));
      EXPECT_EQ(incremental->findDirectives.get(), scratch->findDirectives.get());
      EXPECT_EQ(incremental->userMetadata.get(), scratch->userMetadata.get());
    };
    rebuildAfter(true);
    for (const kf::Text& typed : {c.text, note[static_cast<size_t>(c.line)], c.text}) {
      lines[static_cast<size_t>(c.line)] = typed;
      document::EditEvent event{.fromLine = c.line, .toLine = c.line, .newLines = {typed}};
      event.totalLinesAfter = std::ssize(kf::splitLinesLf(joined()));
      event.sequence = static_cast<int64_t>(sequence++);
      (void)engine.noteEdit(u"n", event);
      rebuildAfter(false);
      if (HasFailure()) return;
    }
  }
}

// Return and paste carry the find readings over where the lines they add and take away leave
// every answer as it was, and read them anew where not; either way the find directives equal a
// fresh full build's.
TEST(Rebuild, returnAndPasteKeepEveryFindLinesReadingAsAFullBuildReadsIt) {
  const std::vector<kf::Text> note = {
      u"# Places",      u"* mail @ home today",  u"plain words",     u"+ errands",
      u", mail @ home", u", post @ Places",      u", + call @ bank", u"* tail",
      u"# Later",       u"+ post @ places below"};
  struct Case {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;  // what takes the line's place
    std::optional<std::set<int64_t>> literal;
  };
  const Case cases[] = {
      {"Return between the shown term and its find line", 2, {u"plain", u" words"}, {{5}}},
      {"lines pasted at the top", 0, {u"# Places", u"* a", u"* b"}, {{6}}},
      {"Return below every find line", 7, {u"* tail", u""}, {{4}}},
      {"a term of the target type pasted above", 2, {u"plain words", u"+ call @ bank"}, {{5, 7}}},
      {"the line that showed a term split", 1, {u"* mail @ ho", u"me today"}, {{}}},
      {"a find line pasted", 3, {u"+ errands", u", mail @ home"}, std::nullopt},
      {"a heading pasted", 2, {u"plain words", u"# Middle", u"mail @ home"}, std::nullopt},
      {"a rule pasted", 2, {u"plain words", u"~"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditedNote edits(note);
    edits.splice(c.line, c.lines);
    edits.expectSameAsFullBuild();
    if (!c.literal) continue;
    std::set<int64_t> literal;
    for (const auto& directive : edits.instance().findDirectives.get()) {
      if (!directive.hasLocationClause) literal.insert(directive.lineNumber);
    }
    EXPECT_EQ(literal, *c.literal);
  }

  // Returns, pastes and joins here and there, bringing whole terms and taking them away again.
  const std::vector<kf::Text> pasted = {
      u"* mail @ home", u"+ call @ bank", u"post @ places", u"words", u"", u", mail @ home"};
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    SCOPED_TRACE(nameOf(rows));
    std::mt19937 random(23);
    EditedNote edits(note);
    edits.handSplicedRows(rows);
    for (int edit = 0; edit < 120; ++edit) {
      SCOPED_TRACE(edit);
      const std::vector<kf::Text>& lines = edits.lines();
      const auto line = static_cast<int64_t>(random() % lines.size());
      const kf::Text text = lines[static_cast<size_t>(line)];
      switch (random() % 3) {
        case 0:  // Return inside the line
          edits.splice(line, {text.substr(0, text.size() / 2), text.substr(text.size() / 2)});
          break;
        case 1:  // a line pasted after it
          edits.splice(line, {text, pasted[random() % pasted.size()]});
          break;
        default:  // joined with the next line
          if (line + 1 >= std::ssize(lines) || lines.size() < 8) continue;
          edits.splice(line, {text + lines[static_cast<size_t>(line) + 1]}, true);
          break;
      }
      edits.expectSameAsFullBuild();
    }
  }
}

// Return and paste of running text, tasks and block lines move the sections they leave by the
// edit's line count from the last build and build again only the one they reach, above, inside
// and below the note's sections, with footnotes, completed tasks, a block and a find line's
// reading around, and at a heading's end, which leaves the heading as it was, or inside it, which
// builds its section again with its new words; an edit that reaches other sections (a heading
// pasted, a rule, a footnote, a find line, the words a reading looks for) builds the note as
// before. Every build equals a full one.
TEST(Rebuild, returnAndPasteMoveTheSectionsTheyLeaveFromTheLastBuild) {
  const std::vector<kf::Text> note = {u"plain words at the top",
                                      u"* a bullet",
                                      u"# Facts",
                                      u"a fact^ here",
                                      u"^ its source",
                                      u"+ call Bob",
                                      u"more words",
                                      u"```",
                                      u"` code",
                                      u"```",
                                      u"# Links",
                                      u"* https://example.com",
                                      u"* mail @ home",
                                      u"~",
                                      u"after the rule",
                                      u"# Last",
                                      u"- call Bob",
                                      u"+ post it",
                                      u", mail @ home",
                                      u"last words"};
  struct Case {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;  // what takes the line's place
    bool spliced;
    bool joined = false;  // the next line is taken too
  };
  const Case cases[] = {
      {"Return in the first line", 0, {u"plain words", u"at the top"}, true},
      {"Return in the top section", 1, {u"* a bullet", u""}, true},
      {"Return inside a section above its footnote's source", 5, {u"+ call", u" Bob"}, true},
      {"three lines pasted inside a section",
       6,
       {u"more words", u"pasted", u"* more", u"% last"},
       true},
      {"Return inside a code block", 8, {u"` code", u"` more code"}, true},
      {"Return after a rule", 14, {u"after the", u"rule"}, true},
      {"Return below the find line", 19, {u"last", u"words"}, true},
      {"two lines joined", 0, {u"plain words at the top* a bullet"}, true, true},
      {"Return at a heading's end", 2, {u"# Facts", u""}, true},
      {"three lines pasted at a heading's end",
       10,
       {u"# Links", u"pasted", u"* more", u"% last"},
       true},
      {"Return at the end of a heading after a rule", 15, {u"# Last", u""}, true},
      // The heading's section is built again with its new words, the others moved.
      {"Return inside a heading", 2, {u"# Fa", u"cts"}, true},
      {"a heading pasted", 6, {u"more words", u"# New"}, false},
      {"a rule pasted", 6, {u"more words", u"~"}, false},
      {"a footnote pasted", 6, {u"more words", u"another^ fact"}, false},
      {"a find line pasted", 6, {u"more words", u", words"}, false},
      {"a completion pasted", 6, {u"more words", u"- post it"}, false},
      {"a reading's words pasted above its find line",
       14,
       {u"after the rule", u"mail @ home"},
       false},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      EditedNote edits(note);
      edits.handSplicedRows(rows);
      // A Return at the end builds the note from the one before it, as typing goes on.
      const int64_t last = std::ssize(note) - 1;
      edits.splice(last, {note.back(), u"more"});
      edits.expectSameAsFullBuild();
      const int64_t splicedBefore = edits.instance().splicedRebuilds;
      edits.splice(c.line, c.lines, c.joined);
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, c.spliced ? 1 : 0);
      // And once more, over the build the edit made.
      edits.splice(c.line, {edits.lines()[static_cast<size_t>(c.line)], u"and again"});
      edits.expectSameAsFullBuild();
    }
  }

  // Letters typed, then Return: the section whose rows took the letters is built again.
  EditedNote edits(note);
  edits.splice(std::ssize(note) - 1, {note.back(), u"more"});
  (void)edits.type(17, u"+ post it now");
  (void)edits.type(6, u"more words here");
  const int64_t splicedBefore = edits.instance().splicedRebuilds;
  edits.splice(1, {u"* a bullet", u"* another"});
  edits.expectSameAsFullBuild();
  EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
}

// Return and paste on a comment line, comments pasted or joined away among running text, and
// each taken back: a comment is ignored by the note's resolve and names no section, so the
// section holding the edit is built again and the others are moved, as a full build shows them.
TEST(Rebuild, returnAndPasteAtCommentsMoveTheSectionsTheyLeaveAndTakeBackAsAFullBuild) {
  const std::vector<kf::Text> note = {u"plain words at the top",
                                      u"/ check the top",
                                      u"# Facts",
                                      u"a fact^ here",
                                      u"^ its source",
                                      u"/ ask about the source",
                                      u"+ call Bob",
                                      u"//",
                                      u"a commented line",
                                      u"//",
                                      u"# Last",
                                      u"- call Bob",
                                      u"/ last remark",
                                      u", words",
                                      u"last words"};
  struct Case {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;  // what takes the line's place
    bool joined = false;          // the next line is taken too
  };
  const Case cases[] = {
      {"Return at a comment's end", 1, {u"/ check the top", u""}},
      {"Return inside a comment", 1, {u"/ check", u"the top"}},
      {"comment lines pasted at a comment's end below a footnote",
       5,
       {u"/ ask about the source", u"/ a pasted remark", u"+ a pasted task"}},
      {"a comment pasted among running text", 0, {u"plain words at the top", u"/ a remark"}},
      {"Return inside a comment block", 8, {u"a commented line", u""}},
      {"Return at a comment above the find line", 12, {u"/ last remark", u""}},
      {"a comment joined away", 0, {u"plain words at the top/ check the top"}, true},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      EditedNote edits(note);
      edits.handSplicedRows(rows);
      // A Return at the end builds the note from the one before it, as typing goes on.
      const int64_t last = std::ssize(note) - 1;
      edits.splice(last, {note.back(), u"more"});
      edits.expectSameAsFullBuild();
      const int64_t splicedBefore = edits.instance().splicedRebuilds;
      edits.splice(c.line, c.lines, c.joined);
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
      // Taken back in one edit, as an undo does.
      const auto at = static_cast<size_t>(c.line);
      std::vector<kf::Text> original = {note[at]};
      if (c.joined) original.push_back(note[at + 1]);
      edits.edit(c.line, c.line + std::ssize(c.lines) - 1, original);
      (void)edits.sync();
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 2);
    }
  }
}

// Return and paste on metadata lines, lines with and without metadata pasted there, a paste
// joined to one, a metadata line emptied by a Return or given words by a join, and each taken
// back: no section shows a metadata line and its words name none, so the section holding the
// edit is built again and the others are moved, and what the metadata lines declare for the note
// (those a removal leaves) is read again, as a full build shows them.
TEST(Rebuild, returnAndPasteAtMetadataLinesMoveTheSectionsTheyLeaveAndReadTheMetadataAgain) {
  const std::vector<kf::Text> note = {u"$ tags=home, work",
                                      u"plain words at the top",
                                      u"# Plans",
                                      u"+ call the plumber",
                                      u"$ status=blocked",
                                      u"$ ",
                                      u"plumber status unknown",
                                      u"$ due=2026-05-01",
                                      u"_ $ status",
                                      u"# Last",
                                      u"- call the plumber",
                                      u"$ priority=low",
                                      u"last words"};
  struct Case {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;  // what takes the line's place
    bool joined = false;          // the next line is taken too
  };
  const Case cases[] = {
      {"Return at a metadata line's end", 4, {u"$ status=blocked", u""}},
      {"Return inside a metadata line", 4, {u"$ status=bl", u"ocked"}},
      {"metadata lines pasted at a metadata line's end",
       0,
       {u"$ tags=home, work", u"$ owner=Ada", u"+ a pasted task"}},
      {"lines without metadata pasted at a metadata line's end",
       7,
       {u"$ due=2026-05-01", u"pasted words", u"more pasted words"}},
      {"a paste joined to a metadata line",
       7,
       {u"$ due=2026-05-01 pasted words", u"more pasted words", u"the last of them"}},
      {"a second metadata line the removal names pasted, which leaves it ambiguous",
       7,
       {u"$ due=2026-05-01", u"$ status=open"}},
      {"an empty metadata line joined to words, becoming a second candidate",
       5,
       {u"$ plumber status unknown"},
       true},
      {"a metadata line emptied by a Return, no longer a candidate", 4, {u"$ ", u"status=blocked"}},
      {"Return at a metadata line in the last section", 11, {u"$ priority=low", u""}},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      EditedNote edits(note);
      edits.handSplicedRows(rows);
      // A Return at the end builds the note from the one before it, as typing goes on.
      const int64_t last = std::ssize(note) - 1;
      edits.splice(last, {note.back(), u"more"});
      edits.expectSameAsFullBuild();
      // The removal names the metadata line of its words, which declares nothing.
      ASSERT_TRUE(std::ranges::any_of(edits.result().nodes.get(), [](const ItemNodePtr& row) {
        return row->type() == markup::ItemType::metadata && row->isRemoved();
      }));
      const int64_t splicedBefore = edits.instance().splicedRebuilds;
      const markup::MetadataValues declaredBefore = edits.instance().userMetadata.get();
      edits.splice(c.line, c.lines, c.joined);
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
      // Taken back in one edit, as an undo does.
      const auto at = static_cast<size_t>(c.line);
      std::vector<kf::Text> original = {note[at]};
      if (c.joined) original.push_back(note[at + 1]);
      edits.edit(c.line, c.line + std::ssize(c.lines) - 1, original);
      (void)edits.sync();
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 2);
      EXPECT_EQ(edits.instance().userMetadata.get(), declaredBefore);
    }
  }
}

// The first words typed on the blank line a Return opened make an item on a line no section
// held: the section a full build puts it in, that above the line, is built again with it, the
// others moved or kept, wherever the line lies. A heading typed there opens a section, which
// only a full build shows.
TEST(Rebuild, theFirstWordsOnABlankLineGoToTheSectionAFullBuildPutsThemIn) {
  const std::vector<kf::Text> plain = {u"words at the top",
                                       u"# Plans",
                                       u"a paragraph here",
                                       u"+ Book the dentist",
                                       u"## Errands",
                                       u"+ Call the plumber",
                                       u"~",
                                       u"after the rule",
                                       u"## Later",
                                       u"+ Water the tomatoes"};
  const auto with = [&](std::initializer_list<kf::Text> extra) {
    std::vector<kf::Text> lines = plain;
    lines.insert(lines.end(), extra);
    return lines;
  };
  const struct Note {
    const char* name;
    std::vector<kf::Text> lines;
  } notes[] = {
      {"no find", plain},
      {"a find scoped to a heading", with({u", plumber | fixer @ Errands"})},
      {"a find", with({u", dentist | doctor"})},
  };
  const struct Case {
    const char* name;
    int64_t line;                 // the line a Return splits
    std::vector<kf::Text> split;  // what the Return leaves in its place
    int64_t blank;                // the blank line it opened
    kf::Text words;
    bool spliced;
  } cases[] = {
      {"after a paragraph", 2, {u"a paragraph here", u""}, 3, u"b", true},
      {"after a task", 3, {u"+ Book the dentist", u""}, 4, u"b", true},
      {"a task typed after a task", 3, {u"+ Book the dentist", u""}, 4, u"+ b", true},
      {"in the top section", 0, {u"words at the top", u""}, 1, u"b", true},
      {"above the first line", 0, {u"", u"words at the top"}, 0, u"b", true},
      {"at the top of a section", 4, {u"## Errands", u""}, 5, u"b", true},
      {"under a scoped heading, after its task", 5, {u"+ Call the plumber", u""}, 6, u"b", true},
      {"after a rule", 6, {u"~", u""}, 7, u"b", true},
      {"between two sections", 7, {u"after the rule", u""}, 8, u"b", true},
      // The Return there moves nothing, so the rows are not built from it: the letter finds the
      // line above parsed again from the same words, and the item shown in its place.
      {"at the note's end", -1, {}, -1, u"b", true},
      {"a task typed at the note's end", -1, {}, -1, u"+ b", true},
      {"a heading typed at the note's end", -1, {}, -1, u"# New", false},
      {"the words a find names", 5, {u"+ Call the plumber", u""}, 6, u"plumber dentist", true},
      {"a heading", 2, {u"a paragraph here", u""}, 3, u"# New", false},
      {"a rule", 7, {u"after the rule", u""}, 8, u"~", false},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Note& note : notes) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << note.name << ", " << c.name << ", " << nameOf(rows));
        EditedNote edits(note.lines);
        edits.handSplicedRows(rows);
        const int64_t last = std::ssize(note.lines) - 1;
        // A Return at the end builds the note from the one before it, as typing goes on.
        edits.splice(last, {note.lines.back(), u"more"});
        const int64_t line = c.line < 0 ? last + 1 : c.line;
        const int64_t blank = c.blank < 0 ? last + 2 : c.blank;
        std::vector<kf::Text> split = c.split;
        if (split.empty()) split = {u"more", u""};
        edits.splice(line, split);
        edits.expectSameAsFullBuild();
        ASSERT_EQ(edits.lines()[static_cast<size_t>(blank)], u"");
        const int64_t splicedBefore = edits.instance().splicedRebuilds;
        EXPECT_TRUE(edits.type(blank, c.words));
        edits.expectSameAsFullBuild();
        if (rows == SplicedRows::told) {
          EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, c.spliced ? 1 : 0);
        }
        // Typing on, then the line taken back to blank.
        (void)edits.type(blank, c.words + u" more");
        edits.expectSameAsFullBuild();
        (void)edits.type(blank, u"");
        edits.expectSameAsFullBuild();
        if (HasFailure()) return;
      }
    }
  }
}

// A row moved into a section above or below by its heading's name: that section draws lines on
// both sides of an edit between them, so it is built again, and the sections kept lie above or
// below. The line indexes are patched across the edit alone, as a full build makes them.
TEST(Rebuild, returnAndPasteBetweenAMovedRowAndItsSectionPatchTheLineIndexes) {
  const std::vector<kf::Text> movedUp = {u"# Alpha", u"+ one",          u"# Beta",
                                         u"+ two",   u"+ three",        u"# Gamma",
                                         u"+ four",  u". five @ Alpha", u"+ six"};
  const std::vector<kf::Text> movedDown = {u"# Alpha", u". one @ Gamma", u"# Beta",
                                           u"+ two",   u"+ three",       u"# Gamma",
                                           u"+ four",  u"+ five",        u"+ six"};
  struct Case {
    const char* name;
    const std::vector<kf::Text>& note;
    int64_t line;
    std::vector<kf::Text> lines;  // what takes the line's place
  };
  const Case cases[] = {
      {"Return in the section between", movedUp, 3, {u"+ two", u""}},
      {"lines pasted in the section between",
       movedUp,
       4,
       {u"+ three", u"+ pasted", u"", u"* more"}},
      {"Return in the section the row moved to", movedUp, 1, {u"+ one", u""}},
      {"Return above the section the row moved to", movedDown, 3, {u"+ two", u""}},
      {"lines pasted above the section the row moved to",
       movedDown,
       4,
       {u"+ three", u"+ pasted", u"", u"* more"}},
      {"Return in the section the row moved to, below it", movedDown, 6, {u"+ four", u""}},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      const std::vector<kf::Text>& note = c.note;
      EditedNote edits(note);
      edits.handSplicedRows(rows);
      const int64_t last = std::ssize(note) - 1;
      edits.splice(last, {note.back(), u"more"});
      edits.expectSameAsFullBuild();
      const int64_t splicedBefore = edits.instance().splicedRebuilds;
      const int64_t patchedBefore = edits.instance().lineIndexSplices;
      edits.splice(c.line, c.lines);
      edits.expectSameAsFullBuild();
      EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
      EXPECT_EQ(edits.instance().lineIndexSplices - patchedBefore, 1);
      // And once more, over the indexes the patch made.
      edits.splice(c.line, {edits.lines()[static_cast<size_t>(c.line)], u"and again"});
      edits.expectSameAsFullBuild();
    }
  }
}

// Edits that splice lines one after another, each built from the one before: the items each adds
// are those the definition names, which the later ones find from the lines the edit put in and
// what the earlier ones learnt of the rest.
TEST(Rebuild, splicedEditsInTurnAnnounceTheItemsEachAdded) {
  std::vector<kf::Text> note;
  for (const char16_t* heading : {u"# One", u"# Two", u"# Three"}) {
    note.push_back(heading);
    for (int i = 0; i < 30; ++i) note.push_back(u"filler " + kf::toUtf16(std::to_string(i)));
    note.push_back(u"* again");
  }
  struct Step {
    const char* name;
    int64_t line;
    std::vector<kf::Text> added;  // the lines put in after it
    bool joined = false;          // the line after it is taken instead
  };
  const Step steps[] = {
      {"three lines pasted", 3, {u"pasted", u"* again", u"% last"}},
      {"copies of other lines pasted", 40, {u"* again", u"filler 3"}},
      {"Return", 10, {u""}},
      {"the empty line joined again", 10, {}, true},
      {"a paste below the others", 80, {u"* again", u"pasted"}},
      {"a paste above the others", 1, {u"pasted", u"+ a task"}},
  };
  EditedNote edits(note);
  // A Return at the end builds the note from the one before it, as typing goes on.
  edits.splice(std::ssize(note) - 1, {note.back(), u"more"});
  Instance& instance = edits.instance();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<kf::Text> lines = {edits.lines()[static_cast<size_t>(step.line)]};
    lines.insert(lines.end(), step.added.begin(), step.added.end());
    const std::vector<ItemNodePtr> shownNodes = instance.lastNodes->get();
    instance.lastSyncCursorLine = step.line + std::ssize(step.added);
    const int64_t splicedBefore = instance.splicedRebuilds;
    edits.splice(step.line, std::move(lines), step.joined);
    EXPECT_EQ(instance.splicedRebuilds - splicedBefore, 1);
    EXPECT_EQ(instance.lastAddedLineRuns.lines(),
              addedLinesByDefinition(shownNodes, edits.result().nodes.get(),
                                     instance.lastSyncCursorLine));
    edits.expectSameAsFullBuild();
  }
}

// Words typed in a heading build again only its section where no other line reads them: its
// rows, a table and a footnote under it, a row under it that a move shows in another section, a
// section that ends at a rule, a heading made repeated or unique again. Where other lines read the
// heading (a move or a completion naming it, a removed heading of the same words, a find line's
// reading) or the line stops or starts being a heading, the note is built as before. Every build
// equals a full one, and so does the one that takes the words away again.
TEST(Rebuild, typingInAHeadingBuildsAgainOnlyTheSectionsItsWordsReach) {
  const std::vector<kf::Text> note = {u"plain words at the top",
                                      u"# Costs",
                                      u"&& Costs",
                                      u"Item | Qty",
                                      u"Tea | 2",
                                      u"&&",
                                      u"a fact^ here",
                                      u"^ its source",
                                      u"+ call Bob",
                                      u"# Plans",
                                      u"* a bullet",
                                      u"+ post it",
                                      u"# Later",
                                      u"+ call the plumber",
                                      u"~",
                                      u"after the rule",
                                      u"# Last",
                                      u"last words"};
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, kf::Text>> changed;  // lines of the note changed first
    int64_t line;
    kf::Text text;
    bool sectionOnly;
  };
  const Case cases[] = {
      {"a heading renamed over a table and a footnote", {}, 1, u"# Cost", true},
      {"a heading made repeated", {}, 9, u"# Costs", true},
      {"a heading made unique again", {{9, u"# Costs"}}, 9, u"# Plans", true},
      {"a heading whose section ends at a rule", {}, 12, u"# Later on", true},
      {"the last heading", {}, 16, u"# Last one", true},
      {"a heading over a row moved to another section",
       {{10, u"> + call Bob @ Plans"}},
       1,
       u"# Cost",
       true},
      {"the heading a row is moved to", {{10, u"> + call Bob @ Plans"}}, 9, u"# Plan", true},
      {"a heading a row of another section is moved to",
       {{15, u"> + call the plumber @ Costs"}},
       1,
       u"# Cost",
       true},
      {"a heading given the words a row of another section is moved to",
       {{15, u"> + call the plumber @ Cost"}},
       1,
       u"# Cost",
       true},
      {"a heading rows of two other sections are moved to",
       {{15, u"> + post it @ Costs"}, {17, u"> + call the plumber @ Costs"}},
       1,
       u"# Cost",
       true},
      {"a heading a row is moved to beside a find line",
       {{11, u", tea @ home"}, {17, u"> + call the plumber @ Costs"}},
       1,
       u"# Cost",
       true},
      {"a heading a row is moved to from where another row is moved",
       {{10, u"> + call Bob @ Later"}, {15, u"> + call the plumber @ Costs"}},
       1,
       u"# Cost",
       true},
      {"a heading a move names", {{13, u"> + post it @ Later"}}, 12, u"# Later on", true},
      {"a heading a completion names", {{17, u"- call Bob @ Costs"}}, 1, u"# Cost", true},
      {"a heading given a removed heading's words", {{13, u"_ # Old"}}, 12, u"# Old", false},
      {"a heading given the words a find line reads",
       {{17, u", tea @ home"}},
       12,
       u"# tea @ home",
       false},
      {"a heading made plain words", {}, 9, u"Plans", false},
      {"plain words made a heading", {}, 15, u"# after the rule", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<kf::Text> lines = note;
    for (const auto& [line, text] : c.changed) lines[static_cast<size_t>(line)] = text;
    EditedNote edits(lines);
    // A Return at the end builds the note from the one before it, as typing goes on.
    edits.splice(std::ssize(lines) - 1, {lines.back(), u"more"});
    edits.expectSameAsFullBuild();
    const int64_t before = edits.instance().headingRebuilds;
    (void)edits.type(c.line, c.text);
    edits.expectSameAsFullBuild();
    EXPECT_EQ(edits.instance().headingRebuilds - before, c.sectionOnly ? 1 : 0);
    // Another Return below builds again what the heading's rebuild left changed.
    edits.splice(std::ssize(lines), {u"more", u"and more"});
    edits.expectSameAsFullBuild();
    (void)edits.type(c.line, lines[static_cast<size_t>(c.line)]);
    edits.expectSameAsFullBuild();
    EXPECT_EQ(edits.instance().headingRebuilds - before, c.sectionOnly ? 2 : 0);
  }

  // Headings renamed one after another, into each other's words, the words of a move's target and
  // of a find line's reading, and back again, with a move, a completion and a find line around;
  // then with moves from other sections, one under a rule, naming them too.
  const std::vector<std::vector<std::pair<size_t, kf::Text>>> setups = {
      {{13, u"> + post it @ Later"}, {17, u", tea @ home"}},
      {{13, u"> + post it @ Later"},
       {15, u"> + call the plumber @ Costs"},
       {17, u"> + a bullet @ Last"},
       {10, u", tea @ home"}},
  };
  const std::vector<kf::Text> words = {u"# Costs",      u"# Plans", u"# Later",    u"# Last",
                                       u"# tea @ home", u"# Old",   u"# Costs too"};
  const std::vector<size_t> headings = {1, 9, 12, 16};
  for (const auto& setup : setups) {
    SCOPED_TRACE(kf::toUtf8(setup.front().second));
    std::vector<kf::Text> lines = note;
    for (const auto& [line, text] : setup) lines[line] = text;
    std::mt19937 random(5);
    EditedNote edits(lines);
    edits.splice(std::ssize(lines) - 1, {lines.back(), u"- call Bob @ Costs"});
    int sectionOnly = 0;
    for (int edit = 0; edit < 80; ++edit) {
      SCOPED_TRACE(edit);
      const size_t line = headings[random() % headings.size()];
      const int64_t before = edits.instance().headingRebuilds;
      (void)edits.type(static_cast<int64_t>(line), words[random() % words.size()]);
      sectionOnly += static_cast<int>(edits.instance().headingRebuilds - before);
      edits.expectSameAsFullBuild();
    }
    EXPECT_GT(sectionOnly, 10);
  }
}

TEST(Rebuild, typingBesideANoteLinkRefreshesItsRowInPlace) {
  const std::vector<kf::Text> note = {u"# Notes", u"see [[Plans]] today", u"* and [[Trips]]",
                                      u"+ call about [[Plans]]", u"plain words"};
  struct Case {
    const char* name;
    int64_t line;
    kf::Text text;
    bool rebuilt;
    kf::Text shown;  // the item's words
  };
  const Case cases[] = {
      {"words after the link", 1, u"see [[Plans]] tomorrow", false, u"see [[Plans]] tomorrow"},
      {"words before the link", 2, u"* then and [[Trips]]", false, u"then and [[Trips]]"},
      {"a task's words", 3, u"+ call Ana about [[Plans]]", false, u"call Ana about [[Plans]]"},
      {"the link's target", 1, u"see [[Plan]] today", true, u"see [[Plan]] today"},
      {"the link taken away", 2, u"* and Trips", true, u"and Trips"},
      {"a link typed into plain words", 4, u"plain [[words]]", true, u"plain [[words]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditedNote edits(note);
    EXPECT_EQ(edits.type(c.line, c.text), c.rebuilt);
    edits.expectSameAsFullBuild();
    // The row shows the words typed, refreshed in place or built anew.
    bool shown = false;
    for (const auto& section : edits.instance().sections.get()) {
      for (const auto& group : section->categoryGroups()) {
        for (const auto& node : group->nodes()) {
          if (node->range().start.line == c.line) {
            EXPECT_EQ(node->contentRawText(), c.shown);
            shown = true;
          }
        }
      }
    }
    EXPECT_TRUE(shown);
  }
}

// Return and paste at a line with a note link, and a letter typed there: the pass answers the
// links of the lines the edit put in, and the rendered note moves the sections the edit leaves
// and builds again the one it reaches, as a full build shows them, the links answered as a sync
// from scratch answers them. Once the vault's notes change, every link may answer otherwise and
// the note is built whole.
TEST(Rebuild, returnAndPasteAtANoteLinkMoveTheSectionsTheyLeaveAsAFullBuild) {
  using Index = resolution::testing::FakeNoteLinkIndex;
  const std::vector<Index::Note> vault = {{.path = u"Plans.md", .title = u"Plans"},
                                          {.path = u"Trips.md", .title = u"Trips"}};
  const std::vector<kf::Text> note = {u"# Notes", u"see [[Plans]] today",    u"* and [[Trips]]",
                                      u"# Later", u"+ call about [[Plans]]", u"plain words",
                                      u"# Last",  u"more [[Trips]]"};
  struct Case {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;                // what takes the line's place
    std::vector<Index::Note> vaultBefore = {};  // the vault's notes changed before the edit
    bool spliced = true;
  };
  const Case cases[] = {
      {"Return at a link line's end", 1, {u"see [[Plans]] today", u""}},
      {"Return inside a link", 1, {u"see [[Pla", u"ns]] today"}},
      {"Return before a task's link", 4, {u"+ call about ", u"[[Plans]]"}},
      {"links pasted at a link line", 2, {u"* and [[Trips]]", u"[[Plans]] and [[Nowhere]]"}},
      {"a link line pasted into plain words", 5, {u"plain", u"see [[Trips]]", u"words"}},
      {"a link's note comes into the vault",
       7,
       {u"more [[Trips]]", u"[[Nowhere]]"},
       {{.path = u"Nowhere.md", .title = u"Nowhere"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Index index(vault);
    EditedNote edits(note, index);
    // A Return at the end builds the note from the one before it, as typing goes on.
    edits.splice(std::ssize(note) - 1, {note.back(), u"more"});
    edits.expectSameAsFullBuild();
    if (!c.vaultBefore.empty()) {
      std::vector<Index::Note> notes = vault;
      notes.insert(notes.end(), c.vaultBefore.begin(), c.vaultBefore.end());
      index.setNotes(std::move(notes));
    }
    const int64_t splicedBefore = edits.instance().splicedRebuilds;
    edits.splice(c.line, c.lines);
    edits.expectSameAsFullBuild();
    EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, c.spliced ? 1 : 0);
    // A letter typed on the link line the edit left, then a Return there again.
    (void)edits.type(c.line, edits.lines()[static_cast<size_t>(c.line)] + u"s");
    edits.expectSameAsFullBuild();
    edits.splice(c.line, {edits.lines()[static_cast<size_t>(c.line)], u"and [[Plans]]"});
    edits.expectSameAsFullBuild();

    Index freshIndex(vault);
    if (!c.vaultBefore.empty()) {
      std::vector<Index::Note> notes = vault;
      notes.insert(notes.end(), c.vaultBefore.begin(), c.vaultBefore.end());
      freshIndex.setNotes(std::move(notes));
    }
    const EditedNote fresh(edits.lines(), freshIndex);
    const test::Shape shown = test::shapeOf(edits.instance());
    const test::Shape fromScratch = test::shapeOf(fresh.instance());
    EXPECT_EQ(shown.itemTexts, fromScratch.itemTexts);
    EXPECT_EQ(shown.itemLinks, fromScratch.itemLinks);
    EXPECT_EQ(edits.result().nodesHash, fresh.result().nodesHash);
  }
}

// A table's timers as the table cells read them: "{: words}" in a row's text. Whether a table
// may hold some is told by its rows and by the directives, each alone.
struct RowTimerTables final : TableCellSource {
  bool containsInlineEmbed(const std::vector<ItemNodePtr>&,
                           const std::vector<kf::Text>&) const override {
    return true;
  }
  bool mayContainInlineTimers(const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>&,
                              const markup::PrefixMapping&,
                              const std::vector<markup::FindDirective>& directives) const override {
    return std::any_of(items.begin(), items.end(),
                       [](const ItemNodePtr& item) {
                         return item->contentRawText().find(u"{:") != kf::Text::npos;
                       }) ||
           std::any_of(directives.begin(), directives.end(), [](const auto& directive) {
             return directive.replacement && directive.replacement->find(u'{') != kf::Text::npos;
           });
  }
  ResolvedTableCells resolve(const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>&,
                             markup::TableFormat, const markup::PrefixMapping&,
                             const std::vector<markup::FindDirective>&) const override {
    ResolvedTableCells table;
    for (const ItemNodePtr& item : items) {
      const kf::Text& text = item->contentRawText();
      const size_t at = text.find(u"{: ");
      const size_t end = at == kf::Text::npos ? at : text.find(u'}', at);
      if (end == kf::Text::npos) continue;
      formatting::InlineEmbedSpan embed{.type = formatting::InlineEmbedType::timer};
      embed.content.rawText = text.substr(at + 3, end - at - 3);
      table.timers.push_back({item->lineNumber(), embed.content.rawText});
      table.rows.push_back({item, {{formatting::InlineSegment{embed}}}});
    }
    return table;
  }
};

// The note's timers as the pane and the notifications read them: the timer items by id, line
// and text, the inline timers and their modes.
struct TimerReading {
  std::vector<std::tuple<uint64_t, int64_t, kf::Text>> items;
  std::vector<TableInlineTimerDescriptor> inlines;
  std::map<TableInlineTimerDescriptor, Instance::InlineTimerMode> modes;
  bool operator==(const TimerReading&) const = default;
};

// The notifications last sent of a note's timers.
struct LastNotifications final : TimerNotificationSink {
  void updateNote(const kf::Text&, const kf::Text&,
                  const std::vector<TimerNotificationDescriptor>& sent) override {
    descriptors = sent;
  }
  std::vector<TimerNotificationDescriptor> descriptors;
};

TimerReading timersOf(Instance& instance) {
  TimerReading reading;
  for (const ItemNodePtr& node : instance.timerNodes()) {
    reading.items.emplace_back(node->id().raw, node->lineNumber(), node->contentRawText());
  }
  reading.inlines = instance.inlineTimerDescriptors();
  reading.modes = instance.inlineTimerModes(reading.inlines);
  return reading;
}

// A line-count edit that changes a heading among its lines: its words or level changed (the
// section built again with the heading as it is now, the rest moved), a heading made a plain
// line or a task made one, several lines pasted from a heading's line on; in notes whose finds
// name a section, or with timers under or in the headings. Each edit is made and then taken back,
// and every build equals a full one.
TEST(Rebuild, lineCountEditsThatRetitleASectionMatchAFullBuild) {
  const std::vector<kf::Text> plain = {u"# Plans",
                                       u"+ Book the dentist",
                                       u"## Errands",
                                       u"+ Call the plumber",
                                       u"+ Fix the dentist chair",
                                       u"~",
                                       u"## Later",
                                       u"+ Water the tomatoes",
                                       u"- Book the dentist"};
  const auto with = [&](std::initializer_list<kf::Text> extra) {
    std::vector<kf::Text> lines = plain;
    lines.insert(lines.end(), extra);
    return lines;
  };
  const struct Note {
    const char* name;
    std::vector<kf::Text> lines;
    bool retitlesSplice;  // a retitled section is built alone
    // The sections a splice retitles hold timers, read again; else the timers are kept as they
    // were, moved with their lines.
    bool timersRetitled = false;
  } notes[] = {
      {"no section names", plain, true},
      {"a find", with({u", plumber | fixer"}), true},
      {"a scoped find", with({u", dentist | zebra @ Errands", u"- zebra"}), false},
      {"a find scoped to another section", with({u", tomatoes | peppers @ Later"}), true},
      {"moves", with({u". + Call the plumber @ Errands", u"> + Water the tomatoes @ Plans"}),
       false},
      {"a removed heading", with({u"## Errands today", u"+ Buy bread", u"_ # Errands today"}),
       false},
      {"timers",
       {u"# Plans", u": 5m tea", u"## Errands", u"a break of {: 10m} here", u"## Later",
        u": 25m Focus"},
       true,
       true},
      {"timers in the retitled headings",
       {u"# Plans {: 5m}", u"+ Book the dentist", u"## Errands {: 10m}", u"+ Call the plumber",
        u"## Later", u"+ Water the tomatoes"},
       true,
       true},
      {"timers beside the retitled sections",
       {u"# Plans", u"+ Book the dentist", u"## Errands", u"+ Call the plumber", u"## Later",
        u": 5m tea", u"a break of {: 10m} here"},
       true},
  };
  const struct Edit {
    const char* name;
    int64_t line;
    std::vector<kf::Text> lines;
    bool retitles;  // the heading stays, read otherwise
  } edits[] = {
      {"Return inside a heading", 2, {u"## Err", u"ands"}, true},
      {"a paste whose first line joins a heading's",
       2,
       {u"## Errands today", u"+ A pasted task", u"Pasted words."},
       true},
      {"a heading's level changed with a Return", 2, {u"### Errands", u""}, true},
      {"a paste joining the first heading", 0, {u"# Plans ahead", u""}, true},
      {"a heading made a plain line", 2, {u"Errands", u""}, false},
      {"a task made a heading", 1, {u"# Book the dentist", u""}, false},
      {"lines pasted from a heading's line on",
       2,
       {u"## Errands and more", u"# Pasted", u"+ A pasted task", u"## Pasted again"},
       false},
  };
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Note& note : notes) {
      for (const Edit& edit : edits) {
        SCOPED_TRACE(::testing::Message()
                     << note.name << ", " << edit.name << ", " << nameOf(rows));
        EditedNote edits(note.lines);
        edits.handSplicedRows(rows);
        // A Return at the end builds the note from the one before it, as typing goes on.
        const int64_t last = std::ssize(note.lines) - 1;
        edits.splice(last, {note.lines.back(), u"more"});
        edits.expectSameAsFullBuild();
        if (note.name == std::string_view("a removed heading")) {
          const auto& nodes = edits.result().nodes.get();
          ASSERT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const ItemNodePtr& node) {
            return node->type() == markup::ItemType::heading && node->isRemoved();
          }));
        }
        const kf::Text then = edits.lines()[static_cast<size_t>(edit.line)];
        const int64_t splicedBefore = edits.instance().splicedRebuilds;
        const int64_t timersMovedBefore = edits.instance().timerCachesMoved;
        edits.splice(edit.line, edit.lines);
        edits.expectSameAsFullBuild();
        EXPECT_EQ(timersOf(edits.instance()), timersOf(*edits.fullBuild()));
        if (edit.retitles && note.retitlesSplice && rows == SplicedRows::told) {
          EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
          EXPECT_EQ(edits.instance().timerCachesMoved - timersMovedBefore,
                    note.timersRetitled ? 0 : 1);
        }
        // Taken back: the lines it added joined onto the first again.
        edits.edit(edit.line, edit.line + std::ssize(edit.lines) - 1, {then});
        (void)edits.sync();
        edits.expectSameAsFullBuild();
        EXPECT_EQ(timersOf(edits.instance()), timersOf(*edits.fullBuild()));
        if (HasFailure()) return;
      }
    }
  }
}

// Letters typed at a line's end and then a Return there, as a user types them: each letter
// synced alone, several handed on before one sync, and the Return in the same batch as the last
// letters (the tree changes the shown items of those lines in place before the Return's window
// takes them). Whatever the batches, the sections, their headings and the metadata read the
// words typed last, as a full build reads them.
TEST(Rebuild, lettersTypedAtALinesEndThenAReturnMatchAFullBuild) {
  const std::vector<kf::Text> plan = {u"# Plan", u"* one step", u"# Next", u"+ more"};
  std::vector<kf::Text> longer = plan;
  for (int i = 0; i < 600; ++i) longer.push_back(u"* filler " + kf::toUtf16(std::to_string(i)));
  longer.push_back(u"# Last");
  longer.push_back(u"* at the end");
  const struct Place {
    const char* name;
    std::vector<kf::Text> lines;
    int64_t line;
    bool spliced;  // the Return takes the spliced route when the rows are told
  } places[] = {
      {"the first heading", plan, 0, true},
      {"a later heading", plan, 2, true},
      {"a heading of a long note", longer, 0, true},
      {"an item", plan, 1, true},
      {"a metadata line", {u"$ priority=p1", u"# Plan", u"* one step"}, 0, true},
      {"a heading below a metadata line", {u"$ priority=p1", u"# Plan", u"* one step"}, 1, true},
      {"a row moved to another section", {u"# Plan", u"> + call Bob @ Next", u"# Next"}, 1, false},
      {"a find line", {u"# Plan", u"* one step", u", step", u"# Next", u"* a step"}, 2, false},
  };
  const struct Batching {
    const char* name;
    // How many letters are handed on before each sync; the Return joins the last batch unless
    // it comes alone.
    size_t lettersPerSync;
    bool returnAlone;
  } batchings[] = {
      {"each letter synced, then the Return", 1, true},
      {"letters in threes, the Return with the last", 3, false},
      {"every letter and the Return in one batch", 100, false},
      {"letters in fours, then the Return", 4, true},
  };
  const kf::Text typed = u" status=active";
  for (const SplicedRows rows : {SplicedRows::told, SplicedRows::untold}) {
    for (const Place& place : places) {
      for (const Batching& batching : batchings) {
        SCOPED_TRACE(::testing::Message()
                     << place.name << ", " << batching.name << ", " << nameOf(rows));
        EditedNote edits(place.lines);
        edits.handSplicedRows(rows);
        // A Return at the end builds the note from the one before it, as typing goes on.
        edits.splice(std::ssize(place.lines) - 1, {place.lines.back(), u"more"});
        kf::Text words = place.lines[static_cast<size_t>(place.line)];
        size_t pending = 0;
        for (const char16_t letter : typed) {
          words += letter;
          edits.edit(place.line, place.line, {words});
          if (++pending == batching.lettersPerSync) {
            pending = 0;
            (void)edits.sync();
            edits.expectSameAsFullBuild();
          }
        }
        if (batching.returnAlone && pending > 0) (void)edits.sync();
        const int64_t splicedBefore = edits.instance().splicedRebuilds;
        edits.splice(place.line, {words, u""});
        edits.expectSameAsFullBuild();
        if (rows == SplicedRows::told) {
          EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, place.spliced ? 1 : 0);
        }
        // And the next letter on the new line, which builds from this one.
        (void)edits.type(place.line + 1, u"n");
        edits.expectSameAsFullBuild();
        if (HasFailure()) return;
      }
    }
  }
}

// The timers read after each edit from what the rebuilds kept of the groups are those a walk of
// every row of a fresh full build reads: as timer lines come and go, move below a Return, come
// in a paste and leave with its undo, change in place and in table rows. So are the
// notifications sent of them, which edits that leave the timers reading the same do not send
// again, and the number of the timers' reading moves exactly when their lines or words do. A
// Return far from them reads again only the groups it rebuilt.
TEST(Rebuild, timersKeptAcrossEditsAreThoseOfAWalkOfEveryRow) {
  std::vector<kf::Text> start;
  for (int part = 0; part < 6; ++part) {
    start.push_back(u"# Part " + kf::toUtf16(std::to_string(part)));
    for (int i = 0; i < 12; ++i) {
      start.push_back(u"* words " + kf::toUtf16(std::to_string(part * 100 + i)));
    }
    start.push_back(u"");
    if (part != 3) continue;
    start.insert(start.end(), {u": 5m tea", u"a break of {: 10m} here", u"&& Runs", u"Item | Time",
                               u"tea | {: 3m}", u"coffee | 4m", u"&&", u"", u"&& Stock",
                               u"Item | Count", u"pens | 4", u"&&", u""});
  }
  start.push_back(u"> : 5m tea @ Part four");
  RowTimerTables tables;
  EditedNote note(std::move(start), false);
  note.instance().tableCells = &tables;
  const kf::Text path = u"Timers.md";
  const auto state = editor::NoteSessionState::create(std::nullopt);
  LastNotifications notified;
  note.instance().vaultPath.set(path);
  note.instance().sessionState = state;
  note.instance().timerNotifications = &notified;
  ASSERT_TRUE(note.sync());
  const auto lineOf = [&](kf::TextView text) {
    const auto& lines = note.lines();
    return static_cast<int64_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  // The notifications follow every rebuild, a refresh in place too.
  const auto expectAsAFullWalk = [&] {
    auto scratch = std::make_shared<Instance>();
    scratch->tableCells = &tables;
    const auto scratchState = editor::NoteSessionState::create(std::nullopt);
    LastNotifications sent;
    scratch->vaultPath.set(path);
    scratch->sessionState = scratchState;
    scratch->timerNotifications = &sent;
    ASSERT_TRUE(scratch->rebuild({.nodes = note.result().nodes,
                                  .document = note.result().document,
                                  .footnotePairs = note.result().footnotePairs,
                                  .window = Instance::RebuildWindow::complete()}));
    EXPECT_EQ(timersOf(note.instance()), timersOf(*scratch)) << kf::toUtf8(note.text());
    EXPECT_EQ(notified.descriptors, sent.descriptors) << kf::toUtf8(note.text());
  };
  const auto linesAndWords = [&] {
    const TimerReading reading = timersOf(note.instance());
    std::vector<std::pair<int64_t, kf::Text>> items;
    for (const auto& [id, line, text] : reading.items) items.emplace_back(line, text);
    return std::make_pair(items, reading.inlines);
  };
  expectAsAFullWalk();
  EXPECT_EQ(timersOf(note.instance()).items.size(), 1u);

  struct Step {
    const char* name;
    std::function<void()> edit;
    // A splice that reaches no timer keeps the caches, moved with their lines.
    bool cachesKept = false;
    // A splice that only moved the timers sends what was sent last at the lines moved.
    bool sentMoved = false;
    // The timer lists stay through the rebuild: their items are read once for all who ask.
    bool readOnce = false;
    // An edit in place that reaches no timer keeps the timer items' reading but for its lines.
    bool readingVouched = false;
  };
  const auto replace = [&](kf::TextView line, std::vector<kf::Text> lines) {
    const int64_t at = lineOf(line);
    ASSERT_LT(at, std::ssize(note.lines()));
    note.edit(at, at, std::move(lines));
  };
  const Step steps[] = {
      {"a Return far above the timers",
       [&] {
         replace(u"* words 5", {u"* words 5", u""});
       }},
      {"a timer line typed after a Return",
       [&] {
         replace(u"* words 101", {u"* words 101", u": 25m focus"});
       }},
      {"an inline timer typed in place", [&] { replace(u"* words 202", {u"* words 202 {: 1m}"}); }},
      {"a Return just above the timers",
       [&] {
         replace(u"* words 311", {u"* words 311", u""});
       },
       true, true},
      {"a Return between two tables",
       [&] {
         const int64_t at = lineOf(u"&& Stock") - 1;
         note.edit(at, at, {u"", u""});
       },
       true},
      {"a Return far below the timers",
       [&] {
         replace(u"* words 505", {u"* words 505", u""});
       },
       true},
      {"a heading far from the timers renamed", [&] { replace(u"# Part 5", {u"# Part five"}); },
       true, false, true},
      {"the heading over the timers renamed", [&] { replace(u"# Part 3", {u"# Part three"}); },
       true, false, true},
      {"a heading renamed to the one a timer is moved to",
       [&] { replace(u"# Part 4", {u"# Part four"}); }},
      {"the timer's heading renamed back", [&] { replace(u"# Part four", {u"# Part 4"}); }},
      {"a paste holding timers",
       [&] {
         replace(u"* words 401",
                 {u"* words 401", u": 10m stretch", u"then {:repeat2 5m} again", u"more words"});
       }},
      {"the paste undone",
       [&] {
         const int64_t at = lineOf(u"* words 401");
         note.edit(at, at + 3, {u"* words 401"});
       }},
      {"a timer in a table row typed in place",
       [&] { replace(u"coffee | 4m", {u"coffee | {: 4m}"}); }},
      {"a timer typed in place in a table that held none",
       [&] { replace(u"pens | 4", {u"pens | {: 4m}"}); }},
      {"a letter typed far from the timers", [&] { replace(u"* words 8", {u"* words 8x"}); }, false,
       false, false, true},
      {"a letter typed in the task just above the timers",
       [&] { replace(u"* words 311", {u"* words 311x"}); }, false, false, false, true},
      {"a timer item's words changed in place", [&] { replace(u": 5m tea", {u": 6m tea"}); }},
      {"a line turned into a timer item in place",
       [&] { replace(u"* words 503", {u": 2m walk"}); }},
      {"an inline timer taken out in place",
       [&] { replace(u"a break of {: 10m} here", {u"a break of here"}); }},
      {"a timer line joined away",
       [&] {
         const int64_t at = lineOf(u": 25m focus");
         note.edit(at - 1, at, {u"* words 101"});
       }},
  };
  // Readers that follow the sections and the revision during the rebuild, as the pane's timer
  // model does.
  std::vector<int64_t> readDuringRebuild;
  const auto read = [&] { readDuringRebuild.push_back(note.instance().timerReadingGeneration()); };
  struct Following {
    sigc::connection connection;
    ~Following() { connection.disconnect(); }
  };
  const Following onSections{note.instance().sections.changed().connect(read)};
  const Following onRevision{note.instance().timerSectionRevision.changed().connect(read)};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int64_t kept = note.instance().timerCachesMoved;
    const int64_t sentMoved = note.instance().timerSyncsMoved;
    const int64_t generation = note.instance().timerReadingGeneration();
    const auto before = linesAndWords();
    readDuringRebuild.clear();
    const int64_t walks = note.instance().timerReadingWalks;
    const int64_t vouched = note.instance().timerReadingsVouched;
    const uint64_t listsBuilt = note.instance().timerListsBuilt;
    step.edit();
    (void)note.sync();
    const int64_t walked = note.instance().timerReadingWalks - walks;
    EXPECT_EQ(note.instance().timerCachesMoved - kept, step.cachesKept ? 1 : 0);
    // A splice that keeps the caches reads the timer items as the last rebuild did, with their
    // lines moved: those who ask during it get the reading without a walk of the items (which
    // debug builds check against one).
    EXPECT_EQ(note.instance().timerReadingsVouched - vouched,
              step.cachesKept || step.readingVouched ? 1 : 0);
    EXPECT_EQ(note.instance().timerSyncsMoved - sentMoved, step.sentMoved ? 1 : 0);
    // Those who asked last during the rebuild read what a walk after it reads.
    const int64_t after = note.instance().timerReadingGeneration();
    if (!readDuringRebuild.empty()) {
      EXPECT_EQ(readDuringRebuild.back(), after);
    }
    EXPECT_EQ(after != generation, linesAndWords() != before);
    EXPECT_LE(walked, static_cast<int64_t>(note.instance().timerListsBuilt - listsBuilt) + 1);
    if (step.readOnce) {
      EXPECT_FALSE(readDuringRebuild.empty());
      EXPECT_EQ(walked, 1);
    }
    expectAsAFullWalk();
  }
  // The heading renames and the Returns below the timers left them reading the same: those
  // rebuilds sent nothing.
  EXPECT_GE(note.instance().timerSyncsSkipped, 6);

  // A Return far from the timers, once their groups were read: only the groups it built again
  // are read, where a walk of every row reads them all.
  (void)timersOf(note.instance());
  const int64_t before = note.instance().timerGroupReads();
  note.edit(lineOf(u"* words 7"), lineOf(u"* words 7"), {u"* words 7", u""});
  (void)note.sync();
  expectAsAFullWalk();
  const int64_t afterReturn = note.instance().timerGroupReads() - before;
  note.instance().invalidateTimerCaches();
  const TimerReading walked = timersOf(note.instance());
  const int64_t walkReads = note.instance().timerGroupReads() - before - afterReturn;
  EXPECT_LT(afterReturn * 4, walkReads);
  expectAsAFullWalk();
  EXPECT_EQ(walked.items.size(), 2u);
}

}  // namespace
}  // namespace kestrow::rendered
