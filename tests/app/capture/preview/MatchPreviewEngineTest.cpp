/*
 * Runs a real MatchPreviewEngine against a note file in a temporary folder and checks what it
 * publishes, whether it starts a task and how often it reads the note. A capture goes through
 * type(), which detects its prefix and calls update(); finish() then turns the main loop until the
 * debounce task has ended. The fixture collects previews from the change signal, so a test can
 * compare the whole series of notifications as well as the current value.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/capture/PrefixDetector.h"
#include "app/capture/QuickCaptureService.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::capture {
namespace {

using markup::ItemType;

// A capture target chosen by the test: a note file in a temporary folder, or none.
class FakeTarget final : public MatchPreviewTarget {
 public:
  // An empty optional stands for no capture target, which the engine answers with noNote() and
  // without a read.
  std::optional<kf::Text> path;
  std::filesystem::path file;

  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override { return path; }
  [[nodiscard]] std::optional<std::filesystem::path> noteFile(const kf::Text&) const override {
    return file;
  }
};

kf::Text curly(kf::TextView text) { return u"\u201C" + kf::Text(text) + u"\u201D"; }

class MatchPreviewEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-preview-XXXXXX");
    // mkdtemp replaces the X characters in the buffer it is given, so it needs the writable data()
    // of a string; the result is copied into folder before pattern goes out of scope.
    folder = ::mkdtemp(pattern.data());
    target = std::make_shared<FakeTarget>();
    target->path = u"Inbox";
    target->file = folder / "Inbox.kestrow";
    engine = MatchPreviewEngine::create(
        target, {.findCountingSettings = [] {
          return FindCountingSettings{.smartTypography = false,
                                      .allowRemoteMedia = false,
                                      .locale = formatting::TypographyLocale::resolve("en_US")};
        }});
    changes =
        engine->preview.changed().connect([this] { published.push_back(engine->preview.get()); });
  }
  void TearDown() override {
    // Disconnecting first keeps a late change from being pushed into published while the engine is
    // let go. The folder is removed last, after the engine that reads from it.
    changes.disconnect();
    engine.reset();
    kf::FakeMainLoopClock::settle();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The temporary stream truncates the file and closes it at the end of the statement, so the
  // whole text is written before the next type().
  void writeNote(const std::string& text) { std::ofstream(target->file) << text; }

  void type(kf::TextView capture) {
    const auto& mapping = markup::PrefixMapping::defaultMapping();
    const PrefixDetector::Result detected = PrefixDetector::detect(capture, mapping, {});
    engine->update(capture, detected.type, detected.isMixed, mapping, {}, {},
                   markup::CalloutStore::defaultStore());
  }

  // Turns the main loop until the running computation has ended.
  void finish() {
    // An empty handle ends the wait at once. A timeout fails the test but returns only from
    // finish(), so the lines after the call still run.
    const kf::TaskHandle task = engine->debounceTask.get();
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !task || task.isFinished(); }, 30));
  }

  std::filesystem::path folder;
  std::shared_ptr<FakeTarget> target;
  std::shared_ptr<MatchPreviewEngine> engine;
  std::vector<MatchPreview> published;
  sigc::connection changes;
};

TEST_F(MatchPreviewEngineTest, blankTextShowsNothingWithoutATaskOrARead) {
  writeNote("+ buy milk\n");
  type(u"- milk");
  finish();
  ASSERT_EQ(engine->preview.get(), MatchPreview::matched(u"Completes " + curly(u"buy milk")));
  const int64_t reads = engine->targetReadCount();
  const kf::TaskHandle before = engine->debounceTask.get();

  // Whitespace counts as blank even with a line feed in it. The checks come without finish(): the
  // preview must already be none(), and the equal handle and read count show that no work was
  // started.
  type(u"  \n ");
  EXPECT_EQ(engine->preview.get(), MatchPreview::none());
  EXPECT_EQ(engine->debounceTask.get(), before);
  EXPECT_EQ(engine->targetReadCount(), reads);
}

TEST_F(MatchPreviewEngineTest, noTargetIsNoNoteAtOnceAndNotifiesOnce) {
  target->path.reset();
  type(u"- milk");
  EXPECT_EQ(engine->preview.get(), MatchPreview::noNote());
  EXPECT_FALSE(engine->debounceTask.get());
  type(u"- bread");
  EXPECT_EQ(published, std::vector<MatchPreview>{MatchPreview::noNote()});
  EXPECT_EQ(engine->targetReadCount(), 0);
}

TEST_F(MatchPreviewEngineTest, joinsTheCaptureToTheNote) {
  // A line feed goes between note and capture only when the note is not empty and does not already
  // end in one; the capture, trailing space included, stays as typed.
  EXPECT_EQ(MatchPreviewEngine::combinedTextOf(u"a\n", u"- b"), u"a\n- b");
  EXPECT_EQ(MatchPreviewEngine::combinedTextOf(u"a", u"- b"), u"a\n- b");
  EXPECT_EQ(MatchPreviewEngine::combinedTextOf(u"", u"- b "), u"- b ");

  // A note without a final line feed still gets its own last line.
  writeNote("+ buy milk");
  type(u"- milk");
  finish();
  EXPECT_EQ(engine->preview.get(), MatchPreview::matched(u"Completes " + curly(u"buy milk")));
}

TEST_F(MatchPreviewEngineTest, anUnreadableNoteCountsAsEmpty) {
  // The target still resolves, but its file does not exist, so the hint is noMatch() and not
  // noNote().
  target->file = folder / "missing.kestrow";
  type(u"- milk");
  finish();
  EXPECT_EQ(engine->preview.get(), MatchPreview::noMatch());
}

TEST_F(MatchPreviewEngineTest, anUnchangedNoteIsNotReadAgain) {
  writeNote("+ buy milk\n");
  type(u"- m");
  type(u"- mi");
  type(u"- milk");
  finish();
  EXPECT_EQ(engine->targetReadCount(), 1);

  writeNote("+ buy milk\n+ call bob\n");
  type(u"- bob");
  finish();
  EXPECT_EQ(engine->targetReadCount(), 2);
  EXPECT_EQ(engine->preview.get(), MatchPreview::matched(u"Completes " + curly(u"call bob")));
}

TEST_F(MatchPreviewEngineTest, fastTypingPublishesOnlyTheLastHint) {
  writeNote("+ buy milk\n+ call bob\n");
  // Resolved one by one, these would complete buy milk, remove it, and complete call bob. No loop
  // turn comes between them, so the first two are replaced before they can publish.
  type(u"- milk");
  type(u"_ + milk");
  type(u"- bob");
  finish();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(published,
            std::vector<MatchPreview>{MatchPreview::matched(u"Completes " + curly(u"call bob"))});
}

TEST_F(MatchPreviewEngineTest, anEqualPreviewNotifiesOnce) {
  writeNote("+ buy milk\n");
  type(u"- milk");
  finish();
  // The trailing space makes this a different capture, but its preview equals the current one, so
  // published keeps its single entry.
  type(u"- milk ");
  finish();
  EXPECT_EQ(published.size(), 1u);
}

TEST_F(MatchPreviewEngineTest, aReleasedEngineStopsItsComputation) {
  writeNote("+ buy milk\n");
  type(u"- milk");
  // Copied before the release, as the wait needs a handle that outlives the engine. TearDown later
  // repeats the disconnect and the reset, which then have no effect.
  const kf::TaskHandle task = engine->debounceTask.get();
  changes.disconnect();
  engine.reset();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 30));
  EXPECT_TRUE(published.empty());
}

TEST_F(MatchPreviewEngineTest, aCancelledResolutionGivesNothing) {
  kf::CancellationToken token;
  token.cancel();
  EXPECT_EQ(MatchPreviewEngine::resolvePreviewText(u"+ a", markup::PrefixMapping::defaultMapping(),
                                                   {}, {}, token),
            std::nullopt);
  const auto detached = MatchPreviewEngine::resolveDetached(
      u"+ a", markup::PrefixMapping::defaultMapping(), {}, {}, token);
  // join() passes on the empty optional of a cancelled run; with a live token it gives the output,
  // one node for each of the two lines.
  EXPECT_EQ(detached->join(), std::nullopt);
  const auto live = MatchPreviewEngine::resolveDetached(
      u"+ a\n- a", markup::PrefixMapping::defaultMapping(), {}, {}, kf::CancellationToken());
  const auto output = live->join();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->nodes.size(), 2u);
}

TEST_F(MatchPreviewEngineTest, theApplicationTargetIsTheCaptureServicesNote) {
  // The registry and the defaults are handed over by address, so they are declared first and
  // outlive the service.
  editor::OpenNoteRegistry registry;
  kf::Defaults defaults("preview-test", folder / "defaults");
  auto manager = std::make_shared<vault::VaultManager>(folder / "vault",
                                                       std::make_shared<vault::WriteEchoTracker>());
  auto service = std::make_shared<QuickCaptureService>(
      manager, markup::PrefixMapping::defaultMapping(),
      QuickCaptureService::Options{
          .defaults = &defaults, .restorePersistedTarget = false, .openNotes = &registry});
  const QuickCaptureTarget target(service);
  EXPECT_EQ(target.resolvedTargetVaultPath(), std::nullopt);

  service->setCaptureBarTargetVaultPath(u"Work/Plans");
  EXPECT_EQ(target.resolvedTargetVaultPath(), std::optional<kf::Text>(u"Work/Plans"));
  EXPECT_EQ(target.noteFile(u"Work/Plans"),
            std::optional(folder / "vault" / "Work" / "Plans.kestrow"));

  // The target does not keep the service alive: once the last owner lets go, both calls answer
  // with an empty optional.
  service.reset();
  EXPECT_EQ(target.resolvedTargetVaultPath(), std::nullopt);
  EXPECT_EQ(target.noteFile(u"Work/Plans"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::capture
