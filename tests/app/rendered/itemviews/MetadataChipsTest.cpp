/*
 * Checks how a note's metadata becomes chips: which scopes get a section and under which title,
 * the order, words, icons and links of the rows, the wording of the created date, and the choice
 * of an image preview. The tests hand MetadataValues to the functions and compare what comes back.
 * The fixture's dates holds a fixed clock, a UTC calendar and en_US, so the expected texts do not
 * depend on the day or the machine's settings. Media kinds come from a fake port filled by hand.
 */
#include <gtest/gtest.h>

#include "app/rendered/itemviews/MetadataChips.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered {
namespace {

using markup::MetadataPair;
using markup::MetadataValues;

// Seconds in a day, as a double because it is multiplied into the offsets given to addingSeconds.
constexpr double day = 24 * 60 * 60;

class MetadataChips : public ::testing::Test {
 protected:
  // 2025-03-01 12:00 UTC.
  kf::FakeClock clock{kf::Date::fromUnix(1740830400)};
  // Reads clock.now() and keeps the clock's address, so it must stay declared after clock.
  MetadataChipDates dates{
      .now = clock.now(),
      .localeId = "en_US",
      .dateStyle = kf::DateStyle::longStyle,
      .dateContext = {.clock = &clock, .calendar = kf::Calendar::gregorian(kf::TimeZone::utc())}};

  // Passes no created date, so the lists hold only rows that come from pairs and freeform lines.
  std::vector<MetadataChipRow> rows(std::vector<MetadataPair> pairs,
                                    std::vector<kf::Text> freeform = {}) {
    return metadataChipList(
        MetadataValues{.pairs = std::move(pairs), .freeform = std::move(freeform)}, std::nullopt,
        true, dates);
  }
};

TEST_F(MetadataChips, scopesFollowThePresetsThenTheRestInTextOrderUnderTheirTitles) {
  // Scopes come from the pairs and the freeform lines together. "things" is a preset and goes
  // first, the others follow alphabetically, and "obsidian" has no values and so gets no section.
  MetadataValues metadata{.pairs = {{u"status", u"done"}},
                          .scopedPairs = {{u"zeta", {{u"k", u"z"}}},
                                          {u"alpha", {{u"k", u"a"}}},
                                          {u"things", {{u"k", u"t"}}},
                                          {u"obsidian", {}}},
                          .scopedFreeform = {{u"ia", {u"line"}}, {u"two words", {u"x"}}}};
  EXPECT_EQ(destinationScopes(metadata),
            (std::vector<kf::Text>{u"things", u"alpha", u"ia", u"two words", u"zeta"}));

  const auto sections =
      metadataChipSections(clock.now().addingSeconds(-(3) * day), metadata, dates);
  std::vector<std::optional<kf::Text>> titles;
  for (const auto& section : sections) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::optional<kf::Text>>{u"Kestrow", u"Things", u"Alpha", u"iA",
                                                          u"Two Words", u"Zeta"}));
  // The created chip lives only in the application's own section; scoped sections show only
  // their own values.
  EXPECT_EQ(sections[0].rows.front().kind, MetadataChipKind::created);
  // The created chip and the status pair.
  EXPECT_EQ(sections[0].rows.size(), 2U);
  ASSERT_EQ(sections[1].rows.size(), 1U);
  EXPECT_EQ(sections[1].rows[0].text, u"k: t");
  // Starts at 1 because section 0 is the application's own, where the created chip belongs.
  for (size_t i = 1; i < sections.size(); ++i) {
    for (const auto& row : sections[i].rows) EXPECT_NE(row.kind, MetadataChipKind::created);
  }

  EXPECT_EQ(scopeTitle(u"iaWriter"), u"iA Writer");
  EXPECT_EQ(scopeTitle(u"craftAPI"), u"Craft (API)");
  // The special spellings match by exact case: "ia" above became "iA", but "IA" is only
  // capitalised like an ordinary word.
  EXPECT_EQ(scopeTitle(u"IA"), u"Ia");
}

TEST_F(MetadataChips, withoutScopesThereIsNoTitleAndOnlyScopedMetadataKeepsTheOwnTitle) {
  auto sections =
      metadataChipSections(std::nullopt, {.pairs = {{u"url", u"https://a.org"}}}, dates);
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0].title, std::nullopt);
  EXPECT_EQ(sections[0].rows.size(), 1U);

  sections =
      metadataChipSections(std::nullopt, {.scopedPairs = {{u"bear", {{u"tags", u"a"}}}}}, dates);
  // The application's own section stays at index 0 even with no rows, so a scoped section is found
  // from index 1 on.
  ASSERT_EQ(sections.size(), 2U);
  EXPECT_EQ(sections[0].title, u"Kestrow");
  EXPECT_TRUE(sections[0].rows.empty());
  EXPECT_EQ(sections[1].title, u"Bear");

  // Empty metadata still yields one section, which is why index 0 can be read.
  EXPECT_EQ(metadataChipSections(std::nullopt, {}, dates)[0].rows.size(), 0U);
}

TEST_F(MetadataChips, createdDatesAreRelativeForTwoWeeksThenInTheConfiguredStyle) {
  // Takes an age in days; a negative one lies in the future, so relative(-3) is three days after
  // now.
  const auto relative = [&](double days) {
    return u"Created " + kf::formatRelative(clock.now().addingSeconds(-(days)*day), clock.now(),
                                            kf::RelativeUnitsStyle::full, "en_US",
                                            dates.dateContext.calendar);
  };
  const auto absolute = [&](double days) {
    return u"Created " + kf::formatDateStyles(clock.now().addingSeconds(-(days)*day),
                                              kf::DateStyle::longStyle, kf::DateStyle::none,
                                              "en_US", kf::TimeZone::utc());
  };
  EXPECT_EQ(createdText(clock.now().addingSeconds(-(13) * day), dates), relative(13));
  EXPECT_EQ(createdText(clock.now().addingSeconds(-(15) * day), dates), absolute(15));
  // The limit itself belongs to the absolute side: 13 days is still relative, 14 is not.
  EXPECT_EQ(createdText(clock.now().addingSeconds(-(14) * day), dates), absolute(14));
  EXPECT_EQ(createdText(clock.now().addingSeconds(3 * day), dates), relative(-3));
  // Guards the checks above: if both formats gave the same words, they could not tell which one
  // was used.
  EXPECT_NE(relative(13), absolute(13));
}

TEST_F(MetadataChips, everyKeyGivesItsRowInTheFixedOrder) {
  // The known keys are written in the reverse of the expected order, so a list that merely kept
  // the input order would fail. Keys without a kind of their own, "custom" and "note", do keep
  // their input order and come after the known ones, and the freeform line comes last.
  const auto all = rows({{u"archived", u"yes"},
                         {u"custom", u"https://x.org/p"},
                         {u"aliases", u"A, B"},
                         {u"source", u"book"},
                         {u"tags", u"one, two"},
                         {u"description", u"about"},
                         {u"icon", u"🙂"},
                         {u"image", u"pic.png"},
                         {u"url", u"https://kestrow.app"},
                         {u"location", u"Oslo"},
                         {u"repeat", u"weekly"},
                         {u"remind", u"1h"},
                         {u"duration", u"2h"},
                         {u"deadline", u"2025-03-09"},
                         {u"start", u"someday"},
                         {u"due", u"2025-03-02"},
                         {u"priority", u"medium"},
                         {u"status", u"blocked"},
                         {u"note", u"plain"}},
                        {u"free line"});
  std::vector<MetadataChipKind> kinds;
  for (const auto& row : all) kinds.push_back(row.kind);
  using K = MetadataChipKind;
  EXPECT_EQ(kinds,
            (std::vector<K>{K::status,   K::priority, K::due,         K::start,      K::deadline,
                            K::duration, K::remind,   K::repeat,      K::location,   K::url,
                            K::image,    K::icon,     K::description, K::tags,       K::source,
                            K::aliases,  K::archived, K::customPair,  K::customPair, K::freeform}));
  // The indexes from here on are positions in the expected kinds above, for example 13 for tags
  // and 16 for archived.
  EXPECT_EQ(all[0].iconColor, themes::ThemeColorField::find);
  EXPECT_EQ(all[1].text, u"P2");
  EXPECT_EQ(all[1].iconColor, themes::ThemeColorField::secondary);
  // The expected date is parsed with the same context as the row, so this checks the prefix and
  // the configured style rather than a fixed wording.
  EXPECT_EQ(
      all[2].text,
      u"Due " + kf::formatDateStyles(
                    *markup::MetadataDueDate::fromRawValue(u"2025-03-02", dates.dateContext).date,
                    kf::DateStyle::longStyle, kf::DateStyle::none, "en_US", kf::TimeZone::utc()));
  EXPECT_EQ(all[3].text, u"Start someday");  // unreadable dates show as written
  EXPECT_EQ(all[5].text, u"2h");
  EXPECT_EQ(all[6].text, u"Remind 1h");
  EXPECT_EQ(all[7].text, u"Repeat weekly");
  EXPECT_EQ(all[13].tags, (std::vector<kf::Text>{u"one", u"two"}));
  EXPECT_EQ(all[15].text, u"Also: A, B");
  EXPECT_EQ(all[16].rowColor, themes::ThemeColorField::tertiary);
}

TEST_F(MetadataChips, onlyWebAddressesAreLinksAndOnlyKnownValuesShowRows) {
  struct Case {
    std::vector<MetadataPair> pairs;
    std::vector<MetadataChipRow> expected;
  };
  using K = MetadataChipKind;
  // An unknown priority, an unclear or negative "archived" and an empty location give no row. An
  // http address moves into link: the url row then has no text, while a custom pair keeps "Site: "
  // before it. Other schemes and bare hosts stay plain text, and value holds the raw value either
  // way.
  const Case cases[] = {
      {{{u"priority", u"urgent"}}, {}},
      {{{u"priority", u"1"}},
       {{.kind = K::priority,
         .icon = "flag.fill",
         .text = u"P1",
         .iconColor = themes::ThemeColorField::highlight,
         .value = u"1"}}},
      {{{u"archived", u"no"}}, {}},
      {{{u"archived", u"maybe"}}, {}},
      {{{u"url", u"https://a.org/x"}},
       {{.kind = K::url,
         .icon = "globe",
         .link = u"https://a.org/x",
         .value = u"https://a.org/x"}}},
      {{{u"url", u"a.org"}},
       {{.kind = K::url, .icon = "globe", .text = u"a.org", .value = u"a.org"}}},
      {{{u"source", u"mailto:a@b.org"}},
       {{.kind = K::source,
         .icon = "link",
         .text = u"mailto:a@b.org",
         .value = u"mailto:a@b.org"}}},
      {{{u"location", u""}}, {}},
      {{{u"Site", u"https://a.org"}},
       {{.kind = K::customPair,
         .text = u"Site: ",
         .link = u"https://a.org",
         .value = u"https://a.org"}}},
      {{{u"Site", u"file:///etc"}},
       {{.kind = K::customPair, .text = u"Site: file:///etc", .value = u"file:///etc"}}},
  };
  for (const Case& c : cases) {
    // Every case has at least one pair, so the first can name it in a failure.
    SCOPED_TRACE(kf::toUtf8(c.pairs[0].key + u"=" + c.pairs[0].value));
    EXPECT_EQ(rows(c.pairs), c.expected);
  }
}

TEST_F(MetadataChips, imagesKeepTheirAspectUnderTheMediaHeightAndNeverGrow) {
  // At a height of 400 the width is 400 × 2000 / 1000 = 800. The 100 × 50 picture already fits, so
  // it keeps its 100.
  EXPECT_EQ(imagePreviewMaxWidth(2000, 1000, 400), 800);
  EXPECT_EQ(imagePreviewMaxWidth(100, 50, 400), 100);
  EXPECT_EQ(imagePreviewMaxWidth(0, 50, 400), 0);  // no width: nothing to show wider
  // A zero height gives no ratio to scale by, so the width comes back as it is.
  EXPECT_EQ(imagePreviewMaxWidth(300, 0, 400), 300);

  // The port answers from this map, keyed by the reference without quotes.
  test::FakeMediaPort media;
  const auto picture = std::make_shared<test::FakePicture>(Size{100, 50});
  media.kinds["pic.png"] = MediaKind{MediaKind::LocalImage{picture}};
  media.kinds["https://cdn.example.com/a.png"] =
      MediaKind{MediaKind::RemoteImage{"https://cdn.example.com/a.png"}};
  media.kinds["http://192.168.1.2/a.png"] =
      MediaKind{MediaKind::RemoteImage{"http://192.168.1.2/a.png"}};
  media.kinds["https://example.com/v.mp4"] =
      MediaKind{MediaKind::RemoteVideo{"https://example.com/v.mp4"}};

  using S = ImagePreviewPlan::Source;
  // The quotes around the value are stripped before the port is asked. A local image is planned
  // even though remote media is off.
  const ImagePreviewPlan local = imagePreviewPlan(u"\"pic.png\"", media, std::nullopt, false);
  EXPECT_EQ(local.source, S::localImage);
  EXPECT_EQ(local.reference, "pic.png");
  EXPECT_EQ(local.localPicture, picture);
  EXPECT_EQ(imagePreviewPlan(u"https://cdn.example.com/a.png", media, std::nullopt, true).source,
            S::remoteImage);
  // With remote media off, or a private host, nothing is asked of the cache: the value shows.
  EXPECT_EQ(imagePreviewPlan(u"https://cdn.example.com/a.png", media, std::nullopt, false).source,
            S::value);
  EXPECT_EQ(imagePreviewPlan(u"http://192.168.1.2/a.png", media, std::nullopt, true).source,
            S::value);
  // The port knows this one, but a video gets no image preview, even with remote media on.
  EXPECT_EQ(imagePreviewPlan(u"https://example.com/v.mp4", media, std::nullopt, true).source,
            S::value);
  // No kind was set for this name, so the value itself is shown.
  EXPECT_EQ(imagePreviewPlan(u"gone.png", media, std::nullopt, true).source, S::value);

  // A remote image value is itself a link in the row.
  const auto row = rows({{u"image", u"https://cdn.example.com/a.png"}});
  ASSERT_EQ(row.size(), 1U);
  EXPECT_EQ(row[0].kind, MetadataChipKind::image);
  EXPECT_EQ(row[0].value, u"https://cdn.example.com/a.png");
}

}  // namespace
}  // namespace kestrow::rendered
