/*
 * Checks when the maintenance loop runs and what each pass does, using a fake clock that moves
 * only when a test advances it. The manager gets its work as callbacks, and these, like the
 * registered cache, append to one list, so the order of the steps can be compared directly.
 * Nothing is scheduled until start is called.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/MaintenanceManager.h"
#include "app/sync/MemoryCoordinator.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"

namespace kestrow::shell {
namespace {

// Records the steps of every pass in one list; the cache trim arrives through the shared
// memory coordinator, as in the application.
class MaintenanceTest : public ::testing::Test {
 protected:
  class RecordingCache final : public sync::TrimmableCache {
   public:
    explicit RecordingCache(std::vector<std::string>& steps) : steps_(steps) {}
    std::string memoryCoordinatorTag() const override { return "maintenance-test"; }
    void trim(sync::CacheTrimLevel level) override {
      steps_.push_back(std::string("trim ") + std::string(sync::cacheTrimLevelName(level)));
    }

   private:
    // Refers to the fixture's list, which is declared before the cache and therefore already
    // exists when the cache is built.
    std::vector<std::string>& steps_;
  };

  MaintenanceTest() { sync::MemoryCoordinator::shared()->registerCache(cache_); }

  // The callbacks capture the fixture, so a manager must not run a pass after its test has ended.
  // The folder helper is captured by value because it is a local that is gone once this function
  // returns.
  std::shared_ptr<MaintenanceManager> makeManager() {
    auto vault = std::make_shared<vault::VaultManager>("/vaults/Work",
                                                       std::make_shared<vault::WriteEchoTracker>());
    auto folder = [](const std::optional<std::filesystem::path>& url) {
      return url ? url->string() : std::string("none");
    };
    return MaintenanceManager::make(
        vault,
        {.purgeLinkPreviews = [this] { steps_.push_back("previews"); },
         .sweepStaging = [this,
                          folder](const auto& url) { steps_.push_back("staging " + folder(url)); },
         .maintainSnapshots =
             [this, folder](const auto& url) { steps_.push_back("snapshots " + folder(url)); }});
  }

  kf::FakeMainLoopClock clock_;
  std::vector<std::string> steps_;
  std::shared_ptr<RecordingCache> cache_ = std::make_shared<RecordingCache>(steps_);
};

TEST_F(MaintenanceTest, theFirstPassComesAfter59IntervalsThenEvery60) {
  auto manager = makeManager();
  manager->start();
  // The first pass is due at 59 × 60 = 3540 s. Stopping at 3539 s shows that it does not come
  // early.
  clock_.advance(59 * 60 - 1);
  EXPECT_EQ(manager->housekeepingPasses(), 0);
  EXPECT_TRUE(steps_.empty());

  clock_.advance(1);
  EXPECT_EQ(manager->housekeepingPasses(), 1);
  EXPECT_EQ(steps_, (std::vector<std::string>{"previews", "staging /vaults/Work",
                                              "snapshots /vaults/Work", "trim light"}));

  clock_.advance(60 * 60 - 1);
  EXPECT_EQ(manager->housekeepingPasses(), 1);
  clock_.advance(1);
  EXPECT_EQ(manager->housekeepingPasses(), 2);
  // Two passes of four steps each make eight entries; the second pass came 3600 s after the first,
  // at 7140 s.
  EXPECT_EQ(steps_.size(), 8u);
}

TEST_F(MaintenanceTest, startingAgainLeavesOneLoopCountingFromTheNewStart) {
  auto manager = makeManager();
  manager->start();
  clock_.advance(30);
  manager->start();
  // The first loop would have run its pass at 3540 s, the new one runs at 3570 s.
  clock_.advance(3570 - 30 - 1);
  // The clock now stands at 3569 s, past the 3540 s of the first loop, so a count of zero shows
  // that the restart cancelled it.
  EXPECT_EQ(manager->housekeepingPasses(), 0);
  clock_.advance(1);
  EXPECT_EQ(manager->housekeepingPasses(), 1);
  clock_.advance(2 * 3600);
  // The clock reached 10770 s, with further passes at 7170 s and 10770 s.
  EXPECT_EQ(manager->housekeepingPasses(), 3);
}

TEST_F(MaintenanceTest, aReleasedManagerRunsNoFurtherPass) {
  auto manager = makeManager();
  manager->start();
  clock_.advance(600);
  // This drops the test's reference. The pending loop must not keep the manager alive or call into
  // it later; the list is checked because the manager can no longer be asked.
  manager.reset();
  clock_.advance(2 * 3600);
  EXPECT_TRUE(steps_.empty());
}

TEST_F(MaintenanceTest, nothingRunsBeforeStart) {
  auto manager = makeManager();
  clock_.advance(2 * 3600);
  EXPECT_EQ(manager->housekeepingPasses(), 0);
}

}  // namespace
}  // namespace kestrow::shell
