/*
 * Checks that a scan which rereads only the edited part of a text finds the same remote media
 * references as a full read. A scan remembers the text it read last, so calls must follow the text
 * edit by edit, with the ends that the old and new texts share. The first test drives two scans
 * through one chain of edits, each told the shared ends in a different way. The second changes the
 * marker, then the text, to check that remembered results are not carried over wrongly.
 */
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/RemoteMediaReference.h"
#include "app/editor/TextEquivalence.h"
#include "platform/base/SharedText.h"

namespace kestrow::editor {
namespace {

// Keeps only the URLs, in the order found, so the expected lists stay readable; the comparisons
// between scans use the whole references.
std::vector<std::string> urlsOf(const std::vector<RemoteReference>& references) {
  std::vector<std::string> urls;
  for (const RemoteReference& reference : references) urls.push_back(reference.url);
  return urls;
}

// Each step edits the text the step before left, as the editor splices its text; a scan told
// the edit's own ends and one told the longest ends the two texts share must both find what a
// fresh read of the whole text finds.
TEST(RemoteReferenceScan, readsTheEditedLinesAgainAndKeepsTheRest) {
  // An edit replaces the units from `from` up to, but not including, `to`. Equal offsets make a
  // pure insertion, and an empty `inserted` makes a deletion.
  struct Step {
    const char* name;
    std::size_t from;
    std::size_t to;
    std::u16string inserted;
    std::vector<std::string> urls;
  };
  // The steps depend on exact offsets. The first URL's "1.png" starts at 26 here and at 27 once
  // the first step has added a newline, which is where the next step types its "x". At 8 the
  // Return then falls between "@" and its space, so neither half begins with the marker and that
  // reference is lost.
  const std::u16string start =
      u"intro\n@ https://a.example/1.png\ntext\n@ https://a.example/2.png\nend";
  // Offsets into the text as the step before left it.
  const std::vector<Step> steps{
      {.name = "Return at the end of the first line",
       .from = 5,
       .to = 5,
       .inserted = u"\n",
       .urls = {"https://a.example/1.png", "https://a.example/2.png"}},
      {.name = "a letter typed inside a reference",
       .from = 27,
       .to = 27,
       .inserted = u"x",
       .urls = {"https://a.example/x1.png", "https://a.example/2.png"}},
      {.name = "the letter removed again",
       .from = 27,
       .to = 28,
       .inserted = u"",
       .urls = {"https://a.example/1.png", "https://a.example/2.png"}},
      {.name = "Return after a reference line's prefix",
       .from = 8,
       .to = 8,
       .inserted = u"\n",
       .urls = {"https://a.example/2.png"}},
      {.name = "that line joined again",
       .from = 8,
       .to = 9,
       .inserted = u"",
       .urls = {"https://a.example/1.png", "https://a.example/2.png"}},
      {.name = "a reference line added between",
       .from = 38,
       .to = 38,
       .inserted = u"@ https://b.example/3.jpg\n",
       .urls = {"https://a.example/1.png", "https://b.example/3.jpg", "https://a.example/2.png"}},
      {.name = "the last reference joined with the line after it",
       .from = 89,
       .to = 90,
       .inserted = u"",
       .urls = {"https://a.example/1.png", "https://b.example/3.jpg"}},
      {.name = "that line's end removed: a reference with no newline after it",
       .from = 89,
       .to = 92,
       .inserted = u"",
       .urls = {"https://a.example/1.png", "https://b.example/3.jpg", "https://a.example/2.png"}},
      {.name = "typed after the last reference",
       .from = 89,
       .to = 89,
       .inserted = u"f",
       .urls = {"https://a.example/1.png", "https://b.example/3.jpg"}},
      {.name = "the first line removed with its newline",
       .from = 0,
       .to = 6,
       .inserted = u"",
       .urls = {"https://a.example/1.png", "https://b.example/3.jpg"}},
      {.name = "a reference typed at the very start",
       .from = 0,
       .to = 0,
       .inserted = u"@ https://d.example/5.png\n",
       .urls = {"https://d.example/5.png", "https://a.example/1.png", "https://b.example/3.jpg"}},
      {.name = "nothing changed",
       .from = 3,
       .to = 3,
       .inserted = u"",
       .urls = {"https://d.example/5.png", "https://a.example/1.png", "https://b.example/3.jpg"}},
  };
  // The marker includes the space, so a line that starts with "@" alone is not a reference.
  const std::u16string marker = u"@ ";
  // Both scans read the start text in full first, with no ends given, so that the first step has
  // remembered results to build on.
  RemoteReferenceScan toldTheEdit;
  RemoteReferenceScan toldTheLongestEnds;
  kf::SharedText text(start);
  (void)toldTheEdit.read(text, marker, std::nullopt);
  (void)toldTheLongestEnds.read(text, marker, std::nullopt);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The offsets are written by hand against the text of the step before, so this stops the test
    // before a wrong one reaches the splice.
    ASSERT_LE(step.to, text.size());
    const kf::SharedText edited = kf::SharedText::spliced(text, step.from, step.to, step.inserted);
    // The tail is counted in the text before the edit. In the first step the edit gives a head of
    // 5, but the inserted newline equals the one already there, so the texts in fact share 6 units
    // from the front. Both descriptions are true and must lead to the same references.
    const CommonEnds editEnds{.head = step.from, .tail = text.size() - step.to};
    const CommonEnds longest = CanonicallyEqual::commonEnds(text, edited, {});
    const std::vector<RemoteReference> fresh = remoteReferencesOf(edited, marker);
    // The full read is checked against the table first, so the two scans are then compared with a
    // result known to be right.
    EXPECT_EQ(urlsOf(fresh), step.urls);
    EXPECT_EQ(toldTheEdit.read(edited, marker, editEnds), fresh);
    EXPECT_EQ(toldTheLongestEnds.read(edited, marker, longest), fresh);
    // The next step's offsets and shared ends refer to this text, which is also the one both scans
    // have just read.
    text = edited;
  }
}

// Results found under one marker say nothing about another, so "! " must find the second line even
// when the caller reports that the whole text is unchanged.
TEST(RemoteReferenceScan, anotherMarkerOrATextNotFollowedIsReadWhole) {
  RemoteReferenceScan scan;
  const kf::SharedText text(u"@ https://a.example/1.png\n! https://a.example/2.png");
  EXPECT_EQ(urlsOf(scan.read(text, u"@ ", std::nullopt)),
            std::vector<std::string>{"https://a.example/1.png"});
  // The same text under another media prefix: every line is read again, though it shares all.
  EXPECT_EQ(urlsOf(scan.read(text, u"! ", CommonEnds{.head = text.size(), .tail = 0})),
            std::vector<std::string>{"https://a.example/2.png"});
  // With no shared ends given, nothing remembered from the earlier text may appear in the result.
  const kf::SharedText other(u"! https://b.example/3.png");
  EXPECT_EQ(urlsOf(scan.read(other, u"! ", std::nullopt)),
            std::vector<std::string>{"https://b.example/3.png"});
}

}  // namespace
}  // namespace kestrow::editor
