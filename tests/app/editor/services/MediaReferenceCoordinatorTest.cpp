/*
 * Delivers notes to a media reference coordinator and checks which lines it asks the page to
 * rewrite once the text has rested for 0.6 seconds. deliver sets both the page lines that the
 * coordinator reads back and the document it receives, and a test changes page alone to imitate an
 * edit that has not been synced. The rewrite callback records the request without applying it, so
 * page stays as it was until the next delivery. Time moves when a test advances the fake clock.
 * The last test checks the codes of mediaReferenceState without a coordinator.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/MediaReferenceCoordinator.h"
#include "app/media/MediaFiles.h"
#include "core/document/DocumentNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

namespace fs = std::filesystem;

// One request as the rewrite callback received it, with lines counted from 1. The defaulted
// equality lets a test compare a whole list, which also fixes the order and the number of
// requests.
struct Rewrite {
  int64_t lineNumber = 0;
  std::string text;
  bool operator==(const Rewrite&) const = default;
};

// GoogleTest finds this through argument-dependent lookup when it prints a failed comparison, so
// it has to stay in the namespace of Rewrite.
std::ostream& operator<<(std::ostream& out, const Rewrite& rewrite) {
  return out << rewrite.lineNumber << ": " << rewrite.text;
}

// A gateway that counts copies and can be told to fail.
class CountingGateway : public LiveMediaStorageGateway {
 public:
  using LiveMediaStorageGateway::LiveMediaStorageGateway;
  media::MediaResult<std::string> copyMedia(
      const fs::path& source, const std::optional<std::string>& preferredName) override {
    // Counted before the failure check, so failed attempts count too: the retry test expects 2,
    // one failed and one good.
    ++copies;
    if (fail) return kf::unexpected(media::MediaStorageError{.domain = "posix", .code = 5});
    return LiveMediaStorageGateway::copyMedia(source, preferredName);
  }
  int copies = 0;
  bool fail = false;
};

class MediaReferenceCoordinatorTest : public ::testing::Test {
 protected:
  MediaReferenceCoordinatorTest() {
    // Original names are fixed to on, so a copy of Shot.PNG is called Shot.png and the tests can
    // predict it.
    gateway = std::make_shared<CountingGateway>([this] { return world.vault(); },
                                                [] { return media::OriginalMediaNames::on; });
    coordinator = MediaReferenceCoordinator::create(
        gateway, [this] { return world.vault(); },
        [] { return markup::PrefixMapping::defaultMapping(); },
        [this](int64_t line, const kf::Text& text) {
          rewrites.push_back({line, kf::toUtf8(text)});
        },
        [this](int64_t line) -> std::optional<kf::Text> {
          if (line < 1 || line > static_cast<int64_t>(page.size())) return std::nullopt;
          return page[line - 1];
        });
  }

  // The note as the page shows it now, delivered as a synced document.
  void deliver(const std::string& text) {
    const kf::Text note = kf::toUtf16(text);
    page.clear();
    // Splitting at LF alone leaves a CR at the end of its line, which a rewrite then has to carry
    // over.
    for (kf::TextView line : kf::splitLinesLf(note)) page.emplace_back(line);
    // page already holds the same lines at this point. The tree passes from its unique_ptr to a
    // shared_ptr, which owns it from here on.
    coordinator->update(
        std::shared_ptr<document::DocumentNode>(document::testing::build(note).release()));
  }
  std::string mediaPath(const std::string& name) const {
    return (world.vaultMedia() / name).string();
  }

  kf::FakeMainLoopClock clock;
  media::testing::TemporaryMediaWorld world;
  std::shared_ptr<CountingGateway> gateway;
  std::shared_ptr<MediaReferenceCoordinator> coordinator;
  std::vector<kf::Text> page;
  std::vector<Rewrite> rewrites;
};

TEST_F(MediaReferenceCoordinatorTest,
       rewritesAPathInsideTheMediaFolder0Point6SecondsAfterTheLastUpdate) {
  world.write(world.vaultMedia() / "sub" / "a.png", "a");
  const std::string text = "# Title\n- item\n  @ " + mediaPath("sub/a.png") + " \r\nend";
  deliver(text);
  // 0.3 and 0.5 seconds together exceed 0.6, so the empty list below proves that each delivery
  // starts the wait again. After the last one, 0.59 is still too early and another 0.01 completes
  // it.
  clock.advance(0.3);
  deliver(text + " ");  // typing on restarts the wait
  clock.advance(0.5);
  deliver(text);
  clock.advance(0.59);
  EXPECT_TRUE(rewrites.empty());
  EXPECT_TRUE(coordinator->isSettlePending());
  clock.advance(0.01);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{3, "  @ sub/a.png \r"}}))
      << "indentation, trailing blanks and the CR stay";
  EXPECT_FALSE(coordinator->isSettlePending());
  // page still shows the old path, but without a new delivery no second wait begins.
  clock.advance(5);
  EXPECT_EQ(rewrites.size(), 1u);
}

TEST_F(MediaReferenceCoordinatorTest, copiesAnOutsideImageOnceEvenWhenEditedBeforeThePageApplied) {
  const fs::path photo = world.write(world.desktop() / "Shot.PNG", "pixels");
  // The first delivery counts as the loaded document, whose outside paths are not imported.
  // Without this line the picture below would fall under that rule and would not be copied.
  deliver("notes");  // the loaded note
  const std::string line = "@ " + photo.string();
  deliver("notes\n" + line);
  clock.advance(0.6);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{2, "@ Shot.png"}}));
  EXPECT_EQ(world.read(world.vaultMedia() / "Shot.png"), "pixels");

  // The page has not applied the rewrite yet and the user types on another line.
  deliver("notes!\n" + line);
  clock.advance(0.6);
  // The copy made for this source is remembered, so the second settle asks for the same rewrite
  // again and leaves no second file in the folder.
  EXPECT_EQ(gateway->copies, 1);
  EXPECT_EQ(world.names(world.vaultMedia()), std::set<std::string>{"Shot.png"});
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{2, "@ Shot.png"}, {2, "@ Shot.png"}}))
      << "the line is pointed at the copy already made";
}

TEST_F(MediaReferenceCoordinatorTest, neverImportsPathsThatCameWithALoadedDocument) {
  const fs::path photo = world.write(world.desktop() / "old.jpg", "o");
  const fs::path other = world.write(world.desktop() / "new.jpg", "n");
  world.write(world.vaultMedia() / "in.png", "i");
  const std::string loaded = "@ " + photo.string() + "\n@ " + mediaPath("in.png");
  deliver(loaded);
  clock.advance(1);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{2, "@ in.png"}}))
      << "paths inside are still relativized";
  rewrites.clear();
  deliver("@ " + photo.string() + "\nedited");
  // The outside path is still known as one that was loaded, although the note was edited around
  // it, and in.png is gone. Nothing is left to wait for.
  EXPECT_FALSE(coordinator->isSettlePending());

  // A synced or reloaded text is a loaded document too.
  coordinator->documentReplaced();
  // This is the first delivery after the replacement, so new.jpg counts as loaded even though it
  // was not in the note before. The edit that follows does not turn it into a typed path.
  deliver("@ " + photo.string() + "\n@ " + other.string());
  clock.advance(1);
  deliver("@ " + photo.string() + "\n@ " + other.string() + "\nmore");
  clock.advance(1);
  EXPECT_EQ(gateway->copies, 0);
  EXPECT_TRUE(rewrites.empty());

  // Typed afterwards, the same kind of path is imported.
  const fs::path typed = world.write(world.desktop() / "typed.gif", "t");
  deliver("@ " + photo.string() + "\n@ " + typed.string());
  clock.advance(0.6);
  // old.jpg on the first line is still left alone; just the path that was not there at loading is
  // copied.
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{2, "@ typed.gif"}}));
  EXPECT_EQ(gateway->copies, 1);
}

TEST_F(MediaReferenceCoordinatorTest, leavesLinesAloneThatNeedNothingOrChangedOnThePage) {
  world.write(world.vaultMedia() / "a.png", "a");
  deliver("start");
  struct Case {
    const char* title;
    std::string text;
  };
  // None of these may even start the wait. The audio file does exist, but it is no image, and the
  // last path lies in the media folder but stands on a line that is no media line.
  const Case untouched[] = {
      {"a missing file", "@ " + (world.desktop() / "gone.png").string()},
      {"a web address", "@ https://example.org/a.png"},
      {"a bare name", "@ a.png"},
      {"an audio file", "@ " + world.write(world.desktop() / "s.mp3", "s").string()},
      {"a path outside a media line", "see " + mediaPath("a.png")},
  };
  for (const Case& c : untouched) {
    SCOPED_TRACE(c.title);
    deliver(c.text);
    EXPECT_FALSE(coordinator->isSettlePending());
  }

  // Removing the last path before the delay ends cancels the rewrite.
  deliver("@ " + mediaPath("a.png"));
  // 0.4 of the 0.6 seconds have passed. The next delivery holds no path to rewrite, so the wait is
  // dropped rather than restarted.
  clock.advance(0.4);
  deliver("@ a.png");
  clock.advance(1);
  EXPECT_TRUE(rewrites.empty());

  // The page changed the line meanwhile: skipped until a later settle finds it as the item.
  deliver("@ " + mediaPath("a.png"));
  // Changes the page without a delivery: the document still has the path ending in ".png" while
  // the page shows ".pngx". Rewriting from the document would overwrite what the user just typed.
  page[0] = u"@ " + kf::toUtf16(mediaPath("a.png")) + u"x";
  clock.advance(0.6);
  EXPECT_TRUE(rewrites.empty());
  deliver("@ " + mediaPath("a.png"));
  clock.advance(0.6);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{1, "@ a.png"}}));
}

TEST_F(MediaReferenceCoordinatorTest, aLocalPathInAnyOfItsFormsIsRewritten) {
  world.write(world.vaultMedia() / "a.png", "a");
  struct Case {
    const char* title;
    std::string line;
    bool rewritten;
  };
  const Case cases[] = {
      {"a path", "@ " + mediaPath("a.png"), true},
      {"a path after more blanks", "@    " + mediaPath("a.png"), true},
      {"a file address", "@ file://" + mediaPath("a.png"), true},
      {"another scheme before a path", "@ /x://" + mediaPath("a.png"), false},
      {"another scheme", "@ ftp://example.org/a.png", false},
      {"a bare name", "@ a.png", false},
      {"nothing after the prefix", "@ ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case starts from a note without media lines, so the path arrives as a change and not
    // with the loaded document.
    deliver("start");
    rewrites.clear();
    deliver(c.line);
    EXPECT_EQ(coordinator->isSettlePending(), c.rewritten);
    clock.advance(0.6);
    EXPECT_EQ(rewrites.size(), c.rewritten ? 1u : 0u);
  }
}

TEST_F(MediaReferenceCoordinatorTest, aFailedCopyLeavesTheLineAndIsTriedAgain) {
  const fs::path photo = world.write(world.desktop() / "p.webp", "w");
  deliver("");
  gateway->fail = true;
  deliver("@ " + photo.string());
  clock.advance(0.6);
  EXPECT_TRUE(rewrites.empty());
  gateway->fail = false;
  // A failed copy must not be remembered as made. The same text delivered again starts a new wait
  // and a second attempt.
  deliver("@ " + photo.string());
  clock.advance(0.6);
  EXPECT_EQ(gateway->copies, 2);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{1, "@ p.webp"}}));
}

TEST_F(MediaReferenceCoordinatorTest, aReleasedCoordinatorRewritesNothing) {
  world.write(world.vaultMedia() / "a.png", "a");
  deliver("@ " + mediaPath("a.png"));
  // The wait is running at this point. Its timer must neither keep the coordinator alive nor act
  // after the release, or the advance below would record a rewrite.
  coordinator.reset();
  clock.advance(1);
  EXPECT_TRUE(rewrites.empty());
}

TEST(MediaReferenceState, usableNeedsRewritingOrMissing) {
  kf::FakeMainLoopClock mainThread;
  media::testing::TemporaryMediaWorld world;
  world.write(world.vaultMedia() / "here.png", "h");
  world.write(world.desktop() / "photo.jpg", "p");
  world.write(world.desktop() / "song.mp3", "s");
  const auto folders = media::mediaSearchDirectories(world.vault());
  const struct {
    std::string reference;
    // 0 is usable as written, which includes a web address. 1 is an existing image given by its
    // full path, which has to be rewritten. 2 is missing or no image: song.mp3 exists and still
    // gives 2.
    int state;
  } cases[] = {
      {"https://example.org/x.png", 0},
      {"here.png", 0},
      {"kestrow-media/here.png", 0},
      {"nowhere.png", 2},
      {(world.vaultMedia() / "here.png").string(), 1},
      {(world.desktop() / "photo.jpg").string(), 1},
      {(world.desktop() / "missing.jpg").string(), 2},
      {(world.desktop() / "song.mp3").string(), 2},
      {"", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(mediaReferenceState(c.reference, folders), c.state);
  }
}

}  // namespace
}  // namespace kestrow::editor
