#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/SharedText.h"

namespace kf {
namespace {

TEST(SharedText, readsAndComparesLikeTheTextItHolds) {
  const SharedText milk = kf::Text(u"buy milk");
  const SharedText copy = milk;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(milk));
  EXPECT_EQ(&copy.text(), &milk.text());
  EXPECT_EQ(milk, SharedText(u"buy milk"));
  EXPECT_NE(milk, SharedText(u"buy oat milk"));
  EXPECT_EQ(milk, kf::Text(u"buy milk"));
  EXPECT_EQ(milk, kf::TextView(u"buy milk"));
  EXPECT_EQ(milk.size(), 8U);
  EXPECT_EQ(milk.substr(4), u"milk");
  EXPECT_EQ(milk.find(u"milk"), 4U);
  EXPECT_EQ(milk + u" @ Shop", u"buy milk @ Shop");
  EXPECT_EQ(u"to " + milk, u"to buy milk");

  // The empty text, however it is made, is one value that holds nothing.
  const SharedText none;
  for (const SharedText& empty : {none, SharedText(kf::Text()), SharedText(u"")}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(none));
    EXPECT_EQ(empty, none);
    EXPECT_EQ(empty, kf::Text());
    EXPECT_NE(empty, milk);
  }
}

// A text made from one its owner keeps shares that owner and copies nothing, so that entries
// read from one item share its text, and outlives the owner's other holders; a null or empty
// text holds nothing, as every empty text.
TEST(SharedText, sharesTheOwnedTextItIsMadeFrom) {
  auto owned = std::make_shared<const kf::Text>(u"a text long enough to live on the heap");
  std::optional<SharedText> first(SharedText{owned});
  const SharedText second(owned);
  const SharedText copied = *first;
  EXPECT_TRUE(first->sharesWith(second));
  EXPECT_TRUE(copied.sharesWith(second));
  // One hold of the owner for each text made from it: copies share their text's.
  EXPECT_EQ(owned.use_count(), 3);
  EXPECT_EQ(*first, SharedText(*owned));
  EXPECT_FALSE(first->sharesWith(SharedText(*owned)));
  first.reset();
  owned.reset();
  EXPECT_EQ(second, u"a text long enough to live on the heap");
  EXPECT_EQ(copied, second);

  for (const SharedText& empty : {SharedText(std::shared_ptr<const kf::Text>()),
                                  SharedText(std::make_shared<const kf::Text>())}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(SharedText()));
    EXPECT_EQ(empty, kf::Text());
  }
}

// Two types of host, each telling by its number when it is destroyed as its own type.
struct NoteHost : SharedText::Host {
  NoteHost(int id, kf::Text text, std::vector<int>& destroyed)
      : id(id), text(std::move(text)), destroyed(destroyed) {
    hostText(this->text);
  }
  ~NoteHost() { destroyed.push_back(id); }
  int id;
  kf::Text text;
  std::vector<int>& destroyed;
};
struct TagHost : SharedText::Host {
  TagHost(int id, std::vector<int>& destroyed) : id(id), destroyed(destroyed) { hostText(text); }
  ~TagHost() { destroyed.push_back(-id); }
  int id;
  kf::Text text = u"#tag";
  std::vector<int>& destroyed;
};

// A hosted text reads its host's text in place and is read back as its host, by the host's type
// only; its copies and the splices of it hold the host, which the last of them destroys once, as
// its own type. An empty hosted text still holds its host.
TEST(SharedText, aHostedTextHoldsItsHostUntilItsLastCopyGoes) {
  struct Case {
    const char* name;
    kf::Text text;
  };
  const Case cases[] = {
      {.name = "heap text", .text = u"a text long enough to live on the heap"},
      {.name = "short text", .text = u"milk"},
      {.name = "empty text", .text = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> destroyed;
    std::optional<SharedText> hosted = SharedText::hosted<NoteHost>(7, c.text, destroyed);
    const NoteHost* host = hosted->hostOf<NoteHost>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->id, 7);
    EXPECT_EQ(hosted->host(), host);
    EXPECT_EQ(hosted->hostOf<TagHost>(), nullptr);
    EXPECT_EQ(&hosted->text(), &host->text);
    EXPECT_EQ(*hosted, c.text);
    EXPECT_EQ(hosted->empty(), c.text.empty());
    EXPECT_EQ(hosted->holders(), 1u);

    std::optional<SharedText> copy = *hosted;
    std::optional<SharedText> splice = SharedText::spliced(*hosted, 0, 0, u">");
    EXPECT_TRUE(copy->sharesWith(*hosted));
    EXPECT_EQ(copy->hostOf<NoteHost>()->id, 7);
    EXPECT_EQ(splice->host(), nullptr);
    EXPECT_EQ(hosted->holders(), 3u);
    hosted.reset();
    copy.reset();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(*splice, u">" + c.text);
    splice.reset();
    EXPECT_EQ(destroyed, std::vector<int>{7});
  }
  // Texts of their own or of another owner have no host.
  for (const SharedText& unhosted :
       {SharedText(), SharedText(u"milk"),
        SharedText(std::make_shared<const kf::Text>(u"a text long enough to live on the heap"))}) {
    EXPECT_EQ(unhosted.host(), nullptr);
    EXPECT_EQ(unhosted.hostOf<NoteHost>(), nullptr);
  }
  std::vector<int> destroyed;
  {
    const SharedText tag = SharedText::hosted<TagHost>(3, destroyed);
    EXPECT_EQ(tag.hostOf<NoteHost>(), nullptr);
    EXPECT_EQ(tag.hostOf<TagHost>()->id, 3);
    EXPECT_EQ(tag, u"#tag");
  }
  EXPECT_EQ(destroyed, std::vector<int>{-3});
}

// A host counting its destructions in a slot of its own, which threads may reach at once.
struct CountingHost : SharedText::Host {
  explicit CountingHost(std::atomic<int>& destructions) : destructions(destructions) {
    hostText(text);
  }
  ~CountingHost() { destructions.fetch_add(1); }
  kf::Text text = u"line";
  std::atomic<int>& destructions;
};

// Copies of hosted texts dropped on several threads at once destroy each host once.
TEST(SharedText, hostedTextsDroppedOnSeveralThreadsDestroyEachHostOnce) {
  constexpr std::size_t hosts = 256;
  constexpr std::size_t threads = 4;
  std::vector<std::atomic<int>> destructions(hosts);
  std::vector<std::vector<SharedText>> copies(threads);
  for (std::size_t id = 0; id < hosts; ++id) {
    const SharedText text = SharedText::hosted<CountingHost>(destructions[id]);
    for (auto& held : copies) held.push_back(text);
  }
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&copies, t] { std::vector<SharedText>().swap(copies[t]); });
  }
  for (auto& worker : workers) worker.join();
  for (std::size_t id = 0; id < hosts; ++id) EXPECT_EQ(destructions[id].load(), 1) << id;
}

// A flat copy of `text` with units [from, to) replaced by `inserted`.
kf::Text splicedCopy(const kf::Text& text, std::size_t from, std::size_t to,
                     const kf::Text& inserted) {
  return text.substr(0, from) + inserted + text.substr(to);
}

// The units of a long spliced text, read by runs both ways, are the flat text's.
void expectUnitsLike(const SharedText& shared, const kf::Text& flat) {
  ASSERT_EQ(shared.size(), flat.size());
  EXPECT_EQ(shared, kf::TextView(flat));
  kf::Text backwards;
  for (std::size_t end = shared.size(); end > 0;) {
    const SharedText::Run run = shared.runBefore(end);
    ASSERT_GT(run.size, 0U);
    backwards.insert(0, run.data, run.size);
    end -= run.size;
  }
  EXPECT_EQ(backwards, flat);
}

// Every read that leaves a spliced text as it is answers as the flat text would.
void expectReadsLike(const SharedText& shared, const kf::Text& flat) {
  ASSERT_EQ(shared.size(), flat.size());
  EXPECT_EQ(shared.empty(), flat.empty());
  for (std::size_t at = 0; at < flat.size(); ++at) ASSERT_EQ(shared[at], flat[at]) << at;
  for (std::size_t from = 0; from <= flat.size(); from += 3) {
    for (std::size_t to = from; to <= flat.size(); to += 5) {
      ASSERT_EQ(shared.substr(from, to - from), flat.substr(from, to - from)) << from << " " << to;
      ASSERT_EQ(shared.count(from, to, u'\n'),
                static_cast<std::size_t>(
                    std::count(flat.begin() + static_cast<std::ptrdiff_t>(from),
                               flat.begin() + static_cast<std::ptrdiff_t>(to), u'\n')));
      kf::Text scratch;
      ASSERT_EQ(shared.view(from, to - from, scratch), kf::TextView(flat).substr(from, to - from));
    }
  }
  // Every few units are found where they lie, across runs too; what is not there is not.
  for (std::size_t from = 0; from + 3 <= flat.size(); ++from) {
    ASSERT_TRUE(shared.contains(kf::TextView(flat).substr(from, 3))) << from;
  }
  EXPECT_FALSE(shared.contains(u"\u2603"));
  EXPECT_EQ(shared.contains(u"ne\nse"), flat.find(u"ne\nse") != kf::Text::npos);
  // Runs cover the text in order, none empty.
  kf::Text joined;
  shared.forEachRun(0, shared.size(), [&](SharedText::Run run) {
    EXPECT_GT(run.size, 0U);
    joined.append(run.data, run.size);
  });
  EXPECT_EQ(joined, flat);
  EXPECT_EQ(shared, SharedText(flat));
  EXPECT_EQ(shared, kf::TextView(flat));
}

TEST(SharedText, splicesReadLikeTheirFlatCopies) {
  const kf::Text lines = u"first line\nsecond line\nthird line";
  struct Case {
    const char* name;
    kf::Text base;
    // Applied in order, each to the text the earlier ones made.
    struct Splice {
      std::size_t from;
      std::size_t to;
      kf::Text inserted;
    };
    std::vector<Splice> splices;
  };
  const std::vector<Case> cases = {
      {.name = "a letter typed", .base = lines, .splices = {{5, 5, u"x"}}},
      {.name = "a letter deleted", .base = lines, .splices = {{5, 6, u""}}},
      {.name = "at the start", .base = lines, .splices = {{0, 0, u"\n"}}},
      {.name = "at the end", .base = lines, .splices = {{lines.size(), lines.size(), u"!"}}},
      {.name = "a line split", .base = lines, .splices = {{10, 10, u"\n"}}},
      {.name = "lines replaced", .base = lines, .splices = {{6, 28, u"pasted\nwords"}}},
      {.name = "everything removed", .base = lines, .splices = {{0, lines.size(), u""}}},
      {.name = "everything replaced", .base = lines, .splices = {{0, lines.size(), u"new"}}},
      {.name = "into the empty text", .base = u"", .splices = {{0, 0, u"typed"}}},
      {.name = "typing on", .base = lines, .splices = {{5, 5, u"a"}, {6, 6, u"b"}, {7, 7, u"c"}}},
      {.name = "typed and taken back",
       .base = lines,
       .splices = {{5, 5, u"ab"}, {6, 7, u""}, {5, 6, u""}}},
      {.name = "far apart",
       .base = lines,
       .splices = {{0, 1, u"F"}, {lines.size() - 1, lines.size(), u"E"}}},
      {.name = "an edit before an earlier one",
       .base = lines,
       .splices = {{20, 22, u"XYZ"}, {2, 3, u""}}},
      {.name = "an edit spanning an earlier one",
       .base = lines,
       .splices = {{10, 12, u"mid"}, {4, 18, u"\n"}}},
      {.name = "an edit inside an earlier one",
       .base = lines,
       .splices = {{10, 10, u"inserted words"}, {13, 15, u"--"}}},
      {.name = "typing at two places in turn",
       .base = lines,
       .splices = {{2, 2, u"a"}, {26, 26, u"b"}, {3, 3, u"c"}, {28, 28, u"d"}, {4, 4, u"e"}}},
      {.name = "an edit joining two places",
       .base = lines,
       .splices = {{3, 3, u"one"}, {20, 21, u"two"}, {5, 22, u"joined"}}},
      {.name = "an edit ending where a place starts",
       .base = lines,
       .splices = {{12, 14, u"XY"}, {8, 12, u"ab"}}},
      {.name = "an edit starting where a place ends",
       .base = lines,
       .splices = {{12, 14, u"XY"}, {14, 16, u""}}},
      {.name = "deletions at three places",
       .base = lines,
       .splices = {{30, 31, u""}, {1, 2, u""}, {15, 17, u""}}},
      {.name = "an edit between two places",
       .base = lines,
       .splices = {{1, 1, u"<"}, {30, 30, u">"}, {15, 15, u"|"}, {16, 17, u""}}},
      {.name = "the middle place taken back",
       .base = lines,
       .splices = {{1, 1, u"<"}, {15, 15, u"|"}, {31, 31, u">"}, {15, 16, u""}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SharedText shared = test.base;
    kf::Text flat = test.base;
    const uint64_t flattenedBefore = SharedText::flattenings();
    for (const Case::Splice& splice : test.splices) {
      shared = SharedText::spliced(shared, splice.from, splice.to, splice.inserted);
      flat = splicedCopy(flat, splice.from, splice.to, splice.inserted);
      expectReadsLike(shared, flat);
    }
    EXPECT_EQ(SharedText::flattenings(), flattenedBefore) << "read whole by a ranged read";
    // Read whole, once.
    EXPECT_EQ(shared.text(), flat);
    EXPECT_EQ(shared.text(), flat);
    EXPECT_TRUE(shared.isFlat());
    EXPECT_EQ(&shared.text(), &SharedText(shared).text());
    EXPECT_LE(SharedText::flattenings(), flattenedBefore + 1);
  }
}

// A splice is a value of its own that leaves the text it was made from as it was, and shares
// only with its copies, or with that text once its edits are taken back.
TEST(SharedText, aSpliceLeavesItsBaseAndSharesOnlyWithItsCopies) {
  const SharedText base = kf::Text(u"buy milk and bread");
  const SharedText typed = SharedText::spliced(base, 3, 3, u"s");
  const SharedText undone = SharedText::spliced(typed, 3, 4, u"");
  EXPECT_EQ(base, u"buy milk and bread");
  EXPECT_EQ(typed, u"buys milk and bread");
  EXPECT_EQ(undone, base);
  EXPECT_FALSE(typed.sharesWith(base));
  EXPECT_FALSE(base.sharesWith(typed));
  // Taken back, the edits leave the very text they were made from.
  EXPECT_TRUE(undone.sharesWith(base));
  EXPECT_TRUE(undone.isFlat());
  const SharedText retyped =
      SharedText::spliced(SharedText::spliced(base, 0, 3, u"get"), 0, 3, u"buy");
  EXPECT_TRUE(retyped.sharesWith(base));
  const SharedText copy = typed;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(typed));
  EXPECT_NE(typed, base);
  // A splice that changes nothing is the text it was made from.
  EXPECT_TRUE(SharedText::spliced(base, 4, 4, u"").sharesWith(base));
  // Removing every unit leaves the empty text.
  const SharedText cleared = SharedText::spliced(typed, 0, typed.size(), u"");
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared, SharedText());
  EXPECT_TRUE(cleared.sharesWith(SharedText()));
}

// Random edits of a text, each spliced into the last version while earlier versions stay alive
// and keep their own values; ranged comparisons agree with the flat copies throughout.
TEST(SharedText, randomSplicesMatchFlatCopies) {
  std::mt19937 random(20270101);
  kf::Text start;
  for (int line = 0; line < 120; ++line) start += u"line " + kf::Text(line % 7, u'a') + u"\n";
  std::vector<std::pair<SharedText, kf::Text>> versions{{SharedText(start), start}};
  const auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below)(random);
  };
  for (int step = 0; step < 400; ++step) {
    const auto& [shared, flat] = versions.back();
    const std::size_t from = pick(flat.size());
    const std::size_t to = std::min(flat.size(), from + pick(step % 10 == 0 ? 80 : 3));
    // Units the text has too, so that some splices insert what they remove.
    const kf::Text inserted(pick(step % 13 == 0 ? 40 : 2), u"line aA\nBz"[step % 10]);
    // Now and then a version is read whole, and the next ones are spliced from its flat copy.
    if (step % 37 == 0) {
      EXPECT_EQ(shared.text(), flat) << step;
    }
    SharedText next = SharedText::spliced(shared, from, to, inserted);
    kf::Text nextFlat = splicedCopy(flat, from, to, inserted);
    ASSERT_EQ(next.size(), nextFlat.size()) << step;
    ASSERT_EQ(next, SharedText(nextFlat)) << step;
    // The ends the two versions share, by runs and by a unit loop over the flat copies.
    const std::size_t shorter = std::min(flat.size(), nextFlat.size());
    std::size_t head = 0;
    while (head < shorter && flat[head] == nextFlat[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           flat[flat.size() - 1 - tail] == nextFlat[nextFlat.size() - 1 - tail]) {
      ++tail;
    }
    ASSERT_EQ(SharedText::commonHead(shared, next, 0, shorter), head) << step;
    ASSERT_EQ(SharedText::commonTail(shared, next, 0, shorter - head), tail) << step;
    versions.emplace_back(std::move(next), std::move(nextFlat));
    if (versions.size() > 6) versions.erase(versions.begin());
  }
  for (const auto& [shared, flat] : versions) expectReadsLike(shared, flat);
}

// Typing keeps the text it started from and a few units of its own, however long it goes on;
// once those grow past a share of the whole the text is made flat, and the first one is let go.
TEST(SharedText, splicingOnKeepsOneWholeTextAlive) {
  const auto whole =
      std::make_shared<const kf::Text>(kf::Text(4000, u'a') + u"\n" + kf::Text(4000, u'b'));
  SharedText typed(whole);
  kf::Text flat = *whole;
  for (int key = 0; key < 300; ++key) {
    const std::size_t at = 4000 + static_cast<std::size_t>(key);
    typed = SharedText::spliced(typed, at, at, u"x");
    flat.insert(at, u"x");
    // The caller's hold and the one every version shares.
    ASSERT_EQ(whole.use_count(), 2) << key;
  }
  EXPECT_EQ(typed, SharedText(flat));
  EXPECT_FALSE(typed.isFlat());
  typed = SharedText::spliced(typed, 10, 10, kf::Text(20000, u'p'));
  flat.insert(10, kf::Text(20000, u'p'));
  EXPECT_TRUE(typed.isFlat());
  EXPECT_EQ(typed.text(), flat);
  EXPECT_EQ(whole.use_count(), 1);

  // Most of a text deleted: what is left is its own, and the whole text is let go.
  const auto other = std::make_shared<const kf::Text>(kf::Text(9000, u'c'));
  SharedText cut = SharedText::spliced(SharedText(other), 100, 8000, u"");
  EXPECT_TRUE(cut.isFlat());
  EXPECT_EQ(cut, SharedText(kf::Text(1100, u'c')));
  EXPECT_EQ(other.use_count(), 1);
}

// Keys typed at places far apart keep their own units apart: however long typing goes on there,
// the text keeps the whole text it started from and the few units typed, where copying the span
// between the places would soon grow past the share that makes the text flat.
TEST(SharedText, typingAtPlacesFarApartKeepsEachPlaceApart) {
  const auto whole = std::make_shared<const kf::Text>(kf::Text(100000, u'w'));
  SharedText typed(whole);
  kf::Text flat = *whole;
  // Where each place's next key goes: after the keys typed there, each moving the places after.
  std::vector<std::size_t> places = {10, 50000, 99000};
  for (int key = 0; key < 90; ++key) {
    const auto turn = static_cast<std::size_t>(key % 3);
    const std::size_t at = places[turn];
    for (std::size_t place = turn; place < places.size(); ++place) ++places[place];
    typed = SharedText::spliced(typed, at, at, u"k");
    flat.insert(at, u"k");
    ASSERT_EQ(typed.size(), flat.size()) << key;
  }
  EXPECT_FALSE(typed.isFlat());
  EXPECT_EQ(whole.use_count(), 2);
  expectUnitsLike(typed, flat);

  // Many more places than typing goes on at: the text is made flat on the way (and spliced on
  // from there), and the whole text let go.
  bool madeFlat = false;
  for (std::size_t place = 0; place < 100; ++place) {
    const std::size_t at = 500 + place * 900;
    typed = SharedText::spliced(typed, at, at + 1, u"r");
    flat.replace(at, 1, u"r");
    madeFlat = madeFlat || typed.isFlat();
  }
  EXPECT_TRUE(madeFlat);
  EXPECT_EQ(whole.use_count(), 1);
  expectUnitsLike(typed, flat);
}

// A text read whole keeps its flat copy while it lives; the texts spliced from it then are
// splices of that copy, so that the text it was spliced from is let go with it.
TEST(SharedText, splicesOfATextReadWholeLetTheTextBeforeGo) {
  const auto whole = std::make_shared<const kf::Text>(kf::Text(30000, u'q'));
  SharedText typed = SharedText::spliced(SharedText(whole), 100, 100, u"a");
  kf::Text flat = splicedCopy(*whole, 100, 100, u"a");
  EXPECT_EQ(typed.text(), flat);
  SharedText next = SharedText::spliced(typed, 20000, 20000, u"b");
  flat.insert(20000, u"b");
  EXPECT_FALSE(next.isFlat());
  expectUnitsLike(next, flat);
  // The one read whole still holds the first whole text; once it goes, nothing does.
  EXPECT_EQ(whole.use_count(), 2);
  typed = SharedText();
  EXPECT_EQ(whole.use_count(), 1);
  expectUnitsLike(next, flat);
  // Taken back, the edit leaves the flat copy itself.
  const SharedText undone = SharedText::spliced(next, 20000, 20001, u"");
  EXPECT_TRUE(undone.isFlat());
  EXPECT_EQ(undone, SharedText(splicedCopy(*whole, 100, 100, u"a")));
}

// Copies of one spliced text read whole, read by runs and dropped on several threads at once:
// it is made flat once, and every reader sees the same text.
TEST(SharedText, splicedTextsAreReadOnSeveralThreadsAtOnce) {
  const kf::Text start(20000, u'n');
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const SharedText base(start);
    const auto at = static_cast<std::size_t>(round * 997);
    SharedText spliced = SharedText::spliced(base, at, at + 3, u"edited");
    const kf::Text expected = splicedCopy(start, at, at + 3, u"edited");
    const uint64_t flattenedBefore = SharedText::flattenings();
    std::vector<std::thread> readers;
    std::vector<int> matched(4, 0);
    for (std::size_t reader = 0; reader < matched.size(); ++reader) {
      readers.emplace_back([copy = spliced, &expected, &matched, reader]() mutable {
        const bool ranged = copy.substr(0, copy.size()) == expected;
        const bool whole = copy.text() == expected;
        matched[reader] = ranged && whole ? 1 : 0;
        copy = SharedText();
      });
    }
    spliced = SharedText();
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(matched, std::vector<int>(4, 1));
    // Other tests may run alongside on other threads: at least this text's flattening.
    EXPECT_GE(SharedText::flattenings(), flattenedBefore + 1);
  }
}

}  // namespace
}  // namespace kf
