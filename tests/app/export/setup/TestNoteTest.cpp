#include <gtest/gtest.h>

#include "app/export/setup/TestNote.h"
#include "app/export/tasks/TaskExportDispatch.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::exporting {
namespace {

class RecordingTaskExporters final : public TaskDestinationExporters {
 public:
  kf::Task<ExportResult> exportToTodoist(std::vector<rendered::TaskExportItem> items,
                                         ExportDestination, markup::MetadataValues,
                                         TaskExportContext) override {
    sent.push_back(std::move(items));
    co_return ExportSuccess{};
  }
  kf::Task<ExportResult> exportToReminders(std::vector<rendered::TaskExportItem> items,
                                           ExportDestination, markup::MetadataValues,
                                           TaskExportContext, RemindersAPI&) override {
    sent.push_back(std::move(items));
    co_return ExportSuccess{};
  }
  std::vector<std::vector<rendered::TaskExportItem>> sent;
};

struct FolderWrite {
  kf::Text title;
  kf::Text text;
};

ExportDestination destinationOf(kf::TextView presetId, ExportTransport transport) {
  return {.uuid = kf::Uuid::random(),
          .presetId = kf::Text(presetId),
          .displayName = u"Test",
          .transport = transport};
}

ExportResult send(const ExportDestination& destination, TestNotePorts ports) {
  std::optional<ExportResult> result;
  kf::spawnMain([&]() -> kf::Task<void> {
    result = co_await sendTestNote(
        destination, [](const ExportDestination&, ExportDestinationChange) {},
        [](const ExportDestination&, const std::vector<MediaDrop>&) {}, std::move(ports));
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
  return result.value_or(ExportFailure{.message = u"did not finish"});
}

TEST(TestNote, ContentIsTwoParagraphsAndATask) {
  const TestNoteContent content = TestNoteContent::make();
  EXPECT_EQ(content.title, u"Kestrow Test Export");
  EXPECT_EQ(
      content.markup,
      u"Kestrow sent this note as a test.\nYou can delete it.\n+ Try a real export with Ctrl+E");
  ASSERT_EQ(content.tasks.size(), 1u);
  EXPECT_EQ(content.tasks[0].title, u"Try a real export with Ctrl+E");
  EXPECT_FALSE(content.tasks[0].isCompleted);
  EXPECT_TRUE(content.tasks[0].subTasks.empty());
  EXPECT_NE(content.markdown.find(u"Kestrow sent this note as a test."), kf::Text::npos);
  EXPECT_NE(content.markdown.find(u"You can delete it."), kf::Text::npos);
  EXPECT_NE(content.markdown.find(u"- [ ] Try a real export with Ctrl+E"), kf::Text::npos)
      << kf::toUtf8(content.markdown);
  EXPECT_NE(content.html.find(u"<p>Kestrow sent this note as a test.</p>"), kf::Text::npos)
      << kf::toUtf8(content.html);
  EXPECT_NE(content.html.find(u"Try a real export with Ctrl+E"), kf::Text::npos);

  bool sawTask = false;
  for (const auto& section : TestNoteContent::renderSections(content.markup)) {
    for (const auto& group : section->categoryGroups()) {
      sawTask = sawTask || group->type() == markup::ItemType::task;
    }
  }
  EXPECT_TRUE(sawTask);
}

TEST(TestNote, TheUsersOwnTaskPrefixDoesNotMatter) {
  kf::Defaults& defaults = shortcuts::appUserDefaults();
  const auto saved = defaults.object("prefixMapping");
  defaults.set("prefixMapping", kf::PlistValue(std::string(R"({"task":"~"})")));
  const bool userMappingChanged =
      markup::storedPrefixMapping(defaults) != markup::PrefixMapping::defaultMapping();
  const TestNoteContent content = TestNoteContent::make();
  if (saved) {
    defaults.set("prefixMapping", *saved);
  } else {
    defaults.remove("prefixMapping");
  }
  EXPECT_TRUE(userMappingChanged);
  ASSERT_EQ(content.tasks.size(), 1u);
  EXPECT_NE(content.markdown.find(u"- [ ] Try a real export with Ctrl+E"), kf::Text::npos)
      << kf::toUtf8(content.markdown);
}

TEST(TestNote, ATaskDestinationGetsTheOneTaskOnly) {
  RecordingTaskExporters exporters;
  EXPECT_EQ(send(destinationOf(u"todoist", ExportTransport::api), {.taskExporters = &exporters}),
            ExportResult{ExportSuccess{}});
  ASSERT_EQ(exporters.sent.size(), 1u);
  ASSERT_EQ(exporters.sent[0].size(), 1u);
  EXPECT_EQ(exporters.sent[0][0].title, u"Try a real export with Ctrl+E");
  EXPECT_FALSE(exporters.sent[0][0].isCompleted);
}

TEST(TestNote, ANoteDestinationGetsTheWholeNote) {
  std::vector<FolderWrite> writes;
  TestNotePorts ports;
  ports.dispatch.folder = [&](kf::TextView title, kf::TextView text, const ExportDestination&,
                              const std::optional<kf::Text>&) {
    writes.push_back({kf::Text(title), kf::Text(text)});
    return ExportResult{ExportSuccess{}};
  };
  EXPECT_EQ(send(destinationOf(u"customFolder", ExportTransport::folder), std::move(ports)),
            ExportResult{ExportSuccess{}});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].title, u"Kestrow Test Export");
  EXPECT_NE(writes[0].text.find(u"Kestrow sent this note as a test."), kf::Text::npos);
  EXPECT_NE(writes[0].text.find(u"- [ ] Try a real export with Ctrl+E"), kf::Text::npos);
}

}  // namespace
}  // namespace kestrow::exporting
