/*
 * Checks that drop reasons survive a round trip through their raw strings, that a drop's text is
 * built from its reason and detail, and that export results compare by case and by payload.
 */
#include <gtest/gtest.h>

#include "app/export/model/ExportResult.h"
#include "app/export/model/MediaDrop.h"

namespace kestrow::exporting {
namespace {

TEST(MediaDrop, reasonsReadBackAndExplainThemselves) {
  for (MediaDrop::Reason reason : allMediaDropReasons) {
    EXPECT_EQ(mediaDropReasonFromRawValue(rawValue(reason)), reason);
  }
  // A spelling that isn't a known raw value gives nullopt, not a fallback reason.
  EXPECT_EQ(mediaDropReasonFromRawValue("Oversized"), std::nullopt);
  EXPECT_EQ((MediaDrop{.filename = u"a.png", .reason = MediaDrop::Reason::oversized}).reasonText(),
            u"over the 3 MB limit");
  EXPECT_EQ(
      (MediaDrop{
           .filename = u"a.mov", .reason = MediaDrop::Reason::copyFailed, .detail = u"disk full"})
          .reasonText(),
      u"couldn't be copied to your vault (disk full)");
}

TEST(ExportResult, comparesCaseAndPayload) {
  EXPECT_EQ(ExportResult(ExportFailure{}), ExportResult(ExportFailure{}));
  // An absent message and an empty one are different payloads, so these two failures must not
  // compare equal.
  EXPECT_NE(ExportResult(ExportFailure{}), ExportResult(ExportFailure{.message = u""}));
  EXPECT_NE(ExportResult(ExportSuccess{}), ExportResult(ExportStarted{}));
  EXPECT_EQ(ExportResult(ExportPartial{.succeeded = 1, .failed = 2, .firstError = u"x"}),
            ExportResult(ExportPartial{.succeeded = 1, .failed = 2, .firstError = u"x"}));
}

}  // namespace
}  // namespace kestrow::exporting
