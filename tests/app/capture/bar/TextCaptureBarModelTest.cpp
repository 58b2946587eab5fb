/*
 * Drives the capture bar's model without a window, through three inputs: observable properties,
 * settings, and notifications posted to a private center. The model's effects are read back from
 * its properties, from the notifications it posts, from the texts handed to a recording capture
 * port and from real files in a temporary folder. Detection and notifications take effect inside
 * the call that causes them, so tests check them at once. The match preview is computed in a
 * debounced task, so a test has to wait for that task before it reads a matched result.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/capture/preview/MatchPreviewTarget.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/snippet/SnippetTestSupport.h"

namespace kestrow::capture::bar {
namespace {

using markup::ItemType;

// Both answers are plain fields, so a test can swap the target while the engine holds this object.
// `noteFile` ignores the path it is asked about and gives the same file for every note; resetting
// `path` plays the case where no target is chosen.
class FakeTarget final : public MatchPreviewTarget {
 public:
  std::optional<kf::Text> path = u"Inbox";
  std::filesystem::path file;
  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override { return path; }
  [[nodiscard]] std::optional<std::filesystem::path> noteFile(const kf::Text&) const override {
    return file;
  }
};

// An empty handle counts as not pending, so the check also works before a first task is scheduled
// and after the handle has been cleared.
bool pending(const kf::TaskHandle& task) {
  return task && !task.isFinished() && !task.isCancelled();
}

// Turns the main loop until `isDone` holds, giving the shared pool's threads real time to
// finish (the fake clock alone would let the budget pass at once); false after ten seconds.
bool waitUntil(const std::function<bool()>& isDone) {
  // 5000 turns with a 2 ms sleep each make the ten seconds. The condition is tested before the
  // first sleep, so one that already holds costs no time.
  for (int turn = 0; turn < 5000; ++turn) {
    if (isDone()) return true;
    kf::FakeMainLoopClock::settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The loop tests before it settles, so the work done by the last turn is seen only by this final
  // look.
  return isDone();
}

// The path must be absolute: for a relative one `g_filename_to_uri` returns null, which
// `std::string` cannot be built from. GLib allocates the result, so it is copied and then freed
// here.
std::string fileURL(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text(uri);
  g_free(uri);
  return text;
}

// A bar over a temporary staging and media folder, a note file as its target, a snippet over
// an in-memory vault and a capture port that records what it is handed.
class TextCaptureBarModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    // `mkdtemp` overwrites the six X characters in place, so the pattern has to be a writable
    // string of its own and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-bar-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder / "staging");
    std::filesystem::create_directories(folder / "media");
    target = std::make_shared<FakeTarget>();
    target->file = folder / "Inbox.kestrow";
    engine = MatchPreviewEngine::create(target);
    sources = std::make_shared<testing::FakeSnippetSources>();
    sources->target = u"Inbox";
    snippet = SnippetPreviewViewModel::create(sources);
    model = std::make_unique<TextCaptureBarModel>(settings, engine, snippet, ports(), center);
    // These observers are added after the model is built, so `posted` holds only what the model
    // sends from then on, in the order it was sent.
    for (std::string_view name : {shouldDismissNotification, preferredHeightChangedNotification}) {
      tokens.push_back(center.addObserver(
          std::string(name), [this](const kf::Notification& n) { posted.push_back(n); }));
    }
  }
  void TearDown() override {
    // The model goes first, then the loop runs whatever is still queued, and only then is the
    // folder deleted, so no late task finds its files gone halfway. The error code keeps a failed
    // cleanup from throwing.
    model.reset();
    kf::FakeMainLoopClock::settle();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The lambdas read the fixture's fields when they are called, not when they are made. A test can
  // therefore change `outcome`, `serviceAvailable`, `failCommit` or `snippetHeight` long after the
  // model has taken the ports.
  CaptureBarPorts ports() {
    CaptureBarPorts made;
    made.capture = [this](const kf::Text& text) -> std::optional<CaptureOutcome> {
      // The text is recorded before the outcome is returned, so a capture that reports failure
      // still shows up in `captured`.
      captured.push_back(text);
      return outcome;
    };
    made.captureAvailable = [this] { return serviceAvailable; };
    made.commit =
        [this](const std::filesystem::path& staged, std::string_view name,
               const std::optional<std::filesystem::path>&) -> media::MediaResult<std::string> {
      // This returns before the rename, so after a failed commit the staged file is still in place
      // and only the model can have removed it.
      if (failCommit) {
        return kf::unexpected(media::MediaStorageError{
            .domain = "posix", .code = 28, .description = "No space left"});
      }
      std::string stored(name);
      // A taken name gets one suffix: with `media/b.png` present, `b.png` is stored as `b-2.png`.
      // No further number is tried, so a test must not need a third copy of the same name.
      if (std::filesystem::exists(folder / "media" / stored)) {
        stored = std::filesystem::path(stored).stem().string() + "-2" +
                 std::filesystem::path(stored).extension().string();
      }
      // Staging and media share one temporary folder, and so one file system, which a plain rename
      // needs. The returned name is what the model has to write into the text.
      std::filesystem::rename(staged, folder / "media" / stored);
      return stored;
    };
    made.stagingFolder = [this](const std::optional<std::filesystem::path>& vault) {
      return vault ? *vault / "staging" : folder / "staging";
    };
    made.snippetPreferredHeight = [this] { return snippetHeight; };
    return made;
  }

  // Stages a file named `name` as the drop target does, its media line added to the input.
  std::filesystem::path stageFile(const std::string& name, bool withMarkup = true) {
    const auto file = folder / "staging" / name;
    std::ofstream(file) << "image";
    // "ext" is "png" whatever `name` ends in. Without `withMarkup` the model learns of the file
    // but the input stays as it was, which lets a test write its own reference or none.
    kf::PlistDictionary info{{"stagedURL", fileURL(file)}, {"relativePath", name}, {"ext", "png"}};
    if (withMarkup) info.emplace("markup", kf::toUtf8(mediaPrefix()) + " " + name);
    center.post(std::string(shouldStageMediaNotification), info);
    return file;
  }
  // Turns the main loop until the engine's running computation has ended.
  void finish() {
    // The handle is copied once, so this waits for the computation running now and not for one
    // scheduled later. With no task there is nothing to wait for. A failed assertion here ends
    // only this helper; the calling test goes on.
    const kf::TaskHandle task = engine->debounceTask.get();
    ASSERT_TRUE(waitUntil([&] { return !task || task.isFinished(); }));
  }
  // Built from the default mapping and not read back from `settings`, so it fits only as long as a
  // test leaves the media prefix alone.
  [[nodiscard]] kf::Text mediaPrefix() const {
    return markup::PrefixMapping::defaultMapping().prefixForType(ItemType::media);
  }
  [[nodiscard]] int dismissals() const {
    int count = 0;
    for (const auto& n : posted) count += n.name == shouldDismissNotification;
    return count;
  }
  // Each pair is height first, then "above". Both keys must be present and hold doubles: a missing
  // key throws, and a value of another type would make `getIf` give null.
  [[nodiscard]] std::vector<std::pair<double, double>> heights() const {
    std::vector<std::pair<double, double>> found;
    for (const auto& n : posted) {
      if (n.name != preferredHeightChangedNotification) continue;
      found.emplace_back(*n.userInfo.at("height").getIf<double>(),
                         *n.userInfo.at("above").getIf<double>());
    }
    return found;
  }

  // Declared first, so the fake clock is in place before any other member is built and is
  // destroyed after all of them.
  kf::FakeMainLoopClock loop;
  std::filesystem::path folder;
  kf::Defaults settings{"", "/nonexistent"};
  kf::NotificationCenter center;
  std::vector<kf::ObserverToken> tokens;
  std::vector<kf::Notification> posted;
  std::shared_ptr<FakeTarget> target;
  std::shared_ptr<MatchPreviewEngine> engine;
  std::shared_ptr<testing::FakeSnippetSources> sources;
  std::shared_ptr<SnippetPreviewViewModel> snippet;
  std::unique_ptr<TextCaptureBarModel> model;
  std::vector<kf::Text> captured;
  // The defaults let a capture succeed, so a test sets only the field whose failure it is about.
  std::optional<CaptureOutcome> outcome = CaptureOutcome::appendedToFile;
  bool serviceAvailable = true;
  bool failCommit = false;
  double snippetHeight = 0;
};

TEST_F(TextCaptureBarModelTest, postsItsMetricsOnAppearingAndThenOnlyWhenTheyChange) {
  model->appear();
  EXPECT_EQ(heights(), (std::vector<std::pair<double, double>>{{56, 0}}));
  model->contentHeight.set(40);  // clamped to 56 either way
  model->contentHeight.set(50);
  EXPECT_EQ(heights().size(), 1U);

  // Set before the switch, because the port is asked for the height when the new metrics are
  // worked out, and they are checked right after it.
  snippetHeight = 84;
  settings.set("captureBarSnippetEnabled", true);
  EXPECT_TRUE(model->snippetEnabled.get());
  // The bar's own 56 plus 85 above it, one more than the 84 the port gives, makes 141.
  EXPECT_EQ(heights().back(), (std::pair<double, double>{141, 85}));

  settings.set("captureBarSnippetEnabled", false);
  stageFile("a.png");
  // With the snippet off again, the staged file adds 41 to the 56, and none of it counts as
  // "above".
  EXPECT_EQ(heights().back(), (std::pair<double, double>{97, 0}));
}

// Spaces, a line break and a tab all count as blank. Submitting then stops before any port is
// used: nothing is committed, captured or deleted, and the staged file stays pending for a later
// submit.
TEST_F(TextCaptureBarModelTest, blankInputSubmitsNothingAndKeepsTheMedia) {
  const auto file = stageFile("a.png", false);
  model->inputText.set(u"  \n\t ");
  model->submit();
  EXPECT_TRUE(captured.empty());
  EXPECT_EQ(dismissals(), 0);
  EXPECT_EQ(model->pendingMedia.get().size(), 1U);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TextCaptureBarModelTest, submitCommitsTheReferencedMediaAndDeletesTheRest) {
  // Occupies the name, so the commit of the staged `b.png` has to store it as `b-2.png`.
  std::ofstream(folder / "media" / "b.png") << "taken";
  const auto first = stageFile("a.png");
  const auto second = stageFile("b.png");
  // The user deletes the first media line before submitting.
  model->inputText.set(u"note\n" + mediaPrefix() + u" b.png\nsee b.png");
  model->submit();

  // Both staged paths are empty, but for different reasons: `a.png` is no longer named in the text
  // and was deleted, while `b.png` was moved into the media folder.
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(folder / "media" / "b-2.png"));
  ASSERT_EQ(captured.size(), 1U);
  // The stored name replaces the old one everywhere it is mentioned, in the media line as well as
  // in the plain words "see b.png".
  EXPECT_EQ(captured[0], u"note\n" + mediaPrefix() + u" b-2.png\nsee b-2.png");
  EXPECT_TRUE(model->pendingMedia.get().empty());
  EXPECT_EQ(dismissals(), 1);
}

// "aa.png" ends in "a.png", so a plain substring search would find the staged file in the text.
// References have to match whole names: the file is dropped without a commit and the text goes out
// unchanged.
TEST_F(TextCaptureBarModelTest, aLongerNameDoesNotCountAsAReference) {
  const auto file = stageFile("a.png", false);
  model->inputText.set(mediaPrefix() + u" aa.png");
  model->submit();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder / "media" / "a.png"));
  EXPECT_EQ(captured, std::vector<kf::Text>{mediaPrefix() + u" aa.png"});
}

TEST_F(TextCaptureBarModelTest, aFailedCommitTakesOutOnlyThatMediaLine) {
  const auto file = stageFile("a.png");
  // The old input, holding the media line from `stageFile`, is read before the new text is set, so
  // the name now stands once in prose and once in a media line.
  model->inputText.set(u"about a.png\n" + model->inputText.get());
  failCommit = true;
  model->submit();
  EXPECT_FALSE(std::filesystem::exists(file));
  // The media line goes together with its line break, while the prose naming the same file stays.
  // The capture itself still goes ahead, and the staged file is deleted although the port never
  // moved it.
  EXPECT_EQ(captured, std::vector<kf::Text>{u"about a.png"});
}

TEST_F(TextCaptureBarModelTest, anUndeliveredCaptureKeepsTheBarOpenWithItsText) {
  // `outcome` is what the capture port answers, and an empty one means it could not take the text.
  // `available` is what the model hears when it asks beforehand. The last two cases share a
  // message but differ in when the submit stops.
  struct Case {
    std::optional<CaptureOutcome> outcome;
    bool available;
    kf::Text message;
  };
  for (const Case& test :
       {Case{CaptureOutcome::noDestination, true, u"Choose a note to capture into"},
        Case{CaptureOutcome::writeFailed, true, u"The capture could not be saved to its note"},
        Case{CaptureOutcome::unreadableFile, true,
             u"The capture note could not be read; nothing was added"},
        Case{std::nullopt, true, u"Capture is not available yet"},
        Case{CaptureOutcome::appendedToFile, false, u"Capture is not available yet"}}) {
    SCOPED_TRACE(kf::toUtf8(test.message));
    // Written anew each round so that every commit meets a taken name and has to store `a-2.png`.
    std::ofstream(folder / "media" / "a.png") << "taken";
    stageFile("a.png", false);
    outcome = test.outcome;
    serviceAvailable = test.available;
    model->inputText.set(u"+ milk\n" + mediaPrefix() + u" a.png");
    model->submit();
    EXPECT_EQ(dismissals(), 0);
    EXPECT_EQ(model->errorMessage.get(), std::optional<kf::Text>(test.message));
    if (test.available) {
      // The media are in the vault now; the text names them as they are stored.
      EXPECT_EQ(model->inputText.get(), u"+ milk\n" + mediaPrefix() + u" a-2.png");
      EXPECT_TRUE(model->pendingMedia.get().empty());
    } else {
      // Availability is asked before the media are committed, so here the file is still staged and
      // a later submit can use it.
      EXPECT_EQ(model->pendingMedia.get().size(), 1U);
    }
    // Hiding clears the error, so the next round's message cannot be one left over from this
    // round.
    center.post(std::string(didHideNotification));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // Removes the `a-2.png` of this round as well, since the commit port would otherwise rename
    // over it.
    std::filesystem::remove_all(folder / "media");
    std::filesystem::create_directories(folder / "media");
  }
}

// Cancelling deletes the staged files and asks for dismissal once. The text is checked only after
// the hide notification, which is the point by which it has to be empty.
TEST_F(TextCaptureBarModelTest, cancelAndHideDiscardTheStagedFiles) {
  const auto a = stageFile("a.png");
  const auto b = stageFile("b.png");
  model->cancel();
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_TRUE(model->pendingMedia.get().empty());
  EXPECT_EQ(dismissals(), 1);
  // The panel hides: the next show starts empty.
  center.post(std::string(didHideNotification));
  EXPECT_EQ(model->inputText.get(), u"");
}

TEST_F(TextCaptureBarModelTest, stagingNotificationsAreReadStrictly) {
  const kf::Text line = mediaPrefix() + u" a.png";
  // No "ext": nothing.
  const auto file = folder / "staging" / "a.png";
  std::ofstream(file) << "image";
  center.post(
      std::string(shouldStageMediaNotification),
      {{"stagedURL", fileURL(file)}, {"relativePath", "a.png"}, {"markup", kf::toUtf8(line)}});
  EXPECT_TRUE(model->pendingMedia.get().empty());
  // The markup in the refused notification is ignored too, so the text never names a file that was
  // not taken.
  EXPECT_EQ(model->inputText.get(), u"");

  // A file outside the staging folder is never taken, nor deleted later.
  const auto outside = folder / "media" / "keep.png";
  std::ofstream(outside) << "mine";
  center.post(std::string(shouldStageMediaNotification),
              {{"stagedURL", fileURL(outside)}, {"relativePath", "keep.png"}, {"ext", "png"}});
  // The link lies in the staging folder but leads out of it. It is refused as well, so lying there
  // by name is not enough to be taken.
  std::filesystem::create_symlink(outside, folder / "staging" / "link.png");
  center.post(std::string(shouldStageMediaNotification),
              {{"stagedURL", fileURL(folder / "staging" / "link.png")},
               {"relativePath", "link.png"},
               {"ext", "png"}});
  EXPECT_TRUE(model->pendingMedia.get().empty());
  // Nothing is staged at this point, so a deletion of `keep.png` here would mean that a refused
  // file had been remembered.
  model->discardStagedMedia();
  EXPECT_TRUE(std::filesystem::exists(outside));

  // Markup on an empty input becomes its first line, on text a new line.
  stageFile("a.png");
  EXPECT_EQ(model->inputText.get(), line);
  stageFile("b.png");
  EXPECT_EQ(model->inputText.get(), line + u"\n" + mediaPrefix() + u" b.png");
  EXPECT_EQ(model->pendingMedia.get().size(), 2U);
  EXPECT_NE(model->pendingMedia.get()[0].id, model->pendingMedia.get()[1].id);

  // Meant for a vault: staged where the media subsystem stages (no vault), or in the vault's
  // own staging folder; another vault's is outside.
  const auto vault = folder / "vault";
  std::filesystem::create_directories(vault / "staging");
  std::filesystem::create_directories(folder / "other" / "staging");
  for (const auto& [file, taken] :
       {std::pair{folder / "staging" / "c.png", true}, std::pair{vault / "staging" / "d.png", true},
        std::pair{folder / "other" / "staging" / "e.png", false}}) {
    SCOPED_TRACE(file.string());
    std::ofstream(file) << "image";
    // Taken files pile up over the rounds, so each is compared with its own start: 2 becomes 3 for
    // `c.png`, 3 becomes 4 for `d.png`, and `e.png` leaves it at 4.
    const size_t before = model->pendingMedia.get().size();
    center.post(std::string(shouldStageMediaNotification),
                {{"stagedURL", fileURL(file)},
                 {"relativePath", file.filename().string()},
                 {"ext", "png"},
                 {"vaultURL", fileURL(vault)}});
    EXPECT_EQ(model->pendingMedia.get().size(), before + (taken ? 1 : 0));
  }
}

TEST_F(TextCaptureBarModelTest, appendInputTakesOnlyNonEmptyStrings) {
  const auto append = [this](kf::PlistDictionary info) {
    center.post(std::string(shouldAppendInputNotification), std::move(info));
  };
  append({});
  append({{"text", ""}});
  // A number is not turned into text; a value of the wrong type is ignored like a missing or an
  // empty one.
  append({{"text", int64_t{4}}});
  EXPECT_EQ(model->inputText.get(), u"");
  append({{"text", "first"}});
  EXPECT_EQ(model->inputText.get(), u"first");
  append({{"text", "second"}});
  // A later text goes on a line of its own, and the first one gets no leading line break.
  EXPECT_EQ(model->inputText.get(), u"first\nsecond");
}

TEST_F(TextCaptureBarModelTest, followsTheInputTheMappingAndTheTarget) {
  std::ofstream(target->file) << "+ bread\n";
  model->inputText.set(u"   ");
  EXPECT_EQ(engine->preview.get(), MatchPreview::none());
  // Blank input is settled without opening the target note at all.
  EXPECT_EQ(engine->targetReadCount(), 0);

  model->inputText.set(u"+ milk");
  // Detection has already run when `set` returns; only the preview needs `finish()`.
  EXPECT_EQ(model->detected.get().type, std::optional(ItemType::task));
  finish();
  EXPECT_EQ(engine->preview.get().kind(), MatchPreview::Kind::matched);
  EXPECT_EQ(model->displayedPreviewContent.get(), engine->preview.get());

  // Another prefix for tasks re-detects the same text without a keystroke.
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  bool moved = false;
  // A prefix may be refused, so the candidates are tried in turn until the mapping accepts one.
  for (const char16_t* prefix : {u"~", u"^", u"@", u";", u"%"}) {
    if ((moved = mapping.setPrefixForType(prefix, ItemType::task))) break;
  }
  ASSERT_TRUE(moved);
  settings.set("prefixMapping", kf::toUtf8(mapping.rawValue()));
  EXPECT_NE(model->detected.get().type, std::optional(ItemType::task));
  // Puts the default mapping back so that "+ milk" is a task again for the steps below.
  settings.set("prefixMapping", kf::toUtf8(markup::PrefixMapping::defaultMapping().rawValue()));
  kf::FakeMainLoopClock::settle();

  // No target: the hint says so at once.
  target->path.reset();
  center.post(std::string(targetDidChangeNotification));
  // No waiting here: without a target there is no file to read, so the result must be there as
  // soon as the notification has been posted.
  EXPECT_EQ(engine->preview.get(), MatchPreview::noNote());
  EXPECT_EQ(model->displayedPreviewContent.get(), MatchPreview::noNote());

  // Hiding empties the input; the kept hint goes once the bar has collapsed.
  center.post(std::string(didHideNotification));
  EXPECT_EQ(engine->preview.get(), MatchPreview::none());
  EXPECT_EQ(model->displayedPreviewContent.get(), MatchPreview::noNote());
  // At 96 the host is still taller than the bare 56, so the old hint is kept and does not vanish
  // while the bar shrinks. Reaching 56 is what releases it.
  model->observedHostHeight.set(96);
  EXPECT_EQ(model->displayedPreviewContent.get(), MatchPreview::noNote());
  model->observedHostHeight.set(56);
  EXPECT_EQ(model->displayedPreviewContent.get(), MatchPreview::none());
}

TEST_F(TextCaptureBarModelTest, switchingTheSnippetOnSchedulesItsUpdateOnly) {
  std::ofstream(target->file) << "+ bread\n";
  model->inputText.set(u"+ milk");
  finish();
  // Baselines taken after the preview has finished, so any further read or change would come from
  // the switch.
  const int64_t reads = engine->targetReadCount();
  const MatchPreview before = engine->preview.get();
  settings.set("captureBarSnippetEnabled", true);
  // The loop has not been turned since the switch, so the debounced update is still waiting.
  // Switching off again must end it before it runs.
  EXPECT_TRUE(pending(snippet->debounceTask.get()));
  EXPECT_EQ(engine->targetReadCount(), reads);
  EXPECT_EQ(engine->preview.get(), before);
  settings.set("captureBarSnippetEnabled", false);
  EXPECT_FALSE(pending(snippet->debounceTask.get()));
}

}  // namespace
}  // namespace kestrow::capture::bar
