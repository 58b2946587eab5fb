/*
 * Checks what a destination's settings card shows and how its test button behaves over time. The
 * first group calls destinationCardContent, through contentOf, with fixed inputs and compares
 * texts, colours and callouts. The second group creates a real card model on fake ports: a test
 * send waits on a stream until the test answers it, and a fake clock decides when a result text
 * disappears. There the order matters: settle() lets queued work run before a test answers a send
 * or reads its outcome.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportDestinationCardModel.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/setup/ExportErrorMessage.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;
using Semantic = markup::ReservedMetadataKey::Semantic;

// A fixed time passed as now, so the content doesn't depend on when the tests run.
const kf::Date someDay = kf::Date::fromUnix(1700000000);

// The defaults describe a ready destination with nothing dropped, so each test passes only the
// input it is about.
DestinationCardContent contentOf(const ExportDestination& destination,
                                 DestinationReadiness readiness = DestinationReadiness::ready(),
                                 const ExportRunSummary& summary = ExportRunSummary::empty()) {
  return destinationCardContent(destination, readiness, std::nullopt, someDay, summary);
}

TEST(DestinationCardContent, namesTheShortcutDestinationAppleNotesEverywhere) {
  ExportDestination destination =
      newDestination(ExportPreset::appleNotesShortcut, kf::Uuid::random());
  // The stored name must not show up anywhere below: for this preset the app's name replaces it in
  // the title, tooltip and remove texts.
  destination.displayName = u"My Shortcut";
  const DestinationCardContent content = contentOf(destination);
  EXPECT_EQ(content.title, u"Apple Notes");
  EXPECT_EQ(content.testTooltip, u"Send a test note to Apple Notes");
  EXPECT_EQ(content.removeLabel, u"Remove Apple Notes");
  EXPECT_EQ(content.removeQuestion, u"Remove Apple Notes? Its settings and keys will be deleted.");
  EXPECT_TRUE(content.showsTestButton);
  EXPECT_FALSE(content.readinessCallout || content.mediaRootCallout);
}

TEST(DestinationCardContent, asksToContinueSetupOrToFixAFailedExport) {
  const ExportDestination folder = newDestination(ExportPreset::customFolder, kf::Uuid::random());
  const DestinationCardContent setup =
      contentOf(folder, DestinationReadiness::needsSetup(u"Choose the folder."));
  EXPECT_FALSE(setup.showsTestButton);
  ASSERT_TRUE(setup.readinessCallout);
  EXPECT_EQ(setup.readinessCallout->buttonTitle, u"Continue Setup…");
  EXPECT_EQ(setup.readinessCallout->color, attentionAmber);
  EXPECT_EQ(setup.readinessCallout->tooltip, u"Choose the folder.");
  // Unfinished setup names no step, so the button opens the first incomplete one.
  EXPECT_EQ(setup.readinessCallout->focus, SetupFocus::firstIncomplete());

  const DestinationReadiness failed{.kind = DestinationReadiness::Kind::exportFailed,
                                    .text = u"Notion can't find the page.",
                                    .detail = u"object_not_found",
                                    .step = SetupStepID::location};
  const DestinationCardContent fix = contentOf(folder, failed);
  ASSERT_TRUE(fix.readinessCallout);
  EXPECT_EQ(fix.readinessCallout->buttonTitle, u"Fix…");
  EXPECT_EQ(fix.readinessCallout->color, opaqueColor(194, 52, 52));
  // The detail is preferred over the text for the tooltip, and the step becomes the focus.
  EXPECT_EQ(fix.readinessCallout->tooltip, u"object_not_found");
  EXPECT_EQ(fix.readinessCallout->focus, SetupFocus::onStep(SetupStepID::location));
  // Without a detail the tooltip falls back to the text, and without a step there is no focus at
  // all, unlike the setup case above.
  const DestinationCardContent bare = contentOf(
      folder, {.kind = DestinationReadiness::Kind::exportFailed, .text = u"Export failed."});
  EXPECT_EQ(bare.readinessCallout->tooltip, u"Export failed.");
  EXPECT_EQ(bare.readinessCallout->focus, std::nullopt);
}

TEST(DestinationCardContent, asksForTheMediaRootOnlyOfAReadyDestination) {
  ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  const DestinationCardContent ready = contentOf(obsidian);
  ASSERT_TRUE(ready.mediaRootCallout);
  EXPECT_EQ(ready.mediaRootCallout->buttonTitle, u"Choose Vault Root…");
  EXPECT_EQ(ready.mediaRootCallout->action, DestinationCardCallout::Action::chooseMediaRoot);
  // A failed export hides the media callout even though the vault root is still missing, so the
  // card asks for one thing at a time.
  EXPECT_FALSE(contentOf(obsidian, {.kind = DestinationReadiness::Kind::exportFailed,
                                    .text = u"Obsidian is not installed."})
                   .mediaRootCallout);
  const ExportDestination writer = newDestination(ExportPreset::iaWriter, kf::Uuid::random());
  EXPECT_EQ(contentOf(writer).mediaRootCallout->message,
            u"Media is on, but no library root is set. Images won't show up in iA Writer.");
  // A vault bookmark is enough to end the request.
  obsidian.vaultBookmark = kf::Data{"grant"};
  EXPECT_FALSE(contentOf(obsidian).mediaRootCallout);
}

TEST(DestinationCardContent, warnsOfWhatTheLastExportDropped) {
  const ExportDestination bear = newDestination(ExportPreset::bear, kf::Uuid::random());
  DestinationMetadataSummary report{.destinationUUID = bear.uuid, .destinationName = u"Bear"};
  for (const Semantic semantic :
       {Semantic::due, Semantic::status, Semantic::priority, Semantic::when, Semantic::deadline}) {
    report.dropped.push_back({.semantic = semantic, .target = u"Bear", .reason = u"not supported"});
  }
  // An entry without a reason reads "dropped" in the tooltip.
  report.dropped.front().reason.clear();
  // This sixth entry has no semantic, so the tooltip names it "?". It also pushes the list past
  // what the headline holds, which gives "(+1 more)", while the tooltip still lists all six.
  report.dropped.push_back({.target = u"Bear", .reason = u"unknown key"});
  report.mediaDropped.push_back(
      {.filename = u"a.png", .reason = MediaDrop::Reason::oversized, .detail = u"4 MB"});
  const ExportRunSummary summary{{report}};

  const DestinationCardContent content = contentOf(bear, DestinationReadiness::ready(), summary);
  ASSERT_TRUE(content.droppedMetadata);
  EXPECT_TRUE(content.droppedMetadata->headline.ends_with(u" (+1 more)"));
  EXPECT_EQ(content.droppedMetadata->tooltip,
            u"due: dropped\nstatus: not supported\npriority: not supported\nwhen: not "
            u"supported\ndeadline: not supported\n?: unknown key");
  ASSERT_TRUE(content.droppedMedia);
  EXPECT_EQ(content.droppedMedia->tooltip, u"a.png: over the 3 MB limit (4 MB)");

  // A report of coerced values alone, or another destination's, shows nothing.
  DestinationMetadataSummary coerced{.destinationUUID = bear.uuid, .destinationName = u"Bear"};
  coerced.coerced.push_back({.semantic = Semantic::due, .target = u"Bear"});
  EXPECT_FALSE(contentOf(bear, DestinationReadiness::ready(), {{coerced}}).droppedMetadata);
  // The same report under another UUID must be ignored, even though its name is still "Bear":
  // reports are matched by UUID.
  report.destinationUUID = kf::Uuid::random();
  EXPECT_FALSE(contentOf(bear, DestinationReadiness::ready(), {{report}}).droppedMedia);
}

// Supplies ports whose answers the tests control. The ports capture the fixture and point at
// feedback_, so a card must not outlive it; the cards are locals of the test bodies and go first.
class ExportDestinationCardModelTest : public ::testing::Test {
 protected:
  DestinationCardPorts ports() {
    return {.feedback = &feedback_,
            .todoistConnected = [](const kf::Uuid&) { return false; },
            .keychainToken = [](const std::string&) { return std::nullopt; },
            .sendTestNote = [this](ExportDestination destination) -> kf::Task<ExportResult> {
              // Recorded before the wait, so a test can see that a send has started while its
              // answer is still open. If the stream ends without a value, the send counts as a
              // failure without a message.
              sent_.push_back(destination);
              const std::optional<ExportResult> result = co_await answers_.next();
              co_return result.value_or(ExportResult{ExportFailure{}});
            },
            .resolveBookmark = [this](const kf::Data&) -> std::optional<std::filesystem::path> {
              return folder_;
            },
            .now = [] { return someDay; }};
  }

  kf::FakeMainLoopClock clock_;
  ActionFeedback feedback_;
  std::vector<ExportDestination> sent_;
  // Must be declared before the two references below, which are bound to its halves and are
  // initialised in declaration order.
  std::pair<kf::Stream<ExportResult>, kf::StreamSender<ExportResult>> channel_ =
      kf::makeStream<ExportResult>();
  kf::Stream<ExportResult>& answers_ = channel_.first;
  kf::StreamSender<ExportResult>& answer_ = channel_.second;
  // What resolveBookmark returns for whatever bookmark it is given; empty means that resolving
  // fails.
  std::optional<std::filesystem::path> folder_;
};

TEST_F(ExportDestinationCardModelTest, aTestResultShowsForFiveSecondsUnlessReplaced) {
  const ExportDestination notes =
      newDestination(ExportPreset::appleNotesShortcut, kf::Uuid::random());
  auto card = ExportDestinationCardModel::create(notes, ports());
  card->sendTest();
  // The flag is set at once, before the loop has run the send, which is what lets the second press
  // be refused.
  EXPECT_TRUE(card->testInProgress());
  card->sendTest();  // ignored while running
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(sent_.size(), 1U);
  answer_.send(ExportSuccess{});
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(card->testInProgress());
  EXPECT_EQ(card->testResult(), u"Sent. Check Apple Notes.");

  // With the first result at 0, this is second 2. The failure shown now should last until 7, while
  // the first result's wait still ends at 5.
  clock_.advance(2);
  card->sendTest();
  // A new test clears the old text immediately, without waiting for its own result.
  EXPECT_EQ(card->testResult(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  answer_.send(ExportFailure{});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(card->testResult(), u"Export failed.");
  // The first result's wait ends: the newer text stays.
  clock_.advance(3.5);
  EXPECT_EQ(card->testResult(), u"Export failed.");
  // The clock goes from 5.5 to 7.5, past the end of the second result's own five seconds.
  clock_.advance(2);
  EXPECT_EQ(card->testResult(), std::nullopt);
}

TEST_F(ExportDestinationCardModelTest, aSendOutlivingItsCardIsDroppedQuietly) {
  auto card = ExportDestinationCardModel::create(
      newDestination(ExportPreset::bear, kf::Uuid::random()), ports());
  card->sendTest();
  kf::FakeMainLoopClock::settle();
  // The card goes away while its send is still waiting. The answer that follows resumes work whose
  // card no longer exists, so that work has to check for the card before reporting to it.
  card.reset();
  answer_.send(ExportSuccess{});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(sent_.size(), 1U);
}

TEST_F(ExportDestinationCardModelTest, readsRecordedErrorsAndKeepsAResolvedFolder) {
  ExportDestination folder = newDestination(ExportPreset::customFolder, kf::Uuid::random());
  folder.folderBookmark = kf::Data{"grant"};
  auto card = ExportDestinationCardModel::create(folder, ports());
  // The card is ready although folder_ is still empty: holding a bookmark is enough, whether or
  // not it resolves.
  EXPECT_EQ(card->content().readiness.kind, DestinationReadiness::Kind::ready);
  folder_ = "/home/me/Exports";
  card->appeared();
  EXPECT_EQ(card->resolvedFolderPath(), u"/home/me/Exports");
  EXPECT_NE(card->content().detail.find(u"/home/me/Exports"), kf::Text::npos);
  // A later failure to resolve must not erase the path already found, so the card keeps showing
  // the last known folder.
  folder_.reset();
  card->appeared();
  EXPECT_EQ(card->resolvedFolderPath(), u"/home/me/Exports");

  // The card isn't told about this; content() reads the feedback on each call and matches the
  // error by the destination's UUID.
  feedback_.setExportError(folder.uuid, u"Custom Folder: permission denied");
  const DestinationCardContent failed = card->content();
  EXPECT_EQ(failed.readiness.kind, DestinationReadiness::Kind::exportFailed);
  EXPECT_EQ(failed.readiness.text,
            exportErrorMessage(u"customFolder", u"Custom Folder: permission denied").message);
  EXPECT_FALSE(failed.showsTestButton);
}

}  // namespace
}  // namespace kestrow::exporting
