/*
 * Checks the rules behind the capture bar as plain functions from inputs to results: its height,
 * its accent, badge and border, its hint row, edits to media references, and the reading of
 * staging requests. A preview of what the text would do and the detected prefix type feed most of
 * the colour and hint rules, with the preview considered first.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/capture/bar/CaptureBarMetrics.h"
#include "app/capture/bar/CaptureBarRules.h"
#include "app/capture/bar/PendingMedia.h"
#include "core/markup/PrefixMapping.h"
#include "core/themes/CalloutColorPalette.h"

namespace kestrow::capture::bar {
namespace {

using markup::ItemType;
using Kind = HintRow::Kind;

// Builds a detection result by hand, so the rules can be tested without running the detector on a
// text.
PrefixDetector::Result typed(std::optional<ItemType> type, bool mixed = false,
                             std::optional<kf::Text> calloutId = std::nullopt,
                             markup::TimerMode mode = markup::TimerMode::once) {
  return {.type = type, .isMixed = mixed, .calloutId = std::move(calloutId), .timerMode = mode};
}

themes::PlatformColor named(std::u16string_view name) {
  return themes::SystemColor{.name = kf::Text(name), .alpha = std::nullopt};
}

TEST(CaptureBarRulesTest, metricsStackSnippetInputAndPreviewRow) {
  struct Case {
    const char* name;
    CaptureBarMetricsInputs inputs;
    CaptureBarPostedMetrics expected;
  };
  const MatchPreview hint = MatchPreview::matched(u"Adds a task");
  // The first expected number is the height of the whole bar, the second the snippet's share of
  // it. An input of 56 plus a snippet of 84 and one more gives 141 and 85. A hint or an error adds
  // a row of 40, giving 96, but a hint counts only while the input has text. One staged item gives
  // 56 + 41 = 97. Three give 56 + 97, or 56 + 40 when the snippet is enabled.
  const Case cases[] = {
      {"empty, snippet off", {.contentHeight = 40}, {56, 0}},
      {"snippet 84, one line",
       {.snippetEnabled = true,
        .snippetPreferredHeight = 84,
        .contentHeight = 40,
        .inputIsEmpty = false},
       {141, 85}},
      {"snippet with nothing to show", {.snippetEnabled = true, .contentHeight = 40}, {56, 0}},
      {"snippet height while disabled", {.snippetPreferredHeight = 84}, {56, 0}},
      {"one staged item", {.stagedCount = 1}, {97, 0}},
      {"three staged", {.stagedCount = 3}, {56 + 97, 0}},
      {"three staged, snippet on", {.snippetEnabled = true, .stagedCount = 3}, {96, 0}},
      {"a live hint", {.inputIsEmpty = false, .livePreview = hint}, {96, 0}},
      {"a live hint with an empty input", {.livePreview = hint}, {56, 0}},
      {"none for text", {.inputIsEmpty = false}, {56, 0}},
      {"an error showing", {.showsError = true}, {96, 0}},
      {"tall editor", {.contentHeight = 500}, {200, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(captureBarMetrics(test.inputs), test.expected);
  }
  // The input follows its content between 56 and 200: 20 is raised, 500 is cut, and 120 passes
  // unchanged.
  EXPECT_EQ(inputPreferredHeight(20), 56);
  EXPECT_EQ(inputPreferredHeight(500), 200);
  EXPECT_EQ(inputPreferredHeight(120), 120);
  // Each further staged item adds 28, from 69 for two to 97 for three. The compact form stays at
  // 40 whatever the count, as does a row with no items.
  EXPECT_EQ(previewRowHeight(3, false), 97);
  EXPECT_EQ(previewRowHeight(2, false), 69);
  EXPECT_EQ(previewRowHeight(3, true), 40);
  EXPECT_EQ(previewRowHeight(0, false), 40);
}

TEST(CaptureBarRulesTest, accentAndBadgeFollowTheLivePreviewThenTheType) {
  const themes::Theme& theme = themes::Theme::fallback();
  const markup::CalloutStore& callouts = markup::CalloutStore::defaultStore();
  const MatchPreview none = MatchPreview::none();
  const MatchPreview matched = MatchPreview::matched(u"x");

  EXPECT_EQ(captureBarAccent(none, typed(std::nullopt), theme, callouts), std::nullopt);
  // An ambiguous or missing match overrides the colour of the type, since the user has to act on
  // it.
  EXPECT_EQ(
      captureBarAccent(MatchPreview::ambiguous(), typed(ItemType::completion), theme, callouts),
      std::optional(theme.completionAmbiguous));
  EXPECT_EQ(captureBarAccent(MatchPreview::noMatch(), typed(ItemType::move), theme, callouts),
            std::optional(named(u"systemRed")));
  EXPECT_EQ(captureBarAccent(matched, typed(ItemType::completion), theme, callouts),
            std::optional(named(u"systemGreen")));
  // A matched item line is coloured by its type, not green.
  EXPECT_EQ(captureBarAccent(matched, typed(ItemType::task), theme, callouts),
            theme.color(ItemType::task));
  // A missing note is not an error of the line itself, so the type keeps its colour.
  EXPECT_EQ(captureBarAccent(MatchPreview::noNote(), typed(ItemType::task), theme, callouts),
            theme.color(ItemType::task));
  EXPECT_EQ(captureBarAccent(none, typed(std::nullopt, true), theme, callouts),
            std::optional(theme.secondary));
  const auto highlight = callouts.definitionForId(u"highlight");
  // The definition is used here and again for the badge below, so the test cannot go on without
  // it.
  ASSERT_TRUE(highlight);
  EXPECT_EQ(
      captureBarAccent(none, typed(ItemType::callout, false, u"highlight"), theme, callouts),
      std::optional(themes::CalloutColorPalette::entry(highlight->paletteColorId).baseNSColor));
  // An unknown id falls back to the general callout colour, and to the secondary colour if the
  // theme has none for callouts.
  EXPECT_EQ(captureBarAccent(none, typed(ItemType::callout, false, u"nosuch"), theme, callouts),
            std::optional(theme.color(ItemType::callout).value_or(theme.secondary)));

  EXPECT_EQ(captureBarBadgeSymbol(typed(std::nullopt), callouts), std::nullopt);
  EXPECT_EQ(captureBarBadgeSymbol(typed(std::nullopt, true), callouts), "square.stack");
  EXPECT_EQ(captureBarBadgeSymbol(typed(ItemType::task), callouts), std::nullopt);
  // The highlight type carries no callout id, yet its badge comes from the callout definition of
  // that name.
  EXPECT_EQ(captureBarBadgeSymbol(typed(ItemType::highlight), callouts),
            kf::toUtf8(highlight->icon));
  EXPECT_EQ(captureBarBadgeSymbol(typed(ItemType::callout, false, u"nosuch"), callouts),
            std::nullopt);
  // A callout without an id has no definition to take an icon from, so it gets no badge, just like
  // an unknown id.
  EXPECT_EQ(captureBarBadgeSymbol(typed(ItemType::callout), callouts), std::nullopt);

  // Without an accent both edges use the same faint secondary colour. With one, the border fades
  // from 0.55 at the top to 0.15 at the bottom.
  const CaptureBarBorder faint = captureBarBorder(std::nullopt, typed(std::nullopt), theme);
  EXPECT_EQ(faint.top, themes::withAlphaComponent(theme.secondary, 0.2));
  EXPECT_EQ(faint.bottom, faint.top);
  const auto task = theme.color(ItemType::task);
  const CaptureBarBorder accent = captureBarBorder(task, typed(ItemType::task), theme);
  EXPECT_EQ(accent.top, themes::withAlphaComponent(*task, 0.55));
  EXPECT_EQ(accent.bottom, themes::withAlphaComponent(*task, 0.15));
}

TEST(CaptureBarRulesTest, hintRowsByPreviewAndDetectedType) {
  struct Case {
    MatchPreview preview;
    PrefixDetector::Result detected;
    std::optional<HintRow> expected;
  };
  const MatchPreview matched = MatchPreview::matched(u"T");
  // The preview decides first: none gives no row even for a task, and the three problem states
  // have fixed texts. Only a match looks at the detected type, which picks the kind of row and its
  // symbol. Timers choose the symbol by mode, and a math row has none.
  const Case cases[] = {
      {MatchPreview::none(), typed(ItemType::task), std::nullopt},
      {MatchPreview::ambiguous(), typed(ItemType::completion),
       HintRow{Kind::hintLabel, "questionmark.circle", u"Ambiguous. Matches several items."}},
      {MatchPreview::noMatch(), typed(ItemType::completion),
       HintRow{Kind::hintLabel, "exclamationmark.triangle", u"No match"}},
      {MatchPreview::noNote(), typed(ItemType::task),
       HintRow{Kind::hintLabel, "doc.badge.ellipsis", u"Choose a note to capture into"}},
      {matched, typed(ItemType::completion),
       HintRow{Kind::symbolRow, "arrow.turn.down.right", u"T"}},
      {matched, typed(ItemType::math), HintRow{Kind::mathRow, std::nullopt, u"T"}},
      {matched, typed(ItemType::timer, false, std::nullopt, markup::TimerMode::repeating),
       HintRow{Kind::timerRow, "repeat", u"T"}},
      {matched, typed(ItemType::timer, false, std::nullopt, markup::TimerMode::since),
       HintRow{Kind::timerRow, "hourglass", u"T"}},
      {matched, typed(std::nullopt, true), HintRow{Kind::symbolRow, "square.stack", u"T"}},
      {matched, typed(std::nullopt), HintRow{Kind::symbolRow, "pencil", u"T"}},
      {matched, typed(ItemType::task),
       HintRow{Kind::symbolRow, std::string(markup::symbolName(ItemType::task)), u"T"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.preview.kind()));
    EXPECT_EQ(hintRowFor(test.preview, test.detected), test.expected);
  }
}

TEST(CaptureBarRulesTest, theDisplayedHintOutlivesAnEmptiedInputUntilTheBarCollapses) {
  const MatchPreview shown = MatchPreview::matched(u"Adds a task");
  const MatchPreview none = MatchPreview::none();
  EXPECT_EQ(displayedAfterPreviewChange(none, MatchPreview::noMatch(), false),
            MatchPreview::noMatch());
  // The last argument says whether the input is empty. While it still has text, a preview of none
  // removes the hint at once. Once it is empty, the old hint stays so that the row is not blank
  // while the bar shrinks.
  EXPECT_EQ(displayedAfterPreviewChange(shown, none, false), none);
  EXPECT_EQ(displayedAfterPreviewChange(shown, none, true), shown);
  EXPECT_EQ(displayedAfterHostHeightChange(shown, none, 96), shown);
  // At 96 the row is still open and the hint stays. At 57 the bar has all but reached its resting
  // height of 56, so the hint can go.
  EXPECT_EQ(displayedAfterHostHeightChange(shown, none, 57), none);
  // A preview that is still live keeps its hint even at the resting height.
  EXPECT_EQ(displayedAfterHostHeightChange(shown, shown, 56), shown);
}

TEST(CaptureBarRulesTest, referencesAreWholeNames) {
  // The line goes together with its line feed, so no blank line is left behind. Blank lines that
  // were already there stay, as the third check shows.
  EXPECT_EQ(removeLinesContaining(u"img.png", u"a\n! img.png\n"), u"a\n");
  EXPECT_EQ(removeLinesContaining(u"x", u"x"), u"");
  EXPECT_EQ(removeLinesContaining(u"x", u"a\n\nb"), u"a\n\nb");

  struct Case {
    const char16_t* text;
    bool named;
  };
  // A letter or a slash before the name, or a further extension after it, makes it a different
  // file. Spaces, brackets and the ends of the text do not.
  for (const Case& test : {Case{u"! a.png", true}, Case{u"a.png", true}, Case{u"! aa.png", false},
                           Case{u"! sub/a.png", false}, Case{u"! a.png.jpg", false},
                           Case{u"see (a.png) here", true}, Case{u"", false}}) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(containsReference(test.text, u"a.png"), test.named);
  }
  // Replacing uses the same whole-name rule, so aa.png keeps its name although it contains a.png.
  EXPECT_EQ(replaceReference(u"! a.png\n! aa.png\nthen a.png", u"a.png", u"a-2.png"),
            u"! a-2.png\n! aa.png\nthen a-2.png");

  const auto& mapping = markup::PrefixMapping::defaultMapping();
  const kf::Text media = mapping.prefixForType(ItemType::media) + u" a.png";
  // Just the middle line goes. The first mentions the file in ordinary text without the media
  // prefix, and the last names a.pngx, which is another file.
  EXPECT_EQ(
      removeMediaLinesOf(u"about a.png\n" + media + u"\n" + media + u"x", u"a.png", mapping, {}),
      u"about a.png\n" + media + u"x");
}

TEST(CaptureBarRulesTest, stagingRequestsNeedTheirThreeKeysOfTheRightKind) {
  const kf::PlistDictionary full{{"stagedURL", "file:///tmp/s/a.png"},
                                 {"relativePath", "a.png"},
                                 {"ext", "png"},
                                 {"vaultURL", "file:///tmp/v"},
                                 {"markup", "! a.png"}};
  const auto read = readStagingRequest(full);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->media.stagedURL, "/tmp/s/a.png");
  EXPECT_EQ(read->media.relativePath, u"a.png");
  EXPECT_EQ(read->media.ext, "png");
  EXPECT_EQ(read->media.vaultURL, std::optional<std::filesystem::path>("/tmp/v"));
  EXPECT_EQ(read->markup, std::optional<kf::Text>(u"! a.png"));
  // Reading the same request twice gives two ids, so a file staged twice makes two separate items.
  EXPECT_NE(readStagingRequest(full)->media.id, read->media.id);

  // A required key that is absent and one that holds a number instead of a string are refused
  // alike.
  for (const char* key : {"stagedURL", "relativePath", "ext"}) {
    SCOPED_TRACE(key);
    kf::PlistDictionary missing = full;
    missing.erase(key);
    EXPECT_FALSE(readStagingRequest(missing));
    kf::PlistDictionary wrong = full;
    wrong.insert_or_assign(key, kf::PlistValue(int64_t{3}));
    EXPECT_FALSE(readStagingRequest(wrong));
  }
  kf::PlistDictionary notAFile = full;
  // The value is a string and a valid URL, but not a file URL, so it gives no local path to stage
  // from.
  notAFile.insert_or_assign("stagedURL", "https://example.com/a.png");
  EXPECT_FALSE(readStagingRequest(notAFile));
  kf::PlistDictionary optionalWrong = full;
  // Optional keys are lenient: a value of the wrong kind reads as absent and does not refuse the
  // whole request.
  optionalWrong.insert_or_assign("vaultURL", kf::PlistValue(true));
  optionalWrong.erase("markup");
  const auto lenient = readStagingRequest(optionalWrong);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->media.vaultURL, std::nullopt);
  EXPECT_EQ(lenient->markup, std::nullopt);
}

}  // namespace
}  // namespace kestrow::capture::bar
