/*
 * Checks how a line's inline spans are turned into the text a reader sees, so that find and
 * replace can match against it. renderProjectedLine gives a map of overrides, keyed by span type
 * and raw source, and most tests look up one span in it. The projection (rendered row, compact
 * preview or table cell) and the item type decide what a span reads as. Later tests call the
 * renderers with an empty map to see their fallbacks, then pass the settings to the engine and
 * bake whole lines.
 */
#include <gtest/gtest.h>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/editor/assist/SharedEditorState.h"
#include "core/search/FindReplaceEngine.h"

namespace kestrow::editor::assist::AppFindReplaceResolver {
namespace {

using markup::ItemType;

// U+FFFC, the object replacement character, takes the place of a chip, icon or picture in the
// display text.
const kf::Text orc = u"\uFFFC";

// Sets only what all the tests need; timers, pictures and the remote-media switch are added by the
// tests that use them.
Options optionsFor(Projection projection) {
  Options options;
  options.prefixMapping = markup::PrefixMapping::defaultMapping();
  options.projection = projection;
  return options;
}

// The display text the overrides give one span written in `line`.
std::optional<kf::Text> overrideFor(const Overrides& overrides, std::optional<ItemType> type,
                                    kf::TextView rawSource) {
  // The key is the type together with the span exactly as written, braces included. A null type
  // stands for inline metadata, and a missing entry comes back as nullopt, which differs from an
  // override with empty text.
  const auto found = overrides.find({type, kf::Text(rawSource)});
  if (found == overrides.end()) return std::nullopt;
  return found->second;
}

// Knows a single picture, "photo.png", and records how it was asked, so a test can check both the
// answer's effect and the number of questions.
class FakePictures : public InlineMediaPictures {
 public:
  bool hasPicture(kf::TextView reference, const std::optional<std::filesystem::path>&,
                  bool allowRemoteMedia) override {
    ++asked;
    lastAllowRemote = allowRemoteMedia;
    return reference == u"photo.png";
  }
  int asked = 0;
  bool lastAllowRemote = false;
};

TEST(AppFindReplaceResolver, inlineMetadataReadsAsChipsRawTextOrNothingByProjectionAndItemType) {
  struct Case {
    const char* name;
    kf::Text span;
    ItemType itemType;
    Projection projection;
    kf::Text expected;
  };
  // Two pairs show the separator: each pair becomes one chip, with a thin space (U+2009) between
  // them. A table cell keeps the raw text, and a heading row shows nothing.
  const kf::Text twoPairs = u"{$ a=1; b=2}";
  const Case cases[] = {
      {"bullet row", twoPairs, ItemType::bullet, Projection::renderedRow, orc + u"\u2009" + orc},
      {"bullet preview", twoPairs, ItemType::bullet, Projection::compactPreview,
       orc + u"\u2009" + orc},
      {"bullet cell", twoPairs, ItemType::bullet, Projection::tableCell, twoPairs},
      {"heading row", twoPairs, ItemType::heading, Projection::renderedRow, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text line = u"buy milk " + c.span;
    const auto overrides = renderProjectedLine({line}, c.itemType, 3, optionsFor(c.projection));
    // The heading's expected empty text still requires an entry in the map; a span without an
    // override would fail here.
    EXPECT_EQ(overrideFor(overrides, std::nullopt, c.span), c.expected);
  }
}

TEST(AppFindReplaceResolver, timersCountDownFromTheirStartAndNameAnInvalidDuration) {
  // A fixed instant makes the countdown exact: 5m is 300 seconds, and 90 seconds after the start
  // 210 remain, shown as 3:30. Past the end it stays at 0:00.
  const kf::Date now = kf::Date::fromUnix(1'700'000'000);
  struct Case {
    const char* name;
    kf::Text content;
    std::optional<double> startedSecondsAgo;
    Projection projection;
    kf::Text expectedAfterPrefix;
  };
  const Case cases[] = {
      {"not started", u"5m", std::nullopt, Projection::renderedRow, u"5:00"},
      {"started 90 s ago", u"5m", 90, Projection::renderedRow, u"3:30"},
      {"over", u"5m", 600, Projection::renderedRow, u"0:00"},
      {"invalid", u"abc", std::nullopt, Projection::renderedRow, u"abc (Invalid duration)"},
      // The preview measures from the real clock, far from the fixed instant.
      {"preview ignores timerNow", u"5m", 90, Projection::compactPreview, u"0:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = optionsFor(c.projection);
    options.timerNow = now;
    if (c.startedSecondsAgo) {
      // Start dates are found by line number and timer content, so the 7 here must be the line
      // number passed to renderProjectedLine below.
      options.timerStartDates[{7, c.content}] = now.addingSeconds(-*c.startedSecondsAgo);
    }
    const kf::Text span = u"{: " + c.content + u"}";
    const auto overrides = renderProjectedLine({u"tea " + span}, ItemType::task, 7, options);
    EXPECT_EQ(overrideFor(overrides, ItemType::timer, span), orc + u" " + c.expectedAfterPrefix);
  }
}

TEST(AppFindReplaceResolver, mediaAndCodeEmbedsReadByProjection) {
  // One fake serves all the cases, so its count adds up over the whole loop.
  auto pictures = std::make_shared<FakePictures>();
  struct Case {
    const char* name;
    kf::Text span;
    ItemType embedType;
    Projection projection;
    kf::Text expected;
  };
  const Case cases[] = {
      {"media cell", u"{@ photo.png}", ItemType::media, Projection::tableCell, u"{@ photo.png}"},
      {"media preview", u"{@ trips/photo.png}", ItemType::media, Projection::compactPreview,
       orc + u" photo.png"},
      {"media row with picture", u"{@ photo.png}", ItemType::media, Projection::renderedRow, orc},
      {"media row without picture", u"{@ gone.png}", ItemType::media, Projection::renderedRow,
       orc + u" gone.png"},
      {"code row", u"{` let x}", ItemType::code, Projection::renderedRow, u"let x"},
      {"code cell", u"{` let x}", ItemType::code, Projection::tableCell, u"let x"},
      {"code preview", u"{` let x}", ItemType::code, Projection::compactPreview, u"let x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = optionsFor(c.projection);
    options.mediaPictures = pictures;
    options.allowRemoteMedia = true;
    const auto overrides = renderProjectedLine({u"see " + c.span}, ItemType::bullet, 0, options);
    EXPECT_EQ(overrideFor(overrides, c.embedType, c.span), c.expected);
  }
  // Only rendered rows ask the media cache, and they pass the remote-media switch on.
  EXPECT_EQ(pictures->asked, 2);
  EXPECT_TRUE(pictures->lastAllowRemote);
}

// The texts hold three spans, but the two "{$ k=v}" share type and source and so share a key; with
// the code span that leaves two entries.
TEST(AppFindReplaceResolver, theSameSpanInTheItemAndAReplacementIsOneEntry) {
  const auto overrides =
      renderProjectedLine({u"a {$ k=v}", u"b {$ k=v}", u"{` x}"}, ItemType::bullet, 0,
                          optionsFor(Projection::renderedRow));
  EXPECT_EQ(overrides.size(), 2U);
}

TEST(AppFindReplaceResolver, renderersFallBackWithoutAnOverride) {
  // The map is empty, so the renderers must work from the span alone.
  const Overrides none;
  const math::FormulaClock clock;
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer};
  // A fallback timer shows its full duration, 90s as 1:30. Content that is no duration is shown as
  // typed, without the "(Invalid duration)" note that the override carries.
  timer.content.rawText = u"90s";
  EXPECT_EQ(renderInlineEmbed(timer, u"{: 90s}", none, math::MathInputConvention::canonical, clock),
            orc + u" 1:30");
  timer.content.rawText = u"soon";
  EXPECT_EQ(
      renderInlineEmbed(timer, u"{: soon}", none, math::MathInputConvention::canonical, clock),
      orc + u" soon");
  // Without an override, media falls back to its raw source and not to the icon and file name.
  formatting::InlineEmbedSpan media{.type = formatting::InlineEmbedType::media};
  media.content.rawText = u"a.png";
  EXPECT_EQ(
      renderInlineEmbed(media, u"{@ a.png}", none, math::MathInputConvention::canonical, clock),
      u"{@ a.png}");

  // Metadata without pairs has no chips to show, so a rendered row gives empty text while a table
  // cell still gives the source.
  const formatting::InlineMetadataSpan noPairs;
  EXPECT_EQ(renderInlineMetadata(noPairs, u"{$ }", none, Projection::renderedRow), u"");
  EXPECT_EQ(renderInlineMetadata(noPairs, u"{$ }", none, Projection::tableCell), u"{$ }");
}

TEST(AppFindReplaceResolver, projectedSettingsLetTheEngineMatchWhatTheReaderSees) {
  Options options = optionsFor(Projection::renderedRow);
  options.timerNow = kf::Date::fromUnix(1'700'000'000);
  const kf::Text item = u"steep {: 5m} now";
  // The search term occurs nowhere in the raw item, so a match can only come from the projected
  // timer text.
  const std::vector<markup::FindDirective> directives{{.searchTerm = u"5:00", .lineNumber = 1}};
  const search::FindReplaceEngine::ItemScope scope{.itemType = ItemType::bullet, .lineNumber = 0};
  const auto settings = projectedLine({item}, ItemType::bullet, 0, options);
  const auto resolution = search::FindReplaceEngine::resolve(item, scope, directives, settings);
  // The engine's own display of the timer is its content ("5m"), where "5:00" never matches.
  EXPECT_EQ(resolution.displayText, u"steep " + orc + u" 5:00 now");
  // Matches are reported by the directive's own line number, 1, and not by the item's line, 0.
  EXPECT_EQ(resolution.matchedDirectiveLines, std::set<int64_t>{1});
}

// An empty list gives an empty result. Lines without a match keep their place unchanged, and a
// match inside a longer line replaces only that part, so "pear tart" becomes "plum tart".
TEST(AppFindReplaceResolver, bakedLinesGivesOneTextPerLineInOrder) {
  const Options options = optionsFor(Projection::tableCell);
  const search::FindReplaceEngine::ItemScope scope{.itemType = ItemType::table, .lineNumber = 4};
  const std::vector<markup::FindDirective> directives{
      {.searchTerm = u"pear", .replacement = u"plum", .lineNumber = 9}};
  EXPECT_TRUE(bakedLines({}, scope, directives, options).empty());
  EXPECT_EQ(bakedLines({u"apple", u"pear", u"pear tart"}, scope, directives, options),
            (std::vector<kf::Text>{u"apple", u"plum", u"plum tart"}));
}

}  // namespace
}  // namespace kestrow::editor::assist::AppFindReplaceResolver
