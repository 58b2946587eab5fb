#include <memory>

#include <gtest/gtest.h>

#include "app/export/tasks/TaskExportDispatch.h"
#include "app/export/urls/URLOpening.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/tasks/TaskTestSupport.h"
#include "tests/app/export/urls/FakeUrlOpener.h"

namespace kestrow::exporting {
namespace {

using testing::meta;
using testing::task;

// What one exporter call received, with exporter naming the method that was reached. Items and
// destination aren't kept.
struct Call {
  std::string exporter;
  markup::MetadataValues metadata;
  TaskExportContext context;
};

// Both methods succeed at once and append to calls, so its order is the order of the exports.
class RecordingExporters final : public TaskDestinationExporters {
 public:
  kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem>, ExportDestination,
                                         markup::MetadataValues metadata,
                                         TaskExportContext context) override {
    calls.push_back({"todoist", std::move(metadata), std::move(context)});
    co_return ExportSuccess{};
  }
  kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem>, ExportDestination,
                                           markup::MetadataValues metadata,
                                           TaskExportContext context, RemindersAPI&) override {
    calls.push_back({"reminders", std::move(metadata), std::move(context)});
    co_return ExportSuccess{};
  }
  std::vector<Call> calls;
};

// Fills the RemindersAPI parameter that exportTasks requires. RecordingExporters doesn't touch it;
// code that did would get a refusal or an empty list.
class NoReminders final : public RemindersAPI {
 public:
  kf::Task<kf::Expected<void, kf::Text>> requestAccess() override {
    co_return kf::unexpected(kf::Text(u"no"));
  }
  kf::Task<std::vector<kf::Text>> reminderListNames() override {
    co_return std::vector<kf::Text>{};
  }
  kf::Task<kf::Expected<RemindersTaskHandle, kf::Text>> createReminder(
      RemindersTaskRequest, std::optional<kf::Text>, std::optional<RemindersTaskHandle>) override {
    co_return kf::unexpected(kf::Text(u"no"));
  }
};

class TaskExportDispatchTest : public ::testing::Test {
 protected:
  // The opener outlives the fixture, so it is removed even after tests that installed none.
  void TearDown() override { installUrlOpener(nullptr); }

  ExportResult run(ExportDestination destination, TaskDestinationExporters& using_) {
    std::optional<ExportResult> result;
    // Built outside the coroutine: g++ 12 cannot keep array temporaries across a co_await.
    std::vector<TaskExportItem> items{task(u"Buy milk")};
    markup::MetadataValues metadata = meta({u"source=email"});
    // The coroutine holds run's locals by reference, so its work has to end within the advance
    // below, before run returns.
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await exportTasks(std::move(items), destination, kf::Text(u"Plan"),
                                    kf::Text(u"Plan.md"), std::move(metadata), reminders, using_);
    });
    loop.advance(1);
    // An export still waiting after the advance shows up as a failure with its own text instead of
    // as an empty optional.
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  // Backlinks are on and grouping is off, which the context check in the first test relies on.
  // Metadata can be switched off to see that it is held back.
  static ExportDestination destination(kf::Text presetId, bool emitMetadata = true) {
    return ExportDestination{.presetId = std::move(presetId),
                             .displayName = u"Tasks",
                             .emitMetadata = emitMetadata,
                             .groupBySection = false,
                             .includeBacklink = true};
  }

  kf::FakeMainLoopClock loop;
  NoReminders reminders;
  RecordingExporters exporters;
};

TEST_F(TaskExportDispatchTest, eachTaskPresetReachesItsExporter) {
  EXPECT_EQ(run(destination(u"todoist"), exporters), ExportResult(ExportSuccess{}));
  EXPECT_EQ(run(destination(u"reminders", false), exporters), ExportResult(ExportSuccess{}));
  ASSERT_EQ(exporters.calls.size(), 2U);
  EXPECT_EQ(exporters.calls[0].exporter, "todoist");
  EXPECT_EQ(exporters.calls[0].metadata.value(u"source"), u"email");
  // The two texts given to exportTasks have different roles: Plan becomes the title and Plan.md
  // the link name. The other two values come from the destination.
  EXPECT_EQ(exporters.calls[0].context, (TaskExportContext{.noteTitle = u"Plan",
                                                           .noteLinkName = u"Plan.md",
                                                           .groupBySection = false,
                                                           .includeBacklink = true}));
  EXPECT_EQ(exporters.calls[1].exporter, "reminders");
  EXPECT_TRUE(exporters.calls[1].metadata.isEmpty()) << "the destination emits no metadata";

  // The fake is given the things scheme as one that has an application. This export makes no use
  // of the recording exporters.
  const auto opener = std::make_shared<testing::FakeUrlOpener>(std::set<std::string>{"things"});
  installUrlOpener(opener);
  EXPECT_EQ(run(destination(u"things"), exporters), ExportResult(ExportSuccess{}));
  ASSERT_EQ(opener->opened.size(), 1U);
  // The link name in the address shows that the backlink reached the task's notes.
  EXPECT_NE(opener->opened[0].find("Plan.md"), std::string::npos);
}

// An unknown id, an empty one and notion all give the same failure, and no exporter is called.
TEST_F(TaskExportDispatchTest, otherPresetsAreNoTaskDestination) {
  for (const char16_t* preset : {u"notion", u"nothing", u""}) {
    SCOPED_TRACE(kf::toUtf8(preset));
    EXPECT_EQ(run(destination(preset), exporters),
              ExportResult(ExportFailure{.message = kf::Text(u"Unknown task destination")}));
  }
  EXPECT_TRUE(exporters.calls.empty());
}

TEST_F(TaskExportDispatchTest, unbuiltServicesSayTheyAreNotAvailable) {
  // The message starts with the destination's display name, here Tasks, not with its preset id.
  const ExportResult unavailable =
      ExportFailure{.message = kf::Text(u"Tasks: this destination is not available yet")};
  EXPECT_EQ(run(destination(u"todoist"), unavailableTaskDestinationExporters()), unavailable);
  EXPECT_EQ(run(destination(u"reminders"), unavailableTaskDestinationExporters()), unavailable);
  // Until the program installs its own, the installed exporters are these.
  EXPECT_EQ(run(destination(u"todoist"), installedTaskDestinationExporters()), unavailable);
}

TEST_F(TaskExportDispatchTest, theInstalledExportersServeUntilReplaced) {
  // The test keeps its own shared pointer, so calls can still be read after the exporters are
  // replaced.
  auto installed = std::make_shared<RecordingExporters>();
  installTaskDestinationExporters(installed);
  (void)run(destination(u"todoist"), installedTaskDestinationExporters());
  // Null brings back the unavailable exporters, as the last check confirms by address. Other tests
  // count on that default.
  installTaskDestinationExporters(nullptr);
  EXPECT_EQ(installed->calls.size(), 1U);
  EXPECT_EQ(&installedTaskDestinationExporters(), &unavailableTaskDestinationExporters());
}

// Without failures the result is a success, even with 0 sent or with a message present. With
// failures it is a failure if nothing was sent and partial otherwise; a missing message becomes
// "Export failed" in the first case and "Unknown error" in the second.
TEST(TaskExportResult, countsBecomeTheOutcome) {
  const kf::Text message = u"M";
  const std::tuple<int64_t, int64_t, std::optional<kf::Text>, ExportResult> cases[] = {
      {0, 0, std::nullopt, ExportSuccess{}},
      {4, 0, message, ExportSuccess{}},
      {0, 3, message, ExportFailure{.message = message}},
      {0, 1, std::nullopt, ExportFailure{.message = kf::Text(u"Export failed")}},
      {2, 1, message, ExportPartial{.succeeded = 2, .failed = 1, .firstError = message}},
      {1, 1, std::nullopt,
       ExportPartial{.succeeded = 1, .failed = 1, .firstError = u"Unknown error"}},
  };
  for (const auto& [sent, failed, first, expected] : cases) {
    SCOPED_TRACE(std::to_string(sent) + "/" + std::to_string(failed));
    EXPECT_EQ(makeTaskExportResult(sent, failed, first), expected);
  }
}

}  // namespace
}  // namespace kestrow::exporting
