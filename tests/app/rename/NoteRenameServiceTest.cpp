/*
 * Runs the rename service on real files in a temporary vault and checks the file, the records kept
 * by path, the calls to participants and the later propagation to other notes. Each test lays out
 * its notes with vaultWith, which rebuilds vault and service and empties both recorders.
 * Propagation is delayed, so the tests move the fake clock with loop.advance and then read what
 * the recording hook was given. A rename that is refused or changes nothing has to leave files,
 * list, participants and pending propagation alone.
 */
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/rename/NoteRenameService.h"
#include "core/markup/PrefixMapping.h"
#include "tests/app/rename/RenameTesting.h"

namespace kestrow::rename {
namespace {

using testing::RenameVault;
using Pair = std::pair<std::string, std::string>;

// Keeps the calls in order of arrival, so comparing the whole vector also checks how many there
// were.
class RecordingParticipant final : public editor::NoteRenameParticipant {
 public:
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override {
    renames.emplace_back(kf::toUtf8(oldPath), kf::toUtf8(newPath));
  }
  std::vector<Pair> renames;
};

class NoteRenameServiceTest : public RenameVault {
 public:
  void SetUp() override {
    // The base builds the manager, store and cache that makeService passes on, and the participant
    // must exist before it is added.
    RenameVault::SetUp();
    participant = std::make_shared<RecordingParticipant>();
    makeService();
  }
  void makeService() {
    service = NoteRenameService::create(manager, *store, cache, preferences,
                                        markup::PrefixMapping::defaultMapping());
    service->addParticipant(participant);
    // While this hook is set, propagation is only recorded and the links in other notes stay as
    // written.
    service->setPropagation([this](const kf::Text& oldPath, const kf::Text& newPath) {
      propagations.emplace_back(kf::toUtf8(oldPath), kf::toUtf8(newPath));
    });
  }
  // A fresh vault holding empty notes at `paths`, listed.
  void vaultWith(const std::vector<std::string>& paths) {
    // The next SetUp overwrites `folder`, so the present folder is removed first or it would stay
    // on disk.
    TearDown();
    RenameVault::SetUp();
    // The previous service was built on the store just replaced, so it cannot serve the new vault.
    makeService();
    participant->renames.clear();
    propagations.clear();
    // Each note's text is its own starting path, so a later read tells which note lies there. The
    // files must be written before load, which lists them.
    for (const std::string& path : paths) write(path, path + "\n");
    load();
  }
  kf::Expected<kf::Text, editor::NoteRenameFailure> rename(const std::string& path,
                                                           const std::u16string& title) {
    return service->renameNote(kf::toUtf16(path), title);
  }
  void expectUntouched(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      EXPECT_EQ(read(path), path + "\n") << path;
      EXPECT_TRUE(listed(path)) << path;
    }
    EXPECT_TRUE(participant->renames.empty());
    EXPECT_FALSE(service->hasPendingPropagation());
  }

  std::shared_ptr<RecordingParticipant> participant;
  std::shared_ptr<NoteRenameService> service;
  std::vector<Pair> propagations;
};

TEST_F(NoteRenameServiceTest, cleansTheTitleAndRenamesWithinTheFolder) {
  struct TitleCase {
    std::string path;
    std::u16string title;
    std::string expected;
  };
  // Brackets, '#' and '|' are dropped from the title, outer white space is trimmed and the folder
  // is kept. A change of case alone is a real rename. In the last case 'e' plus the combining
  // accent U+0301 becomes the single letter U+00E9, whose UTF-8 bytes are C3 A9.
  const std::vector<TitleCase> cases = {
      {"Plan", u"[[Roadmap]]", "Roadmap"},
      {"Plan", u"a#b|c", "abc"},
      {"Plan", u"plan", "plan"},
      {"Projects/Plan", u" Roadmap \n", "Projects/Roadmap"},
      {"Plan", u"Cafe\u0301", "Caf\xc3\xa9"},
  };
  for (const TitleCase& item : cases) {
    SCOPED_TRACE(item.expected);
    vaultWith({item.path});
    // A cache entry and a display preference are filed under the old path first, so the checks can
    // show the one gone from there and the other carried to the new path.
    cacheNote(item.path);
    preferences.update(rendered::DisplayPreference{.collapsedSections = {u"Top"}},
                       kf::toUtf16(item.path));

    const auto renamed = rename(item.path, item.title);

    ASSERT_TRUE(renamed);
    EXPECT_EQ(kf::toUtf8(*renamed), item.expected);
    EXPECT_EQ(read(item.expected), item.path + "\n");
    EXPECT_FALSE(read(item.path));
    EXPECT_TRUE(listed(item.expected));
    EXPECT_FALSE(listed(item.path));
    EXPECT_FALSE(cached(item.path));
    EXPECT_TRUE(preferences.prefs(kf::toUtf16(item.expected)));
    EXPECT_FALSE(preferences.prefs(kf::toUtf16(item.path)));
    EXPECT_EQ(participant->renames, std::vector<Pair>{Pair(item.path, item.expected)});
    EXPECT_TRUE(service->hasPendingPropagation());
  }
}

// A title with nothing left after cleaning, or one that cleans to the present name, is a success
// that returns the old path, not an error.
TEST_F(NoteRenameServiceTest, anEmptyOrUnchangedTitleChangesNothing) {
  for (const std::u16string title : {u"[]", u" \t\n", u"#", u"Plan", u" [[Plan]] "}) {
    SCOPED_TRACE(kf::toUtf8(title));
    vaultWith({"Plan"});
    const auto renamed = rename("Plan", title);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, u"Plan");
    expectUntouched({"Plan"});
  }
}

TEST_F(NoteRenameServiceTest, aTakenPathOrFileNameIsATitleCollisionAndNothingMoves) {
  struct CollisionCase {
    std::string name;
    std::vector<std::string> notes;
    std::string path;
    std::u16string title;
    std::string taken;
  };
  // The error carries the full path asked for, folder included. In the last case no note is listed
  // as "Plan:A", so looking in the list is not enough: the file name has to be compared too.
  const std::vector<CollisionCase> cases = {
      {"same folder", {"Projects/Plan", "Projects/X"}, "Projects/Plan", u"X", "Projects/X"},
      {"exact case", {"Plan", "Roadmap"}, "Plan", u"Roadmap", "Roadmap"},
      // "Plan:A" is written to the file "Plan-A", another note's.
      {"same file name", {"Other", "Plan-A"}, "Other", u"Plan:A", "Plan:A"},
  };
  for (const CollisionCase& item : cases) {
    SCOPED_TRACE(item.name);
    vaultWith(item.notes);
    const auto renamed = rename(item.path, item.title);
    ASSERT_FALSE(renamed);
    // Checked before std::get, which throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<editor::NoteRenameError>(renamed.error()));
    EXPECT_EQ(std::get<editor::NoteRenameError>(renamed.error()),
              editor::NoteRenameError::titleCollision(kf::toUtf16(item.taken)));
    expectUntouched(item.notes);
  }
}

TEST_F(NoteRenameServiceTest, theSameTitleInAnotherFolderIsAllowed) {
  vaultWith({"Projects/Plan", "Other/Y"});
  const auto renamed = rename("Projects/Plan", u"Y");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, u"Projects/Y");
  EXPECT_TRUE(read("Projects/Y"));
}

TEST_F(NoteRenameServiceTest, aMissingFileStillReKeysTheRecordsAndTellsTheParticipants) {
  vaultWith({"Plan"});
  cacheNote("Plan");
  // Removed after load, so the note is still listed while its file is gone.
  std::filesystem::remove(file("Plan"));
  const auto renamed = rename("Plan", u"Roadmap");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(listed("Roadmap"));
  EXPECT_FALSE(listed("Plan"));
  EXPECT_FALSE(cached("Plan"));
  EXPECT_EQ(participant->renames, std::vector<Pair>{Pair("Plan", "Roadmap")});
  EXPECT_TRUE(service->hasPendingPropagation());
}

TEST_F(NoteRenameServiceTest, aReleasedParticipantIsSkipped) {
  vaultWith({"Plan"});
  auto released = std::make_shared<RecordingParticipant>();
  service->addParticipant(released);
  // Drops the test's only reference, so the service meets a participant that no longer exists and
  // must still call the other one.
  released.reset();
  ASSERT_TRUE(rename("Plan", u"Roadmap"));
  EXPECT_EQ(participant->renames, std::vector<Pair>{Pair("Plan", "Roadmap")});
}

TEST_F(NoteRenameServiceTest, chainsOfRenamesPropagateOnceAfterTheQuietPeriod) {
  vaultWith({"A", "X"});
  ASSERT_TRUE(rename("A", u"B"));
  loop.advance(1.0);
  ASSERT_TRUE(rename("B", u"C"));
  // This is 0.9 past a full delay counted from the first rename, so an empty record proves that
  // the second rename restarted the wait.
  loop.advance(NoteRenameService::propagationDelay - 0.1);
  EXPECT_TRUE(propagations.empty());
  loop.advance(0.1);
  EXPECT_EQ(propagations, std::vector<Pair>{Pair("A", "C")});
  EXPECT_FALSE(service->hasPendingPropagation());

  // Another note's rename propagates the waiting chain at once.
  propagations.clear();
  ASSERT_TRUE(rename("C", u"D"));
  ASSERT_TRUE(rename("X", u"Y"));
  EXPECT_EQ(propagations, std::vector<Pair>{Pair("C", "D")});
  // X to Y does not continue the chain that ended at D, so it waits out a quiet period of its own.
  loop.advance(NoteRenameService::propagationDelay);
  EXPECT_EQ(propagations, (std::vector<Pair>{Pair("C", "D"), Pair("X", "Y")}));
}

// A to B to A joins into a chain whose start and end are equal, which leaves no link to rewrite.
TEST_F(NoteRenameServiceTest, aChainBackToItsStartPropagatesNothing) {
  vaultWith({"A"});
  ASSERT_TRUE(rename("A", u"B"));
  ASSERT_TRUE(rename("B", u"A"));
  EXPECT_TRUE(read("A"));
  loop.advance(NoteRenameService::propagationDelay);
  EXPECT_TRUE(propagations.empty());
  EXPECT_FALSE(service->hasPendingPropagation());
}

TEST_F(NoteRenameServiceTest, aFlushBeforeTheQuietPeriodEndsPropagatesOnce) {
  vaultWith({"A"});
  ASSERT_TRUE(rename("A", u"B"));
  loop.advance(0.5);
  service->flushPendingPropagation();
  EXPECT_EQ(propagations, std::vector<Pair>{Pair("A", "B")});
  // The flush must also end the wait, or the timer would hand over the same pair again here.
  loop.advance(NoteRenameService::propagationDelay);
  EXPECT_EQ(propagations.size(), 1u);
}

TEST_F(NoteRenameServiceTest, thePropagationRewritesTheOtherNotesOfTheVault) {
  vaultWith({"Plan"});
  write("Other", "[[Plan]]\n");
  load();
  // Without the recording hook the service rewrites the links itself, which the file of the other
  // note then shows.
  service->setPropagation(nullptr);
  ASSERT_TRUE(rename("Plan", u"Roadmap"));
  EXPECT_EQ(read("Other"), "[[Plan]]\n");
  loop.advance(NoteRenameService::propagationDelay);
  EXPECT_EQ(read("Other"), "[[Roadmap]]\n");
}

}  // namespace
}  // namespace kestrow::rename
