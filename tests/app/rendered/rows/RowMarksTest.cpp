/*
 * Exercises rowMarks, which turns a RowText and the theme's link colour into a list of underlines
 * and a list of attachments. Both tests build the text piece by piece, so each offset they expect
 * is the sum of the lengths added before it. The first test checks the colour chosen for an
 * underline, the second which attachments become marks.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/RowMarks.h"

namespace kestrow::rendered {
namespace {

const kf::Rgba themeLink{.blue = 1, .alpha = 1};
const kf::Rgba grey{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};

TEST(RowMarks, underlinesTakeTheLinkColourOverLinksAndUncolouredTextElseTheTextsOwn) {
  struct Case {
    const char* name;
    std::optional<kf::Rgba> foreground;
    bool isLink;
    UnderlineStyle style;
    kf::Rgba expected;
  };
  const Case cases[] = {
      {"a link drawn grey", grey, true, UnderlineStyle::single, themeLink},
      {"text without a colour", std::nullopt, false, UnderlineStyle::dotted, themeLink},
      {"a missing note's grey text", grey, false, UnderlineStyle::dotted, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowText text;
    text.append(u"see ", {.foregroundColor = c.foreground});
    text.append(u"Other", {.foregroundColor = c.foreground});
    // "see " fills offsets 0 to 3, so {4, 5} is exactly "Other". Only that piece becomes a link,
    // although both pieces share the foreground.
    if (c.isLink) text.attributed.setLink({4, 5}, u"kestrow://open?note=Other");
    text.addSpan({4, 5}, RowSpan::Underline{c.style});
    text.addSpan({0, 0}, RowSpan::Underline{});  // covers nothing: no bar
    EXPECT_EQ(rowMarks(text, themeLink).underlines,
              (std::vector<RowMarks::Underline>{
                  {.range = {4, 5}, .style = c.style, .color = c.expected}}));
  }
}

TEST(RowMarks, symbolsAndChipsAreMarksAndPicturesAreLeftToTheirViews) {
  const SymbolAttachment symbol{.symbolName = "timer", .color = grey, .bounds = {0, -3, 13, 13}};
  const ChipAttachment chip{.text = u"due: today", .color = grey, .bounds = {0, -2, 60, 16}};
  RowText text;
  text.appendAttachment(symbol);
  text.append(u" 4:56 ", {});
  text.appendAttachment(ImageAttachment{});
  text.appendAttachment(tables::TableCellMediaAttachment{});
  text.appendAttachment(chip);
  const RowMarks marks = rowMarks(text, themeLink);
  EXPECT_TRUE(marks.underlines.empty());
  // The symbol takes offset 0, the six units of text 1 to 6, the picture 7 and the table media 8,
  // which leaves 9 for the chip: attachments that give no mark still count towards the offsets.
  EXPECT_EQ(marks.attachments, (std::vector<RowMarks::Attachment>{
                                   {.location = 0, .attachment = symbol},
                                   {.location = 9, .attachment = chip},
                               }));
}

}  // namespace
}  // namespace kestrow::rendered
