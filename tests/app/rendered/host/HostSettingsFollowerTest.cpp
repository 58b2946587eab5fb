/*
 * Changes settings on a window's host with three open notes and checks which changes the follower
 * turns into a reload. A change that alters the sections drops the inactive notes and rebuilds the
 * active one, once the main loop has settled. Trims and closed notes go to the follower directly
 * and act before the call returns. The tests read the outcome from the list of alive instances and
 * the active note's rebuild count.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/host/HostSettingsFollower.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace kestrow::rendered {
namespace {

using test::NoteShelf;

// A window's host with notes "A", "B" and "C" open, "C" active, and a follower over settings
// of its own.
struct FollowedHost {
  kf::FakeMainLoopClock loop;
  kf::FakeClock now;
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("kestrow-host-follower-" + std::to_string(::getpid()));
  // Declared before the settings, host and follower that take references, so that those are
  // destroyed first.
  kf::Defaults defaults{"test.hostfollower", folder};
  RenderSettings settings{defaults};
  LocaleSettings locale{defaults};
  NoteShelf shelf;
  // Room for four with three notes open, so a note missing from the list was dropped by the
  // follower and not evicted for space.
  NoteRenderHost host{4};
  HostSettingsFollower follower{host, settings, locale, defaults};

  FollowedHost() {
    host.setSessionState(editor::NoteSessionState::create(std::nullopt, now));
    for (const char16_t* path : {u"A", u"B", u"C"}) {
      shelf.cacheNote(path, u"# " + kf::Text(path) + u"\n+ item\n");
      host.activateRenderInstance(path, shelf.deps(), std::nullopt);
    }
    // Finishes the work that opening the notes queued, so that it does not count as a rebuild in a
    // test.
    kf::FakeMainLoopClock::settle();
  }
  ~FollowedHost() { std::filesystem::remove_all(folder); }

  // Dereferences each path, so it relies on the host listing no unloaded instance.
  [[nodiscard]] std::vector<kf::Text> alivePaths() const {
    std::vector<kf::Text> paths;
    for (const auto& instance : host.aliveInstances.get()) {
      paths.push_back(*instance->vaultPath.get());
    }
    return paths;
  }
  [[nodiscard]] int64_t activeRebuilds() const {
    return host.activeRenderInstance()->rebuildGeneration.get();
  }
};

TEST(HostSettingsFollower, aSettingThatAltersTheSectionsReloadsTheActiveNoteOncePerTurn) {
  struct Case {
    const char* what;
    std::function<void(FollowedHost&)> change;
    bool reloads;
  };
  const Case cases[] = {
      {"display setting", [](FollowedHost& w) { w.defaults.set("disabledPrefixes", "[]"); }, true},
      {"two at once",
       [](FollowedHost& w) {
         // Two writes before the loop turns must give one rebuild: before + 1, not before + 2.
         w.defaults.set("prefixMapping", "{}");
         w.defaults.set("multiLineBlocksDisabled", true);
       },
       true},
      {"render setting", [](FollowedHost& w) { w.settings.smartTypography.set(false); }, true},
      {"locale setting", [](FollowedHost& w) { w.locale.quoteStyleRaw.set("german"); }, true},
      {"a view's own setting", [](FollowedHost& w) { w.settings.renderedFontSize.set(20); }, false},
      {"an unrelated key", [](FollowedHost& w) { w.defaults.set("windowOpacity", 0.5); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, because a reload leaves just "C" and the next case needs all
    // three notes.
    FollowedHost window;
    const int64_t before = window.activeRebuilds();
    c.change(window);
    kf::FakeMainLoopClock::settle();
    if (c.reloads) {
      EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"C"}));
      EXPECT_EQ(window.activeRebuilds(), before + 1);
    } else {
      EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"A", u"B", u"C"}));
      EXPECT_EQ(window.activeRebuilds(), before);
    }
  }
}

TEST(HostSettingsFollower, heavyTrimsAndClosedNotesDropTheInactiveNotes) {
  {
    FollowedHost window;
    // The light trim goes first: after a heavy one there would be nothing left for it to spare.
    window.follower.trim(sync::CacheTrimLevel::light);
    EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"A", u"B", u"C"}));
    window.follower.trim(sync::CacheTrimLevel::heavy);
    EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"C"}));
  }
  // Created after the block above has ended, since both fixtures use the same folder for this
  // process and the destructor deletes it.
  FollowedHost closing;
  closing.follower.noteClosed();
  EXPECT_EQ(closing.alivePaths(), (std::vector<kf::Text>{u"C"}));
}

}  // namespace
}  // namespace kestrow::rendered
