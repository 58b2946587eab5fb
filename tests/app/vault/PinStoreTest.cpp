/*
 * Exercises pin state at two levels: pure functions that take a state and return a new one, and a
 * store that loads and saves that state as JSON in a temporary vault. A path moves between two
 * maps, entries while pinned and tombstones once unpinned, and the first tests follow it through
 * pin, unpin and migrate. The format test fixes the exact bytes written, and the store tests cover
 * what loading rejects, what saving prunes and the echo record left with the shared tracker. Dates
 * derive from fixed instants, so no result depends on the real time.
 */
#include <gtest/gtest.h>

#include "app/vault/PinStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Iso8601.h"
#include "tests/app/vault/TestSupport.h"

namespace {

using kestrow::vault::PinState;
using kestrow::vault::PinStore;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

// Dereferences the parse result without a check, so pass only literals that are known to parse.
kf::Date at(std::string_view iso) { return *kf::parseIso8601(iso); }

const kf::Date march = at("2025-03-01T09:30:00Z");

// Builds one pin per given order under the distinct keys "Note 0", "Note 1" and so on, so equal
// orders don't collapse into one map entry. A nullopt makes a pin without an order.
PinState withOrders(std::initializer_list<std::optional<int64_t>> orders) {
  PinState state;
  int index = 0;
  for (const auto& order : orders) {
    state.entries[u"Note " + kf::toUtf16(std::to_string(index++))] = {.pinnedAt = march,
                                                                      .order = order};
  }
  return state;
}

TEST(PinState, aNewPinRanksAfterEveryOrderedPin) {
  struct Case {
    const char* name;
    PinState state;
    std::optional<int64_t> given;
    int64_t expected;
  };
  // The next order is the highest existing one plus one: orders 1, 2 and 5 give 6, and the gap at
  // 3 is not filled. Pins without an order don't count, so a state with only those starts at 1. A
  // given order is used as it is, even below the highest. At INT64_MAX the result stays there,
  // because adding one would overflow.
  const Case cases[] = {
      {.name = "first pin", .state = PinState::empty(), .expected = 1},
      {.name = "gaps and an unordered pin",
       .state = withOrders({1, 2, 5, std::nullopt}),
       .expected = 6},
      {.name = "only unordered pins",
       .state = withOrders({std::nullopt, std::nullopt}),
       .expected = 1},
      {.name = "given order", .state = withOrders({7}), .given = 3, .expected = 3},
      {.name = "largest order", .state = withOrders({INT64_MAX}), .expected = INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pinned = PinState::pin(u"Inbox", march, c.given, c.state);
    ASSERT_TRUE(PinState::isPinned(u"Inbox", pinned.entries));
    EXPECT_EQ(pinned.entries.at(u"Inbox"),
              (PinState::Pinned{.pinnedAt = march, .order = c.expected}));
  }
}

TEST(PinState, pinUnpinAndMigrateKeepEachPathInOneMap) {
  const kf::Date later = march.addingSeconds(60);
  // Each call returns a new state, so the result has to be assigned back for the next step to
  // build on it.
  auto state = PinState::pin(u"Inbox", march, std::nullopt, PinState::empty());
  state = PinState::unpin(u"Inbox", later, state);
  EXPECT_TRUE(state.entries.empty());
  EXPECT_EQ(state.tombstones.at(u"Inbox"), PinState::Unpinned{later});
  // Pinning again must drop the tombstone. If it stayed, the path would be in both maps and a
  // reader could not tell whether it is pinned.
  state = PinState::pin(u"Inbox", later, std::nullopt, state);
  EXPECT_TRUE(state.tombstones.empty());

  // Moving a pin keeps its date and order, leaves a tombstone behind and clears the target's.
  state = PinState::pin(u"A", march, 4, state);
  state = PinState::unpin(u"B", march, state);
  // Kept in a separate variable because the checks further down migrate from the unmoved state,
  // where A is pinned and B has a tombstone.
  const auto moved = PinState::migrate(u"A", u"B", later, state);
  EXPECT_FALSE(PinState::isPinned(u"A", moved.entries));
  EXPECT_EQ(moved.entries.at(u"B"), (PinState::Pinned{.pinnedAt = march, .order = 4}));
  EXPECT_EQ(moved.tombstones.at(u"A"), PinState::Unpinned{later});
  EXPECT_FALSE(moved.tombstones.contains(u"B"));

  // Nothing to move: unchanged, no tombstone.
  EXPECT_EQ(PinState::migrate(u"A", u"A", later, state), state);
  EXPECT_EQ(PinState::migrate(u"Nope", u"C", later, state), state);
  // Paths are one key under canonical equivalence.
  EXPECT_EQ(PinState::migrate(u"Caf\u00E9", u"Cafe\u0301", later,
                              PinState::pin(u"Caf\u00E9", march, 1, PinState::empty())),
            PinState::pin(u"Caf\u00E9", march, 1, PinState::empty()));
  // The lookup finds the pin too: a key stored with the composed letter is found by its decomposed
  // spelling.
  EXPECT_TRUE(PinState::isPinned(u"Cafe\u0301", PinState::pin(u"Caf\u00E9", march, 1, {}).entries));
}

TEST(PinState, writesTheFileFormatAndReadsItBack) {
  PinState state;
  // The extra 0.75 seconds are there to be lost: 09:30:00.75 is written as 09:30:00Z, cut to the
  // whole second and not rounded up to 09:30:01.
  state.entries[u"Projects/Plan"] = {.pinnedAt = march.addingSeconds(0.75), .order = 2};
  state.entries[u"Inbox"] = {.pinnedAt = march};
  state.tombstones[u"Old"] = {.unpinnedAt = at("2025-02-01T00:00:00Z")};
  // The text is compared byte for byte: keys in sorted order at each level, slashes escaped, and
  // no "order" key for a pin without one. Any change in the encoder's spacing or key order shows
  // up here.
  const std::string expected = R"({
  "entries" : {
    "Inbox" : {
      "pinnedAt" : "2025-03-01T09:30:00Z"
    },
    "Projects\/Plan" : {
      "order" : 2,
      "pinnedAt" : "2025-03-01T09:30:00Z"
    }
  },
  "tombstones" : {
    "Old" : {
      "unpinnedAt" : "2025-02-01T00:00:00Z"
    }
  },
  "version" : 1
})";
  ASSERT_EQ(state.encode(), expected);
  const auto read = PinState::decode(expected);
  ASSERT_TRUE(read);
  // Equal to march and not to march plus 0.75 seconds, so a state with fractional dates does not
  // survive a round trip unchanged.
  EXPECT_EQ(read->entries.at(u"Projects/Plan").pinnedAt, march);
  // The unescaped spelling and a null order read the same.
  const auto plain = PinState::decode(
      R"({"version": 0, "entries": {"Projects/Plan": {"pinnedAt": "2025-03-01T09:30:00Z",
         "order": null, "extra": 1}}, "tombstones": {}, "other": true})");
  ASSERT_TRUE(plain);
  // An older version number is accepted and kept as read, not raised to 1. Unknown keys, both at
  // the top level and inside an entry, are ignored.
  EXPECT_EQ(plain->version, 0);
  EXPECT_EQ(plain->entries.at(u"Projects/Plan"), PinState::Pinned{.pinnedAt = march});
}

TEST(PinStore, rejectsMalformedFilesAndNewerVersionsWithALogLine) {
  struct Case {
    const char* name;
    const char* json;
    const char* logged;
  };
  // One bad value rejects the whole file. Dates must be whole seconds ending in Z, so both ".5Z"
  // and "+01:00" fail although they are valid ISO 8601. The version 2 file is well formed and is
  // refused for its number alone, with its own message.
  const Case cases[] = {
      {.name = "no tombstones",
       .json = R"({"version": 1, "entries": {}})",
       .logged = "Failed to decode pins.json: "},
      {.name = "fraction of a second",
       .json = R"({"version": 1, "tombstones": {},
                   "entries": {"A": {"pinnedAt": "2025-03-01T09:30:00.5Z"}}})",
       .logged = "Failed to decode pins.json: "},
      {.name = "offset instead of Z",
       .json = R"({"version": 1, "tombstones": {},
                   "entries": {"A": {"pinnedAt": "2025-03-01T09:30:00+01:00"}}})",
       .logged = "Failed to decode pins.json: "},
      {.name = "order with a fraction",
       .json = R"({"version": 1, "tombstones": {},
                   "entries": {"A": {"pinnedAt": "2025-03-01T09:30:00Z", "order": 1.5}}})",
       .logged = "Failed to decode pins.json: "},
      {.name = "not JSON", .json = "pins", .logged = "Failed to decode pins.json: "},
      {.name = "newer version",
       .json = R"({"version": 2, "entries": {}, "tombstones": {}})",
       .logged = "pins.json version 2 exceeds known max 1; ignoring"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder vault;
    const auto url = vault.path() / ".kestrow" / "pins.json";
    put(url, c.json);
    // No tracker is needed here because this store only loads.
    const PinStore store(url, nullptr);
    // Capturing starts right before the load, so the single entry counted below comes from load()
    // alone.
    kf::LogCapture capture;
    EXPECT_EQ(store.load(), PinState::empty());
    const auto entries = capture.entries();
    // An ASSERT, since the lines below index the first entry and must not run on an empty list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "PinStore");
    EXPECT_EQ(entries[0].level, kf::LogLevel::error);
    EXPECT_TRUE(entries[0].message.starts_with(c.logged)) << entries[0].message;
    // The read leaves the file alone.
    EXPECT_EQ(contents(url), c.json);
  }
}

TEST(PinStore, savePrunesOldTombstonesFromTheFileOnlyAndRecordsTheWrite) {
  TempFolder vault;
  const auto url = vault.path() / ".kestrow" / "pins.json";
  // The clock stands still at march, which makes the tombstone ages below exact to the second.
  kf::FakeClock clock(march);
  auto tracker = std::make_shared<WriteEchoTracker>(clock);
  const PinStore store(url, tracker, clock);
  // With no file on disk yet, loading gives the empty state.
  EXPECT_EQ(store.load(), PinState::empty());

  auto state = PinState::pin(u"Inbox", march, std::nullopt, store.load());
  constexpr double day = 86'400;
  // The limit is 30 days, or 2,592,000 seconds. "Almost" is 2,591,940 seconds old and stays,
  // "Expired" is exactly at the limit and goes, and "Future", dated a day ahead of the clock,
  // stays.
  state.tombstones[u"Almost"] = {.unpinnedAt = march.addingSeconds(-(30 * day - 60))};
  state.tombstones[u"Expired"] = {.unpinnedAt = march.addingSeconds(-30 * day)};
  state.tombstones[u"Future"] = {.unpinnedAt = march.addingSeconds(day)};
  // A copy to compare with after the save: pruning applies to what is written, and the caller's
  // state keeps its expired tombstone.
  const PinState before = state;
  ASSERT_TRUE(store.save(state));
  EXPECT_EQ(state, before);

  const auto loaded = store.load();
  EXPECT_EQ(loaded.entries, state.entries);
  EXPECT_EQ(loaded.entries.at(u"Inbox").order, 1);
  EXPECT_TRUE(loaded.tombstones.contains(u"Almost"));
  EXPECT_FALSE(loaded.tombstones.contains(u"Expired"));
  EXPECT_TRUE(loaded.tombstones.contains(u"Future"));
  // The bytes now on disk must match what save() reported to the tracker. The string from
  // contents() lives until the end of the full expression, so the view into it is valid during the
  // call.
  EXPECT_TRUE(tracker->isEcho(url, std::string_view(contents(url))));
}

}  // namespace
