/*
 * Checks the list of words a spelling checker should ignore: adding words, the JSON format, and
 * the store that keeps the list in the vault. The state is a value, and adding returns a new one
 * that the caller must keep. Its words are held in sorted order without duplicates, and both
 * memory and file follow that order. The store tests then cover rejected files and a first save
 * into a folder that doesn't exist yet.
 */
#include <gtest/gtest.h>

#include "app/vault/SpellingIgnoreStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "tests/app/vault/TestSupport.h"

namespace {

using kestrow::vault::SpellingIgnoreState;
using kestrow::vault::SpellingIgnoreStore;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

// Copies the words in the state's own iteration order, so comparing the result checks the order as
// well as the content.
std::vector<kf::Text> words(const SpellingIgnoreState& state) {
  return {state.words.begin(), state.words.end()};
}

TEST(SpellingIgnoreState, addsWordsAsGivenAndSkipsBlankOnes) {
  // Surrounding spaces are kept, which makes " osprey " and "osprey" two different words further
  // down. Only words made up entirely of white space are skipped, and that includes the line
  // separator U+2028.
  auto state = SpellingIgnoreState::add(u" osprey ", SpellingIgnoreState::empty());
  for (const kf::TextView blank : {u"", u"   ", u"\n", u"\u2028\t"}) {
    EXPECT_EQ(SpellingIgnoreState::add(blank, state), state);
  }
  state = SpellingIgnoreState::add(u"osprey", state);
  state = SpellingIgnoreState::add(u"Osprey", state);
  EXPECT_EQ(SpellingIgnoreState::add(u"osprey", state), state);
  // Canonically equivalent spellings are one word; the first one given stays.
  state = SpellingIgnoreState::add(u"caf\u00E9", state);
  state = SpellingIgnoreState::add(u"cafe\u0301", state);
  // Sorted by code point: space (0x20), "O" (0x4F), "c" (0x63), "o" (0x6F).
  EXPECT_EQ(words(state), (std::vector<kf::Text>{u" osprey ", u"Osprey", u"caf\u00E9", u"osprey"}));
}

TEST(SpellingIgnoreState, readsDropsBlanksAndWritesSortedByScalarValues) {
  // Six items shrink to two: the empty string, the space and the line break are dropped, and the
  // second "a" merges with the first.
  const auto read = SpellingIgnoreState::decode(
      R"({"version": 1, "words": ["b", "a", "", " ", "a", "\n"], "extra": 2})");
  ASSERT_TRUE(read);
  EXPECT_EQ(words(*read), (std::vector<kf::Text>{u"a", u"b"}));

  SpellingIgnoreState state;
  for (const kf::TextView word : {u"apple", u"Zebra", u"\u00C4pfel", u"a/b"}) {
    state = SpellingIgnoreState::add(word, state);
  }
  // Code point order, not dictionary order: "Z" (0x5A) precedes "a" (0x61), "/" (0x2F) puts "a/b"
  // before "apple", and "Ä" (U+00C4) follows all ASCII letters. It is written as plain UTF-8, not
  // as an escape.
  EXPECT_EQ(state.encode(), R"({
  "version" : 1,
  "words" : [
    "Zebra",
    "a\/b",
    "apple",
    "Äpfel"
  ]
})");
}

TEST(SpellingIgnoreStore, rejectsMalformedFilesAndNewerVersionsWithALogLine) {
  struct Case {
    const char* json;
    const char* logged;
  };
  // Both keys are required, and a single item that isn't a string rejects the whole list. Version
  // 2 is refused although its content would decode.
  const Case cases[] = {
      {.json = R"({"words": []})", .logged = "Failed to decode spelling.json: "},
      {.json = R"({"version": 1, "words": ["a", 1]})",
       .logged = "Failed to decode spelling.json: "},
      {.json = R"({"version": 1})", .logged = "Failed to decode spelling.json: "},
      {.json = R"({"version": 2, "words": []})",
       .logged = "spelling.json version 2 exceeds known max 1; ignoring"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TempFolder vault;
    const auto url = vault.path() / ".kestrow" / "spelling.json";
    put(url, c.json);
    const SpellingIgnoreStore store(url, nullptr);
    kf::LogCapture capture;
    EXPECT_EQ(store.load(), SpellingIgnoreState::empty());
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "SpellingIgnoreStore");
    EXPECT_TRUE(entries[0].message.starts_with(c.logged)) << entries[0].message;
  }
}

TEST(SpellingIgnoreStore, theFirstSaveCreatesTheFolderAndRecordsTheWrite) {
  TempFolder vault;
  const auto url = vault.path() / ".kestrow" / "spelling.json";
  auto tracker = std::make_shared<WriteEchoTracker>();
  const SpellingIgnoreStore store(url, tracker);
  kf::LogCapture capture;
  // Neither the file nor its .kestrow folder exists yet. Loading still gives the empty state, and
  // the last check shows that it logged nothing.
  EXPECT_EQ(store.load(), SpellingIgnoreState::empty());
  const auto state = SpellingIgnoreState::add(u"osprey", store.load());
  ASSERT_TRUE(store.save(state));
  EXPECT_EQ(store.load(), state);
  EXPECT_TRUE(tracker->isEcho(url, std::string_view(contents(url))));
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
