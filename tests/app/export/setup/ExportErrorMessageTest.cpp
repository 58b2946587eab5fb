/*
 * Feeds raw failure texts through exportErrorMessage and checks the friendly message, the kept
 * detail and the setup step that come out. One test runs a table of texts that are recognized, the
 * other a few that are not and must pass through untouched. The preset id matters as much as the
 * text, since it picks the wording and decides whether a rule applies.
 */
#include <gtest/gtest.h>

#include "app/export/setup/ExportErrorMessage.h"

namespace kestrow::exporting {
namespace {

// One row of the table: two inputs, then the expected message and step. An empty step means the
// result points to no setup step, as with a missing app or a lost connection.
struct Case {
  kf::TextView preset;
  kf::TextView raw;
  kf::TextView message;
  std::optional<SetupStepID> step;
};

TEST(ExportErrorMessage, RulesInOrder) {
  const Case cases[] = {
      {u"notion", u"COULD NOT FIND PAGE with id 12",
       u"Notion can't find the connected page. It may have been moved or deleted. Choose a new "
       u"page.",
       SetupStepID::location},
      {u"notion", u"The block page not found",
       u"Notion can't find the connected page. It may have been moved or deleted. Choose a new "
       u"page.",
       SetupStepID::location},
      {u"notion", u"X is a page, not a database",
       u"Notion rejected the destination link. Re-copy the page or database link and paste it "
       u"again.",
       SetupStepID::location},
      {u"craftAPI", u"Token invalid or expired", u"The key no longer works. Paste a new API key.",
       SetupStepID::credentials},
      {u"notion", u"Unauthorized", u"The key no longer works. Paste a new secret key.",
       SetupStepID::credentials},
      {u"notion", u"API said uNaUtHoRiZeD", u"The key no longer works. Paste a new secret key.",
       SetupStepID::credentials},
      {u"todoist", u"401 unauthorized", u"Access was revoked. Sign in to Todoist again.",
       SetupStepID::credentials},
      {u"obsidian", u"Obsidian is not installed", u"Obsidian is not installed on this computer.",
       std::nullopt},
      {u"bear", u" is not installed", u"Bear is not installed on this computer.", std::nullopt},
      {u"nothing", u" is not installed", u"the destination is not installed on this computer.",
       std::nullopt},
      {u"todoist", u"The request timed out.",
       u"Couldn't reach Todoist. Check your connection and try again.", std::nullopt},
      {u"", u"You appear to be OFFLINE",
       u"Couldn't reach the destination. Check your connection and try again.", std::nullopt},
  };
  for (const Case& item : cases) {
    const ExportErrorMessage result = exportErrorMessage(item.preset, item.raw);
    EXPECT_EQ(result.message, item.message) << kf::toUtf8(item.raw);
    // The detail keeps the raw text exactly, including letter case and the leading space of " is
    // not installed".
    EXPECT_EQ(result.detail, kf::Text(item.raw)) << kf::toUtf8(item.raw);
    EXPECT_EQ(result.step, item.step) << kf::toUtf8(item.raw);
  }
}

TEST(ExportErrorMessage, AnythingElseComesBackUnchangedWithoutDetail) {
  // The same "Unauthorized" that notion turns into a key message stays as it is for bear. The "is
  // not installed" rule, unlike the page rules, is case-sensitive, so the upper-case text falls
  // through.
  for (const auto& [preset, raw] : {std::pair<kf::TextView, kf::TextView>{u"bear", u"Unauthorized"},
                                    {u"obsidian", u"Obsidian IS NOT INSTALLED"},
                                    {u"notion", u"Something else"},
                                    {u"craft", u""}}) {
    EXPECT_EQ(exportErrorMessage(preset, raw),
              (ExportErrorMessage{
                  .message = kf::Text(raw), .detail = std::nullopt, .step = std::nullopt}))
        << kf::toUtf8(raw);
  }
}

}  // namespace
}  // namespace kestrow::exporting
