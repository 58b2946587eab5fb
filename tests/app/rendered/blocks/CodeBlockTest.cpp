/*
 * Covers the way a code block gets its header, fonts and colours. highlightKey reduces code,
 * language hint, theme and font settings to one number; CodeHighlightModel runs a highlighter as a
 * task, stores the coloured text under that number and shows it again just for the same number.
 * The task tests share a fixture that joins the model to fakes with fixed answers, and they turn
 * the main loop until the task is finished before they look at what was stored. The remaining
 * tests call plain functions directly.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "app/rendered/blocks/CodeBlock.h"
#include "app/rendered/blocks/HighlightedCodeText.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "core/formatting/FontCatalog.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

using highlighting::CodeHighlightSegment;
using markup::ItemType;
using themes::CodeToken;

// Knows two families: "Latin Modern Mono" with an italic face and "DSEG7" without one. hasFace
// says yes to an upright face of any family, even an unknown one, so a test about missing fonts
// depends on hasFamily.
class FakeCatalog final : public formatting::FontCatalog {
 public:
  bool hasFamily(std::string_view family) const override {
    return family == "Latin Modern Mono" || family == "DSEG7";
  }
  bool hasFace(std::string_view family, bool, bool isItalic) const override {
    return family == "Latin Modern Mono" || !isItalic;
  }
};

// Gives keyword, string and emphasis one pure colour each, so a test can read from a colour which
// token was applied. The assignment replaces the whole colour table, which leaves strong without
// an entry; the clipping test below needs that gap.
themes::Theme themeWithCodeColors() {
  themes::Theme theme = themes::Theme::fallback();
  theme.id = u"test";
  theme.renderedText = kf::Rgba{0, 0, 0, 1};
  theme.codeColors = {{CodeToken::keyword, kf::Rgba{1, 0, 0, 1}},
                      {CodeToken::string, kf::Rgba{0, 1, 0, 1}},
                      {CodeToken::emphasis, kf::Rgba{0, 0, 1, 1}},
                      {CodeToken::number, themes::SystemColor{.name = u"systemBlue"}}};
  theme.paletteOverride = std::map<kf::Text, themes::PlatformColor>{};
  return theme;
}

// Each entry of the table changes one input and must move the key away from base. A key that
// missed one of these inputs would let a stale highlight be shown after that input changed.
TEST(HighlightKey, changesWithWhatTheTextDependsOn) {
  const themes::Theme theme = themeWithCodeColors();
  const CodeFontSettings font{.renderedFontSize = 15, .useContentSpecificFonts = true};
  const uint64_t base = highlightKey(u"let a = 1", std::nullopt, theme, font);
  EXPECT_EQ(highlightKey(u"let a = 1", std::nullopt, theme, font), base);

  themes::Theme otherId = theme;
  otherId.id = u"other";
  themes::Theme otherColors = theme;
  otherColors.codeColors[CodeToken::keyword] = kf::Rgba{0.9, 0, 0, 1};
  CodeFontSettings bigger = font;
  bigger.renderedFontSize = 16;
  CodeFontSettings flagOff = font;
  flagOff.useContentSpecificFonts = false;
  // Starts from flagOff rather than font, so that the family is the one difference when the two
  // keys are compared at the end. Against base it would differ in the flag as well and prove
  // nothing about the family.
  CodeFontSettings familyOff = flagOff;
  familyOff.renderedFontFamily = "DSEG7";
  const struct {
    const char* name;
    uint64_t key;
  } changed[] = {
      {"code", highlightKey(u"let a = 2", std::nullopt, theme, font)},
      {"an empty hint is not no hint", highlightKey(u"let a = 1", u"", theme, font)},
      {"theme id", highlightKey(u"let a = 1", std::nullopt, otherId, font)},
      {"theme code colour", highlightKey(u"let a = 1", std::nullopt, otherColors, font)},
      {"font size", highlightKey(u"let a = 1", std::nullopt, theme, bigger)},
      {"fonts flag", highlightKey(u"let a = 1", std::nullopt, theme, flagOff)},
  };
  for (const auto& c : changed) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.key, base);
  }
  // The family counts only while content-specific fonts are off.
  CodeFontSettings familyOn = font;
  familyOn.renderedFontFamily = "DSEG7";
  EXPECT_EQ(highlightKey(u"let a = 1", std::nullopt, theme, familyOn), base);
  EXPECT_NE(highlightKey(u"let a = 1", std::nullopt, theme, familyOff),
            highlightKey(u"let a = 1", std::nullopt, theme, flagOff));
  // 0 and -0 are one size.
  CodeFontSettings zero = font, minusZero = font;
  // The two zeros compare equal but have different bits, so a key made from the raw bits would see
  // two sizes here.
  zero.renderedFontSize = 0;
  minusZero.renderedFontSize = -0.0;
  EXPECT_EQ(highlightKey(u"x", std::nullopt, theme, zero),
            highlightKey(u"x", std::nullopt, theme, minusZero));
}

// The theme names systemBlue for numbers, and what that name stands for may depend on light or
// dark. The key has to stay the same in both, so the resolved colour must not go into it.
TEST(HighlightKey, theDesktopAppearanceDoesNotChangeIt) {
  themes::SystemColors& colors = themes::SystemColors::shared();
  const themes::Theme theme = themeWithCodeColors();  // one token is a named system colour
  const CodeFontSettings font;
  colors.setDark(false);
  const uint64_t light = highlightKey(u"x", std::nullopt, theme, font);
  colors.setDark(true);
  const uint64_t dark = highlightKey(u"x", std::nullopt, theme, font);
  // The colours object is shared by the whole process, so light is set again before the test ends
  // and later tests don't inherit dark.
  colors.setDark(false);
  EXPECT_EQ(light, dark);
}

// An empty label counts as no label. The title is shown in capitals while the label stays as
// written, and the code needs its own top padding of 12 when there is no header above it, but 0
// below one.
TEST(CodeBlockHeader, showsOnlyWithANameOrALabel) {
  const CodeBlockHeader none = codeBlockHeader(std::nullopt, std::nullopt);
  EXPECT_FALSE(none.isShown());
  EXPECT_EQ(none.codeTopPadding(), 12);
  EXPECT_FALSE(codeBlockHeader(std::nullopt, u"").isShown());
  const CodeBlockHeader named = codeBlockHeader(u"Demo", std::nullopt);
  EXPECT_EQ(kf::toUtf8(*named.title), "DEMO");
  EXPECT_EQ(named.codeTopPadding(), 0);
  const CodeBlockHeader labelled = codeBlockHeader(std::nullopt, u"swiftish");
  EXPECT_EQ(labelled.title, std::nullopt);
  EXPECT_EQ(kf::toUtf8(*labelled.label), "swiftish");
  EXPECT_EQ(kf::toUtf8(codeBlockAccessibilityLabel(u"a\nb")), "Code block: a\nb");
}

TEST(CodeBlockFont, fallsBackToTheMonospacedSystemFont) {
  const FakeCatalog catalog;
  const formatting::Font named = codeBlockFont("DSEG7", 13, catalog);
  EXPECT_EQ(named.kind, formatting::FontKind::named);
  EXPECT_EQ(named.family, "DSEG7");
  // No name, an empty name and a family the catalog lacks all end in the same fallback, which
  // keeps the requested size of 13.
  for (const std::optional<std::string>& name :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("No Such Font")}) {
    const formatting::Font font = codeBlockFont(name, 13, catalog);
    EXPECT_EQ(font.kind, formatting::FontKind::monospacedSystem);
    EXPECT_EQ(font.size, 13);
    EXPECT_EQ(font.weight, formatting::fontWeightRegular);
  }
  EXPECT_TRUE(hasItalicFace(codeBlockFont("Latin Modern Mono", 13, catalog), catalog));
  EXPECT_FALSE(hasItalicFace(named, catalog));
  // fontWithTrait sets the italic flag even though the catalog has no italic face for DSEG7. It
  // gets no catalog to ask, so whoever wants a real italic has to call hasItalicFace first.
  EXPECT_TRUE(fontWithTrait(named, FontTrait::italic).isItalic);
  EXPECT_EQ(fontWithTrait(named, FontTrait::bold).weight, formatting::fontWeightBold);
}

TEST(HighlightedCodeText, clipsSegmentsAndAppliesTraitsOnlyWithAColour) {
  const themes::Theme theme = themeWithCodeColors();
  themes::SystemColors colors;
  const formatting::Font font{.kind = formatting::FontKind::monospacedSystem, .size = 12};
  const kf::Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, black{0, 0, 0, 1};
  const kf::Text text = u"abcdefghij";  // 10 units
  // A start below 0 moves to 0 and the length is kept, so location -2 with length 3 colours units
  // 0, 1 and 2. The end is cut at the text's 10 units, so location 8 with length 9 leaves 8 and 9.
  // Segments are applied in list order: unit 1 is first red as a keyword, then green through the
  // last entry. Units 4 and 5 keep black and weight 400, because strong has no colour and so its
  // bold is not applied either.
  const std::vector<CodeHighlightSegment> segments{
      {.range = {.location = -2, .length = 3}, .token = CodeToken::keyword},  // 0..3
      {.range = {.location = 8, .length = 9}, .token = CodeToken::string},    // 8..10
      {.range = {.location = 10, .length = 2}, .token = CodeToken::keyword},  // nothing left
      {.range = {.location = 4, .length = 2}, .token = CodeToken::strong},    // no colour
      {.range = {.location = 6, .length = 1}, .token = CodeToken::emphasis},
      {.range = {.location = 1, .length = 1}, .token = CodeToken::string},  // later wins
  };
  const formatting::AttributedText result =
      highlightedCodeText(text, segments, theme, font, colors);
  const struct {
    int64_t at;
    kf::Rgba color;
    bool italic;
    double weight;
  } expected[] = {
      {0, red, false, 400},   {1, green, false, 400}, {2, red, false, 400}, {3, black, false, 400},
      {4, black, false, 400}, {5, black, false, 400}, {6, blue, true, 400}, {7, black, false, 400},
      {8, green, false, 400}, {9, green, false, 400},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.at);
    const formatting::TextAttributes& attributes = result.attributesAt(e.at);
    EXPECT_EQ(attributes.foregroundColor, e.color);
    ASSERT_TRUE(attributes.font);
    EXPECT_EQ(attributes.font->isItalic, e.italic);
    EXPECT_EQ(attributes.font->weight, e.weight);
  }
  // Segments that lie wholly outside the text, as all of them do when it is empty, must not create
  // runs.
  EXPECT_TRUE(highlightedCodeText(u"", segments, theme, font, colors).runs().empty());

  // Emphasis on a token the theme gives no colour stays in the regular face and text colour.
  themes::Theme plain = theme;
  plain.codeColors.erase(CodeToken::emphasis);
  const formatting::AttributedText uncoloured = highlightedCodeText(
      text, {{.range = {.location = 0, .length = 4}, .token = CodeToken::emphasis}}, plain, font,
      colors);
  // A single run shows that the skipped segment did not even split the text at unit 4.
  EXPECT_EQ(uncoloured.runs().size(), 1u);
  EXPECT_FALSE(uncoloured.attributesAt(0).font->isItalic);
  EXPECT_EQ(uncoloured.attributesAt(0).foregroundColor, black);
}

// Answers from tables; counts the calls (from the worker thread).
class FakeHighlighter final : public CodeHighlighter {
 public:
  // Atomic because the worker adds to it while the test's own thread reads it, and mutable because
  // detectLanguage is const.
  mutable std::atomic<int> detections = 0;
  std::optional<kf::Text> detectLanguage(kf::TextView) const override {
    ++detections;
    return kf::Text(u"python");
  }
  bool isKnownLanguage(kf::TextView language) const override {
    return language == u"python" || language == u"swift";
  }
  // Ignores the code and marks the first three units. The token tells which language was passed
  // in: keyword for python, string for anything else, so the colour of unit 0 reveals the language
  // the model chose.
  std::vector<CodeHighlightSegment> highlight(kf::TextView, kf::TextView language) const override {
    const CodeToken token = language == u"python" ? CodeToken::keyword : CodeToken::string;
    return {{.range = {.location = 0, .length = 3}, .token = token}};
  }
};

class CodeHighlightTask : public ::testing::Test {
 protected:
  // The model receives plain pointers to these three objects. They are declared before it so that
  // they exist when it is built and are destroyed after the fixture has let go of it.
  FakeHighlighter highlighter;
  FakeCatalog catalog;
  themes::SystemColors colors;
  std::shared_ptr<CodeHighlightModel> model =
      std::make_shared<CodeHighlightModel>(CodeHighlightModel::Services{
          .highlighter = &highlighter, .catalog = &catalog, .systemColors = &colors});
  std::shared_ptr<const themes::Theme> theme =
      std::make_shared<const themes::Theme>(themeWithCodeColors());
  CodeFontSettings font;

  // Reads the colour without checking that there is one, so it may be called only once a highlight
  // is stored for this key. Plain code shown before that has no colour at all.
  kf::Rgba firstColor(uint64_t key, const kf::Text& code) {
    return *model->displayed(code, key, font).attributesAt(0).foregroundColor;
  }
};

TEST_F(CodeHighlightTask, aSingleItemIsHighlightedInTheDetectedLanguage) {
  const kf::Text code = u"def f(): pass";
  const uint64_t key = highlightKey(code, std::nullopt, *theme, font);
  // Before the task stores anything the plain code shows, without colour.
  EXPECT_EQ(model->displayed(code, key, font).attributesAt(0).foregroundColor, std::nullopt);
  // The last argument is asked for the key that is current by then. Here it keeps answering the
  // key the task was started with, so the result still counts and is stored.
  const kf::TaskHandle task =
      model->start({.code = code, .key = key, .font = font}, theme, [key] { return key; });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 10));
  EXPECT_EQ(model->detectedLanguage(), kf::Text(u"python"));
  EXPECT_EQ(firstColor(key, code), (kf::Rgba{1, 0, 0, 1}));  // python -> keyword
  // A stored highlight for another key is not shown.
  EXPECT_EQ(model->displayed(code, key + 1, font).attributesAt(0).foregroundColor, std::nullopt);
}

// The hint is swift while the fake would detect python, so green for string proves that the hint
// was used, and the count of 0 proves that detection was not even tried.
TEST_F(CodeHighlightTask, aHintIsUsedAsGivenAndNeverDetected) {
  const kf::Text code = u"let a = 1";
  const uint64_t key = highlightKey(code, u"swift", *theme, font);
  const kf::TaskHandle task = model->start(
      {.code = code, .language = u"swift", .key = key, .font = font}, theme, [key] { return key; });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 10));
  EXPECT_EQ(highlighter.detections.load(), 0);
  EXPECT_EQ(model->detectedLanguage(), std::nullopt);
  EXPECT_EQ(firstColor(key, code), (kf::Rgba{0, 1, 0, 1}));  // swift -> string
}

TEST_F(CodeHighlightTask, anUnknownHintShowsThePlainCodeInTheTextColour) {
  const kf::Text code = u"zz top";
  const uint64_t key = highlightKey(code, u"nosuch", *theme, font);
  const kf::TaskHandle task =
      model->start({.code = code, .language = u"nosuch", .key = key, .font = font}, theme,
                   [key] { return key; });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 10));
  const formatting::AttributedText shown = model->displayed(code, key, font);
  EXPECT_EQ(shown.runs().size(), 1u);
  // Black is the theme's text colour, whereas code with nothing stored has no colour. The check
  // therefore shows that the task did store a result, just one without highlighting.
  EXPECT_EQ(shown.attributesAt(0).foregroundColor, (kf::Rgba{0, 0, 0, 1}));
}

TEST_F(CodeHighlightTask, aResultForAKeyThatMovedOnIsDropped) {
  const kf::Text code = u"def f(): pass";
  const uint64_t key = highlightKey(code, std::nullopt, *theme, font);
  uint64_t current = key;
  // The callback holds current by reference, so it sees the change made below. When the work is
  // done it answers key + 1, which no longer matches the key the task was started with.
  const kf::TaskHandle task =
      model->start({.code = code, .key = key, .font = font}, theme, [&] { return current; });
  current = key + 1;  // the settings changed while the work ran
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 10));
  // A cached key of 0 means that nothing has been stored yet.
  EXPECT_EQ(model->cachedKey(), 0u);
  EXPECT_EQ(model->displayed(code, key, font).attributesAt(0).foregroundColor, std::nullopt);

  // A cancelled task stores nothing either.
  current = key;
  const kf::TaskHandle cancelled =
      model->start({.code = code, .key = key, .font = font}, theme, [&] { return current; });
  // The current key matches the task's key again at this point, so the cancellation is the one
  // reason left for the result to be dropped. The handle must still report that it is finished, or
  // the wait below would run out.
  model->cancel();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return cancelled.isFinished(); }, 10));
  EXPECT_EQ(model->cachedKey(), 0u);
}

}  // namespace
}  // namespace kestrow::rendered
