#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {
namespace {

using markup::FindDirective;
using markup::ItemType;
using markup::PrefixMapping;
using Memo = ResolutionDisplayMemo;

Memo::Key keyOf(std::size_t n, std::optional<ItemType> type = ItemType::task) {
  return {.content = u"item " + kf::toUtf16(std::to_string(n)),
          .itemType = type,
          .appliedProgramToken = 1,
          .configToken = 1};
}

Memo::Value display(kf::TextView text) { return Memo::Display{.text = kf::Text(text)}; }

// A mapping that differs from every other `n` in its raw value.
PrefixMapping mappingNumber(std::size_t n) {
  return PrefixMapping(
      PrefixMapping::Entries{{u"callout:c" + kf::toUtf16(std::to_string(n)), u"!"}});
}

std::vector<PreparedDirective> preparedTerms(std::size_t count) {
  std::vector<FindDirective> directives;
  for (std::size_t i = 0; i < count; ++i) {
    directives.push_back({.searchTerm = u"t" + kf::toUtf16(std::to_string(i)),
                          .replacement = u"x",
                          .lineNumber = 1000});
  }
  return *ResolutionEntryDisplayEnricher::Program::fromDirectives(std::move(directives)).prepared;
}

AppliedMask maskOf(std::initializer_list<std::size_t> positions) {
  AppliedMask mask;
  for (std::size_t i : positions) {
    (i < 64 ? mask.first : mask.second) |= uint64_t{1} << (i % 64);
    ++mask.count;
  }
  return mask;
}

TEST(ResolutionDisplayMemo, sharedAndCopiedValuesAreOneValue) {
  struct Case {
    const char* name;
    std::optional<kf::Text> display;  // nothing for NoMatch
  };
  const Case cases[] = {
      {.name = "display", .display = u"shown text"},
      {.name = "empty display", .display = u""},
      {.name = "no match", .display = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Memo::Value value = c.display ? display(*c.display) : Memo::Value(Memo::NoMatch{});
    Memo copied(4);
    copied.store(keyOf(1), value);
    Memo shared(4);
    const Memo::SharedDisplay box(c.display);
    shared.storeShared(keyOf(1), box);
    // Either way in, either way out: the same value and the same byte estimate.
    for (Memo* memo : {&copied, &shared}) {
      EXPECT_EQ(memo->lookup(keyOf(1)), value);
      const auto found = memo->lookupShared({.content = keyOf(1).content,
                                             .itemType = ItemType::task,
                                             .appliedProgramToken = 1,
                                             .configToken = 1});
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, c.display);
    }
    EXPECT_EQ(copied.entryBytes(), shared.entryBytes());
    // The stored box is the caller's; replacing the entry leaves the caller's text alone.
    EXPECT_TRUE(shared
                    .lookupShared({.content = keyOf(1).content,
                                   .itemType = ItemType::task,
                                   .appliedProgramToken = 1,
                                   .configToken = 1})
                    ->sharesWith(box));
    shared.store(keyOf(1), display(u"replaced"));
    EXPECT_EQ(box, c.display);
    EXPECT_EQ(shared.lookup(keyOf(1)), display(u"replaced"));
  }
}

// The key a shared text makes is the key a copy of that text makes: found by either, replaced
// by either, estimated alike, evicted in the same order; and the memo holds the owner's very
// text, which outlives whatever gave it up.
TEST(ResolutionDisplayMemo, sharedKeyIsTheCopiedKey) {
  const auto sharedKeyOf = [](std::size_t n, std::optional<ItemType> type = ItemType::task) {
    Memo::Key key = keyOf(n, type);
    return Memo::SharedKey{.content = kf::SharedText(std::move(key.content)),
                           .itemType = key.itemType,
                           .appliedProgramToken = key.appliedProgramToken,
                           .configToken = key.configToken};
  };
  struct Case {
    const char* name;
    bool storeShared;    // the first store: through a shared key, else a copied one
    bool replaceShared;  // the second store of the same key
  };
  const Case cases[] = {
      {.name = "shared, then copied", .storeShared = true, .replaceShared = false},
      {.name = "copied, then shared", .storeShared = false, .replaceShared = true},
      {.name = "shared twice", .storeShared = true, .replaceShared = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memo memo(8);
    Memo reference(8);
    const auto store = [&](bool shared, std::size_t n, const Memo::SharedDisplay& box) {
      if (shared) {
        memo.storeShared(sharedKeyOf(n), box);
      } else {
        memo.storeShared(keyOf(n), box);
      }
      reference.storeShared(keyOf(n), box);
    };
    store(c.storeShared, 1, Memo::SharedDisplay(kf::Text(u"first")));
    store(c.replaceShared, 1, Memo::SharedDisplay(kf::Text(u"second")));
    store(c.storeShared, 2, std::nullopt);
    EXPECT_EQ(memo.statistics().entryCount, 2U);
    EXPECT_EQ(memo.entryBytes(), reference.entryBytes());
    EXPECT_EQ(memo.lookup(keyOf(1)), display(u"second"));
    EXPECT_EQ(memo.lookup(Memo::KeyView{.content = keyOf(2).content,
                                        .itemType = ItemType::task,
                                        .appliedProgramToken = 1,
                                        .configToken = 1}),
              Memo::Value(Memo::NoMatch{}));
    // Another type, program or configuration is another key, shared or not.
    EXPECT_FALSE(memo.lookup(keyOf(1, ItemType::heading)).has_value());
    EXPECT_FALSE(memo.lookup(keyOf(1, std::nullopt)).has_value());
    Memo::Key otherProgram = keyOf(1);
    otherProgram.appliedProgramToken = 2;
    EXPECT_FALSE(memo.lookup(otherProgram).has_value());
    // Filling both memos past their capacity drops the same entries.
    for (std::size_t n = 3; n <= 12; ++n) store(c.storeShared, n, std::nullopt);
    for (std::size_t n = 1; n <= 12; ++n) {
      EXPECT_EQ(memo.lookup(keyOf(n)).has_value(), reference.lookup(keyOf(n)).has_value()) << n;
    }
    EXPECT_EQ(memo.entryBytes(), reference.entryBytes());
  }
}

TEST(ResolutionDisplayMemo, keepsTheSharedTextItWasGiven) {
  Memo memo(4);
  auto owner = std::make_shared<const kf::Text>(u"owned item text");
  const kf::Text* text = owner.get();
  memo.storeShared(Memo::SharedKey{.content = kf::SharedText(owner),
                                   .itemType = ItemType::task,
                                   .appliedProgramToken = 1,
                                   .configToken = 1},
                   std::nullopt);
  EXPECT_EQ(owner.use_count(), 2);
  owner.reset();
  // The owner gave the text up; the memo's key still reads it.
  EXPECT_EQ(*text, u"owned item text");
  EXPECT_TRUE(memo.lookup(Memo::Key{.content = u"owned item text",
                                    .itemType = ItemType::task,
                                    .appliedProgramToken = 1,
                                    .configToken = 1})
                  .has_value());
  memo.clearEntries();
  EXPECT_FALSE(memo.lookup(Memo::Key{.content = u"owned item text",
                                     .itemType = ItemType::task,
                                     .appliedProgramToken = 1,
                                     .configToken = 1})
                   .has_value());
}

TEST(ResolutionDisplayMemo, evictsAnEighthOfTheCapacityAtLeastOne) {
  struct Case {
    std::size_t capacity;
    std::size_t evicted;
  };
  const Case cases[] = {{1, 1},  {2, 1},  {7, 1},  {8, 1},   {15, 1},
                        {16, 2}, {23, 2}, {24, 3}, {100, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Memo memo(c.capacity);
    EXPECT_EQ(memo.evictionBatch(), c.evicted);
    for (std::size_t i = 0; i < c.capacity; ++i) memo.store(keyOf(i), Memo::NoMatch{});
    EXPECT_EQ(memo.statistics().entryCount, c.capacity);
    memo.store(keyOf(c.capacity), Memo::NoMatch{});
    EXPECT_EQ(memo.statistics().entryCount, c.capacity - c.evicted + 1);
    // The oldest stores went first; the newest key is always kept.
    for (std::size_t i = 0; i <= c.capacity; ++i) {
      EXPECT_EQ(memo.lookup(keyOf(i)).has_value(), i >= c.evicted) << i;
    }
  }
}

TEST(ResolutionDisplayMemo, byteBudgetDropsTheLeastRecentlyUsedUntilTheNewEntryFits) {
  // keyOf(1) to keyOf(9) have contents of one length, so each NoMatch entry costs the same.
  const std::size_t entry = [] {
    Memo probe(10);
    probe.store(keyOf(1), Memo::NoMatch{});
    return probe.entryBytes();
  }();
  Memo memo(1000, 8 * entry);
  EXPECT_EQ(memo.byteBudget(), 8 * entry);
  for (std::size_t i = 1; i <= 8; ++i) memo.store(keyOf(i), Memo::NoMatch{});
  EXPECT_EQ(memo.entryBytes(), 8 * entry);
  ASSERT_TRUE(memo.lookup(keyOf(1)).has_value());  // now the most recent: 2 is the oldest

  memo.store(keyOf(9), Memo::NoMatch{});
  EXPECT_EQ(memo.statistics().entryCount, 8U);
  EXPECT_EQ(memo.entryBytes(), 8 * entry);
  EXPECT_FALSE(memo.lookup(keyOf(2)).has_value());
  for (std::size_t i : {1, 3, 4, 5, 6, 7, 8, 9})
    EXPECT_TRUE(memo.lookup(keyOf(i)).has_value()) << i;

  // A long display needs room for itself: the oldest go until the entries leave an eighth of
  // the budget free and the new one fits.
  const kf::Text longText(2 * entry / sizeof(char16_t), u'x');
  memo.store(keyOf(10), display(longText));
  EXPECT_LE(memo.entryBytes(), memo.byteBudget());
  EXPECT_TRUE(memo.lookup(keyOf(10)).has_value());
  EXPECT_FALSE(memo.lookup(keyOf(3)).has_value());
  EXPECT_TRUE(memo.lookup(keyOf(9)).has_value());

  // An entry larger than the whole budget is not kept, and costs no other entry.
  const std::size_t before = memo.statistics().entryCount;
  memo.store(keyOf(11), display(kf::Text(8 * entry, u'y')));
  EXPECT_FALSE(memo.lookup(keyOf(11)).has_value());
  EXPECT_EQ(memo.statistics().entryCount, before);

  // Replacing accounts for the new value; clearing forgets every byte.
  const std::size_t held = memo.entryBytes();
  memo.store(keyOf(9), display(u"abcd"));
  EXPECT_EQ(memo.entryBytes(), held + 4 * sizeof(char16_t));
  memo.clearEntries();
  EXPECT_EQ(memo.entryBytes(), 0U);
}

TEST(ResolutionDisplayMemo, findsEveryKeptEntryThroughGrowthAndEvictions) {
  // Far more stores than the capacity: the table grows and is closed up after each eviction,
  // and every kept key must still find its own value, each evicted one nothing.
  for (const std::size_t capacity : {50, 1000, 5000}) {
    SCOPED_TRACE(capacity);
    Memo memo(capacity);
    const std::size_t stores = 3 * capacity + 7;
    const auto valueOf = [](std::size_t i) { return display(kf::toUtf16(std::to_string(i))); };
    for (std::size_t i = 0; i < stores; ++i) memo.store(keyOf(i), valueOf(i));
    const std::size_t held = memo.statistics().entryCount;
    ASSERT_LE(held, capacity);
    ASSERT_GE(held, capacity - memo.evictionBatch());
    for (std::size_t i = 0; i < stores; ++i) {
      if (i < stores - held) {
        EXPECT_EQ(memo.lookup(keyOf(i)), std::nullopt) << i;
      } else {
        EXPECT_EQ(memo.lookup(keyOf(i)), valueOf(i)) << i;
      }
    }
    // Replacing a kept key reaches its own entry.
    memo.store(keyOf(stores - 1), Memo::NoMatch{});
    EXPECT_EQ(memo.lookup(keyOf(stores - 1)), Memo::Value(Memo::NoMatch{}));
    EXPECT_EQ(memo.lookup(keyOf(stores - 2)), valueOf(stores - 2));
  }
}

// The storage grows with the entries and shrinks after an eviction: never more than one
// block's room beyond the entries held, at any count, and every kept entry still found at its
// place across the blocks' edges.
TEST(ResolutionDisplayMemo, storageRoomFollowsTheEntriesHeld) {
  constexpr std::size_t block = 1024;
  for (const std::size_t capacity :
       std::initializer_list<std::size_t>{1, 1023, 1024, 1025, 2 * block + 1, 8 * block}) {
    SCOPED_TRACE(capacity);
    Memo memo(capacity);
    EXPECT_EQ(memo.entryRoom(), 0U);
    const auto valueOf = [](std::size_t i) { return display(kf::toUtf16(std::to_string(i))); };
    for (std::size_t i = 0; i < capacity; ++i) memo.store(keyOf(i), valueOf(i));
    EXPECT_EQ(memo.statistics().entryCount, capacity);
    EXPECT_GE(memo.entryRoom(), capacity);
    EXPECT_LT(memo.entryRoom(), capacity + block);
    // One more store evicts the oldest eighth; the room follows the entries left.
    memo.store(keyOf(capacity), valueOf(capacity));
    const std::size_t held = memo.statistics().entryCount;
    EXPECT_LT(held, capacity + 1);
    EXPECT_GE(memo.entryRoom(), held);
    EXPECT_LT(memo.entryRoom(), held + block);
    for (std::size_t i = 0; i <= capacity; ++i) {
      if (i <= capacity - held) {
        EXPECT_EQ(memo.lookup(keyOf(i)), std::nullopt) << i;
      } else {
        EXPECT_EQ(memo.lookup(keyOf(i)), valueOf(i)) << i;
      }
    }
    memo.clearEntries();
    EXPECT_EQ(memo.entryRoom(), 0U);
    EXPECT_EQ(memo.lookup(keyOf(capacity)), std::nullopt);
  }
}

// A caller that hashes its keys ahead (and asks for their slots meanwhile) stores and finds the
// entries the plain calls do, whichever way each key went in and comes out, through the table's
// growth and evictions; texts of one length that differ in one unit, and the empty text, stay
// apart.
TEST(ResolutionDisplayMemo, hashedCallsMeetThePlainOnes) {
  const std::vector<kf::Text> contents = {u"", u"milk", u"mild", u"item 0", u"item 1"};
  const auto keyAt = [&](std::size_t n) {
    Memo::Key key = keyOf(n);
    if (n < contents.size()) key.content = contents[n];
    return key;
  };
  const auto viewOf = [](const Memo::Key& key) {
    return Memo::KeyView{.content = key.content,
                         .itemType = key.itemType,
                         .appliedProgramToken = key.appliedProgramToken,
                         .configToken = key.configToken};
  };
  const auto boxOf = [](std::size_t n) {
    return n % 3 == 0 ? Memo::SharedDisplay()
                      : Memo::SharedDisplay(u"shown " + kf::toUtf16(std::to_string(n)));
  };
  enum class Way { plain, hashed, hashedShared };
  for (const Way storeWay : {Way::plain, Way::hashed, Way::hashedShared}) {
    SCOPED_TRACE(static_cast<int>(storeWay));
    Memo memo(40);
    memo.prefetchSlot(12345);  // before there is a table: nothing to fetch
    const std::size_t stores = 100;
    for (std::size_t n = 0; n < stores; ++n) {
      Memo::Key key = keyAt(n);
      const std::size_t hash = Memo::hashOf(viewOf(key));
      memo.prefetchSlot(hash);
      memo.prefetchSlot(Memo::hashOf(viewOf(keyAt(n + 1))));
      if (storeWay == Way::plain) {
        memo.storeShared(std::move(key), boxOf(n));
      } else if (storeWay == Way::hashed) {
        memo.storeShared(std::move(key), boxOf(n), hash);
      } else {
        memo.storeShared(Memo::SharedKey{.content = kf::SharedText(key.content),
                                         .itemType = key.itemType,
                                         .appliedProgramToken = key.appliedProgramToken,
                                         .configToken = key.configToken},
                         boxOf(n), hash);
      }
    }
    // The first keys again, which the evictions have dropped, stored the other way round.
    for (std::size_t n = 0; n < contents.size(); ++n) {
      Memo::Key key = keyAt(n);
      const std::size_t hash = Memo::hashOf(viewOf(key));
      if (storeWay == Way::plain) {
        memo.storeShared(std::move(key), boxOf(n), hash);
      } else {
        memo.storeShared(std::move(key), boxOf(n));
      }
    }
    for (std::size_t n = 0; n < stores; ++n) {
      SCOPED_TRACE(n);
      const Memo::Key key = keyAt(n);
      const auto plain = memo.lookupShared(viewOf(key));
      const auto hashed = memo.lookupShared(viewOf(key), Memo::hashOf(viewOf(key)));
      ASSERT_EQ(plain.has_value(), hashed.has_value());
      const bool kept = n < contents.size() || n >= stores - 30;
      if (!kept) continue;
      ASSERT_TRUE(hashed.has_value());
      EXPECT_EQ(std::optional<kf::Text>(*hashed), std::optional<kf::Text>(boxOf(n)));
      EXPECT_TRUE(plain->sharesWith(*hashed));
    }
  }
}

TEST(ResolutionDisplayMemo, capacityOneKeepsOnlyTheLatestKey) {
  Memo memo(1);
  memo.store(keyOf(0), display(u"a"));
  memo.store(keyOf(1), display(u"b"));
  EXPECT_EQ(memo.lookup(keyOf(0)), std::nullopt);
  EXPECT_EQ(memo.lookup(keyOf(1)), display(u"b"));
}

TEST(ResolutionDisplayMemo, hitsAndReplacementsRefreshRecency) {
  Memo memo(16);  // evicts two at a time
  for (std::size_t i = 0; i < 16; ++i) memo.store(keyOf(i), Memo::NoMatch{});
  ASSERT_TRUE(memo.lookup(keyOf(0)).has_value());  // a hit
  memo.store(keyOf(1), display(u"new"));           // a replacement
  memo.store(keyOf(16), Memo::NoMatch{});
  const std::set<std::size_t> gone = {2, 3};
  for (std::size_t i = 0; i <= 16; ++i) {
    EXPECT_EQ(memo.lookup(keyOf(i)).has_value(), !gone.contains(i)) << i;
  }
  EXPECT_EQ(memo.lookup(keyOf(1)), display(u"new"));
}

// The recency of every entry is kept in order however often the access sequence is numbered
// anew: a limit just above the capacity numbers it anew at nearly every access, a limit never
// reached not at all, and each evicts the same least recently used entries.
TEST(ResolutionDisplayMemo, recencyOrderSurvivesRenumberingTheAccesses) {
  for (const uint32_t limit : {17U, 20U, 26U, 1000U}) {
    SCOPED_TRACE(limit);
    Memo memo(16);  // evicts two at a time
    memo.setAccessLimit(limit);
    for (std::size_t i = 0; i < 16; ++i) memo.store(keyOf(i), Memo::NoMatch{});
    for (std::size_t i = 0; i < 10; ++i) ASSERT_TRUE(memo.lookup(keyOf(i)).has_value()) << i;
    memo.store(keyOf(16), Memo::NoMatch{});
    std::set<std::size_t> gone = {10, 11};
    for (std::size_t i = 0; i <= 16; ++i) {
      EXPECT_EQ(memo.lookup(keyOf(i)).has_value(), !gone.contains(i)) << i;
    }
    // The lookups above refreshed every kept entry in key order: 0 and 1 are now the oldest.
    memo.store(keyOf(1), display(u"new"));  // a replacement refreshes too
    memo.store(keyOf(17), Memo::NoMatch{});  // fills the memo
    memo.store(keyOf(18), Memo::NoMatch{});  // evicts
    gone = {0, 2, 10, 11};
    for (std::size_t i = 0; i <= 18; ++i) {
      EXPECT_EQ(memo.lookup(keyOf(i)).has_value(), !gone.contains(i)) << i;
    }
    EXPECT_EQ(memo.lookup(keyOf(1)), display(u"new"));
  }
}

// A token wider than an entry keeps is never cut to fit: such a key is not kept, does not
// replace the key its low bits would name, and is not answered by it.
TEST(ResolutionDisplayMemo, tokensPastThirtyTwoBitsAreNeitherKeptNorTakenForOthers) {
  constexpr uint64_t wide = (uint64_t{1} << 32) + 1;  // its low 32 bits are 1
  struct Case {
    const char* name;
    uint64_t appliedProgramToken;
    uint64_t configToken;
  };
  const Case cases[] = {
      {.name = "program token", .appliedProgramToken = wide, .configToken = 1},
      {.name = "configuration token", .appliedProgramToken = 1, .configToken = wide},
      {.name = "both", .appliedProgramToken = wide, .configToken = wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memo memo(8);
    memo.store(keyOf(0), display(u"narrow"));
    Memo::Key wideKey = keyOf(0);
    wideKey.appliedProgramToken = c.appliedProgramToken;
    wideKey.configToken = c.configToken;
    EXPECT_FALSE(memo.lookup(wideKey).has_value());
    memo.store(wideKey, display(u"wide"));
    memo.storeShared(Memo::SharedKey{.content = kf::SharedText(wideKey.content),
                                     .itemType = wideKey.itemType,
                                     .appliedProgramToken = wideKey.appliedProgramToken,
                                     .configToken = wideKey.configToken},
                     Memo::SharedDisplay(kf::Text(u"wide")));
    EXPECT_EQ(memo.statistics().entryCount, 1U);
    EXPECT_FALSE(memo.lookup(wideKey).has_value());
    EXPECT_EQ(memo.lookup(keyOf(0)), display(u"narrow"));
    // The widest token that fits is kept like any other.
    Memo::Key widest = keyOf(0);
    widest.appliedProgramToken = UINT32_MAX;
    widest.configToken = UINT32_MAX;
    memo.store(widest, display(u"widest"));
    EXPECT_EQ(memo.lookup(widest), display(u"widest"));
    EXPECT_EQ(memo.lookup(keyOf(0)), display(u"narrow"));
  }
}

TEST(ResolutionDisplayMemo, replacingInAFullMemoNeverEvicts) {
  Memo memo(2);
  memo.store(keyOf(0), display(u"a"));
  memo.store(keyOf(1), display(u"b"));
  memo.store(keyOf(0), Memo::NoMatch{});
  EXPECT_EQ(memo.statistics().entryCount, 2U);
  EXPECT_EQ(memo.lookup(keyOf(0)), Memo::Value(Memo::NoMatch{}));
  EXPECT_EQ(memo.lookup(keyOf(1)), display(u"b"));
}

TEST(ResolutionDisplayMemo, everyKeyFieldSeparatesEntries) {
  Memo memo(64);
  const Memo::Key base = keyOf(0);
  Memo::Key otherType = base;
  otherType.itemType = ItemType::bullet;
  Memo::Key noType = base;
  noType.itemType = std::nullopt;
  Memo::Key otherProgram = base;
  otherProgram.appliedProgramToken = 2;
  Memo::Key otherConfig = base;
  otherConfig.configToken = 2;
  Memo::Key otherContent = base;
  otherContent.content += u" ";
  const std::vector<Memo::Key> keys = {base,         otherType,   noType,
                                       otherProgram, otherConfig, otherContent};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    memo.store(keys[i], display(kf::toUtf16(std::to_string(i))));
  }
  EXPECT_EQ(memo.statistics().entryCount, keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(memo.lookup(keys[i]), display(kf::toUtf16(std::to_string(i))));
    const Memo::KeyView view{.content = keys[i].content,
                             .itemType = keys[i].itemType,
                             .appliedProgramToken = keys[i].appliedProgramToken,
                             .configToken = keys[i].configToken};
    EXPECT_EQ(memo.lookup(view), display(kf::toUtf16(std::to_string(i))));
  }
}

TEST(ResolutionDisplayMemo, countsHitsAndMisses) {
  Memo memo(4);
  EXPECT_FALSE(memo.lookup(keyOf(0)).has_value());
  memo.store(keyOf(0), Memo::NoMatch{});
  EXPECT_TRUE(memo.lookup(keyOf(0)).has_value());
  EXPECT_TRUE(memo.lookup(keyOf(0)).has_value());
  const Memo::Statistics statistics = memo.statistics();
  EXPECT_EQ(statistics.hits, 2);
  EXPECT_EQ(statistics.misses, 1);
}

TEST(ResolutionDisplayMemo, internsConfigurationsByRawValueAndSwitch) {
  Memo memo(4);
  const uint64_t first = memo.configToken(PrefixMapping::defaultMapping(), false);
  EXPECT_EQ(first, 1U);
  // A separately built mapping with the same entries is the same configuration.
  const PrefixMapping copy(PrefixMapping::defaultMapping().mapping());
  EXPECT_EQ(memo.configToken(copy, false), first);
  EXPECT_EQ(memo.configToken(PrefixMapping::defaultMapping(), true), 2U);
  EXPECT_EQ(memo.configToken(mappingNumber(0), false), 3U);
  EXPECT_EQ(memo.configToken(PrefixMapping::defaultMapping(), true), 2U);
}

TEST(ResolutionDisplayMemo, configurationPastTheLimitEmptiesMemoAndKeepsCounting) {
  Memo memo(8);
  for (std::size_t n = 0; n < 128; ++n) {
    for (const bool disabled : {false, true}) {
      ASSERT_EQ(memo.configToken(mappingNumber(n), disabled), 2 * n + (disabled ? 2 : 1));
    }
  }
  memo.store(keyOf(0), Memo::NoMatch{});
  ASSERT_EQ(memo.statistics().configCount, 256U);

  EXPECT_EQ(memo.configToken(mappingNumber(128), false), 257U);
  EXPECT_EQ(memo.statistics().entryCount, 0U);
  EXPECT_EQ(memo.statistics().configCount, 1U);
  // A forgotten configuration comes back under a new token, never its old one.
  EXPECT_EQ(memo.configToken(mappingNumber(0), false), 258U);
  EXPECT_EQ(memo.configToken(mappingNumber(128), false), 257U);
}

TEST(ResolutionDisplayMemo, appliedProgramTokensAreExactDespiteFingerprintCollisions) {
  Memo memo(4);
  const std::vector<PreparedDirective> prepared = preparedTerms(70);
  // One fingerprint forced onto different subsets: only the record comparison tells them apart.
  const AppliedFingerprint shared{.first = 7, .second = 9, .count = 2};
  const uint64_t a = memo.appliedProgramToken(shared, maskOf({0, 1}), prepared);
  const uint64_t b = memo.appliedProgramToken(shared, maskOf({0, 65}), prepared);
  const uint64_t c = memo.appliedProgramToken(shared, maskOf({1, 0}), prepared);
  EXPECT_EQ(a, 1U);
  EXPECT_EQ(b, 2U);
  EXPECT_EQ(c, a);  // the same subset, however the mask was built
  EXPECT_EQ(memo.appliedProgramToken(shared, maskOf({0, 65}), prepared), b);
  EXPECT_EQ(memo.statistics().appliedProgramCount, 2);

  // The same directives at other positions of another program are the same list.
  std::vector<PreparedDirective> shifted = preparedTerms(70);
  shifted.erase(shifted.begin() + 2, shifted.begin() + 3);
  EXPECT_EQ(memo.appliedProgramToken(shared, maskOf({0, 64}), shifted), b);
}

TEST(ResolutionDisplayMemo, appliedProgramTableClearsAtItsLimitButEntriesStay) {
  Memo memo(8);
  const std::vector<PreparedDirective> prepared = preparedTerms(128);
  const auto fingerprintOf = [](std::size_t n) {
    return AppliedFingerprint{.first = n, .second = n, .count = 2};
  };
  // 4096 distinct pairs of positions.
  std::vector<AppliedMask> masks;
  for (std::size_t i = 0; i < 128 && masks.size() < 4096; ++i) {
    for (std::size_t j = i + 1; j < 128 && masks.size() < 4096; ++j)
      masks.push_back(maskOf({i, j}));
  }
  for (std::size_t n = 0; n < masks.size(); ++n) {
    ASSERT_EQ(memo.appliedProgramToken(fingerprintOf(n), masks[n], prepared), n + 1);
  }
  Memo::Key old = keyOf(0);
  old.appliedProgramToken = 1;
  memo.store(old, display(u"kept"));

  const AppliedMask fresh = maskOf({126, 127});
  EXPECT_EQ(memo.appliedProgramToken(fingerprintOf(99999), fresh, prepared), 4097U);
  EXPECT_EQ(memo.statistics().appliedProgramCount, 1);
  EXPECT_EQ(memo.lookup(old), display(u"kept"));
  // The first list was forgotten: it is interned again under a new token.
  EXPECT_EQ(memo.appliedProgramToken(fingerprintOf(0), masks[0], prepared), 4098U);
}

TEST(ResolutionDisplayMemo, sharedInstanceIsOneProcessWideMemo) {
  Memo& memo = Memo::shared();
  EXPECT_EQ(&memo, &Memo::shared());
  EXPECT_EQ(memo.capacity(), Memo::sharedCapacity);
  EXPECT_EQ(memo.byteBudget(), Memo::sharedByteBudget);
}

}  // namespace
}  // namespace kestrow::resolution
