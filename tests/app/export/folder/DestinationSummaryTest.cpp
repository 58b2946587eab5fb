/*
 * Pins the sentence shown for each export preset and the page title read from a Notion link.
 * summary() works from the destination's settings, an optional resolved path, a date and a
 * calendar, so the tests pass all of these in and the result does not depend on the machine or the
 * day. The cases also fix when images are mentioned and what a blank or unknown setting falls back
 * to.
 */
#include <gtest/gtest.h>

#include "app/export/folder/DestinationSummary.h"
#include "app/export/model/ExportDestination.h"

namespace kestrow::exporting {
namespace {

// 32 hexadecimal digits in both cases, the form in which a page id ends a link. The mixed case
// shows that letters of either case are recognised as part of the id.
const kf::Text notionId = u"0123456789abcdef0123456789ABCDEF";

TEST(DestinationSummary, saysWhereEachPresetSends) {
  // A UTC calendar and a date at noon keep the expected "2026-05-03" the same in any local time
  // zone.
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  const kf::Date thirdOfMay = *calendar.date(2026, 5, 3, 12, 0);
  // The bytes need not resolve to a folder: the summary looks at whether a grant is present, and
  // this one stands for present.
  const kf::Data granted{"grant"};
  // resolvedPath is filled in just for customFolder cases; elsewhere it stays nullopt and the
  // sentence comes from the destination alone.
  struct Case {
    ExportDestination destination;
    std::optional<kf::Text> resolvedPath;
    kf::Text expected;
  };
  // Blank settings count as missing: the vault "  " gives the last-opened vault, and " work " is
  // trimmed. "/Daily/" loses its slashes, and an empty format falls back to the date, giving
  // Daily/2026-05-03.md. For obsidian, iaWriter and customFolder, images are mentioned when
  // includeMedia is joined by a grant or a resolved path, so iaWriter without a grant leaves them
  // out. The period "weekly" is named, while "yearly" reads as the daily note. Preset ids are case
  // sensitive: "Obsidian" matches none and yields the display name.
  const Case cases[] = {
      {.destination = {.presetId = u"obsidian", .vault = u"  "},
       .expected = u"Creates a new note in your last-opened vault"},
      {.destination = {.presetId = u"obsidian",
                       .vault = u"Work",
                       .folder = u"Inbox",
                       .includeMedia = true,
                       .vaultBookmark = granted},
       .expected = u"Creates a new note in Inbox in the vault \"Work\", including images"},
      {.destination = {.presetId = u"obsidian",
                       .folder = u"/Daily/",
                       .appendToDailyNote = true,
                       .dailyNoteFormat = u""},
       .expected = u"Appends to Daily/2026-05-03.md in your last-opened vault"},
      {.destination = {.presetId = u"obsidian",
                       .appendToDailyNote = true,
                       .dailyNoteMode = u"advancedURI",
                       .dailyNotePeriod = u"yearly"},
       .expected = u"Appends to the daily note in your last-opened vault"},
      {.destination = {.presetId = u"obsidian",
                       .appendToDailyNote = true,
                       .dailyNoteMode = u"advancedURI",
                       .dailyNotePeriod = u"weekly"},
       .expected = u"Appends to the weekly note in your last-opened vault"},
      {.destination = {.presetId = u"iaWriter",
                       .folder = u"Drafts",
                       .includeMedia = true,
                       .mediaFolderBookmark = granted},
       .expected = u"Saves Markdown files to Drafts in your iA Writer library, including images"},
      {.destination = {.presetId = u"iaWriter", .includeMedia = true},
       .expected = u"Saves Markdown files to your iA Writer library"},
      {.destination = {.presetId = u"bear", .tags = u" work "},
       .expected = u"Creates a new note in Bear tagged work"},
      {.destination = {.presetId = u"ulysses", .folder = u"Blog"},
       .expected = u"Adds a new sheet to the group \"Blog\" in Ulysses"},
      {.destination = {.presetId = u"craftAPI"},
       .expected = u"Creates a document in Craft, including images"},
      {.destination = {.presetId = u"appleNotesShortcut", .folder = u"Work"},
       .expected = u"Sends notes to the \"Work\" folder in Apple Notes"},
      {.destination = {.presetId = u"customFolder", .includeMedia = true},
       .expected = u"Writes Markdown files to a folder you choose"},
      {.destination = {.presetId = u"customFolder", .includeMedia = true},
       .resolvedPath = u"~/Exports",
       .expected = u"Writes Markdown files to ~/Exports, including images"},
      {.destination = {.presetId = u"customFolder", .includeMedia = false},
       .resolvedPath = u"~/Exports",
       .expected = u"Writes Markdown files to ~/Exports"},
      {.destination = {.presetId = u"notion",
                       .folder = u"https://www.notion.so/team/Meeting-Notes-" + notionId},
       .expected = u"Adds pages under \"Meeting Notes\" in Notion"},
      {.destination = {.presetId = u"notion", .folder = u"https://www.notion.so/" + notionId},
       .expected = u"Adds pages under the connected Notion page"},
      {.destination = {.presetId = u"notion"}, .expected = u"Adds pages to your Notion workspace"},
      {.destination = {.presetId = u"todoist", .folder = u"Home"},
       .expected = u"Sends tasks to the project \"Home\""},
      {.destination = {.presetId = u"things", .tags = u"work"},
       .expected = u"Sends tasks to your Things Inbox, tagged work"},
      {.destination = {.presetId = u"things", .folder = u"Errands"},
       .expected = u"Sends tasks to the list \"Errands\" in Things"},
      {.destination = {.presetId = u"reminders"},
       .expected = u"Creates reminders in your default list"},
      {.destination = {.presetId = u"Obsidian", .displayName = u"My Thing"},
       .expected = u"My Thing"},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the expected sentence serves to identify the one that fails.
    SCOPED_TRACE(kf::toUtf8(c.expected));
    EXPECT_EQ(summary(c.destination, c.resolvedPath, thirdOfMay, calendar), c.expected);
  }
}

TEST(DestinationSummary, readsTheTitleOfANotionLink) {
  // The title is the last part of the link, with the id cut off and dashes turned into spaces.
  // "Plan-" plus the id gives "Plan", while in "Road-map" the ending is no id and stays, giving
  // "Road map".
  EXPECT_EQ(notionPageTitle(u"https://notion.so/Plan-" + notionId), kf::Text(u"Plan"));
  EXPECT_EQ(notionPageTitle(u"https://notion.so/Road-map"), kf::Text(u"Road map"));
  // An id on its own leaves no words for a title, so the result is nullopt and not an empty
  // string. That is why the summary above speaks of "the connected Notion page" for such a link.
  EXPECT_EQ(notionPageTitle(u"https://notion.so/" + notionId), std::nullopt);
  EXPECT_EQ(notionPageTitle(u"https://notion.so/"), std::nullopt);
  // Text that is not a link gives nothing, even though it contains words that could be taken for a
  // title.
  EXPECT_EQ(notionPageTitle(u"not a link at all"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::exporting
