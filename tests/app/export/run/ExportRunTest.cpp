/*
 * Runs exportToAllDestinations against fake ports and checks the order of sending, the errors and
 * summaries it leaves, and the metadata each stage receives. FakeRun builds the note and ports,
 * turns the main loop until the run has finished, and keeps one log of everything the ports were
 * asked to do. Results are then read from that log and from ActionFeedback::shared(), which
 * outlives a single test, so each check relies on the run having replaced what an earlier one left
 * there.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/run/ExportRun.h"
#include "platform/base/MainLoop.h"

namespace kestrow::exporting {
namespace {

using markup::MetadataValues;

ExportDestination destination(uint8_t id, kf::Text presetId, ExportTransport transport) {
  std::array<uint8_t, 16> bytes{};
  bytes[15] = id;
  return ExportDestination{.uuid = kf::Uuid(bytes),
                           .presetId = std::move(presetId),
                           .displayName = u"D" + kf::toUtf16(std::to_string(id)),
                           .transport = transport};
}

// Set the fields first, then call the object with the destinations; the call returns the run's own
// result. The ports capture this object, which is fine because the call waits for the run before
// it returns.
struct FakeRun {
  // Shared by the note, task and clipboard ports, so the relative order of their calls can be
  // compared.
  std::vector<std::string> sent;
  std::vector<MetadataValues> rendered;
  std::vector<MetadataValues> transported;
  // A destination without an entry here succeeds, so tests list only the results that differ.
  std::map<kf::Uuid, ExportResult> results;
  std::map<kf::Uuid, std::vector<MediaDrop>> drops;
  std::optional<kf::Text> ulyssesToken;
  bool tasksPresent = false;
  // Called in the middle of a note send, to change shared state while the run is still going.
  std::function<void()> onSend;

  bool operator()(std::vector<ExportDestination> destinations,
                  MetadataValues metadata = MetadataValues::empty()) {
    ExportRunNote note{.title = u"Plan", .userMetadata = std::move(metadata)};
    note.render = [this](const ExportDestination&, const MetadataValues& scoped) {
      rendered.push_back(scoped);
      return DestinationRendering{.markdown = u"# Plan", .html = u"<h1>Plan</h1>"};
    };
    ExportRunPorts ports;
    ports.note = [this](kf::Text, kf::Text, kf::Text, std::optional<ExportSections>,
                        ExportDestination target, MetadataValues transportMetadata,
                        DestinationUpdate,
                        MediaDropsHandler onMediaDrops) -> kf::Task<ExportResult> {
      sent.push_back(kf::toUtf8(target.displayName));
      transported.push_back(transportMetadata);
      if (onSend) onSend();
      // Drops are reported through the handler before the result is returned, so the run has to
      // keep them until it writes that destination's summary.
      if (auto found = drops.find(target.uuid); found != drops.end()) {
        onMediaDrops(target, found->second);
      }
      const auto result = results.find(target.uuid);
      co_return result == results.end() ? ExportResult{ExportSuccess{}} : result->second;
    };
    ports.tasks = [this](const ExportRunNote&,
                         const ExportDestination& target) -> std::optional<kf::Task<ExportResult>> {
      if (!tasksPresent) return std::nullopt;
      sent.push_back(kf::toUtf8(target.displayName));
      const auto result = results.find(target.uuid);
      // The answer is passed as a parameter because a coroutine keeps its parameters in its own
      // frame. A capture would live in this temporary lambda, which is gone before the task is
      // awaited.
      return [](ExportResult answer) -> kf::Task<ExportResult> {
        co_return answer;
      }(result == results.end() ? ExportResult{ExportSuccess{}} : result->second);
    };
    // Logs "snapshot" when taken and "restore" when the returned function is called, so both ends
    // of the bracket show in sent.
    ports.snapshotClipboard = [this]() -> kf::Task<std::optional<std::function<void()>>> {
      sent.push_back("snapshot");
      co_return [this] { sent.push_back("restore"); };
    };
    ports.ulyssesToken = [this](const ExportDestination&) { return ulyssesToken; };
    std::optional<bool> outcome;
    kf::spawnMain([&]() -> kf::Task<void> {
      outcome = co_await exportToAllDestinations(std::move(note), std::move(destinations), ports);
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return outcome.has_value(); }, 10.0));
    // On a timeout the expectation above has already failed, so the false returned here can't make
    // a test that expects false pass.
    return outcome.value_or(false);
  }
};

std::vector<std::string> summaryNames() {
  std::vector<std::string> names;
  for (const auto& summary : ActionFeedback::shared().lastExportSummary().destinations) {
    names.push_back(kf::toUtf8(summary.destinationName));
  }
  return names;
}

TEST(ExportRun, SendsTheGroupsInOrderWithOneClipboardSnapshotAroundTheShortcuts) {
  FakeRun run;
  run.tasksPresent = true;
  EXPECT_TRUE(run({destination(1, u"clipboard", ExportTransport::clipboard),
                   destination(2, u"obsidian", ExportTransport::folder),
                   destination(3, u"bear", ExportTransport::urlScheme),
                   destination(4, u"todoist", ExportTransport::clipboard),
                   destination(5, u"appleNotesShortcut", ExportTransport::shortcut),
                   destination(6, u"appleNotesShortcut", ExportTransport::shortcut),
                   destination(7, u"someday", ExportTransport::folder)}));
  EXPECT_EQ(run.sent, (std::vector<std::string>{"D2", "D7", "D3", "D4", "snapshot", "D5", "D6",
                                                "restore", "D1"}));
  EXPECT_EQ(summaryNames(), (std::vector<std::string>{"D2", "D7", "D3", "D4", "D5", "D6", "D1"}));
}

TEST(ExportRun, TaskDestinationWithoutTasksIsLeftOutSilently) {
  FakeRun run;
  // With tasksPresent false the task port returns nullopt. That counts as nothing to do: no send,
  // no summary, no error, and the run still succeeds.
  EXPECT_TRUE(run({destination(4, u"todoist", ExportTransport::api)}));
  EXPECT_TRUE(run.sent.empty());
  EXPECT_TRUE(ActionFeedback::shared().lastExportSummary().destinations.empty());
  EXPECT_TRUE(ActionFeedback::shared().exportErrors().empty());
}

TEST(ExportRun, ResultsBecomeErrorsAndMediaDropsLandInTheirOwnSummary) {
  FakeRun run;
  const auto silent = destination(1, u"obsidian", ExportTransport::folder);
  const auto partial = destination(2, u"notion", ExportTransport::api);
  const auto dropping = destination(3, u"customFolder", ExportTransport::folder);
  // A failure without a message makes the run return false but records no error text, so only the
  // partial result appears below, with 3 + 2 = 5 as its total.
  run.results[silent.uuid] = ExportFailure{};
  run.results[partial.uuid] = ExportPartial{.succeeded = 3, .failed = 2, .firstError = u"x"};
  run.drops[dropping.uuid] = {MediaDrop{.filename = u"a.png"}};
  EXPECT_FALSE(run({silent, partial, dropping}));
  EXPECT_EQ(ActionFeedback::shared().exportErrors(),
            (ExportErrors{{partial.uuid, u"3 of 5 tasks exported. x"}}));
  const auto& summaries = ActionFeedback::shared().lastExportSummary().destinations;
  ASSERT_EQ(summaries.size(), 3U);
  EXPECT_TRUE(summaries[0].mediaDropped.empty());
  EXPECT_TRUE(summaries[1].mediaDropped.empty());
  EXPECT_EQ(summaries[2].mediaDropped, run.drops[dropping.uuid]);
}

TEST(ExportRun, ABackgroundErrorSetDuringTheRunStays) {
  FakeRun run;
  const auto failing = destination(1, u"obsidian", ExportTransport::folder);
  const auto background = destination(9, u"craftAPI", ExportTransport::api);
  run.results[failing.uuid] = ExportFailure{.message = u"D1: no access"};
  // The background destination isn't part of this run. Its error arrives after the run has
  // started, so the run may not replace the whole error map when it finishes.
  run.onSend = [&] {
    ActionFeedback::shared().setExportError(background.uuid, u"Craft: upload failed");
  };
  EXPECT_FALSE(run({failing}));
  EXPECT_EQ(
      ActionFeedback::shared().exportErrors(),
      (ExportErrors{{failing.uuid, u"D1: no access"}, {background.uuid, u"Craft: upload failed"}}));
}

TEST(ExportRun, UlyssesWithATokenRendersWithoutTagsButTheTransportKeepsThem) {
  const auto metadata = MetadataValues::parseLines({u"tags=a,b", u"status=draft"});
  FakeRun run;
  run.ulyssesToken = u"secret";
  auto ulysses = destination(1, u"ulysses", ExportTransport::urlScheme);
  EXPECT_TRUE(run({ulysses}, metadata));
  ASSERT_EQ(run.rendered.size(), 1U);
  // Only the rendered text loses the tags, after scoping to the preset. The transport gets the
  // metadata as given, neither scoped nor stripped.
  EXPECT_EQ(run.rendered[0], metadata.resolvedForScope(u"ulysses").removingKey(u"tags"));
  EXPECT_EQ(run.transported[0], metadata);

  FakeRun silent;
  silent.ulyssesToken = u"secret";
  // Switching metadata off wins over the token: both the rendering and the transport then get an
  // empty set.
  ulysses.emitMetadata = false;
  EXPECT_TRUE(silent({ulysses}, metadata));
  EXPECT_EQ(silent.rendered[0], MetadataValues::empty());
  EXPECT_EQ(silent.transported[0], MetadataValues::empty());
}

TEST(ExportRun, ErrorTextOfEachResult) {
  EXPECT_EQ(exportResultErrorText(ExportFailure{.message = u"m"}), kf::Text(u"m"));
  EXPECT_EQ(exportResultErrorText(ExportFailure{}), std::nullopt);
  EXPECT_EQ(exportResultErrorText(ExportSuccess{}), std::nullopt);
  EXPECT_EQ(exportResultErrorText(ExportStarted{}), std::nullopt);
  // The total is the sum of both counts, so 0 succeeded and 1 failed reads "0 of 1".
  EXPECT_EQ(exportResultErrorText(ExportPartial{.succeeded = 0, .failed = 1, .firstError = u"e"}),
            kf::Text(u"0 of 1 tasks exported. e"));
}

}  // namespace
}  // namespace kestrow::exporting
