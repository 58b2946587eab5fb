/*
 * Checks how a row's text and parsed segments become one styled string. The fixture holds a render
 * cache, fake fonts, a fake measurer and a fake media port; build() lends them to
 * RichTextRow::makeAttributedString, and the tests read back the text, the attributes at an index
 * and the spans. Segment ranges index the source text, while attribute and span positions index
 * the drawn text, where markers are gone. The cache lives as long as one test, so a later build in
 * the same test can meet entries left by an earlier one.
 */
#include <random>

#include <gtest/gtest.h>

#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/RichTextRow.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered {
namespace {

using formatting::InlineSegment;

// The inks differ so that a colour check tells which input it came from: linkInk for resolved and
// ambiguous links, faintInk for unresolved and missing ones.
const kf::Rgba textInk{.red = 0.1, .green = 0.1, .blue = 0.1};
const kf::Rgba linkInk{.blue = 1};
const kf::Rgba faintInk{.red = 0.5, .green = 0.5, .blue = 0.5};

// GoogleTest makes a new fixture for each test, so the cache starts empty and exact entry counts
// can be checked.
class RichTextRowBuild : public ::testing::Test {
 protected:
  sync::RenderCache cache;
  // One family, Serif, is known, in two faces. A name such as "Nowhere" has no match and makes the
  // builder fall back.
  formatting::FakeFontCatalog fonts{{{"Serif", false, false}, {"Serif", true, false}}};
  test::FakeTextMeasurer measurer;
  test::FakeMediaPort media;
  themes::SystemColors colors;

  // Builds store into the fixture's own cache, which is what lets a test look an entry up
  // afterwards. The formatters return fixed letters and the calendar is in UTC, so results don't
  // depend on the machine's locale or time zone.
  RowBuildServices services() {
    return {.renderCache = cache,
            .fonts = fonts,
            .measurer = measurer,
            .media = media,
            .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                      .formatters = {.dateOnly = [](kf::Date) { return kf::Text(u"D"); },
                                     .timeOfDay = [](kf::Date) { return kf::Text(u"T"); },
                                     .dateAndTime = [](kf::Date) { return kf::Text(u"DT"); }}},
            .systemColors = &colors};
  }

  // Theme, foreground colour, weight and font family keep their defaults; a test that needs them
  // sets them on the returned value. The timer's "now" is fixed at 1000 s, so the real clock plays
  // no part.
  static RowBuildInputs inputs(kf::Text text, std::vector<InlineSegment> segments = {}) {
    return {.text = std::move(text),
            .segments = std::move(segments),
            .fontSize = 10,
            .textColor = textInk,
            .smartTypography = true,
            .linkColor = linkInk,
            .unresolvedLinkColor = faintInk,
            .errorColor = {.red = 1},
            .timerNow = kf::Date{.secondsSinceReference = 1000}};
  }

  RowBuildResult build(const RowBuildInputs& in) {
    return RichTextRow::makeAttributedString(in, services());
  }

  // Rebuilds by hand the key under which the builder stores a plain run, so a lookup succeeds when
  // the builder chose the same content, neighbours and trimming. The foreground hash and the
  // weight are fixed at 0, so the helper fits inputs that set neither.
  static sync::RenderCacheFullKey fullKey(const RowBuildInputs& in, kf::Text content,
                                          std::optional<char32_t> preceding,
                                          std::optional<char32_t> following, bool trimTrailing) {
    return {.content = std::move(content),
            .smartTypography = in.smartTypography,
            .inlineFormattingDisabled = in.inlineFormattingDisabled,
            .typographyLocale = in.typographyLocale,
            .fontFamily = in.fontFamily,
            .fontSize = in.fontSize,
            .foregroundColorHash = 0,
            .defaultTextColorHash = nsColorComponentsHash(in.textColor),
            .fontWeight = 0,
            .precedingChar = preceding,
            .followingChar = following,
            .trimTrailing = trimTrailing};
  }
};

// The range covers the brackets too: in "Hello [[Target]]" it is {6, 10}, six letters and four
// brackets.
InlineSegment noteLink(kf::Text target, kf::Range range,
                       formatting::NoteLinkResolution::Value resolution) {
  return InlineSegment{formatting::NoteLinkSpan{
      .target = std::move(target), .resolution = {std::move(resolution)}, .sourceRange = range}};
}

// The content is what stands between the markers, whereas the range covers the whole source: "{` x
// }" is {0, 6} with content "x".
InlineSegment embed(formatting::InlineEmbedType type, kf::Text content, kf::Range range,
                    std::optional<kf::Text> hint = {}) {
  formatting::InlineEmbedSpan span{
      .type = type, .languageHint = std::move(hint), .sourceRange = range};
  span.content.rawText = std::move(content);
  return InlineSegment{span};
}

TEST_F(RichTextRowBuild, aLineWithoutSpecialSegmentsIsOneTrimmedPlainRun) {
  const auto in = inputs(u"Hello *world*  ");
  const RowBuildResult result = build(in);
  EXPECT_EQ(result.string.text(), u"Hello world");
  // The key keeps the source text with its asterisks and both trailing blanks; trimming is a flag
  // in the key, not a change to its content. There are no neighbours because the run fills the
  // row.
  EXPECT_TRUE(cache.cachedAttributedString(fullKey(in, in.text, {}, {}, true)));
  EXPECT_EQ(cache.attributedStringCount(), 1U);
  // Index 7 is the "o" of "world" in the drawn text, where the asterisks no longer count.
  EXPECT_EQ(result.string.attributed.attributesAt(7).font->isItalic, true);
  // Smart typography lets the paragraph hyphenate.
  EXPECT_EQ(result.string.spansOf<RowSpan::Hyphenation>().size(), 1U);
}

TEST_F(RichTextRowBuild, aRunBeforeANoteLinkKeepsItsBlanksAndSeesItsNeighbour) {
  const auto in = inputs(
      u"Hello [[Target]]",
      {InlineSegment{InlineSegment::Literal{u"Hello "}},
       noteLink(u"Target", {6, 10}, formatting::NoteLinkResolution::Resolved{u"dir/Target"})});
  const RowBuildResult result = build(in);
  EXPECT_EQ(result.string.text(), u"Hello Target");
  // The run stops where the link starts, so its following character is the "[" of the source.
  // Trimming is off, since dropping the blank would draw "HelloTarget".
  EXPECT_TRUE(cache.cachedAttributedString(fullKey(in, u"Hello ", {}, u'[', false)));
  const auto& linkAttributes = result.string.attributed.attributesAt(8);
  EXPECT_EQ(linkAttributes.foregroundColor, linkInk);
  // The resolved note's vault path: another folder's "Target" is another note.
  EXPECT_EQ(linkAttributes.link, u"kestrow://open?name=dir/Target");
  // The underline lies at {6, 6} in the drawn text against {6, 10} in the source, because the four
  // brackets are gone.
  EXPECT_EQ(result.string.spansOf<RowSpan::Underline>().at(0),
            (std::pair{kf::Range{6, 6}, RowSpan::Underline{UnderlineStyle::single}}));
}

TEST_F(RichTextRowBuild, noteLinksAreDrawnByTheirResolution) {
  using formatting::NoteLinkResolution;
  struct Case {
    const char* name;
    NoteLinkResolution::Value resolution;
    kf::Rgba color;
    UnderlineStyle underline;
    bool createsNote;
  };
  // An ambiguous link keeps the link colour, as notes do match its name, but like the other two it
  // has no single note to point at and so carries no address. Only the missing note gets a
  // create-link span and a tooltip.
  const Case cases[] = {
      {"ambiguous", NoteLinkResolution::Ambiguous{{u"a/X.md", u"b/X.md"}}, linkInk,
       UnderlineStyle::dotted, false},
      {"unresolved", NoteLinkResolution::Unresolved{}, faintInk, UnderlineStyle::dotted, false},
      {"missing", NoteLinkResolution::Missing{}, faintInk, UnderlineStyle::dotted, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowBuildResult result = build(inputs(u"[[X]]", {noteLink(u"X", {0, 5}, c.resolution)}));
    EXPECT_EQ(result.string.text(), u"X");
    EXPECT_EQ(result.string.attributed.attributesAt(0).foregroundColor, c.color);
    EXPECT_FALSE(result.string.attributed.attributesAt(0).link);
    EXPECT_EQ(result.string.spansOf<RowSpan::Underline>().at(0).second.style, c.underline);
    const auto create = result.string.spansOf<RowSpan::CreateLink>();
    const auto tip = result.string.spansOf<RowSpan::ToolTip>();
    EXPECT_EQ(create.size(), c.createsNote ? 1U : 0U);
    EXPECT_EQ(tip.size(), c.createsNote ? 1U : 0U);
    if (c.createsNote) {
      EXPECT_EQ(create[0].second.target, u"X");
      EXPECT_EQ(tip[0].second.text, u"Create \"X\"");
    }
  }
}

TEST_F(RichTextRowBuild, metadataPairsBecomeChipsOnlyWithATheme) {
  formatting::InlineMetadataSpan metadata{
      .pairs = {{u"owner", u"ann"}, {u"status", u"done"}, {u"area", u"home"}},
      .sourceRange = {2, 35}};
  // The same inputs are built three times with changes in between, so the last build, in table
  // cell mode, still has the null theme.
  auto in = inputs(u"a {$ owner=ann status=done area=home}", {InlineSegment{metadata}});
  in.isStrikethrough = true;
  in.theme = &themes::Theme::fallback();
  const RowBuildResult chips = build(in);
  // Three pairs give three attachment characters, parted by two thin spaces (U+2009).
  EXPECT_EQ(chips.string.text(), u"a \uFFFC\u2009\uFFFC\u2009\uFFFC");
  const auto attachments = chips.string.spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(attachments.size(), 3U);
  for (const auto& [range, attachment] : attachments) {
    EXPECT_TRUE(std::holds_alternative<ChipAttachment>(attachment.attachment));
    // The row as a whole is struck through, yet the chips are not.
    EXPECT_FALSE(chips.string.attributed.attributesAt(range.location).isStrikethrough);
  }
  const auto& first = std::get<ChipAttachment>(attachments[0].second.attachment);
  EXPECT_EQ(first.font.size, 9);  // never below 9 points
  // At size 9 the height is ceil(10.8 + 0.25) + 4 = 16, which makes y (7 - 16) * 0.5 = -4.5.
  EXPECT_EQ(first.bounds.height, std::ceil(9 * 1.2 + 0.25) + 4);
  EXPECT_EQ(first.bounds.y, (7 - first.bounds.height) * 0.5);

  in.theme = nullptr;
  // The blank after "a" stays: a run that a segment follows is not trimmed, even when that segment
  // draws nothing.
  EXPECT_EQ(build(in).string.text(), u"a ");
  in.tableCellMode = true;
  EXPECT_EQ(build(in).string.text(), u"a {$ owner=ann status=done area=home}");
}

TEST_F(RichTextRowBuild, embedsRenderByTheirType) {
  // The segments cover 0..6, 7..14 and 15..21. "{% y}" has no segment, so it comes out as plain
  // text.
  auto in = inputs(u"{` x } {= 1/4} {@ 5m} {% y}",
                   {embed(formatting::InlineEmbedType::code, u"x", {0, 6}),
                    embed(formatting::InlineEmbedType::math, u"1/4", {7, 7}),
                    embed(formatting::InlineEmbedType::timer, u"5m", {15, 6})});
  in.fontFamily = "Serif";
  in.timerVaultPath = "n.md";
  in.timerLineNumber = 2;
  in.timerStartDate = [](kf::TextView content) -> std::optional<kf::Date> {
    // Started at 940 and read at 1000, the timer has used 60 of its 300 seconds; 240 are left,
    // shown as 4:00.
    if (content == u"5m") return kf::Date{.secondsSinceReference = 940};
    return std::nullopt;
  };
  const RowBuildResult result = build(in);
  EXPECT_EQ(result.string.text(), u"x 0.25 \uFFFC 4:00 {% y}");
  // Code takes the monospaced system font although the row asks for Serif, and baseFont still
  // reports Serif.
  EXPECT_EQ(result.string.attributed.attributesAt(0).font,
            (formatting::Font{.kind = formatting::FontKind::monospacedSystem, .size = 10}));
  EXPECT_EQ(result.baseFont.family, "Serif");
  const auto timers = result.string.spansOf<RowSpan::Timer>();
  ASSERT_EQ(timers.size(), 1U);
  EXPECT_EQ(
      timers[0].second.info->timerKey,
      (editor::NoteSessionState::TimerKey{.vaultPath = "n.md", .lineNumber = 2, .content = "5m"}));
  EXPECT_EQ(timers[0].second.info->sourceText, "{@ 5m}");
}

TEST_F(RichTextRowBuild, overlappingAndStrayRangesDrawOnlyWhatIsLeft) {
  // The link covers 2..7 of nine characters. After X is drawn, Y at 2..5 lies wholly behind that
  // point. The code embed runs 5..8 and so also uses up the "c" at 7; the media embed is cut from
  // 8..48 to 8..9 and uses up the "d".
  const auto in = inputs(
      u"ab[[X]]cd",
      {
          noteLink(u"X", {2, 5}, formatting::NoteLinkResolution::Unresolved{}),
          noteLink(u"Y", {2, 3}, formatting::NoteLinkResolution::Unresolved{}),  // inside: skipped
          embed(formatting::InlineEmbedType::code, u"z", {5, 3}),    // starts inside, ends after
          embed(formatting::InlineEmbedType::media, u"m", {8, 40}),  // clamped to the text
      });
  const RowBuildResult result = build(in);
  // The code embed shows its content; the media embed (no picture, no kind) its placeholder.
  EXPECT_EQ(result.string.text(), u"abXz\uFFFC m");
}

TEST_F(RichTextRowBuild, disabledFormattingKeepsMarkersButStillDrawsLinks) {
  auto in =
      inputs(u"*a* `b` [[N]]", {noteLink(u"N", {8, 5}, formatting::NoteLinkResolution::Missing{})});
  // This switch leaves the markers in plain runs unread, while segments are drawn as before. The
  // absent hyphenation comes from the other switch, smart typography.
  in.inlineFormattingDisabled = true;
  in.smartTypography = false;
  const RowBuildResult result = build(in);
  EXPECT_EQ(result.string.text(), u"*a* `b` N");
  EXPECT_TRUE(result.string.spansOf<RowSpan::Hyphenation>().empty());
  EXPECT_EQ(result.string.spansOf<RowSpan::CreateLink>().size(), 1U);
}

TEST_F(RichTextRowBuild, swatchesFollowColourCodesOnlyUnderSmartTypography) {
  auto in = inputs(u"#f00 and #00ff00");
  // The disc is inserted after three-digit and six-digit codes alike, so the drawn text is one
  // character longer per code than the source.
  EXPECT_EQ(build(in).string.text(), u"#f00\u25CF and #00ff00\u25CF");
  in.smartTypography = false;
  EXPECT_EQ(build(in).string.text(), u"#f00 and #00ff00");
}

TEST_F(RichTextRowBuild, unknownFamiliesFallBackAndNamedFontsTurnBoldOnlyAtBold) {
  auto in = inputs(u"x");
  in.fontFamily = "Nowhere";
  // The fallback font keeps the weight of 600. A named family goes by its faces instead: 600 is
  // drawn at 400, and 700 gives the bold weight.
  in.fontWeight = 600;
  EXPECT_EQ(build(in).baseFont, (formatting::Font{.size = 10, .weight = 600}));
  in.fontFamily = "Serif";
  EXPECT_EQ(build(in).baseFont.weight, 400);
  in.fontWeight = 700;
  EXPECT_EQ(build(in).baseFont.weight, 700);
}

// For lines without links, embeds or metadata the whole-row fast path and the full build give the
// same string from the same cache entry.
TEST_F(RichTextRowBuild, theFastPathAndTheFullBuildShareOneCacheEntry) {
  // The fixed seed lets a failing round be repeated, and the trace prints its text. The pieces are
  // mostly markers and punctuation, which may pair up, stay open or end the text at random.
  std::mt19937 random(76);
  const std::vector<kf::Text> pieces{u"a",  u"Bé", u" ",  u"  ",  u"*",    u"**", u"`",   u"\\",
                                     u"\"", u"'",  u"--", u"...", u"#f00", u"->", u"1-2", u"x"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 12);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int round = 0; round < 300; ++round) {
    kf::Text text;
    for (int count = length(random); count > 0; --count) text += pieces[pick(random)];
    SCOPED_TRACE(kf::toUtf8(text));
    auto in = inputs(text);
    in.smartTypography = coin(random) == 1;
    in.inlineFormattingDisabled = coin(random) == 1;
    if (coin(random) == 1) in.foregroundColor = kf::Rgba{.green = 0.5};
    // The cache is not emptied between rounds. A text that comes up again with the same settings
    // finds its old entry, so the count rises by 0 or 1.
    const size_t before = cache.attributedStringCount();
    const RowBuildResult full = build(in);
    const size_t afterFull = cache.attributedStringCount();
    // The fast path runs second and must find the entry the full build has just used; if the two
    // made different keys, a new entry would raise the count.
    const PlainRowString fast = RichTextRow::wholeRowFastPath(in, services());
    EXPECT_EQ(cache.attributedStringCount(), afterFull);
    EXPECT_LE(afterFull, before + 1);
    EXPECT_EQ(full.string, fast.rowText());
    EXPECT_EQ(full.baseFont, fast.baseFont);
  }
}

TEST_F(RichTextRowBuild, onlyLinksEmbedsAndMetadataNeedTheFullBuild) {
  // Bold and code segments don't call for the full build, but one note link among them is enough.
  EXPECT_FALSE(RichTextRow::needsFullBuild(
      {InlineSegment{InlineSegment::Bold{u"a"}}, InlineSegment{InlineSegment::Code{u"b"}}}));
  EXPECT_TRUE(RichTextRow::needsFullBuild(
      {InlineSegment{InlineSegment::Bold{u"a"}},
       noteLink(u"N", {0, 5}, formatting::NoteLinkResolution::Unresolved{})}));
}

}  // namespace
}  // namespace kestrow::rendered
