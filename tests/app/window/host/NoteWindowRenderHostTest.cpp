#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AppEnvironment.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::window {
namespace {

constexpr double loadBudget = 30;  // seconds of real time for a slow, shared machine

// A render host over a temporary vault with two notes, activated through the vault's services
// as the window binds them.
class NoteWindowRenderHostTest : public ::testing::Test {
 protected:
  NoteWindowRenderHostTest() {
    const auto folder = environment->vaultManager()->vaultURL();
    shell::testing::writeFile(folder / "Plan.kestrow", "Plan\n# Trip\n- pack\n# Home\n- water\n");
    shell::testing::writeFile(folder / "Shop.kestrow", "Shop\n- milk\n");
  }

  shell::Dependencies deps() const {
    return {.vaultManager = environment->vaultManager(),
            .vaultStore = &environment->vaultStore(),
            .parsedNoteCache = environment->parsedNoteCache(),
            .displayPreferenceStore = &environment->displayPreferenceStore(),
            .linkPreviewStore = &environment->linkPreviewStore(),
            .noteMetadataStore = &environment->noteMetadataStore(),
            .parseSettings = &environment->parseSettings(),
            .noteLinkIndex = environment->noteLinkIndex()};
  }

  // Activates the note and waits until its sections are built.
  rendered::NoteRenderInstancePtr open(NoteWindowRenderHost& host, const kf::Text& path) {
    host.activateRenderInstance(path, deps(), std::nullopt);
    const bool built = kf::turnMainLoopUntil(
        [&] {
          const auto active = host.activeRendered();
          return active && !active->sections.get().empty();
        },
        loadBudget, 0.01);
    EXPECT_TRUE(built) << "the note's sections were never built";
    return host.activeRendered();
  }

  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
};

TEST_F(NoteWindowRenderHostTest, theActiveNoteIsRenderedAndReachesTheEditorThroughOnePort) {
  NoteWindowRenderHost host(4);
  EXPECT_EQ(host.activeRenderInstance(), nullptr);
  const auto plan = open(host, u"Plan");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(host.activeVaultPath(), std::optional<kf::Text>(u"Plan"));
  EXPECT_NE(host.activeDocument(), nullptr);

  // The editor sees the same port each time it asks, for the active and the alive list.
  const auto port = host.activeRenderInstance();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(host.activeRenderInstance(), port);
  EXPECT_EQ(port->vaultPath(), std::optional<kf::Text>(u"Plan"));
  ASSERT_EQ(host.aliveInstances().size(), 1u);
  EXPECT_EQ(host.aliveInstances().front(), port);

  // Another note becomes active; the first stays alive behind it with its port.
  const auto shop = open(host, u"Shop");
  ASSERT_NE(shop, plan);
  EXPECT_EQ(host.activeRenderInstance()->vaultPath(), std::optional<kf::Text>(u"Shop"));
  const auto alive = host.aliveInstances();
  ASSERT_EQ(alive.size(), 2u);
  EXPECT_EQ(alive.front(), port);
}

TEST_F(NoteWindowRenderHostTest, anEvictedNotesPortShowsNoNote) {
  NoteWindowRenderHost host(1);
  (void)open(host, u"Plan");
  const auto planPort = host.activeRenderInstance();
  (void)open(host, u"Shop");
  ASSERT_EQ(host.aliveInstances().size(), 1u);
  EXPECT_NE(host.aliveInstances().front(), planPort);
  EXPECT_EQ(planPort->vaultPath(), std::nullopt);
}

TEST_F(NoteWindowRenderHostTest, theSectionCommandsReachTheActiveNote) {
  NoteWindowRenderHost host(4);
  // Without an active note the commands do nothing.
  host.setActiveSectionsCollapsed(true);
  host.reresolveActiveNoteLinks();
  host.refreshActiveMedia();
  host.hotkeyScroll(40);

  const auto plan = open(host, u"Plan");
  ASSERT_NE(plan, nullptr);
  // A move of the media storage has the pane draw the media again, and only that: the note
  // is not read again.
  const int64_t rebuilds = plan->rebuildGeneration.get();
  const int64_t media = plan->mediaRefreshGeneration.get();
  host.refreshActiveMedia();
  EXPECT_EQ(plan->mediaRefreshGeneration.get(), media + 1);
  (void)kf::turnMainLoopUntil([] { return false; }, 0.2, 0.01);
  EXPECT_EQ(plan->rebuildGeneration.get(), rebuilds);
  ASSERT_TRUE(plan->sectionCollapseState().anyCollapsible);
  EXPECT_FALSE(plan->sectionCollapseState().allCollapsed);
  host.setActiveSectionsCollapsed(true);
  EXPECT_TRUE(plan->sectionCollapseState().allCollapsed);
  host.setActiveSectionsCollapsed(false);
  EXPECT_FALSE(plan->sectionCollapseState().allCollapsed);

  // No pane shows the note: keyboard scrolling has nowhere to go and is dropped.
  host.scrollMotion = [] { return nullptr; };
  host.hotkeyScroll(40);
  host.beginHoldScroll(1);
  host.endHoldScroll();
}

// After the note's file changed outside, the pane's reload is awaited: it shows the file as it
// is now, and a read that fails is logged and leaves the note as it was shown.
TEST_F(NoteWindowRenderHostTest, theAwaitedReloadShowsTheFileAndLogsAFailedRead) {
  NoteWindowRenderHost host(4);
  const auto reloadNow = [&] {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<void> {
      co_await host.reloadActiveFromVaultNow();
      done = true;
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return done; }, loadBudget, 0.01));
  };
  reloadNow();  // no active note: nothing to read

  const auto plan = open(host, u"Plan");
  ASSERT_NE(plan, nullptr);
  const auto file = environment->vaultManager()->vaultURL() / "Plan.kestrow";
  const auto headings = [&] {
    std::vector<kf::Text> shown;
    for (const auto& section : plan->sections.get()) {
      shown.push_back(section->heading().value_or(kf::Text()));
    }
    return shown;
  };
  const std::vector<kf::Text> before = headings();
  ASSERT_EQ(std::count(before.begin(), before.end(), kf::Text(u"Home")), 1);
  shell::testing::writeFile(file, "Plan\n# Trip\n- pack\n");
  environment->parsedNoteCache()->remove(u"Plan");
  reloadNow();
  const std::vector<kf::Text> rewritten = headings();
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), kf::Text(u"Home")), 0);

  std::filesystem::remove(file);
  environment->parsedNoteCache()->remove(u"Plan");
  const kf::LogCapture logs;
  reloadNow();
  EXPECT_EQ(headings(), rewritten) << "nothing shown is lost";
  const auto entries = logs.entries();
  const auto failed = std::find_if(entries.begin(), entries.end(), [](const kf::LogEntry& entry) {
    return entry.level == kf::LogLevel::error && entry.category == "NoteRenderInstance" &&
           entry.message.starts_with("Reload from vault failed for ");
  });
  EXPECT_NE(failed, entries.end());
}

// A vault change brings another vault's services: every note of the old vault is released,
// and a note at the same path is built afresh from the new vault's file.
TEST_F(NoteWindowRenderHostTest, anotherVaultsServicesReleaseTheOldVaultsNotes) {
  NoteWindowRenderHost host(4);
  const auto headings = [](const rendered::NoteRenderInstancePtr& note) {
    std::vector<kf::Text> shown;
    for (const auto& section : note->sections.get()) {
      shown.push_back(section->heading().value_or(kf::Text()));
    }
    return shown;
  };
  (void)open(host, u"Shop");
  const auto oldShop = host.activeRenderInstance();
  const auto oldPlan = open(host, u"Plan");
  ASSERT_NE(oldPlan, nullptr);
  const auto oldPlanPort = host.activeRenderInstance();
  ASSERT_EQ(host.aliveInstances().size(), 2u);
  // The same services again keep the live notes.
  (void)open(host, u"Plan");
  EXPECT_EQ(host.aliveInstances().size(), 2u);
  EXPECT_EQ(oldShop->vaultPath(), std::optional<kf::Text>(u"Shop"));

  const auto other = folders.vault("Other");
  shell::testing::writeFile(other->vaultURL() / "Plan.kestrow", "Plan\n# Garden\n- seeds\n");
  environment->adoptVaultManager(other);
  const auto plan = open(host, u"Plan");
  ASSERT_NE(plan, nullptr);
  const std::vector<kf::Text> shown = headings(plan);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kf::Text(u"Garden")), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kf::Text(u"Trip")), 0);
  ASSERT_EQ(host.aliveInstances().size(), 1u);
  // The old port is still held here, so a different port is a different note.
  EXPECT_NE(host.activeRenderInstance(), oldPlanPort);
  EXPECT_EQ(oldPlanPort->vaultPath(), std::nullopt);
  EXPECT_EQ(oldShop->vaultPath(), std::nullopt);
}

TEST(NoteWindowRenderHostRestore, theWindowsRestorePositionsBecomeTheNotesOwn) {
  using Restore = rendered::NoteRenderInstance::ScrollRestore;
  using Anchor = rendered::NoteRenderInstance::ScrollAnchor;
  struct Case {
    const char* name;
    ScrollRestore given;
    Restore expected;
  };
  const Case cases[] = {
      {.name = "anchor",
       .given = ScrollAnchor{.lineNumber = 12, .offsetWithinAnchor = 7.5},
       .expected = Anchor{.lineNumber = 12, .offset = 7.5}},
      {.name = "top", .given = ScrollTop{}, .expected = rendered::NoteRenderInstance::ScrollTop{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderedScrollRestore(c.given), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::window
