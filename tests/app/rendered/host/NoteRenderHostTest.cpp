/*
 * Checks how a host keeps a bounded list of note instances, ordered from the least to the most
 * recently activated. Opening a note reuses its instance or makes one, and going over capacity
 * unloads the one at the front. Scroll positions are stored in the shared session state before an
 * instance loses its content, so they outlive it. The tests keep their own pointers to instances,
 * which lets them look at one after the host has let it go.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/editor/NoteModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace kestrow::rendered {
namespace {

using test::FakePane;
using test::NoteShelf;

// A window: its host, session state, pane and notes "A" to "E", each a cached parse.
struct Window {
  kf::FakeMainLoopClock loop;
  kf::FakeClock now;
  NoteShelf shelf;
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt, now);
  std::shared_ptr<FakePane> pane = std::make_shared<FakePane>();
  NoteRenderHost host;
  int setups = 0;

  explicit Window(int64_t capacity) : host(capacity) {
    for (const char16_t* path : {u"A", u"B", u"C", u"D", u"E"}) {
      shelf.cacheNote(path, u"# " + kf::Text(path) + u"\n+ item\n");
    }
    host.setSessionState(session);
    // Captures this, so a Window must stay where it was built. The count tells a new instance from
    // a reused one.
    host.instanceSetup = [this](NoteRenderInstance& instance) {
      instance.pane = pane;
      ++setups;
    };
    // With the anchor that open() reports at y 100, the saved offset is 300 - 100 = 200.
    pane->top = 300;
  }

  // Activates a note as the window does, then plays the pane: it shows the note, applies the
  // pending restore and reports an anchor at y 100.
  NoteRenderInstancePtr open(const kf::Text& path) {
    // Activation has to come first: it picks the instance and may seed the restore that is cleared
    // below.
    host.activateRenderInstance(path, shelf.deps(), std::nullopt);
    NoteRenderInstancePtr instance = host.activeRenderInstance();
    instance->pendingScrollRestore.reset();
    instance->anchorFrames = {{0, 100.0}};
    return instance;
  }

  // Keeps the host's order, so comparisons check the eviction order as well as the members.
  [[nodiscard]] std::vector<kf::Text> alivePaths() const {
    std::vector<kf::Text> paths;
    for (const auto& instance : host.aliveInstances.get())
      paths.push_back(*instance->vaultPath.get());
    return paths;
  }
  [[nodiscard]] bool savedPosition(const std::string& path) const {
    return session->renderedScrollPositions.get().contains(path);
  }
};

TEST(NoteRenderHost, evictsTheLeastRecentlyActivatedAfterSavingItsPosition) {
  Window window(4);
  std::map<kf::Text, NoteRenderInstancePtr> made;
  for (const char16_t* path : {u"A", u"B", u"C", u"D"}) made[path] = window.open(path);
  EXPECT_FALSE(window.savedPosition("A") && window.savedPosition("D"));

  made[u"E"] = window.open(u"E");
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"B", u"C", u"D", u"E"}));
  // The map still owns A, so this shows that eviction empties the instance and does not merely
  // drop the host's pointer.
  EXPECT_FALSE(made[u"A"]->vaultPath.get());
  EXPECT_TRUE(made[u"A"]->sections.get().empty());
  ASSERT_TRUE(window.savedPosition("A"));
  EXPECT_EQ(window.session->renderedScrollPositions.get().at("A").lineNumber, 0);
  EXPECT_DOUBLE_EQ(window.session->renderedScrollPositions.get().at("A").offsetWithinAnchor, 200);

  // Back to B: its own instance, moved to the end, nothing evicted.
  const auto sectionsOfB = made[u"B"]->sections.get();
  EXPECT_EQ(window.open(u"B"), made[u"B"]);
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"C", u"D", u"E", u"B"}));
  EXPECT_EQ(made[u"B"]->sections.get(), sectionsOfB);
  EXPECT_EQ(made[u"C"]->vaultPath.get(), kf::Text(u"C"));
  EXPECT_EQ(window.host.activeVaultPath.get(), kf::Text(u"B"));
  EXPECT_TRUE(window.savedPosition("E"));  // saved as it went to the background
  // Five notes were made; the return to B ran no setup.
  EXPECT_EQ(window.setups, 5);
}

TEST(NoteRenderHost, activatingTheShownNoteAgainOnlyReloadsIt) {
  Window window(4);
  window.open(u"A");
  const auto b = window.open(u"B");
  int activeChanges = 0;
  int listChanges = 0;
  // Connected after both notes are open, so the counts cover just the repeated activation.
  window.host.activeVaultPath.changed().connect([&] { ++activeChanges; });
  window.host.aliveInstances.changed().connect([&] { ++listChanges; });
  const int64_t ticks = b->restoreSeedTick.get();

  window.host.activateRenderInstance(u"B", window.shelf.deps(),
                                     NoteRenderInstance::ScrollAnchor{.lineNumber = 0});
  EXPECT_EQ(window.host.activeRenderInstance(), b);
  // The given anchor is seeded as a new restore even though the note is already shown.
  EXPECT_EQ(b->restoreSeedTick.get(), ticks + 1);
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"A", u"B"}));
  EXPECT_EQ(activeChanges, 0);
  EXPECT_EQ(listChanges, 0);
  // B never left the foreground, so there was no reason to store its position.
  EXPECT_FALSE(window.savedPosition("B"));
}

TEST(NoteRenderHost, withCapacityOneTheOtherNoteIsUnloadedBeforeReturning) {
  Window window(1);
  const auto a = window.open(u"A");
  window.host.activateRenderInstance(u"B", window.shelf.deps(), std::nullopt);
  // No settle comes before these checks: the unload is done by the time activation returns.
  EXPECT_FALSE(a->vaultPath.get());
  EXPECT_TRUE(a->sections.get().empty());
  EXPECT_TRUE(window.savedPosition("A"));
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"B"}));
}

TEST(NoteRenderHost, onlyTheActiveInstanceHoldsTheNoteModel) {
  Window window(4);
  auto model = std::make_shared<editor::NoteModel>();
  window.host.setNoteModel(model);
  // The second "A" moves the model back to an instance that was kept, and "C" moves it on to a new
  // one.
  for (const char16_t* path : {u"A", u"B", u"A", u"C"}) {
    SCOPED_TRACE(kf::toUtf8(path));
    window.open(path);
    for (const auto& instance : window.host.aliveInstances.get()) {
      const bool active = instance == window.host.activeRenderInstance();
      EXPECT_EQ(instance->noteModel.lock() == model, active);
      EXPECT_EQ(instance->sessionState.lock(), window.session);
    }
  }
  window.host.setNoteModel({});
  // The test still owns the model, so an empty lock means the host cleared the pointer, not that
  // the model expired.
  EXPECT_FALSE(window.host.activeRenderInstance()->noteModel.lock());
}

TEST(NoteRenderHost, aRenamedNoteKeepsItsInstanceUnderTheNewPath) {
  Window window(4);
  window.open(u"A");
  const auto b = window.open(u"B");
  const auto sections = b->sections.get();
  // An unchanged generation and equal sections show that a rename relabels the instance without
  // building it again.
  const int64_t generation = b->rebuildGeneration.get();
  window.host.noteDidRename(u"B", u"Renamed");
  EXPECT_EQ(window.host.activeVaultPath.get(), kf::Text(u"Renamed"));
  EXPECT_EQ(window.host.activeRenderInstance(), b);
  EXPECT_EQ(b->sections.get(), sections);
  EXPECT_EQ(b->rebuildGeneration.get(), generation);
  // Renaming a background note changes neither its place in the list nor which note is active.
  window.host.noteDidRename(u"A", u"A2");
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"A2", u"Renamed"}));
  EXPECT_EQ(window.host.activeRenderInstance(), b);
}

TEST(NoteRenderHost, vaultSettingsReachEveryInstanceAndPublishTheMathConvention) {
  Window window(4);
  const auto a = window.open(u"A");
  int changes = 0;
  int instanceChanges = 0;
  window.host.vaultSettingsChanged().connect([&] { ++changes; });
  a->vaultSettings.changed().connect([&] { ++instanceChanges; });

  vault::VaultSettings comma;
  comma.mathInputConvention = vault::MathInputConvention::commaDecimal;
  window.host.setVaultSettings(comma);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(a->vaultSettings.get(), comma);
  // The convention is read through a free function, outside any host, so the host has to translate
  // the vault's enum and push the value there.
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::commaDecimal);

  // An equal value tells no one but is published again.
  editor::assist::setSharedMathInputConvention(math::MathInputConvention::canonical);
  window.host.setVaultSettings(comma);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(instanceChanges, 1);
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::commaDecimal);

  // A new instance starts with the host's settings.
  const auto b = window.open(u"B");
  EXPECT_EQ(b->vaultSettings.get(), comma);
  // Clearing the settings counts as a change, empties them in the instances and puts the shared
  // convention back to canonical, which also keeps this test's value from reaching later ones.
  window.host.setVaultSettings(std::nullopt);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(a->vaultSettings.get());
  EXPECT_EQ(editor::assist::sharedMathInputConvention(), math::MathInputConvention::canonical);
}

TEST(NoteRenderHost, droppingAndUnloadingSaveEachPositionFirst) {
  Window window(4);
  std::map<kf::Text, NoteRenderInstancePtr> made;
  for (const char16_t* path : {u"A", u"B", u"C"}) made[path] = window.open(path);

  window.host.dropInactiveInstances();
  EXPECT_EQ(window.alivePaths(), (std::vector<kf::Text>{u"C"}));
  EXPECT_FALSE(made[u"A"]->vaultPath.get());
  EXPECT_TRUE(window.savedPosition("A") && window.savedPosition("B"));
  // C stays active through the drop, so its position is not stored until everything is unloaded
  // below.
  EXPECT_FALSE(window.savedPosition("C"));

  window.host.unloadAllInstances();
  EXPECT_TRUE(window.host.aliveInstances.get().empty());
  EXPECT_FALSE(window.host.activeVaultPath.get());
  EXPECT_FALSE(window.host.activeRenderInstance());
  EXPECT_FALSE(made[u"C"]->vaultPath.get());
  EXPECT_TRUE(window.savedPosition("C"));
}

TEST(NoteRenderHost, withoutAnActiveNoteDroppingReleasesEveryInstanceAfterSavingItsPosition) {
  Window other(4);
  for (const char16_t* path : {u"D", u"E"}) {
    other.host.activateRenderInstance(path, other.shelf.deps(), std::nullopt);
    // Clears the restore as open() does but reports no anchor frame; a position is stored even so.
    other.host.activeRenderInstance()->pendingScrollRestore.reset();
  }
  // No note is shown (as while the window switches vaults).
  const std::optional<kf::Text> none;
  // Set directly, without an activation, so both instances stay alive while none counts as active.
  // Dropping then has nothing to spare.
  other.host.activeVaultPath.set(none);
  other.host.dropInactiveInstances();
  EXPECT_TRUE(other.host.aliveInstances.get().empty());
  // No other note was activated after E, so its position was not stored by a switch to the
  // background.
  EXPECT_TRUE(other.savedPosition("D") && other.savedPosition("E"));
}

}  // namespace
}  // namespace kestrow::rendered
