/*
 * Feeds lists of deleted and added files to the rename detector and checks which it joins into
 * pairs and which it leaves over. Identity matches are made first, and the remaining files are
 * then matched by equal size and content hash, with nearness in the folder tree choosing between
 * several candidates. The second test checks that nearness measure, the number of leading parent
 * folders two paths share, on its own. Nothing touches the disk: the candidates are built in
 * memory.
 */
#include <gtest/gtest.h>

#include "app/vault/RenameDetector.h"

namespace kestrow::vault {
namespace {

using Candidate = RenameDetector::Candidate;
using Pair = RenameDetector::Pair;

// Stands for a 16-byte identity: equal letters give equal identities, so a case can show sameness
// with one character.
std::string id(char n) { return std::string(16, n); }
std::string hash(char n) { return std::string(32, n); }

// The defaults give files the same size and time, so a case differs only in what it spells out.
// Identity pairing looks at both values, so a case about a moved time or another size has to pass
// them.
Candidate file(std::string path, std::optional<char> identity, char content, int64_t size = 10,
               double mtime = 1000) {
  return {.path = std::move(path),
          .fileResourceIdentifier = identity ? std::optional(id(*identity)) : std::nullopt,
          .hash4kb = hash(content),
          .size = size,
          .mtime = kf::Date::fromUnix(mtime)};
}

TEST(RenameDetector, pairsByIdentityThenByNearestEqualContent) {
  struct Case {
    const char* title;
    std::vector<Candidate> deleted;
    std::vector<Candidate> added;
    std::vector<Pair> pairs;
    std::vector<std::string> unpairedDeleted;
    std::vector<std::string> unpairedAdded;
  };
  // An equal identity is not enough by itself: the sizes must agree, and so must either the time
  // or the content. Size 10 with time 1000 on both sides pairs despite different hashes, and so
  // does equal content with times 1000 and 2000. If both time and content differ, or the size is
  // 99 instead of 10, the files stay apart. Fields left out of a case are empty, so the detector
  // must return nothing there.
  const Case cases[] = {
      {.title = "no deletions: every add unpaired, in order",
       .added = {file("/v/b", 'b', 'x'), file("/v/a", 'a', 'x')},
       .unpairedAdded = {"/v/b", "/v/a"}},
      {.title = "identity pairs when size and time agree though the head read differs",
       .deleted = {file("/v/a/N", '1', 'x')},
       .added = {file("/v/b/M", '2', 'x'), file("/v/c/N", '1', 'y')},
       .pairs = {{"/v/a/N", "/v/c/N"}},
       .unpairedAdded = {"/v/b/M"}},
      {.title = "identity pairs when size and content agree though the time moved",
       .deleted = {file("/v/N", '1', 'x', 10, 1000)},
       .added = {file("/v/M", '1', 'x', 10, 2000)},
       .pairs = {{"/v/N", "/v/M"}}},
      {.title = "a reused identity with other content is a new file, not a rename",
       .deleted = {file("/v/Old", '1', 'x', 10, 1000)},
       .added = {file("/v/New", '1', 'y', 10, 2000)},
       .unpairedDeleted = {"/v/Old"},
       .unpairedAdded = {"/v/New"}},
      {.title = "a reused identity with another size is a new file, not a rename",
       .deleted = {file("/v/Old", '1', 'x', 10, 1000)},
       .added = {file("/v/New", '1', 'x', 99, 1000)},
       .unpairedDeleted = {"/v/Old"},
       .unpairedAdded = {"/v/New"}},
      {.title = "an identity that matches nothing still pairs by content",
       .deleted = {file("/v/N", '1', 'x')},
       .added = {file("/v/M", '2', 'x')},
       .pairs = {{"/v/N", "/v/M"}}},
      {.title = "identity pairs come before content pairs",
       .deleted = {file("/v/A", std::nullopt, 'x'), file("/v/B", '1', 'y')},
       .added = {file("/v/A2", std::nullopt, 'x'), file("/v/B2", '1', 'z')},
       .pairs = {{"/v/B", "/v/B2"}, {"/v/A", "/v/A2"}}},
      {.title = "equal contents pair one to one",
       .deleted = {file("/v/a/1", std::nullopt, 'x'), file("/v/a/2", std::nullopt, 'x')},
       .added = {file("/v/b/1", std::nullopt, 'x'), file("/v/b/2", std::nullopt, 'x')},
       .pairs = {{"/v/a/1", "/v/b/1"}, {"/v/a/2", "/v/b/2"}}},
      {.title = "the add sharing more parent folders wins",
       .deleted = {file("/v/a/b/Note.kestrow", std::nullopt, 'x')},
       .added = {file("/v/a/c/Note.kestrow", std::nullopt, 'x'),
                 file("/v/a/b/x/Note.kestrow", std::nullopt, 'x')},
       .pairs = {{"/v/a/b/Note.kestrow", "/v/a/b/x/Note.kestrow"}},
       .unpairedAdded = {"/v/a/c/Note.kestrow"}},
      {.title = "on equal scores the earlier add wins",
       .deleted = {file("/v/a/N", std::nullopt, 'x')},
       .added = {file("/v/b/N", std::nullopt, 'x'), file("/v/c/N", std::nullopt, 'x')},
       .pairs = {{"/v/a/N", "/v/b/N"}},
       .unpairedAdded = {"/v/c/N"}},
      {.title = "equal hashes of different sizes never pair",
       .deleted = {file("/v/N", std::nullopt, 'x', 10)},
       .added = {file("/v/M", std::nullopt, 'x', 11)},
       .unpairedDeleted = {"/v/N"},
       .unpairedAdded = {"/v/M"}},
      {.title = "an identity equal to an absent one does not pair by identity",
       .deleted = {file("/v/N", '1', 'x', 10)},
       .added = {file("/v/M", std::nullopt, 'y', 10)},
       .unpairedDeleted = {"/v/N"},
       .unpairedAdded = {"/v/M"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto result = RenameDetector::detect(c.deleted, c.added);
    // Order counts in this comparison. Identity pairs come first, so B's pair precedes A's in one
    // case although A was deleted first.
    EXPECT_EQ(result.pairs, c.pairs);
    // Leftover files are compared by path alone, in the order the detector returns them.
    std::vector<std::string> deleted, added;
    for (const auto& d : result.unpairedDeleted) deleted.push_back(d.path);
    for (const auto& a : result.unpairedAdded) added.push_back(a.path);
    EXPECT_EQ(deleted, c.unpairedDeleted);
    EXPECT_EQ(added, c.unpairedAdded);
  }
}

TEST(RenameDetector, sharedParentDepthComparesCanonicalFolderNames) {
  struct Case {
    const char* a;
    const char* b;
    size_t depth;
  };
  // Counting starts at the root and stops at the first folder that differs, so /v/a and /w/a share
  // 0 although both contain "a". The file name is not counted: /v/a/b/N and /v/a/b/x/N share v, a
  // and b, which is 3. Repeated slashes add no folder, and the two byte spellings of "Café" are
  // one name.
  const Case cases[] = {
      {"/v/a/b/N", "/v/a/b/x/N", 3},
      {"/v/a/b/N", "/v/a/c/N", 2},
      {"//v//a/N", "/v/a/M", 2},
      {"/v/Caf\xC3\xA9/N", "/v/Cafe\xCC\x81/N", 2},
      {"N", "M", 0},
      {"/v/a/N", "/w/a/N", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(RenameDetector::sharedParentDepth(c.a, c.b), c.depth);
  }
}

}  // namespace
}  // namespace kestrow::vault
