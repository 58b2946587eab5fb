/*
 * Exercises the two steps from an export setting to a finished URL, plus the Things JSON link.
 * urlTemplateForPreset turns options and a preset into a template that still holds placeholders
 * such as {title}; fillURLTemplate puts encoded note values into a destination's template and
 * appends metadata parameters. Values known in the first step, such as a vault name, are encoded
 * there, while the placeholders must stay readable for the second. Both return an empty optional
 * when there is nothing usable to give. makeThingsURL instead wraps a whole JSON text as one query
 * value.
 */
#include <gtest/gtest.h>

#include "app/export/model/ExportDestination.h"
#include "app/export/urls/URLTemplates.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;
using markup::MetadataPair;
using markup::MetadataValues;

// 5 March 2026 at noon UTC: the same day in every time zone the tests run in.
constexpr kf::Date fifthOfMarch = kf::Date::fromUnix(1772712000);

TEST(URLTemplates, makesEachKindsTemplate) {
  struct Case {
    const char* name;
    URLTemplateOptions options;
    ExportPreset preset;
    std::optional<kf::Text> expected;
  };
  // A folder switches a plain obsidian note from name={title} to file=folder/{title}, and a vault
  // of spaces counts as none. In advancedURI mode the folder is not used, and yearly falls back to
  // daily. iA Writer trims " Drafts/ " and puts one slash before the title, while ulysses keeps
  // the slash at the end. Craft needs a space: it is read from spaceId in a deeplink or taken from
  // the bare text, and a deeplink without it gives no template.
  const Case cases[] = {
      {.name = "obsidian note in a folder",
       .options = {.vault = u"My Vault", .folder = u"Notes/Inbox/"},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://new?vault=My%20Vault&file=Notes/Inbox/{title}&content={content}"
                   u"&overwrite&silent"},
      {.name = "obsidian without vault or folder",
       .options = {.vault = u"   "},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://new?name={title}&content={content}&overwrite&silent"},
      {.name = "obsidian vault name that would split the query",
       .options = {.vault = u"A&B=C"},
       .preset = ExportPreset::obsidian,
       .expected =
           u"obsidian://new?vault=A%26B%3DC&name={title}&content={content}&overwrite&silent"},
      {.name = "obsidian core daily note",
       .options = {.folder = u"Daily", .appendToDailyNote = true},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://new?file=Daily/{date}&content={content}&append=true&silent"},
      {.name = "obsidian core daily note without folder",
       .options = {.appendToDailyNote = true},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://new?file={date}&content={content}&append=true&silent"},
      {.name = "advanced URI weekly",
       .options = {.vault = u"V",
                   .folder = u"Ignored",
                   .appendToDailyNote = true,
                   .dailyNoteMode = u"advancedURI",
                   .dailyNotePeriod = u"weekly"},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://advanced-uri?vault=V&weekly=true&mode=append&data={content}"},
      {.name = "advanced URI yearly is daily",
       .options = {.vault = u"V",
                   .appendToDailyNote = true,
                   .dailyNoteMode = u"advancedURI",
                   .dailyNotePeriod = u"yearly"},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://advanced-uri?vault=V&daily=true&mode=append&data={content}"},
      {.name = "advanced URI without period",
       .options = {.appendToDailyNote = true, .dailyNoteMode = u"advancedURI"},
       .preset = ExportPreset::obsidian,
       .expected = u"obsidian://advanced-uri?daily=true&mode=append&data={content}"},
      {.name = "iA Writer without folder",
       .options = {},
       .preset = ExportPreset::iaWriter,
       .expected = u"ia-writer://new?path=/{title}.md&text={content}&new-window=true"},
      {.name = "iA Writer in a folder",
       .options = {.folder = u" Drafts/ "},
       .preset = ExportPreset::iaWriter,
       .expected = u"ia-writer://new?path=Drafts/{title}.md&text={content}&new-window=true"},
      {.name = "bear ignores the tags option",
       .options = {.tags = u"work"},
       .preset = ExportPreset::bear,
       .expected = u"bear://x-callback-url/create?title={title}&text={content}&tags={tags}"
                   u"&open_note=no"},
      {.name = "ulysses group keeps its slash",
       .options = {.folder = u"Drafts/"},
       .preset = ExportPreset::ulysses,
       .expected = u"ulysses://x-callback-url/new-sheet?text=%23%20{title}%0A%0A{content}"
                   u"&format=markdown&group=Drafts/"},
      {.name = "craft deeplink",
       .options = {.vault = u"craftdocs://open?spaceId=S1&folderId=F9"},
       .preset = ExportPreset::craft,
       .expected = u"craftdocs://createdocument?spaceId=S1&title={title}&content={content}"
                   u"&folderId=F9"},
      {.name = "craft bare space",
       .options = {.vault = u"S1"},
       .preset = ExportPreset::craft,
       .expected = u"craftdocs://createdocument?spaceId=S1&title={title}&content={content}"
                   u"&folderId="},
      {.name = "craft without space",
       .options = {.vault = u"craftdocs://open?folderId=F9"},
       .preset = ExportPreset::craft,
       .expected = std::nullopt},
      {.name = "notion",
       .options = {.vault = u"V"},
       .preset = ExportPreset::notion,
       .expected = std::nullopt},
      {.name = "things", .options = {}, .preset = ExportPreset::things, .expected = std::nullopt},
      {.name = "todoist", .options = {}, .preset = ExportPreset::todoist, .expected = std::nullopt},
      {.name = "folder",
       .options = {},
       .preset = ExportPreset::customFolder,
       .expected = std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(urlTemplateForPreset(item.options, item.preset), item.expected);
  }
}

// Sets just a preset, a template and a fixed name. Tests that need daily-note fields or tags set
// them on the returned copy.
ExportDestination templated(kf::Text presetId, kf::Text urlTemplate) {
  return ExportDestination{.presetId = std::move(presetId),
                           .displayName = u"Target",
                           .urlSchemeTemplate = std::move(urlTemplate)};
}

TEST(URLTemplates, fillsEachPlaceholderWithItsEncodedValue) {
  struct Case {
    const char* name;
    ExportDestination destination;
    kf::Text title;
    kf::Text body;
    std::optional<std::string> expected;
  };
  // With no daily note mode set, appended content gets two line breaks in front, so Hi arrives as
  // %0A%0AHi.
  ExportDestination daily = templated(u"obsidian", u"x://a?c={content}");
  daily.appendToDailyNote = true;
  // The copy keeps appendToDailyNote, so the mode alone accounts for the missing line breaks: Hi
  // stays Hi.
  ExportDestination advanced = daily;
  advanced.dailyNoteMode = u"advancedURI";
  // The format applies to the date handed to fillURLTemplate, so fifthOfMarch gives 2026-03-05.
  ExportDestination dated = templated(u"obsidian", u"x://a?d={date}&t={title}");
  dated.dailyNoteFormat = u"YYYY-MM-DD";
  ExportDestination craftDaily = templated(u"craft", u"craftdocs://c?c={content}");
  craftDaily.appendToDailyNote = true;
  // In the control character case U+0007 and U+200B vanish and the tab stays as %09. A title that
  // reads {content} is encoded to %7Bcontent%7D, so the content step does not fill it. For craft
  // the line with the file: image goes together with its line break; the bar and backticks stay
  // raw, though the space still becomes %20. A brace left after filling, as in {other}, gives no
  // URL.
  const Case cases[] = {
      {.name = "title that would split the query",
       .destination = templated(u"custom", u"x://a?t={title}"),
       .title = u"A&B=C+D",
       .expected = "x://a?t=A%26B%3DC%2BD"},
      {.name = "control characters",
       .destination = templated(u"custom", u"x://a?t={title}"),
       .title = u"a\u0007\u200B\tb",
       .expected = "x://a?t=a%09b"},
      {.name = "title filled before content",
       .destination = templated(u"custom", u"x://a?t={title}&c={content}"),
       .title = u"{content}",
       .body = u"b",
       .expected = "x://a?t=%7Bcontent%7D&c=b"},
      {.name = "core daily append",
       .destination = daily,
       .body = u"Hi",
       .expected = "x://a?c=%0A%0AHi"},
      {.name = "advanced URI append",
       .destination = advanced,
       .body = u"Hi",
       .expected = "x://a?c=Hi"},
      {.name = "craft daily append too",
       .destination = craftDaily,
       .body = u"Hi",
       .expected = "craftdocs://c?c=%0A%0AHi"},
      {.name = "date", .destination = dated, .title = u"T", .expected = "x://a?d=2026-03-05&t=T"},
      {.name = "craft keeps bars and backticks, loses local images",
       .destination = templated(u"craft", u"craftdocs://c?c={content}"),
       .body = u"a|b `c`\n![](file:///tmp/p.png)\nend",
       .expected = "craftdocs://c?c=a|b%20`c`%0Aend"},
      {.name = "a bar outside Craft is encoded",
       .destination = templated(u"custom", u"x://a?c={content}"),
       .body = u"a|b",
       .expected = "x://a?c=a%7Cb"},
      {.name = "an unfilled brace is no URL",
       .destination = templated(u"custom", u"x://a?c={content}&{other}"),
       .expected = std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // The date is passed in, so the {date} case does not depend on the day the test runs.
    EXPECT_EQ(fillURLTemplate(item.title, item.body, item.destination, MetadataValues::empty(),
                              fifthOfMarch),
              item.expected);
  }
}

// A known preset id does not bring its standard template along; without urlSchemeTemplate there is
// nothing to fill.
TEST(URLTemplates, givesNothingWithoutATemplate) {
  ExportDestination destination{.presetId = u"obsidian"};
  EXPECT_EQ(fillURLTemplate(u"t", u"b", destination, MetadataValues::empty()), std::nullopt);
}

TEST(URLTemplates, sendsTagsThroughThePlaceholderOnlyAndAppendsOtherParameters) {
  // The tags key appears both as a plain key and under bear, to show which of the two reaches the
  // URL.
  const auto metadata = MetadataValues::normalized(
      {{.key = u"tags", .value = u"a, b"}}, {},
      {{u"bear", {{.key = u"pin", .value = u"TRUE"}, {.key = u"tags", .value = u"x"}}}}, {});
  ExportDestination bear = templated(u"bear", u"bear://x-callback-url/create?tags={tags}");
  bear.tags = u"work";
  // Note tags come before the configured work, and the scoped tags value x is left out. pin has no
  // placeholder, so it is appended with an ampersand, and TRUE becomes yes.
  EXPECT_EQ(fillURLTemplate(u"t", u"b", bear, metadata),
            "bear://x-callback-url/create?tags=a,b,work&pin=yes");

  // Without {tags} in the template no tags parameter is added, though pin still is.
  ExportDestination withoutTags = templated(u"bear", u"bear://x-callback-url/create");
  EXPECT_EQ(fillURLTemplate(u"t", u"b", withoutTags, metadata),
            "bear://x-callback-url/create?pin=yes");

  // The preset id is compared with its case: Bear is not bear, so even pin is not added.
  ExportDestination noPreset = templated(u"Bear", u"bear://x-callback-url/create");
  EXPECT_EQ(fillURLTemplate(u"t", u"b", noPreset, metadata), "bear://x-callback-url/create");
}

TEST(URLTemplates, appendsTheFirstParameterAfterAQuestionMarkAndTheRestAfterAmpersands) {
  const auto metadata = MetadataValues::normalized(
      {}, {}, {{u"bear", {{.key = u"pin", .value = u"yes"}, {.key = u"edit", .value = u"a&b"}}}},
      {});
  // Appended values are encoded too; a raw ampersand in a&b would start another parameter.
  EXPECT_EQ(
      fillURLTemplate(u"t", u"b", templated(u"bear", u"bear://x-callback-url/create"), metadata),
      "bear://x-callback-url/create?pin=yes&edit=a%26b");
}

TEST(URLTemplates, wrapsThingsJSONAsOneDataValue) {
  // The title holds characters that would split, end or change a query if they were left raw.
  const kf::Text json = uR"([{"type":"to-do","attributes":{"title":"A&B=C+D #1 50%"}}])";
  const auto url = makeThingsURL(json);
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(url->starts_with("things:///json?data="));
  const auto parsed = kf::UrlComponents::parse(std::string_view(*url));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(parsed->queryItems.has_value());
  // A raw ampersand would split the JSON into several items. Exactly one item, decoding back to
  // the same text, shows that it travelled whole.
  ASSERT_EQ(parsed->queryItems->size(), 1u);
  EXPECT_EQ(parsed->queryValue("data"), kf::toUtf8(json));
  // The search starts after the prefix, whose own equals sign would be found otherwise. The plus
  // sign is in the set because form-style query readers take it for a space.
  EXPECT_EQ(url->find_first_of("&=+#", std::string_view("things:///json?data=").size()),
            std::string::npos);
}

}  // namespace
}  // namespace kestrow::exporting
