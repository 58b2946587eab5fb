/*
 * Checks how items of one type are gathered from the notes of a list and grouped by note. The
 * fixture writes three notes to a vault, loads them into the store and attaches a note list; each
 * test then binds a model to that list and compares the groups as lines of text. The query picks
 * notes by their metadata, the type filter picks items within them, and the list gives the order
 * of the groups. A note's items come from the parsed note cache if it is there and from its file
 * otherwise.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::notelist {
namespace {

namespace fs = std::filesystem;
using markup::ItemType;

// The members depend on those above them: the environment on the folders, the list on the clock
// and settings, and the dependencies on the environment. Reordering them would use objects not yet
// built.
class AggregationViewModelTest : public ::testing::Test {
 protected:
  AggregationViewModelTest() {
    // Newest first: Work B, Home, Work A.
    write("Work B", "$ tags=work\n! only highlight of B\n", 100);
    write("Home", "+ home task\n! home highlight\n! second home highlight\n% numbered one\n", 200);
    // Later lines act on earlier tasks: "- done task" completes the task of that text and "_ +
    // dropped task" takes one away. A task search therefore shows "open task" and "done task", and
    // only the first once completed tasks are hidden.
    write("Work A",
          "$ tags=work\n+ open task\n+ done task\n+ dropped task\n- done task\n_ + dropped task\n"
          "! a highlight\n",
          300);
    // The files must exist before the store loads them, and the list is attached after that, so it
    // has the notes without a turn of the main loop.
    EXPECT_TRUE(environment->vaultStore().load(*environment->vaultManager()));
    list->attachDependencies(deps);
  }
  void write(const std::string& name, const std::string& text, int64_t secondsAgo) {
    const fs::path file = environment->vaultManager()->vaultURL() / (name + ".kestrow");
    shell::testing::writeFile(file, text);
    // The list sorts by date, so the time is set by hand; files written in quick succession would
    // have no dependable order.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
  // Each group as "note: item, item".
  [[nodiscard]] std::vector<std::string> shown(const AggregationViewModel& model) const {
    std::vector<std::string> lines;
    for (const auto& group : model.groups()) {
      std::string line = kf::toUtf8(group.note.vaultPath) + ":";
      for (const auto* node : group.nodes) line += " " + kf::toUtf8(node->contentRawText()) + ";";
      lines.push_back(line);
    }
    return lines;
  }
  // Query and type are set before bind(), so the collection that binding makes already uses them.
  void bind(AggregationViewModel& model, const char16_t* query, ItemType type) {
    model.setQuery(markup::SearchQuery::parse(query));
    model.setItemTypeFilter(type);
    model.bind(list, deps);
  }

  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  kf::FakeClock clock;
  kf::Defaults settings{"test", folders.root() / "config"};
  std::shared_ptr<NoteListViewModel> list = std::make_shared<NoteListViewModel>(clock, &settings);
  shell::Dependencies deps{.vaultManager = environment->vaultManager(),
                           .vaultStore = &environment->vaultStore(),
                           .parsedNoteCache = environment->parsedNoteCache()};
};

TEST_F(AggregationViewModelTest, metadataTermsPickTheNotesAndFreeTextRestrictsNothing) {
  struct Case {
    const char16_t* query;
    ItemType type;
    std::vector<std::string> expected;
    const char* summary;
  };
  // "anything -else" gives the same groups as an empty query would, since free words and their
  // negation are ignored here. The summaries cover the singular, the plural and the empty result.
  // Types other than tasks and highlights are counted as "items" in the cases shown.
  const Case cases[] = {
      {u"tag:work", ItemType::task, {"Work A: open task; done task;"}, "2 tasks in 1 note"},
      {u"-tag:work", ItemType::task, {"Home: home task;"}, "1 task in 1 note"},
      {u"anything -else",
       ItemType::highlight,
       {"Work B: only highlight of B;", "Home: home highlight; second home highlight;",
        "Work A: a highlight;"},
       "4 highlights across 3 notes"},
      {u"tag:none", ItemType::task, {}, "No tasks match"},
      {u"", ItemType::removal, {}, "No items match"},
      {u"", ItemType::numbered, {"Home: numbered one;"}, "1 item in 1 note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    // A new model for each case, so no query or filter carries over.
    AggregationViewModel model(clock);
    bind(model, c.query, c.type);
    EXPECT_EQ(shown(model), c.expected);
    EXPECT_EQ(kf::toUtf8(model.summaryText()), c.summary);
  }
}

TEST_F(AggregationViewModelTest, completedTasksLeaveOnlyWhileHiddenAndEverySettingCollects) {
  AggregationViewModel model(clock);
  EXPECT_TRUE(model.groups().empty());
  bind(model, u"tag:work", ItemType::task);
  int collections = 0;
  int filterChanges = 0;
  auto groups = model.groupsChanged().connect([&] { ++collections; });
  auto filter = model.itemTypeFilterChanged().connect([&] { ++filterChanges; });
  // Setting the same type again still collects, but reports no change of the filter.
  model.setItemTypeFilter(ItemType::task);
  EXPECT_EQ(collections, 1);
  EXPECT_EQ(filterChanges, 0);
  model.setHideCompleted(true);
  EXPECT_EQ(shown(model), std::vector<std::string>{"Work A: open task;"});
  model.setItemTypeFilter(ItemType::highlight);
  // The query is still "tag:work", so the two groups are Work B and Work A.
  EXPECT_EQ(shown(model).size(), 2u) << "hiding completed tasks leaves highlights alone";
  EXPECT_EQ(filterChanges, 1);
}

TEST_F(AggregationViewModelTest, cachedNotesAreReadFromTheCacheAndUncachedOnesFromTheirFiles) {
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  // The parsed text differs from the file, which says "home task", so the result shows which of
  // the two was read.
  auto parsed = engine.syncSynchronous(u"Home", u"+ cached task\n", {}, {}, std::nullopt);
  environment->parsedNoteCache()->store(sync::ParsedNote{.document = parsed.document}, u"Home");
  // The store is not loaded again, so the list still names Work A while neither the cache nor a
  // file can supply it. Work B has no tasks and forms no group, which leaves Home alone.
  fs::remove(environment->vaultManager()->vaultURL() / "Work A.kestrow");
  AggregationViewModel model(clock);
  bind(model, u"", ItemType::task);
  EXPECT_EQ(shown(model), std::vector<std::string>{"Home: cached task;"})
      << "Work A's file is gone and is passed over";

  // Without the list, or without a vault, nothing is collected.
  list.reset();
  // The model does not keep the list alive, so it is gone after the reset. Collecting then empties
  // the groups and does not leave the earlier ones standing.
  model.collectAggregation();
  EXPECT_TRUE(model.groups().empty());
  AggregationViewModel unbound(clock);
  unbound.bind(std::weak_ptr<NoteListViewModel>(), std::nullopt);
  // A model whose filter was never set looks for tasks, as the wording shows.
  EXPECT_EQ(kf::toUtf8(unbound.summaryText()), "No tasks match");
}

TEST_F(AggregationViewModelTest, uncachedNotesAreParsedWithTheUsersPrefixes) {
  // "?" is the user's task prefix: "+" lines are plain text for them.
  auto mapping = markup::PrefixMapping::defaultMapping();
  settings.set(
      "prefixMapping",
      kf::toUtf8(
          markup::PrefixMapping::fromRawValue(u"{\"task\":\"?\"}").value_or(mapping).rawValue()));
  write("Mine", "? my task\n+ not a task\n", 10);
  // The note was written after the fixture's load, so the store has to read the vault again. The
  // list follows on a later turn, which is why the loop is settled before binding.
  ASSERT_TRUE(environment->vaultStore().load(*environment->vaultManager()));
  kf::FakeMainLoopClock::settle();
  AggregationViewModel model(clock);
  bind(model, u"-tag:work", ItemType::task);
  // Home also passes "-tag:work", but its "+ home task" is plain text under the user's prefixes,
  // so it forms no group.
  EXPECT_EQ(shown(model), std::vector<std::string>{"Mine: my task;"});
}

}  // namespace
}  // namespace kestrow::notelist
