/*
 * Checks how the coordinator passes memory pressure and loss of focus on to registered caches.
 * RecordingCache writes each trim into a shared list, and FakePressureSource hands the
 * coordinator's handler to the test, which then raises events by calling it. Events take effect on
 * a later turn of the fake main loop, so a test settles the loop before it reads the list.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::sync {
namespace {

using Trims = std::vector<std::string>;

// Records each trim as "<tag>:<level>" into a shared list.
class RecordingCache final : public TrimmableCache {
 public:
  // The list is held by reference and has to outlive the cache.
  RecordingCache(std::string tag, Trims& trims) : tag_(std::move(tag)), trims_(trims) {}
  [[nodiscard]] std::string memoryCoordinatorTag() const override { return tag_; }
  void trim(CacheTrimLevel level) override {
    // The entry is written before the hook runs, so whatever the hook sets off comes later in the
    // list.
    trims_.push_back(tag_ + ":" + std::string(cacheTrimLevelName(level)));
    if (onTrim) onTrim();
  }
  std::function<void()> onTrim;

 private:
  std::string tag_;
  Trims& trims_;
};

class FakePressureSource final : public MemoryPressureSource {
 public:
  explicit FakePressureSource(std::function<void(MemoryPressure)>& handler) : handler_(handler) {}
  // The handler is stored in a variable of the test, not in the source, so the test can still call
  // it after the source has moved into the coordinator.
  void start(std::function<void(MemoryPressure)> handler) override { handler_ = handler; }

 private:
  std::function<void(MemoryPressure)>& handler_;
};

class MemoryCoordinatorTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the fake clock is in place before
  // the coordinator exists and outlasts it.
  kf::FakeMainLoopClock loop;
  std::shared_ptr<MemoryCoordinator> coordinator = std::make_shared<MemoryCoordinator>();
  Trims trims;
  std::function<void(MemoryPressure)> pressure;
};

TEST_F(MemoryCoordinatorTest, trimsTheLivingCachesInRegistrationOrder) {
  {
    // The inner scope ends this capture before the next one starts, so each sees the log of its
    // own trims.
    kf::LogCapture logs;
    coordinator->trimAll(CacheTrimLevel::heavy);
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"trimAll(heavy) → 0 caches"}));
  }
  auto a = std::make_shared<RecordingCache>("A", trims);
  auto gone = std::make_shared<RecordingCache>("Gone", trims);
  auto b = std::make_shared<RecordingCache>("B", trims);
  coordinator->registerCache(a);
  coordinator->registerCache(gone);
  coordinator->registerCache(b);
  // Registering a cache again adds a second entry, and the cache is then trimmed once per entry.
  coordinator->registerCache(a);
  // A registration does not keep its cache alive. With this one gone, three of the four entries
  // are left to trim, which is the count in the log.
  gone.reset();
  // A cache that registers another while it trims does not disturb the walk.
  auto late = std::make_shared<RecordingCache>("Late", trims);
  // Late joins during the walk: it is missing from this trim and its count, but stands last in the
  // registrations read afterwards.
  b->onTrim = [&] {
    coordinator->registerCache(late);
    b->onTrim = nullptr;
  };
  kf::LogCapture logs;
  coordinator->trimAll(CacheTrimLevel::light);
  EXPECT_EQ(trims, (Trims{"A:light", "B:light", "A:light"}));
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"trimAll(light) → 3 caches"}));
  std::vector<std::string> tags;
  for (const auto& ref : coordinator->registrations()) tags.push_back(ref.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"A", "B", "A", "Late"}));
}

TEST_F(MemoryCoordinatorTest, pressureEventsTrimAtTheirLevelOnALaterTurn) {
  auto cache = std::make_shared<RecordingCache>("C", trims);
  coordinator->registerCache(cache);
  coordinator->startMonitoring(std::make_unique<FakePressureSource>(pressure));
  struct Case {
    MemoryPressure event;
    Trims expected;
  };
  // Critical decides the level whether or not warning is set, warning alone trims at heavy, and an
  // event with neither flag trims nothing.
  const Case cases[] = {
      {.event = {.warning = true, .critical = true}, .expected = {"C:critical"}},
      {.event = {.warning = false, .critical = true}, .expected = {"C:critical"}},
      {.event = {.warning = true, .critical = false}, .expected = {"C:heavy"}},
      {.event = {}, .expected = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    trims.clear();
    pressure(c.event);
    // The handler has returned and nothing is trimmed yet; the work waits for the loop turn below.
    EXPECT_TRUE(trims.empty());
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(trims, c.expected);
  }
  // A coordinator that is gone ignores later events.
  trims.clear();
  // The handler in pressure outlives the coordinator, and the cache is alive too, so an empty list
  // can come only from the missing coordinator.
  coordinator.reset();
  pressure({.critical = true});
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(trims.empty());
}

TEST_F(MemoryCoordinatorTest, resigningActiveTrimsLightOnceHereAndOnceFromTheObserver) {
  auto cache = std::make_shared<RecordingCache>("C", trims);
  coordinator->registerCache(cache);
  std::function<void(MemoryPressure)> second;
  coordinator->startMonitoring(std::make_unique<FakePressureSource>(pressure));
  coordinator->startMonitoring(std::make_unique<FakePressureSource>(second));
  // The second call does not start its source: no handler was stored.
  EXPECT_FALSE(second);

  kf::LogCapture logs;
  // One light trim comes from the direct call and one from the posted notification. Exactly two in
  // all also shows that the second startMonitoring added no further observer.
  coordinator->handleResignActive();
  kf::NotificationCenter::shared().post(std::string(MemoryCoordinator::resignActiveNotification));
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(trims, (Trims{"C:light", "C:light"}));
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "app resigned active → light trim", "trimAll(light) → 1 caches",
                                 "app resigned active → light trim", "trimAll(light) → 1 caches"}));
}

}  // namespace
}  // namespace kestrow::sync
