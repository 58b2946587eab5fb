/*
 * Checks RenderSettings, an object that mirrors the settings store in observable properties. Its
 * constructor reads the store at once; later store writes reach it through a reload that runs when
 * the fixture's settle() is called, and a property notifies only if its value changed. Data flows
 * one way, so a value set on the mirror stays out of the store and is lost at the next reload. The
 * tests also cover how unusable stored values are replaced, how fonts are resolved from two of the
 * properties, and how the setting enums convert to and from their stored texts.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/settings/RenderSettings.h"
#include "tests/app/rendered/settings/SettingsStoreFixture.h"

namespace kestrow::rendered {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Counts the notifications of every property.
struct NotificationLog {
  // Every slot appends its property's name to one list, so a test can check which properties
  // notified, how often and in what order. The slots hold the address of this log, so it must not
  // be copied or moved to another place while the settings can still notify.
  explicit NotificationLog(RenderSettings& settings) {
    const auto count = [this](const char* name) { return [this, name] { names.push_back(name); }; };
    settings.renderedFontSize.changed().connect(count("renderedFontSize"));
    settings.renderedFontFamily.changed().connect(count("renderedFontFamily"));
    settings.copyFormatRaw.changed().connect(count("copyFormatRaw"));
    settings.tableCopyFormatRaw.changed().connect(count("tableCopyFormatRaw"));
    settings.imageCopyFormatRaw.changed().connect(count("imageCopyFormatRaw"));
    settings.codeCopyFormatRaw.changed().connect(count("codeCopyFormatRaw"));
    settings.defaultTableFormatRaw.changed().connect(count("defaultTableFormatRaw"));
    settings.renderedSurfaceStyleRaw.changed().connect(count("renderedSurfaceStyleRaw"));
    settings.inlineFormattingDisabled.changed().connect(count("inlineFormattingDisabled"));
    settings.smartTypography.changed().connect(count("smartTypography"));
    settings.allowRemoteMedia.changed().connect(count("allowRemoteMedia"));
    settings.allowLinkPreviews.changed().connect(count("allowLinkPreviews"));
    settings.useContentSpecificFonts.changed().connect(count("useContentSpecificFonts"));
    settings.fullPaneTimerUI.changed().connect(count("fullPaneTimerUI"));
    settings.renderedContentMaxWidth.changed().connect(count("renderedContentMaxWidth"));
    settings.cursorScrolloffFraction.changed().connect(count("cursorScrolloffFraction"));
  }

  std::vector<std::string> names;
};

using RenderSettingsTest = SettingsStoreFixture;

// No settle() is needed here, because the constructor has already filled the properties when it
// returns. The last value, 0.075, is not stored as a number: it is derived from the text under
// cursorPaddingMode, which is absent here.
TEST_F(RenderSettingsTest, anEmptyStoreGivesTheDefaults) {
  const RenderSettings settings(store_);
  EXPECT_EQ(settings.renderedFontSize.get(), 15);
  EXPECT_EQ(settings.renderedFontFamily.get(), "");
  EXPECT_EQ(settings.copyFormatRaw.get(), "richText");
  EXPECT_EQ(settings.tableCopyFormatRaw.get(), "matchDocument");
  EXPECT_EQ(settings.imageCopyFormatRaw.get(), "matchDocument");
  EXPECT_EQ(settings.codeCopyFormatRaw.get(), "matchDocument");
  EXPECT_EQ(settings.defaultTableFormatRaw.get(), "kestrow");
  EXPECT_EQ(settings.renderedSurfaceStyleRaw.get(), "flat");
  EXPECT_FALSE(settings.inlineFormattingDisabled.get());
  EXPECT_TRUE(settings.smartTypography.get());
  EXPECT_TRUE(settings.allowRemoteMedia.get());
  EXPECT_TRUE(settings.allowLinkPreviews.get());
  EXPECT_TRUE(settings.useContentSpecificFonts.get());
  EXPECT_FALSE(settings.fullPaneTimerUI.get());
  EXPECT_EQ(settings.renderedContentMaxWidth.get(), 0);
  EXPECT_EQ(settings.cursorScrolloffFraction.get(), 0.075);
}

// The values are stored before the mirror is built, so this covers the first read and not a
// reload. Nearly all of them differ from the defaults, since a key that was misspelt or never read
// would otherwise go unnoticed. Several properties end in Raw while their keys do not, as with
// copyFormatRaw and copyFormat.
TEST_F(RenderSettingsTest, readsEachKeyAsItsRowSays) {
  store_.set("renderedFontFamily", std::string("Inter"));
  store_.set("copyFormat", std::string("plainText"));
  store_.set("tableCopyFormat", std::string("csv"));
  store_.set("imageCopyFormat", std::string("file"));
  store_.set("codeCopyFormat", std::string("fenced"));
  store_.set("defaultTableFormat", std::string("markdown"));
  store_.set("renderedSurfaceStyle", std::string("cards"));    // kept as it is
  store_.set("inlineFormattingDisabled", std::string("YES"));  // the store's own Boolean read
  store_.set("smartTypography", false);
  store_.set("allowRemoteMedia", false);
  // An integer zero also reads as false.
  store_.set("allowLinkPreviews", int64_t{0});
  store_.set("useContentSpecificFonts", false);
  store_.set("fullPaneTimerUI", true);
  store_.set("renderedContentMaxWidth", int64_t{700});
  const RenderSettings settings(store_);
  EXPECT_EQ(settings.renderedFontFamily.get(), "Inter");
  EXPECT_EQ(settings.copyFormatRaw.get(), "plainText");
  EXPECT_EQ(settings.tableCopyFormatRaw.get(), "csv");
  EXPECT_EQ(settings.imageCopyFormatRaw.get(), "file");
  EXPECT_EQ(settings.codeCopyFormatRaw.get(), "fenced");
  EXPECT_EQ(settings.defaultTableFormatRaw.get(), "markdown");
  EXPECT_EQ(settings.renderedSurfaceStyleRaw.get(), "cards");
  // The raw text and the typed style part ways here: no style has the raw value "cards", so the
  // typed getter falls back to flat while the raw property keeps the text.
  EXPECT_EQ(settings.renderedSurfaceStyle(), RenderedSurfaceStyle::flat);
  EXPECT_TRUE(settings.inlineFormattingDisabled.get());
  EXPECT_FALSE(settings.smartTypography.get());
  EXPECT_FALSE(settings.allowRemoteMedia.get());
  EXPECT_FALSE(settings.allowLinkPreviews.get());
  EXPECT_FALSE(settings.useContentSpecificFonts.get());
  EXPECT_TRUE(settings.fullPaneTimerUI.get());
  EXPECT_EQ(settings.renderedContentMaxWidth.get(), 700);
}

TEST_F(RenderSettingsTest,
       storedValuesOfTheWrongKindReadAsTheDefaultAndSizesOutOfRangeAsTheNearerEnd) {
  // One row is a stored value and the number expected from one property. The reader is a plain
  // function pointer, so the lambdas assigned to it must not capture anything.
  struct Case {
    const char* name;
    const char* key;
    kf::PlistValue stored;
    double (*read)(const RenderSettings&);
    double expected;
  };
  const auto size = [](const RenderSettings& s) { return s.renderedFontSize.get(); };
  const auto width = [](const RenderSettings& s) { return s.renderedContentMaxWidth.get(); };
  // The Boolean becomes 1 or 0 so that it fits the same table as the sizes.
  const auto smart = [](const RenderSettings& s) { return s.smartTypography.get() ? 1.0 : 0.0; };
  // Two rules meet in these rows. A finite size outside 8 to 32 moves to the nearer end, so 7.9
  // reads as 8 and 33 as 32. Text, a Boolean, infinity or not-a-number gives the default, 15, and
  // so does the largest 64-bit integer, which is not clamped to 32. For the width the default and
  // the lower end are both 0. Smart typography ignores the text "NO" and stays on, unlike
  // inlineFormattingDisabled, which accepts "YES" as text.
  const Case cases[] = {
      {.name = "integer size",
       .key = "renderedFontSize",
       .stored = int64_t{16},
       .read = size,
       .expected = 16},
      {.name = "fractional size",
       .key = "renderedFontSize",
       .stored = 16.5,
       .read = size,
       .expected = 16.5},
      {.name = "size as text",
       .key = "renderedFontSize",
       .stored = std::string("16"),
       .read = size,
       .expected = 15},
      {.name = "size as Boolean",
       .key = "renderedFontSize",
       .stored = true,
       .read = size,
       .expected = 15},
      {.name = "size not a number",
       .key = "renderedFontSize",
       .stored = nan,
       .read = size,
       .expected = 15},
      {.name = "infinite size",
       .key = "renderedFontSize",
       .stored = infinity,
       .read = size,
       .expected = 15},
      {.name = "size below 8",
       .key = "renderedFontSize",
       .stored = 7.9,
       .read = size,
       .expected = 8},
      {.name = "size 8", .key = "renderedFontSize", .stored = 8.0, .read = size, .expected = 8},
      {.name = "size 32", .key = "renderedFontSize", .stored = 32.0, .read = size, .expected = 32},
      {.name = "size above 32",
       .key = "renderedFontSize",
       .stored = int64_t{33},
       .read = size,
       .expected = 32},
      {.name = "huge integer size",
       .key = "renderedFontSize",
       .stored = std::numeric_limits<int64_t>::max(),
       .read = size,
       .expected = 15},
      {.name = "negative width",
       .key = "renderedContentMaxWidth",
       .stored = -20.0,
       .read = width,
       .expected = 0},
      {.name = "infinite width",
       .key = "renderedContentMaxWidth",
       .stored = infinity,
       .read = width,
       .expected = 0},
      {.name = "width not a number",
       .key = "renderedContentMaxWidth",
       .stored = nan,
       .read = width,
       .expected = 0},
      {.name = "width as text",
       .key = "renderedContentMaxWidth",
       .stored = std::string("700"),
       .read = width,
       .expected = 0},
      {.name = "smart typography as text",
       .key = "smartTypography",
       .stored = std::string("NO"),
       .read = smart,
       .expected = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.set(c.key, c.stored);
    // A new mirror for each row reads the value straight away, without waiting for a reload.
    const RenderSettings settings(store_);
    EXPECT_EQ(c.read(settings), c.expected);
    // Several rows share a key, so each one clears its value and leaves the store empty for the
    // next.
    store_.remove(c.key);
  }
}

TEST_F(RenderSettingsTest, cursorPaddingModeMatchesItsRawValuesExactly) {
  // The fraction is 0.5 for "typewriter", 0.075 for "slight" and 0 for "none". Any other text
  // here, including "Typewriter" with a capital, gives the same 0.075 as an absent key. A zero
  // must therefore come from an exact "none" and can't stand for a failed match.
  const struct {
    std::optional<std::string> stored;
    double fraction;
  } cases[] = {
      {"typewriter", 0.5}, {"slight", 0.075}, {"none", 0},           {"Typewriter", 0.075},
      {"", 0.075},         {"center", 0.075}, {std::nullopt, 0.075},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    // The last row writes nothing, which tests an absent key apart from the empty text.
    if (c.stored) store_.set("cursorPaddingMode", *c.stored);
    const RenderSettings settings(store_);
    EXPECT_EQ(settings.cursorScrolloffFraction.get(), c.fraction);
    store_.remove("cursorPaddingMode");
  }
}

TEST_F(RenderSettingsTest, followsTheStoreOnALaterTurnAndNotifiesOnlyWhatChanged) {
  // The log is connected after construction, so the initial values are not in it.
  RenderSettings settings(store_);
  const NotificationLog log(settings);

  store_.set("renderedFontSize", 18.0);
  EXPECT_EQ(settings.renderedFontSize.get(), 15) << "reloads later, not inside the write";
  settle();
  EXPECT_EQ(settings.renderedFontSize.get(), 18);
  EXPECT_EQ(log.names, std::vector<std::string>{"renderedFontSize"});

  // Neither write may add a name: the first concerns a key the mirror doesn't use, the second
  // stores the 18 it already has.
  store_.set("someOtherSetting", std::string("x"));
  store_.set("renderedFontSize", 18.0);  // the same value again
  settle();
  EXPECT_EQ(log.names.size(), 1U) << "a reload without a change notifies nobody";

  // Removing a key is a change too: the size goes from 18 back to its default of 15 and notifies
  // again. Both store changes are picked up by one settle(), and the log then holds three names,
  // the first of them from the earlier reload.
  store_.remove("renderedFontSize");
  store_.set("cursorPaddingMode", std::string("typewriter"));
  settle();
  EXPECT_EQ(settings.renderedFontSize.get(), 15);
  EXPECT_EQ(settings.cursorScrolloffFraction.get(), 0.5);
  EXPECT_EQ(log.names, (std::vector<std::string>{"renderedFontSize", "renderedFontSize",
                                                 "cursorScrolloffFraction"}));
}

// The style is changed on the mirror alone. A write to an unrelated key then triggers a reload
// that reads everything again, and since renderedSurfaceStyle is absent from the store, the style
// returns to "flat".
TEST_F(RenderSettingsTest, aValueSetDirectlyLastsUntilTheNextReload) {
  RenderSettings settings(store_);
  settings.setRenderedSurfaceStyleRaw("spine");
  EXPECT_EQ(settings.renderedSurfaceStyle(), RenderedSurfaceStyle::spine);
  EXPECT_FALSE(store_.object("renderedSurfaceStyle")) << "the mirror never writes the store";
  store_.set("allowRemoteMedia", false);
  settle();
  EXPECT_EQ(settings.renderedSurfaceStyleRaw.get(), "flat");
}

TEST_F(RenderSettingsTest, aReloadWaitingWhenTheMirrorGoesDoesNothing) {
  {
    // The inner scope destroys the mirror after the write but before settle(), so the reload is
    // still waiting when its target is gone.
    RenderSettings settings(store_);
    store_.set("renderedFontSize", 20.0);
  }
  settle();  // must not touch the destroyed mirror (the sanitizer would tell)
  // A second mirror shows that the write itself was kept, although the first one never took it
  // over.
  RenderSettings later(store_);
  EXPECT_EQ(later.renderedFontSize.get(), 20);
}

TEST_F(RenderSettingsTest, contentFontsFollowTheFamilyChoices) {
  using formatting::Font;
  using formatting::FontKind;
  struct Case {
    const char* name;
    bool contentSpecific;
    std::string family;
    Font content;
    Font monospaced;
  };
  // With content-specific fonts on, the caller's family is used for content and the system's
  // monospaced font for code, and the chosen "Inter" is ignored. With them off, the chosen family
  // replaces both, and an empty family means the system font, even for monospaced content. Size 14
  // passes through unchanged, and the weight of 600 appears only in the monospaced result.
  const Case cases[] = {
      {.name = "content-specific",
       .contentSpecific = true,
       .family = "Inter",
       .content = {.kind = FontKind::named, .family = "Share Tech", .size = 14},
       .monospaced = {.kind = FontKind::monospacedSystem, .size = 14, .weight = 600}},
      {.name = "one family",
       .contentSpecific = false,
       .family = "Inter",
       .content = {.kind = FontKind::named, .family = "Inter", .size = 14},
       .monospaced = {.kind = FontKind::named, .family = "Inter", .size = 14, .weight = 600}},
      {.name = "system font",
       .contentSpecific = false,
       .family = "",
       .content = {.kind = FontKind::system, .size = 14},
       .monospaced = {.kind = FontKind::system, .size = 14, .weight = 600}},
  };
  // One mirror serves all rows because both properties are set directly each time. Nothing is
  // written to the store, so no reload can undo them halfway.
  RenderSettings settings(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.useContentSpecificFonts.set(c.contentSpecific);
    settings.renderedFontFamily.set(c.family);
    EXPECT_EQ(settings.resolveContentFont("Share Tech", 14), c.content);
    EXPECT_EQ(settings.resolveMonospacedContentFont(14, 600), c.monospaced);
  }
}

TEST_F(RenderSettingsTest, theDefaultTableFormatFallsBackToTheFirstFormat) {
  // This reader takes the store itself, so each write is visible in the next call without a mirror
  // or settle(). Matching is exact: "csv" is found, while "CSV" falls back to the same format as
  // an absent key.
  EXPECT_EQ(RenderSettings::readDefaultTableFormat(store_), markup::TableFormat::kestrow);
  store_.set("defaultTableFormat", std::string("csv"));
  EXPECT_EQ(RenderSettings::readDefaultTableFormat(store_), markup::TableFormat::csv);
  store_.set("defaultTableFormat", std::string("CSV"));
  EXPECT_EQ(RenderSettings::readDefaultTableFormat(store_), markup::TableFormat::kestrow);
}

TEST(SettingChoices, rawValuesRoundTripAndUnknownTextsGiveNone) {
  // Looping over the full lists means that a style or mode added to them is covered here without a
  // new line.
  for (const RenderedSurfaceStyle style : allRenderedSurfaceStyles()) {
    EXPECT_EQ(renderedSurfaceStyleFromRawValue(rawValue(style)), style);
  }
  for (const PaperStyle style : allPaperStyles()) {
    EXPECT_EQ(paperStyleFromRawValue(rawValue(style)), style);
  }
  for (const CursorPaddingMode mode : allCursorPaddingModes()) {
    EXPECT_EQ(cursorPaddingModeFromRawValue(rawValue(mode)), mode);
  }
  EXPECT_EQ(rawValue(RenderedSurfaceStyle::sectionSheets), "sectionSheets");
  // The display name and the stored text differ for this style: users see "Cards", but the store
  // must hold "sectionSheets". Looking up "cards" therefore finds nothing.
  EXPECT_EQ(renderedSurfaceStyleFromRawValue("cards"), std::nullopt);
  EXPECT_EQ(paperStyleFromRawValue("Lined"), std::nullopt);
  EXPECT_EQ(cursorPaddingModeFromRawValue(""), std::nullopt);
  EXPECT_EQ(displayName(RenderedSurfaceStyle::sectionSheets), u"Cards");
  EXPECT_EQ(displayName(CursorPaddingMode::none), u"None");
}

}  // namespace
}  // namespace kestrow::rendered
