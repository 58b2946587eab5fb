/*
 * Renames a note in a temporary vault and checks how the links in the other notes follow. Closed
 * notes are rewritten on disk, their cache entry is dropped and the write is recorded as the
 * application's own. Notes registered as open change in their editors only. The fixture does the
 * file and list renames first, because propagate() handles nothing but the links, and it returns
 * the paths of the notes it changed.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/rename/NoteLinkRenamePropagator.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Log.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/rename/RenameTesting.h"

namespace kestrow::rename {
namespace {

using testing::RenameVault;

class NoteLinkPropagation : public RenameVault {
 public:
  // Renames the file and the note list's entry as the rename service does before propagating.
  std::vector<kf::Text> renameAndPropagate(const std::string& from, const std::string& to) {
    // The new path may lie in a folder that doesn't exist yet, and the file rename would fail
    // there.
    std::filesystem::create_directories(file(to).parent_path());
    std::filesystem::rename(file(from), file(to));
    store->renameNote(kf::toUtf16(from), kf::toUtf16(to));
    return NoteLinkRenamePropagator::propagate(kf::toUtf16(from), kf::toUtf16(to), *manager, *store,
                                               cache.get(), markup::PrefixMapping::defaultMapping(),
                                               &registry);
  }

  // Notes registered here count as open; the tests that leave it empty exercise the path that
  // writes to disk.
  editor::OpenNoteRegistry registry;
};

TEST_F(NoteLinkPropagation, rewritesClosedNotesOnDiskAndSkipsTheRenamedNote) {
  write("Projects/Plan", "# Plan\n[[Projects/Plan#Top]] links itself\n");
  write("Other", "see [[Projects/Plan|the plan]]\r\nand [[Plan]]\r\n");
  write("Quiet", "no links here\n");
  write("Archive/Elsewhere", "[[Other]] only\n");
  load();
  // Both are cached so that the test can tell a targeted removal from a cleared cache: only the
  // rewritten note may drop out.
  cacheNote("Other");
  cacheNote("Quiet");

  const auto changed = renameAndPropagate("Projects/Plan", "Projects/Roadmap");

  EXPECT_EQ(changed, std::vector<kf::Text>{u"Other"});
  const std::string rewritten = "see [[Projects/Roadmap|the plan]]\r\nand [[Roadmap]]\r\n";
  EXPECT_EQ(read("Other"), rewritten);
  // The file watcher takes the write for the application's own.
  EXPECT_TRUE(echoes->isEcho(file("Other"), std::string_view(rewritten)));
  EXPECT_FALSE(cached("Other"));
  EXPECT_TRUE(cached("Quiet"));
  // The renamed note keeps its link to its own old path.
  EXPECT_EQ(read("Projects/Roadmap"), "# Plan\n[[Projects/Plan#Top]] links itself\n");
  EXPECT_EQ(read("Archive/Elsewhere"), "[[Other]] only\n");
}

// Each rename rewrites the links that reached the renamed note: the folder " Work" and the
// folder "Work" hold a note "z" each.
TEST_F(NoteLinkPropagation, aLinkWrittenWithOuterSpacesFollowsTheNoteItReached) {
  write(" Work/z", "spaced\n");
  write("Work/z", "plain\n");
  write("Linker", "[[ Work/z]] [[Work/z]] [[ Work/z |t]]\n");
  load();

  // "[[ Work/z]]" is exactly the spaced path and follows. "[[ Work/z |t]]" has a space after it
  // too, matches no path as written and falls back to the trimmed "Work/z", so it moves only with
  // the second rename.
  EXPECT_EQ(renameAndPropagate(" Work/z", " Work/y"), std::vector<kf::Text>{u"Linker"});
  EXPECT_EQ(read("Linker"), "[[ Work/y]] [[Work/z]] [[ Work/z |t]]\n");
  EXPECT_EQ(renameAndPropagate("Work/z", "Work/w"), std::vector<kf::Text>{u"Linker"});
  EXPECT_EQ(read("Linker"), "[[ Work/y]] [[Work/w]] [[Work/w|t]]\n");
}

TEST_F(NoteLinkPropagation, bareTitlesFollowOnlyWhenTheTitlesAreUnambiguous) {
  struct BareCase {
    std::string name;
    std::vector<std::string> others;
    std::string expected;
  };
  // The link with the full path changes in every case. The bare one stays if another note has the
  // old title, which it might mean, or the new title, which would make the rewritten link
  // ambiguous.
  const std::vector<BareCase> cases = {
      {"only note of both titles", {}, "[[Roadmap]] [[Projects/Roadmap]]"},
      {"another Plan remains", {"Archive/Plan"}, "[[Plan]] [[Projects/Roadmap]]"},
      {"another Roadmap exists", {"Archive/Roadmap"}, "[[Plan]] [[Projects/Roadmap]]"},
  };
  for (const BareCase& item : cases) {
    SCOPED_TRACE(item.name);
    // Starts each case with a fresh vault; otherwise the extra note of one case would make titles
    // ambiguous in the next.
    TearDown();
    SetUp();
    write("Projects/Plan", "body\n");
    write("Linker", "[[Plan]] [[Projects/Plan]]");
    for (const std::string& other : item.others) write(other, "x\n");
    load();
    (void)renameAndPropagate("Projects/Plan", "Projects/Roadmap");
    EXPECT_EQ(read("Linker"), item.expected);
  }
}

TEST_F(NoteLinkPropagation, openNotesChangeInTheirEditorsNotOnDisk) {
  write("Plan", "body\n");
  write("Paged", "[[Plan]] on the page\n");
  write("Bare", "[[Plan]] without a page\n");
  load();
  const auto paged = editor::EditorViewModel::create();
  const auto host = std::make_shared<editor::fakes::FakeBridgeHost>();
  paged->attachBridgeHost(host);
  // The editors hold a different text from the files, so the checks can tell which of the two was
  // rewritten.
  paged->setText(kf::Text(u"[[Plan]] typed on the page\n"));
  const auto bare = editor::EditorViewModel::create();
  // No bridge host is attached here, so the change has to go straight into the view model's text.
  bare->setText(kf::Text(u"[[Plan]] typed\n"));
  registry.registerViewModel(u"Paged", paged);
  registry.registerViewModel(u"Bare", bare);
  // Drops the calls made while setting up, leaving just those caused by the rename.
  host->pageServices.calls.clear();

  auto changed = renameAndPropagate("Plan", "Roadmap");

  // In the order the folder was read.
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<kf::Text>{u"Bare", u"Paged"}));
  ASSERT_FALSE(host->setDocs.empty());
  EXPECT_EQ(host->setDocs.back(), u"[[Roadmap]] typed on the page\n");
  // Before the page's edit stream is read again: a quit's flush right after the rename saves it.
  EXPECT_EQ(paged->text.get(), u"[[Roadmap]] typed on the page\n");
  EXPECT_EQ(host->pageServices.calls,
            (std::vector<std::string>{"resetSpelling", "resetMediaValidity", "resetAutocomplete",
                                      "resetMediaReferences"}));
  EXPECT_EQ(bare->text.get(), u"[[Roadmap]] typed\n");
  // Saving is the editors' business.
  EXPECT_EQ(read("Paged"), "[[Plan]] on the page\n");
  EXPECT_EQ(read("Bare"), "[[Plan]] without a page\n");
  // Lets the pending turns run, to show that none of them puts the old text back.
  loop.settle();
  EXPECT_EQ(paged->text.get(), u"[[Roadmap]] typed on the page\n");
}

TEST_F(NoteLinkPropagation, skipsANoteThatIsNotUtf8WithALogLineAndGoesOn) {
  write("Plan", "body\n");
  // The byte E9 followed by a space is not valid UTF-8.
  write("Latin1", "caf\xe9 [[Plan]]\n");
  write("Later", "[[Plan]]\n");
  load();
  kf::LogCapture log;

  const auto changed = renameAndPropagate("Plan", "Roadmap");

  EXPECT_EQ(changed, std::vector<kf::Text>{u"Later"});
  // The skipped file keeps its bytes exactly.
  EXPECT_EQ(read("Latin1"), "caf\xe9 [[Plan]]\n");
  EXPECT_EQ(read("Later"), "[[Roadmap]]\n");
  const auto entries = log.entries();
  // One line for the one skipped note, with its path masked in the message.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].category, "NoteRename");
  EXPECT_EQ(entries[0].message, "Link rewrite skipped '<private>': not UTF-8");
}

}  // namespace
}  // namespace kestrow::rename
