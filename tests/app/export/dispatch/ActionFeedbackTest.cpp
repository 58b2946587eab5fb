/*
 * Checks how export results reach the user: the errors and the run summary held by ActionFeedback,
 * the collecting of dropped media, and the copying of a note to the clipboard. The fixture counts
 * change signals, so its tests verify both the stored value and whether a call announced a change.
 * A call that leaves the value as it was must stay silent.
 */
#include <gtest/gtest.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ActionService.h"
#include "app/export/model/ExportDestination.h"
#include "platform/base/Text.h"
#include "tests/app/export/dispatch/RecordingPasteboard.h"

namespace kestrow::exporting {
namespace {

// Signals received by the fixture, counted separately for the errors and the summary.
struct Counts {
  int errors = 0;
  int summaries = 0;
};

class ActionFeedbackTest : public ::testing::Test {
 protected:
  ActionFeedbackTest() {
    feedback.exportErrorsChanged.connect([this] { ++counts.errors; });
    feedback.lastExportSummaryChanged.connect([this] { ++counts.summaries; });
  }

  ActionFeedback feedback;
  Counts counts;
  kf::Uuid first = kf::Uuid::random();
  kf::Uuid second = kf::Uuid::random();
};

TEST_F(ActionFeedbackTest, notifiesOnlyRealChangesOfTheErrors) {
  // The errors start out empty, so setting an empty map changes nothing.
  feedback.setExportErrors({});
  EXPECT_EQ(counts.errors, 0);
  feedback.setExportErrors({{first, u"A: failed"}});
  feedback.setExportErrors({{first, u"A: failed"}});
  EXPECT_EQ(counts.errors, 1);
  feedback.setExportErrors({{first, u"A: other"}});
  EXPECT_EQ(counts.errors, 2);
}

TEST_F(ActionFeedbackTest, setsOneErrorAndKeepsTheOthers) {
  feedback.setExportErrors({{first, u"A: failed"}});
  feedback.setExportError(second, u"Craft: upload failed");
  EXPECT_EQ(feedback.exportErrors(),
            (ExportErrors{{first, u"A: failed"}, {second, u"Craft: upload failed"}}));
  // An empty text removes the destination's entry instead of storing a blank error.
  feedback.setExportError(first, u"");
  EXPECT_EQ(feedback.exportErrors(), (ExportErrors{{second, u"Craft: upload failed"}}));
  feedback.setExportError(first, u"");
  // Three of the four calls changed something: setting the first error, adding the second and
  // removing the first. Removing it again finds nothing and sends no signal.
  EXPECT_EQ(counts.errors, 3);
}

TEST_F(ActionFeedbackTest, notifiesOnlyRealChangesOfTheSummary) {
  feedback.setLastExportSummary(ExportRunSummary::empty());
  EXPECT_EQ(counts.summaries, 0);
  const ExportRunSummary run{{{.destinationUUID = first, .destinationName = u"A"}}};
  feedback.setLastExportSummary(run);
  feedback.setLastExportSummary(run);
  EXPECT_EQ(counts.summaries, 1);
}

TEST_F(ActionFeedbackTest, recordsLateMediaDropsOnTheDestinationsReport) {
  feedback.setLastExportSummary({{{.destinationUUID = first, .destinationName = u"A"}}});
  // Drops the signal from the setup above, so the counts below belong to recordMediaDrops alone.
  counts = {};
  const MediaDrop one{.filename = u"1.png", .reason = MediaDrop::Reason::oversized};
  const MediaDrop two{.filename = u"2.png", .reason = MediaDrop::Reason::uploadFailed};

  // An empty list is ignored and does not signal.
  feedback.recordMediaDrops(first, u"A", {});
  EXPECT_EQ(counts.summaries, 0);
  feedback.recordMediaDrops(first, u"A", {one});
  feedback.recordMediaDrops(first, u"A", {two});
  // The last run has no report for this destination, so one is added with the given name. With the
  // two appends before it that makes three signals.
  feedback.recordMediaDrops(second, u"Craft", {two});
  EXPECT_EQ(counts.summaries, 3);
  EXPECT_EQ(feedback.lastExportSummary(),
            (ExportRunSummary{{
                {.destinationUUID = first, .destinationName = u"A", .mediaDropped = {one, two}},
                {.destinationUUID = second, .destinationName = u"Craft", .mediaDropped = {two}},
            }}));
}

TEST(MediaDropCollector, concatenatesPerDestinationAndIgnoresEmptyLists) {
  const ExportDestination target{.uuid = kf::Uuid::random()};
  const ExportDestination other{.uuid = kf::Uuid::random()};
  const MediaDrop one{.filename = u"1.png"};
  const MediaDrop two{.filename = u"2.png"};
  MediaDropCollector collector;
  // An empty list must not create an entry for its destination, so the result below holds the
  // target alone.
  collector.record(other, {});
  collector.record(target, {one});
  // Lists are appended in order and repeats are kept: {one} followed by {two, one} gives {one,
  // two, one}.
  collector.record(target, {two, one});
  EXPECT_EQ(collector.byDestination(),
            (std::map<kf::Uuid, std::vector<MediaDrop>>{{target.uuid, {one, two, one}}}));
}

TEST(ActionService, copiesPlainTextAndAWholeHTMLDocument) {
  test::RecordingPasteboard pasteboard;
  ASSERT_TRUE(ActionService::copyNoteToClipboard(u"# Plan", u"<p>Plan</p>", u"", &pasteboard));
  ASSERT_EQ(pasteboard.writes.size(), 1U);
  const auto& flavours = pasteboard.writes[0];
  ASSERT_EQ(flavours.size(), 2U);
  EXPECT_EQ(flavours[0], (clipboard::PasteboardFlavour{"text/plain;charset=utf-8", "# Plan"}));
  EXPECT_EQ(flavours[1].mimeType, "text/html");
  EXPECT_NE(flavours[1].bytes.find("<p>Plan</p>"), std::string::npos);
  EXPECT_NE(flavours[1].bytes.find("<!DOCTYPE"), std::string::npos);
  // The title is empty here, so the document gets no heading; the second copy passes "Plan" and
  // gets one.
  EXPECT_EQ(flavours[1].bytes.find("<h1>"), std::string::npos);

  ASSERT_TRUE(ActionService::copyNoteToClipboard(u"x", u"<p>x</p>", u"Plan", &pasteboard));
  EXPECT_NE(pasteboard.writes[1][1].bytes.find("<h1>Plan</h1>"), std::string::npos);
}

TEST(ActionService, failsWithoutAClipboardAndEmptiesTheErrors) {
  // The service writes to the shared feedback object, so an error is planted there first;
  // otherwise the final check would prove nothing.
  ActionFeedback::shared().setExportErrors({{kf::Uuid::random(), u"A: failed"}});
  // Without a pasteboard the copy reports failure, but the old errors are cleared all the same.
  EXPECT_FALSE(ActionService::copyNoteToClipboard(u"x", u"<p>x</p>", u"", nullptr));
  EXPECT_TRUE(ActionFeedback::shared().exportErrors().empty());
}

}  // namespace
}  // namespace kestrow::exporting
