/*
 * Runs FileWatcherV2 on the inotify source of Linux: files change on disk, the kernel queues its
 * events, and the watcher turns them into note events that the fixture gathers in batches. The
 * clock is fake but the file system is real, so a test makes its changes, then drains and compares
 * what has arrived since the last drain. Most changes come from a shell process that is waited
 * for, so they are complete before the drain begins. Lost events are staged by feeding an overflow
 * record straight to the source.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include "app/vault/FileWatcherV2.h"
#include "app/vault/VaultStateStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "app/vault/linux/InotifyEventSource.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/vault/TestSupport.h"

// POSIX leaves it to the program to declare this variable. The shell gets it as its environment
// and so finds mv and the like through PATH.
extern char** environ;

namespace kestrow::platform {
namespace {

using vault::FileWatcherV2;
using Event = vault::FileWatcherV2Event;
using Kind = vault::FileWatcherV2Event::Kind;
using vault::testing::put;
using vault::testing::TempFolder;

// Runs `script` in another process (sh) and waits for it.
void runElsewhere(const std::string& script) {
  // With -e the script stops at the first simple command that fails, so its exit status tells of
  // that too. The list must end with a null pointer.
  const char* argv[] = {"/bin/sh", "-ec", script.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 is the only success.
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status means something only if the process ended by itself and not by a signal, hence
  // the order of the two checks.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

// The quotes keep names with spaces, such as "Note 1240.kestrow", in one shell word. The path must
// not contain a single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class InotifyWatcherTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock clock;
  TempFolder support;
  TempFolder vaultFolder;
  // In force before startWatcher builds the state store, so that store's file goes to the
  // temporary folder.
  kf::ScopedFolderOverride override_{kf::Folder::applicationSupport, support.path()};
  std::filesystem::path vault = vaultFolder.path();
  std::vector<std::vector<Event>> batches;
  // Not owned: the watcher holds the source, so this pointer is valid only while the watcher
  // lives.
  InotifyEventSource* source = nullptr;
  // Declared last and so destroyed first, while batches, which its callback fills, still exists.
  std::unique_ptr<FileWatcherV2> watcher;

  void startWatcher() {
    auto inotify = std::make_unique<InotifyEventSource>();
    // Taken before the unique_ptr is moved into the watcher, after which it would be null.
    source = inotify.get();
    watcher = std::make_unique<FileWatcherV2>(vault, std::make_shared<vault::WriteEchoTracker>(),
                                              std::make_shared<vault::VaultStateStore>(vault),
                                              std::move(inotify));
    // Set before the start, so that no batch can be missed.
    watcher->onEvents = [this](const std::vector<Event>& events) { batches.push_back(events); };
    watcher->start();
    ASSERT_TRUE(watcher->isRunning());
  }
  // Reads what the kernel queued and lets the coalescing window close: every change so far,
  // with what was delivered since the last drain.
  std::vector<Event> drain() {
    kf::FakeMainLoopClock::settle();
    clock.advance(0.3);
    // One step of 0.3 seconds closes an open window; the second covers a window that opens as the
    // first one closes.
    clock.advance(0.3);
    std::vector<Event> all;
    // The batches are joined, so a test that cares about their borders has to look at batches
    // itself.
    for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
    batches.clear();
    return all;
  }
  // Takes the path without its extension: "B" stands for the file B.kestrow in the vault.
  Event note(Kind kind, const std::string& vaultPath) {
    return Event::note(kind, vaultPath, (vault / (vaultPath + ".kestrow")).string());
  }
};

TEST_F(InotifyWatcherTest, changesDeepInALargeVaultArriveOnceInEmissionOrder) {
  // 10,000 notes in 250 folders three levels deep.
  int made = 0;
  // The numbers run on through all folders, so the first note in a/b/c is (25a + 5b + c) * 40. For
  // a1/b1/c1 that is 31 * 40 = 1240, the note edited below.
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int c = 0; c < 5; ++c) {
        const auto folder = vault / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) /
                            ("c" + std::to_string(c));
        for (int n = 0; n < 40; ++n) {
          const std::string number = std::to_string(made++);
          put(folder / ("Note " + number + ".kestrow"), "note " + number);
        }
      }
    }
  }
  startWatcher();
  ASSERT_EQ(watcher->snapshot().size(), 10'000u);
  // An inotify watch does not cover subfolders, so each folder needs its own: the vault with 10 +
  // 50 + 250 folders below it.
  EXPECT_GE(source->watchCount(), 301u);

  const auto deep = vault / "a7/b3/c2";
  runElsewhere("printf 'added' > " + quoted(deep / "Added.kestrow") + "; printf 'edited text' > " +
               quoted(vault / "a1/b1/c1/Note 1240.kestrow") + "; mv " +
               quoted(vault / "a2/b0/c4/Note 2160.kestrow") + " " +
               quoted(vault / "a9/b4/c4/Moved.kestrow") + "; rm " +
               quoted(vault / "a5/b2/c3/Note 5520.kestrow"));
  // The events come in the order of their paths, a1, a2, a5, a7, and not in that of the script,
  // which adds first. The rename is placed by its old path, and the two halves of the move arrive
  // as one event.
  EXPECT_EQ(drain(), (std::vector<Event>{
                         note(Kind::modified, "a1/b1/c1/Note 1240"),
                         Event::renamed("a2/b0/c4/Note 2160", "a9/b4/c4/Moved",
                                        (vault / "a9/b4/c4/Moved.kestrow").string()),
                         note(Kind::deleted, "a5/b2/c3/Note 5520"),
                         note(Kind::added, "a7/b3/c2/Added"),
                     }));
  EXPECT_EQ(drain(), std::vector<Event>{});

  // A folder made while events are lost: the rescan watches it and takes it into the snapshot,
  // so an edit in it afterwards is seen as such.
  runElsewhere("mkdir -p " + quoted(vault / "a3/new/deeper") + "; printf 'x' > " +
               quoted(vault / "a3/new/deeper/Made.kestrow"));
  // The bytes are read as an inotify_event, so the buffer needs that type's alignment. With a len
  // of 0 no name follows, and the header is the whole record.
  alignas(inotify_event) char overflow[sizeof(inotify_event)] = {};
  inotify_event header{};
  // The kernel reports an overflow with the descriptor -1, as it belongs to no single watch.
  header.wd = -1;
  header.mask = IN_Q_OVERFLOW;
  std::memcpy(overflow, &header, sizeof header);
  source->feed(std::string_view(overflow, sizeof overflow));
  // The new note is not told as added: the request for a rescan stands for it, and the snapshot
  // already holds it.
  EXPECT_EQ(drain(), std::vector<Event>{Event::plain(Kind::requiresFullRescan)});
  EXPECT_TRUE(watcher->snapshot().contains((vault / "a3/new/deeper/Made.kestrow").string()));
  runElsewhere("printf 'edited' > " + quoted(vault / "a3/new/deeper/Made.kestrow"));
  EXPECT_EQ(drain(), std::vector<Event>{note(Kind::modified, "a3/new/deeper/Made")});
}

TEST_F(InotifyWatcherTest, lostEventsAskForARescanEachTimeAndAreLoggedOnce) {
  startWatcher();
  kf::LogCapture log;
  alignas(inotify_event) char overflow[sizeof(inotify_event)] = {};
  inotify_event header{};
  header.wd = -1;
  header.mask = IN_Q_OVERFLOW;
  std::memcpy(overflow, &header, sizeof header);
  for (int round = 0; round < 2; ++round) {
    put(vault / ("Lost " + std::to_string(round) + ".kestrow"), "x");
    source->feed(std::string_view(overflow, sizeof overflow));
    const auto events = drain();
    ASSERT_FALSE(events.empty());
    // Only the first event is fixed; events about single notes may follow it.
    EXPECT_EQ(events.front(), Event::plain(Kind::requiresFullRescan)) << round;
  }
  const auto messages = log.messages();
  // Two overflows were fed, but the message may appear only once.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find("overflowed") != m.npos; }),
            1);
}

TEST_F(InotifyWatcherTest, theVaultFolderMovedAwayAndBackLosesNoNote) {
  put(vault / "Plan.kestrow", "plan");
  put(vault / "Work/Idea.kestrow", "idea");
  startWatcher();
  // The new name lies beside the vault, not inside it. Inotify watches follow the folder itself
  // and not its path, so old watches could still report edits made there.
  const std::filesystem::path away = vault.string() + ".away";
  runElsewhere("mv " + quoted(vault) + " " + quoted(away));
  EXPECT_EQ(drain(), std::vector<Event>{Event::plain(Kind::vaultUnavailable)});
  // Edits in the moved folder are not told as deletions at the old paths.
  runElsewhere("printf 'edited away' > " + quoted(away / "Work/Idea.kestrow"));
  EXPECT_EQ(drain(), std::vector<Event>{});
  runElsewhere("mv " + quoted(away) + " " + quoted(vault));
  // The return of the folder is noticed by polling, so the clock has to reach the next poll.
  clock.advance(FileWatcherV2::availabilityPollInterval);
  // The edit made while the vault was away is told after the rescan request. Plan did not change
  // and is not mentioned.
  EXPECT_EQ(drain(), (std::vector<Event>{Event::plain(Kind::vaultAvailable),
                                         Event::plain(Kind::requiresFullRescan),
                                         note(Kind::modified, "Work/Idea")}));
  // Watched again at its path.
  runElsewhere("printf 'later' > " + quoted(vault / "Plan.kestrow"));
  EXPECT_EQ(drain(), std::vector<Event>{note(Kind::modified, "Plan")});
}

TEST_F(InotifyWatcherTest, aFolderMovedWithinTheVaultIsFollowedNoteByNote) {
  put(vault / "x/One.kestrow", "1");
  put(vault / "x/y/Two.kestrow", "2");
  startWatcher();
  runElsewhere("mv " + quoted(vault / "x") + " " + quoted(vault / "z"));
  // Moving x is a single rename on disk, yet each note below it, at any depth, gets a rename event
  // of its own.
  EXPECT_EQ(drain(), (std::vector<Event>{
                         Event::renamed("x/One", "z/One", (vault / "z/One.kestrow").string()),
                         Event::renamed("x/y/Two", "z/y/Two", (vault / "z/y/Two.kestrow").string()),
                     }));
  // The moved folders are watched under their new names.
  runElsewhere("printf 'changed' > " + quoted(vault / "z/y/Two.kestrow"));
  EXPECT_EQ(drain(), std::vector<Event>{note(Kind::modified, "z/y/Two")});
}

TEST_F(InotifyWatcherTest, theFirstChangeGoesOutAtOnceAndLaterOnesWaitForTheWindow) {
  startWatcher();
  put(vault / "A.kestrow", "a");
  kf::FakeMainLoopClock::settle();
  // Checked without moving the clock, which shows that the first change waits for no window.
  ASSERT_EQ(batches.size(), 1u);
  put(vault / "B.kestrow", "b");
  kf::FakeMainLoopClock::settle();
  clock.advance(0.2);
  // At 0.2 seconds the window is still open; the next 0.1 brings it to 0.3 and lets B out.
  EXPECT_EQ(batches.size(), 1u);
  clock.advance(0.1);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], std::vector<Event>{note(Kind::added, "B")});
}

}  // namespace
}  // namespace kestrow::platform
