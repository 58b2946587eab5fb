/*
 * Checks three text steps of ExportDestinationService: listing metadata as a block, adding
 * hashtags after the body and removing images that point to local files. Each is a static function
 * from text to text, so the tests share no state.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/export/model/ExportDestinationService.h"

namespace kestrow::exporting {
namespace {

kf::Text block(const std::vector<kf::Text>& lines) {
  return ExportDestinationService::metadataListBlock(markup::MetadataValues::parseLines(lines));
}

// Known keys come in a fixed order whatever the input order, then custom pairs such as Mood, then
// free lines. Values that are empty, unknown or negative (status=, priority=nonsense, archived=no)
// are left out, and with nothing left the block is empty, without heading or rule.
TEST(ExportDestinationService, metadataBlockListsValuesInTheFixedOrder) {
  EXPECT_EQ(block({u"priority=high"}), u"**Metadata**\n- priority: p1\n\n---");
  EXPECT_EQ(block({}), u"");
  EXPECT_EQ(block({u"archived=no"}), u"");
  EXPECT_EQ(block({u"archived=yes"}), u"**Metadata**\n- archived: true\n\n---");
  EXPECT_EQ(block({u"Mood=calm", u"just a thought", u"url=https://x.org", u"tags=a, b",
                   u"due=2026-01-02", u"status=", u"priority=nonsense"}),
            u"**Metadata**\n- tags: a, b\n- due: 2026-01-02\n- url: https://x.org\n"
            u"- Mood: calm\n- just a thought\n\n---");
}

// A space inside a tag becomes a hyphen, and "!!" has no usable character, so it yields no tag.
TEST(ExportDestinationService, hashtagsFollowTheBody) {
  const std::vector<kf::Text> tags = {u"work", u"road trip", u"!!"};
  EXPECT_EQ(ExportDestinationService::appendHashtags(u"Body", tags, HashtagMarkup::plainText),
            u"Body\n\n#work #road-trip");
  EXPECT_EQ(ExportDestinationService::appendHashtags(u"<p>Body</p>", tags, HashtagMarkup::html),
            u"<p>Body</p>\n<p>#work #road-trip</p>");
  // With no usable tag the body comes back as it was, without a trailing blank line.
  for (const std::vector<kf::Text>& none :
       {std::vector<kf::Text>{}, std::vector<kf::Text>{u"?!"}}) {
    EXPECT_EQ(ExportDestinationService::appendHashtags(u"Body", none, HashtagMarkup::plainText),
              u"Body");
  }
}

TEST(ExportDestinationService, localFileImagesLeaveTheText) {
  struct Case {
    const char16_t* input;
    const char16_t* expected;
  };
  // An image inside a sentence leaves its alt text, and web images stay. A bold line above local
  // images goes with them when a blank line follows (Figure 1, Cap), but stays when text follows
  // directly (Bold). "****" holds no text and is not taken for a caption.
  for (const Case& c : std::vector<Case>{
           {u"Intro\n\n**Figure 1**\n![](file:///a.png)\n\nEnd", u"Intro\n\nEnd"},
           {u"See ![diagram](<file:///my dir/d.png>) here", u"See diagram here"},
           {u"![](file:///a.png) rest of line", u" rest of line"},
           {u"![web](https://x.org/a.png)", u"![web](https://x.org/a.png)"},
           {u"**Bold**\n![](file:///a.png)\ntext", u"**Bold**\ntext"},
           {u"**Cap**\n ![a](file:///a.png)\t\n![b](file:///b.png)\n\nnext", u"\nnext"},
           {u"****\n![](file:///a.png)", u"****"},
           {u"a\n\n\n\nb", u"a\n\nb"},
       }) {
    SCOPED_TRACE(kf::toUtf8(c.input));
    EXPECT_EQ(ExportDestinationService::stripLocalFileImages(c.input), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::exporting
