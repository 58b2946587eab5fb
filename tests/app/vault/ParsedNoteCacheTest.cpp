/*
 * Exercises ParsedNoteCache with loads that the tests hold open, so that callers, invalidation,
 * removal and cancellation can meet a load midway. A test spawns callers, settles the loop so they
 * reach the loader, acts on the cache, then ends the load and reads the answers from shared slots.
 * The dates in `listed` decide whether a stored note still counts as fresh for `parsedNote`: a
 * later date than the note's mtime, or no date, leads to a load. One test uses real worker threads
 * instead, and the rest cover eviction, counters, generations and entries whose note is built on
 * first read.
 */
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/vault/ParsedNoteCache.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"

namespace kestrow::vault {
namespace {

using NotePointer = ParsedNoteCache::NotePointer;
using LoadResult = ParsedNoteCache::LoadResult;
using LoaderResult = kf::Expected<sync::ParsedNote, kf::FileReadError>;

kf::Date at(double seconds) { return kf::Date{.secondsSinceReference = seconds}; }

// Only the line number is set; the tests tell items apart by it.
std::vector<markup::ProcessedItem> itemsOnLines(std::initializer_list<int64_t> lines) {
  std::vector<markup::ProcessedItem> items;
  for (const int64_t line : lines) items.push_back(markup::ProcessedItem{.lineNumber = line});
  return items;
}

// parsedAt is one second after mtime, so the two cannot be confused: a note made with 10 has mtime
// 10 and parsedAt 11, and only the first equals a listed date of 10.
sync::ParsedNote note(std::u16string_view text, double mtime,
                      std::initializer_list<int64_t> itemLines = {}) {
  sync::ParsedNote parsed;
  parsed.processedItems = itemsOnLines(itemLines);
  parsed.rawText = kf::Text(text);
  parsed.mtime = at(mtime);
  parsed.parsedAt = at(mtime + 1);
  return parsed;
}

// A cache over a note list held in `listed` and a loader whose loads wait until the test
// finishes them, so callers can meet a load while it runs.
class ParsedNoteCacheTest : public ::testing::Test {
 protected:
  // One loader call that is suspended; sending a result through `finish` resumes it.
  struct PendingLoad {
    kf::Text path;
    kf::StreamSender<LoaderResult> finish;
  };

  kf::FakeMainLoopClock loop;
  std::map<kf::Text, kf::Date> listed;
  std::vector<PendingLoad> pending;
  // Counts loader calls, not callers, so a caller that joins a running load leaves it unchanged.
  int loadsStarted = 0;
  // Declared last: the callbacks given to the cache point into this fixture, so the members they
  // use must be initialised before it and destroyed after it.
  std::shared_ptr<ParsedNoteCache> cache = make(ParsedNoteCache::applicationCapacity);

  // Builds a cache whose two callbacks share this fixture's `listed`, `pending` and
  // `loadsStarted`, whatever its capacity. Tests that need an empty or a small cache make their
  // own with it.
  std::shared_ptr<ParsedNoteCache> make(int64_t capacity) {
    return ParsedNoteCache::create(
        capacity,
        [this](kf::Text path) -> kf::Task<LoaderResult> {
          ++loadsStarted;
          auto channel = kf::makeStream<LoaderResult>();
          // The sending end goes to the test and the receiving end stays in this coroutine, which
          // sleeps on it until finishLoad sends.
          pending.push_back({.path = path, .finish = std::move(channel.second)});
          kf::Stream<LoaderResult> stream = std::move(channel.first);
          std::optional<LoaderResult> result = co_await stream.next();
          // The stream ended without a result, as it does when the load is cancelled; the loader
          // has to return something, so it reports an interrupted read.
          if (!result) co_return kf::unexpected(kf::FileReadError{.code = EINTR});
          co_return std::move(*result);
        },
        [this](const kf::Text& path) -> std::optional<kf::Date> {
          const auto found = listed.find(path);
          // No date means the note list does not know the path, which the cache treats differently
          // from an old date.
          if (found == listed.end()) return std::nullopt;
          return found->second;
        });
  }

  // Starts a caller of `parsedNote`; its result lands in the returned slot.
  std::shared_ptr<std::optional<LoadResult>> ask(const kf::Text& path) {
    // The outer optional is empty while the caller waits; the result inside it then holds a note
    // or an error. It is shared because both the test and the coroutine use it.
    auto slot = std::make_shared<std::optional<LoadResult>>();
    // Holds the cache weakly so that a waiting caller does not keep it alive. The cache must still
    // exist when this coroutine starts, since the locked pointer is used unchecked.
    kf::spawnMain([weak = std::weak_ptr(cache), path, slot]() -> kf::Task<void> {
      auto owner = weak.lock();
      kf::Task<LoadResult> request = owner->parsedNote(path);
      // Dropped before the wait, not after it; otherwise the test of the cache's lifetime would
      // pass because of this caller and not because of the load.
      owner.reset();
      *slot = co_await std::move(request);
    });
    return slot;
  }

  // Starts a caller of `parsedNoteToAdopt`, as an editor's first sync asks; its result lands in
  // `answer`.
  struct Adopter {
    std::shared_ptr<std::optional<LoadResult>> answer;
    // Kept so that a test can cancel this caller while it waits, which `ask` gives no way to do.
    kf::TaskHandle task;
  };
  // Works as `ask` does, with the cache held weakly and released before the wait, but also returns
  // the task.
  Adopter askToAdopt(const kf::Text& path) {
    auto slot = std::make_shared<std::optional<LoadResult>>();
    kf::TaskHandle task =
        kf::spawnMain([weak = std::weak_ptr(cache), path, slot]() -> kf::Task<void> {
          auto owner = weak.lock();
          kf::Task<LoadResult> request = owner->parsedNoteToAdopt(path);
          owner.reset();
          *slot = co_await std::move(request);
        });
    return {.answer = slot, .task = std::move(task)};
  }

  // Starts a caller of `processedItems`; the line numbers of its items land in the slot, or the
  // error's code.
  using ItemLines = kf::Expected<std::vector<int64_t>, int>;
  // Copies the line numbers out, so the answer can be compared without the items or the cache.
  std::shared_ptr<std::optional<ItemLines>> askItems(const kf::Text& path) {
    auto slot = std::make_shared<std::optional<ItemLines>>();
    kf::spawnMain([weak = std::weak_ptr(cache), path, slot]() -> kf::Task<void> {
      auto owner = weak.lock();
      kf::Task<ParsedNoteCache::ProcessedItemsResult> request = owner->processedItems(path);
      owner.reset();
      const ParsedNoteCache::ProcessedItemsResult items = co_await std::move(request);
      if (!items) {
        *slot = kf::unexpected(items.error().code);
        co_return;
      }
      std::vector<int64_t> lines;
      for (const markup::ProcessedItem& item : *items) lines.push_back(item.lineNumber);
      *slot = std::move(lines);
    });
    return slot;
  }

  // What a caller of `askItems` was answered; -1 as the error while it waits.
  static ItemLines answered(const std::optional<ItemLines>& slot) {
    return slot ? *slot : ItemLines(kf::unexpected(-1));
  }

  // Ends the oldest load still waiting with `result` (a cancelled load has stopped waiting).
  void finishLoad(const LoaderResult& result) {
    // Sending fails for a load that no longer listens, so such loads are discarded until one
    // accepts. After an invalidation `pending` holds the cancelled load and its retry: the first
    // send fails and the second delivers.
    bool delivered = false;
    while (!delivered && !pending.empty()) {
      delivered = pending.front().finish.send(result);
      pending.erase(pending.begin());
    }
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_TRUE(delivered) << "no load is waiting";
    // Lets the load store its note and its callers resume, so their slots are filled when this
    // returns.
    kf::FakeMainLoopClock::settle();
  }

  // An unanswered caller, a failed load and a null note all give the same marker, so a comparison
  // fails with readable text instead of dereferencing nothing.
  static kf::Text rawText(const std::optional<LoadResult>& slot) {
    if (!slot || !*slot || !**slot) return u"<none>";
    return (**slot)->rawText;
  }
};

TEST_F(ParsedNoteCacheTest, callersOfALoadingNoteShareOneLoadAndThenHitTheFreshEntry) {
  listed[u"A/Plan"] = at(10);
  auto first = ask(u"A/Plan");
  auto second = ask(u"A/Plan");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 1);
  EXPECT_TRUE(cache->isLoading(u"A/Plan"));
  EXPECT_FALSE(first->has_value());

  finishLoad(note(u"plan text", 10));
  ASSERT_TRUE(first->has_value() && first->value());
  ASSERT_TRUE(second->has_value() && second->value());
  // Both callers get the same object, not equal copies.
  EXPECT_EQ(first->value()->get(), second->value()->get());
  // The caller that joined the load counts as neither a miss nor a hit.
  EXPECT_EQ(cache->misses(), 1);
  EXPECT_EQ(cache->hits(), 0);
  EXPECT_FALSE(cache->isLoading(u"A/Plan"));

  // The stored note has mtime 10 and the list says 10, so this one is answered from the cache.
  auto third = ask(u"A/Plan");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 1);
  EXPECT_EQ(rawText(*third), u"plan text");
  EXPECT_EQ(cache->hits(), 1);
}

TEST_F(ParsedNoteCacheTest, aStaleEntryIsLoadedAgainWhileCachedNoteStillGivesIt) {
  cache->store(note(u"old", 10), u"Plan");
  listed[u"Plan"] = at(20);
  auto asked = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 1);
  // The stored mtime is 10 and the listed date 20, so freshNote refuses the entry. cachedNote does
  // not look at the date and still returns the old text.
  EXPECT_EQ(cache->freshNote(u"Plan"), nullptr);
  ASSERT_NE(cache->cachedNote(u"Plan"), nullptr);
  EXPECT_EQ(cache->cachedNote(u"Plan")->rawText, u"old");

  finishLoad(note(u"new", 20));
  EXPECT_EQ(rawText(*asked), u"new");
  ASSERT_NE(cache->freshNote(u"Plan"), nullptr);
  EXPECT_EQ(cache->freshNote(u"Plan")->rawText, u"new");
}

TEST_F(ParsedNoteCacheTest, aPathTheNoteListDoesNotKnowIsLoadedEveryTime) {
  // Without a listed date the entry stored in round 1 cannot answer round 2. Callers within a
  // round still share one load, so four calls make two loads and two misses.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto first = ask(u"Loose");
    auto second = ask(u"Loose");
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(loadsStarted, round);
    finishLoad(note(u"loose", 5));
    EXPECT_EQ(rawText(*first), u"loose");
    EXPECT_EQ(rawText(*second), u"loose");
  }
  EXPECT_EQ(cache->misses(), 2);
  EXPECT_EQ(cache->hits(), 0);
}

TEST_F(ParsedNoteCacheTest, invalidatingDuringALoadStoresNothingAndItsCallersRetryOnce) {
  listed[u"Plan"] = at(10);
  cache->store(note(u"other", 1), u"Other");
  auto first = ask(u"Plan");
  auto second = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  // Cancels the running load and drops the stored entries, the unrelated one included.
  cache->invalidateAll();
  EXPECT_EQ(cache->count(), 0);
  // Lets the cancelled load end and both callers start again; neither has been answered yet.
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(first->has_value());
  EXPECT_EQ(cache->count(), 0);
  EXPECT_EQ(loadsStarted, 2);  // one retry starts the new load, the other joins it
  EXPECT_EQ(cache->misses(), 2);

  // The cancelled load is still first in `pending`; finishLoad skips it and answers the retry.
  finishLoad(note(u"after the change", 10));
  for (const auto& slot : {first, second}) EXPECT_EQ(rawText(*slot), u"after the change");
  EXPECT_EQ(cache->freshNote(u"Plan")->rawText, u"after the change");
  EXPECT_EQ(cache->hits(), 0);
}

TEST_F(ParsedNoteCacheTest, aCallerWhoseRetryIsCancelledTooFailsWithACancellation) {
  auto asked = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  cache->invalidateAll();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 2);
  // The first cancellation used up the caller's one retry, so this one reaches it as an error and
  // no third load starts.
  cache->invalidateAll();
  kf::FakeMainLoopClock::settle();
  ASSERT_TRUE(asked->has_value());
  ASSERT_FALSE(asked->value());
  EXPECT_TRUE(ParsedNoteCache::isCancellation(asked->value().error()));
  EXPECT_EQ(loadsStarted, 2);
  EXPECT_EQ(cache->count(), 0);
}

// A worker blocked until the test opens the gate: a load whose loader does not stop when the
// load is cancelled, as a parse on the worker pool does not.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool isOpen = false;
  // The flag is tested before sleeping and after each wake-up, so a worker that arrives after the
  // gate opened does not block, and a spurious wake-up does not let one through.
  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [this] { return isOpen; });
  }
  void open() {
    {
      // The flag changes under the lock, so a worker cannot test it, find it closed and then miss
      // the notification before it sleeps.
      std::lock_guard lock(mutex);
      isOpen = true;
    }
    opened.notify_all();
  }
};

TEST(ParsedNoteCacheOnWorkers, aCallerDuringACancelledLoadJoinsItSoAPathNeverHasTwoLoads) {
  // Shared, because the loader and the work it sends to a background thread each keep their own
  // reference.
  auto gate = std::make_shared<Gate>();
  int loadsStarted = 0;
  int loadsRunning = 0;
  int mostAtOnce = 0;
  auto cache = ParsedNoteCache::create(
      4,
      [&, gate](kf::Text) -> kf::Task<LoaderResult> {
        ++loadsStarted;
        // Records the highest number of loads running together; it would reach 2 if a new load
        // began before the cancelled one ended.
        mostAtOnce = std::max(mostAtOnce, ++loadsRunning);
        auto work = [gate] {
          gate->wait();
          return 0;
        };
        (void)co_await kf::onBackground(kf::TaskPriority::utility, work);
        --loadsRunning;
        co_return note(u"read after the gate", 1);
      },
      [](const kf::Text&) -> std::optional<kf::Date> { return at(1); });
  std::vector<std::shared_ptr<std::optional<LoadResult>>> slots;
  auto ask = [&] {
    auto slot = std::make_shared<std::optional<LoadResult>>();
    slots.push_back(slot);
    kf::spawnMain([cache, slot]() -> kf::Task<void> { *slot = co_await cache->parsedNote(u"P"); });
  };
  ask();
  // Real threads are involved, so the loop is turned until the loader has started, for at most 10
  // s. Invalidating earlier would find no load to cancel.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return loadsStarted == 1; }, 10.0));
  cache->invalidateAll();
  ask();  // joins the cancelled load, which is still waiting for its worker
  (void)kf::turnMainLoopUntil([] { return false; }, 0.05);
  // The loop was turned for 50 ms to give a second load, had one been started, time to show.
  EXPECT_EQ(loadsStarted, 1);

  gate->open();
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return slots[0]->has_value() && slots[1]->has_value(); }, 10.0));
  // Once the gate opens the cancelled load ends, and both callers retry on one new load. The gate
  // stays open, so that load does not block.
  EXPECT_EQ(loadsStarted, 2);
  EXPECT_EQ(mostAtOnce, 1);
  for (const auto& slot : slots) {
    ASSERT_TRUE(slot->value());
    EXPECT_EQ(slot->value().value()->rawText, u"read after the gate");
  }
  EXPECT_EQ(cache->misses(), 2);
}

TEST_F(ParsedNoteCacheTest, aFailedLoadFailsEveryCallerAndKeepsTheStaleEntry) {
  cache->store(note(u"old", 1), u"Plan");
  listed[u"Plan"] = at(2);
  auto first = ask(u"Plan");
  auto second = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  const kf::FileReadError denied{.code = EACCES, .message = "denied"};
  finishLoad(kf::unexpected(denied));
  for (const auto& slot : {first, second}) {
    ASSERT_TRUE(slot->has_value());
    ASSERT_FALSE(slot->value());
    EXPECT_EQ(slot->value().error(), denied);
  }
  // A failed load leaves the earlier entry in place, though it is stale.
  EXPECT_EQ(cache->cachedNote(u"Plan")->rawText, u"old");
  EXPECT_FALSE(cache->isLoading(u"Plan"));

  // The failure itself is not remembered: the next caller starts a new load instead of getting the
  // old error.
  auto again = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 2);
}

TEST_F(ParsedNoteCacheTest, aRemovedPathIsStoredWhenItsLoadEnds) {
  listed[u"Plan"] = at(3);
  cache->store(note(u"old", 1), u"Plan");
  auto asked = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  // Unlike invalidateAll, this drops the entry but leaves the running load alone, so its caller
  // needs no retry and its note is stored.
  cache->remove(u"Plan");
  EXPECT_EQ(cache->cachedNote(u"Plan"), nullptr);
  finishLoad(note(u"new", 3));
  EXPECT_EQ(rawText(*asked), u"new");
  EXPECT_EQ(cache->freshNote(u"Plan")->rawText, u"new");
}

TEST_F(ParsedNoteCacheTest, aLoadKeepsItsCacheAliveUntilItsCallersHaveTheNote) {
  auto asked = ask(u"Plan");
  // The caller must have started and taken hold of the cache before the test lets go of it below.
  kf::FakeMainLoopClock::settle();
  std::weak_ptr<ParsedNoteCache> weak = cache;
  cache.reset();
  // The fixture's reference is gone and the caller released its own, so the load is what keeps the
  // cache alive.
  EXPECT_FALSE(weak.expired());
  finishLoad(note(u"plan", 1));
  EXPECT_EQ(rawText(*asked), u"plan");
  EXPECT_TRUE(weak.expired());
}

TEST_F(ParsedNoteCacheTest, aCancelledCallerFailsWithoutStoppingTheLoad) {
  auto slot = std::make_shared<std::optional<LoadResult>>();
  // Spawned here and not through `ask`, because the test needs the task in order to cancel it.
  kf::TaskHandle caller = kf::spawnMain(
      [cache = cache, slot]() -> kf::Task<void> { *slot = co_await cache->parsedNote(u"Plan"); });
  auto other = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  // Ends this caller's wait only; the load goes on for the other caller, so one load is enough.
  caller.cancel();
  kf::FakeMainLoopClock::settle();
  ASSERT_TRUE(slot->has_value());
  EXPECT_TRUE(ParsedNoteCache::isCancellation(slot->value().error()));
  finishLoad(note(u"plan", 1));
  EXPECT_EQ(rawText(*other), u"plan");
  EXPECT_EQ(loadsStarted, 1);
}

TEST_F(ParsedNoteCacheTest, aNewPathEvictsTheSmallestStampAndCachedNoteReadsDoNotRenewIt) {
  struct Case {
    const char* title;
    // How note "0" is read after the 64 stores, before the 65th.
    void (*read)(ParsedNoteCache&);
    // Whether "0" is still there after the 65th store. If it is, "1" has become the oldest entry
    // and was evicted in its place.
    bool zeroSurvives;
  };
  // None of these paths is in `listed`, so the second case also shows that freshNote renews the
  // stamp without a listed date.
  const Case cases[] = {
      {"read through cachedNote", [](ParsedNoteCache& c) { (void)c.cachedNote(u"0"); }, false},
      {"read through freshNote", [](ParsedNoteCache& c) { (void)c.freshNote(u"0"); }, true},
      {"stored again", [](ParsedNoteCache& c) { c.store(note(u"again", 0), u"0"); }, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    // A new cache for each case, so stamps and entries of one case cannot affect the next.
    auto fresh = make(ParsedNoteCache::applicationCapacity);
    // Fills the cache to its 64 places in order, which gives "0" the smallest stamp and "1" the
    // next.
    for (int index = 0; index < 64; ++index) {
      fresh->store(note(u"n", 0), kf::toUtf16(std::to_string(index)));
    }
    test.read(*fresh);
    fresh->store(note(u"n", 0), u"64");
    EXPECT_EQ(fresh->count(), 64);
    EXPECT_EQ(fresh->cachedNote(u"0") != nullptr, test.zeroSurvives);
    EXPECT_EQ(fresh->cachedNote(u"1") != nullptr, !test.zeroSurvives);
    EXPECT_NE(fresh->cachedNote(u"64"), nullptr);
  }
}

TEST_F(ParsedNoteCacheTest, replacingAnEntryOfAFullCacheEvictsNothing) {
  auto small = make(2);
  small->store(note(u"a", 0), u"a");
  small->store(note(u"b", 0), u"b");
  // The path is already present, so no place is needed; evicting first would have lost "a".
  small->store(note(u"b2", 0), u"b");
  EXPECT_EQ(small->count(), 2);
  EXPECT_NE(small->cachedNote(u"a"), nullptr);
  EXPECT_EQ(small->cachedNote(u"b")->rawText, u"b2");
}

TEST_F(ParsedNoteCacheTest, composedAndDecomposedPathsAreTwoEntries) {
  // Both spellings look the same but differ in code units: a single U+00E9 against an e followed
  // by U+0301. Keys are compared as written, without normalising.
  listed[u"Caf\u00e9"] = at(4);
  listed[u"Cafe\u0301"] = at(4);
  cache->store(note(u"composed", 4), u"Caf\u00e9");
  // The listed date would match the stored note, so only the difference in the key can make this
  // null.
  EXPECT_EQ(cache->freshNote(u"Cafe\u0301"), nullptr);
  cache->store(note(u"decomposed", 4), u"Cafe\u0301");
  EXPECT_EQ(cache->count(), 2);
  EXPECT_EQ(cache->freshNote(u"Caf\u00e9")->rawText, u"composed");
  EXPECT_EQ(cache->freshNote(u"Cafe\u0301")->rawText, u"decomposed");
}

TEST_F(ParsedNoteCacheTest, countsHitsAndMissesOfCachedNoteAndNothingOfFreshNote) {
  cache->store(note(u"x", 1), u"Plan");
  (void)cache->cachedNote(u"Plan");
  (void)cache->cachedNote(u"Nothing");
  (void)cache->freshNote(u"Plan");
  (void)cache->freshNote(u"Nothing");
  // One hit and one miss come from the two cachedNote calls; the two freshNote calls add nothing.
  // Invalidating drops the entries but keeps the totals.
  EXPECT_EQ(cache->hits(), 1);
  EXPECT_EQ(cache->misses(), 1);
  cache->invalidateAll();
  EXPECT_EQ(cache->hits(), 1);
  EXPECT_EQ(cache->misses(), 1);
  // Comes last because this lookup is itself counted as a miss.
  EXPECT_EQ(cache->cachedNote(u"Plan"), nullptr);
}

TEST_F(ParsedNoteCacheTest, countReadCountsAsCachedNoteAndLeavesADeferredEntryUnbuilt) {
  // Counts how often the cache calls the builder, which shows whether a read needed the whole
  // note.
  int builds = 0;
  (void)cache->storeDeferred(
      [&builds] {
        ++builds;
        return std::make_shared<const sync::ParsedNote>(note(u"open", 1));
      },
      {}, at(1), u"Open");
  cache->store(note(u"x", 1), u"Plan");
  cache->countRead(u"Open");
  cache->countRead(u"Plan");
  cache->countRead(u"Nothing");
  // Open and Plan are hits whether or not their note has been built; the unknown path is the miss.
  EXPECT_EQ(cache->hits(), 2);
  EXPECT_EQ(cache->misses(), 1);
  EXPECT_EQ(builds, 0);
  // The first read still builds the note.
  ASSERT_NE(cache->cachedNote(u"Open"), nullptr);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(cache->hits(), 3);
}

TEST_F(ParsedNoteCacheTest, everyStoredEntryHasANewGenerationGivenOnlyWhileItIsFresh) {
  EXPECT_FALSE(cache->freshGeneration(u"Plan"));
  listed[u"Plan"] = at(1);
  cache->store(note(u"x", 1), u"Plan");
  const std::optional<uint64_t> stored = cache->freshGeneration(u"Plan");
  ASSERT_TRUE(stored);
  // Asking again does not change the number; only storing a new entry does.
  EXPECT_EQ(cache->freshGeneration(u"Plan"), stored);

  const uint64_t deferred = cache->storeDeferred(
      [] { return std::make_shared<const sync::ParsedNote>(note(u"y", 1)); }, {}, at(1), u"Plan");
  // Storing over the same path replaces the entry but gives it a new number, so a holder of the
  // old number can tell that the note changed.
  EXPECT_NE(deferred, *stored);
  EXPECT_EQ(cache->freshGeneration(u"Plan"), deferred);
  EXPECT_EQ(cache->count(), 1);

  // A load's entry is a new one too; a stale entry has none.
  cache->remove(u"Plan");
  const auto slot = ask(u"Plan");
  kf::FakeMainLoopClock::settle();
  finishLoad(note(u"z", 1));
  ASSERT_EQ(rawText(*slot), u"z");
  const std::optional<uint64_t> loaded = cache->freshGeneration(u"Plan");
  ASSERT_TRUE(loaded);
  EXPECT_NE(*loaded, deferred);
  // Only the listed date moves; the note stays stored, yet it stops having a generation because it
  // is no longer fresh.
  listed[u"Plan"] = at(2);
  EXPECT_FALSE(cache->freshGeneration(u"Plan"));
}

TEST_F(ParsedNoteCacheTest, processedItemsOfADeferredEntryLeaveItUnbuiltAndOthersComeAsLoaded) {
  listed[u"Open"] = at(1);
  int builds = 0;
  (void)cache->storeDeferred(
      [&builds] {
        ++builds;
        return std::make_shared<const sync::ParsedNote>(note(u"open", 1, {0, 1, 2}));
      },
      itemsOnLines({0, 1, 2}), at(1), u"Open");
  // The items were handed over next to the builder, so they can be answered without calling it;
  // the read still counts as a hit.
  const auto deferred = askItems(u"Open");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(answered(*deferred), ItemLines(std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(cache->hits(), 1);
  ASSERT_NE(cache->freshNote(u"Open"), nullptr);
  EXPECT_EQ(builds, 1);

  // A path without a fresh entry is loaded, and its load stored, as `parsedNote` does.
  listed[u"Other"] = at(3);
  cache->store(note(u"stale", 2, {9}), u"Other");
  const auto loaded = askItems(u"Other");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(loadsStarted, 1);
  finishLoad(note(u"fresh", 3, {4, 7}));
  EXPECT_EQ(answered(*loaded), ItemLines(std::vector<int64_t>{4, 7}));
  ASSERT_NE(cache->freshNote(u"Other"), nullptr);
  EXPECT_EQ(cache->freshNote(u"Other")->rawText, u"fresh");

  // A failed load fails the reader with the loader's error.
  listed[u"Gone"] = at(5);
  const auto failed = askItems(u"Gone");
  kf::FakeMainLoopClock::settle();
  finishLoad(kf::unexpected(kf::FileReadError{.code = ENOENT}));
  EXPECT_EQ(answered(*failed), ItemLines(kf::unexpected(ENOENT)));
}

// A note as the loader gives it: with the state its resolve left, to be adopted.
sync::ParsedNote withResolveState(sync::ParsedNote parsed) {
  // The state sits in a slot of its own, so it can be given up while the note and its slot stay in
  // place.
  parsed.resolveState =
      std::make_shared<sync::ParsedNote::ResolveStateSlot>(sync::ParsedNote::ResolveStateSlot{
          .state = std::make_shared<resolution::IncrementalResolveState>()});
  return parsed;
}

// The state is as large as the note's tree: a load keeps it only for a caller still waiting to
// adopt the note, never for a preview, the rendered pane or the load ahead alone.
TEST_F(ParsedNoteCacheTest, aLoadKeepsItsResolveStateOnlyForACallerThatAdoptsTheNote) {
  enum class Caller { reads, adopts, adoptsButIsCancelled };
  struct Case {
    const char* name;
    std::vector<Caller> callers;
    bool kept;
  };
  const Case cases[] = {
      {.name = "a reader alone", .callers = {Caller::reads}, .kept = false},
      {.name = "an adopter alone", .callers = {Caller::adopts}, .kept = true},
      {.name = "an adopter joining a reader's load",
       .callers = {Caller::reads, Caller::adopts},
       .kept = true},
      {.name = "an adopter cancelled before the load ends",
       .callers = {Caller::adoptsButIsCancelled, Caller::reads},
       .kept = false},
  };
  int index = 0;
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case gets its own path, from "Note a" to "Note d", so no case finds an entry stored by
    // an earlier one.
    const kf::Text path = u"Note " + kf::Text(1, static_cast<char16_t>(u'a' + index++));
    listed[path] = at(1);
    std::vector<std::shared_ptr<std::optional<LoadResult>>> answers;
    std::vector<kf::TaskHandle> cancelled;
    for (const Caller caller : testCase.callers) {
      if (caller == Caller::reads) {
        answers.push_back(ask(path));
        continue;
      }
      Adopter adopter = askToAdopt(path);
      if (caller == Caller::adoptsButIsCancelled) {
        // The task is kept to be cancelled later. Its answer is left out because the checks below
        // expect a note in each one.
        cancelled.push_back(std::move(adopter.task));
      } else {
        answers.push_back(adopter.answer);
      }
    }
    // The first settle lets the adopter join the load before it is cancelled; the second lets the
    // load learn that it has gone, before the result arrives.
    kf::FakeMainLoopClock::settle();
    for (const kf::TaskHandle& task : cancelled) task.cancel();
    kf::FakeMainLoopClock::settle();
    finishLoad(withResolveState(note(u"text", 1)));

    const NotePointer stored = cache->cachedNote(path);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->resolveState, nullptr);
    // The slot itself is there in either case; what differs is whether it still holds a state.
    EXPECT_EQ(stored->resolveState->state != nullptr, testCase.kept);
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer->has_value() && answer->value());
      // Callers share the stored object, so the state is kept or dropped for all of them together:
      // a reader whose load an adopter joined gets a note with its state.
      EXPECT_EQ(answer->value()->get(), stored.get());
    }
  }

  // A note stored before an adopter asks has given its state up already.
  const Adopter late = askToAdopt(u"Note a");
  kf::FakeMainLoopClock::settle();
  ASSERT_TRUE(late.answer->has_value() && late.answer->value());
  EXPECT_EQ(late.answer->value()->get()->resolveState->state, nullptr);
  // One load for each of the four cases; the late adopter was answered from the fresh entry and
  // did not start a load to get a state back.
  EXPECT_EQ(loadsStarted, 4);
}

}  // namespace
}  // namespace kestrow::vault
