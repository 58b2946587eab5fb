/*
 * Drives the model behind one note's rendered view without any widgets: inputs, pane size and
 * settings go in, and the tests read back heights, insets, padding, placeholder choice and restore
 * requests. The model reaches the fixture's store both directly and through the settings that
 * follow it, so a test that changes a setting settles the loop before it relies on the new value.
 * Pinch writes are delayed, and fake loop time makes them land at a known moment. The expected
 * values are worked out from a rendered font size of 15 unless a test sets another.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/multiplex/RenderedNoteSubtreeModel.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/multiplex/SubtreeFixture.h"

namespace kestrow::rendered {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
using Content = RenderedNoteSubtreeModel::Content;

class SubtreeTest : public test::PaneFixture {
 protected:
  // Builds a model on the fixture's store, settings and session. The title metrics are the same
  // for every size asked, ascender 30 and cap height 20, so the gap between them is a constant 10.
  // The restore callback captures the fixture, so a model must not outlive its test.
  std::unique_ptr<RenderedNoteSubtreeModel> make(std::shared_ptr<NoteRenderInstance> instance,
                                                 bool isActive,
                                                 std::optional<double> capTop = std::nullopt) {
    auto model = std::make_unique<RenderedNoteSubtreeModel>(
        SubtreeInputs{.instance = std::move(instance),
                      .isActive = isActive,
                      .noteTitle = u"Plan",
                      .noteCreatedAt = {},
                      .editorTitleCapTopPx = capTop,
                      .titleOverride = {}},
        RenderedNoteSubtreeModel::Services{.settings = settings_,
                                           .defaults = store_,
                                           .sessionState = session_,
                                           .titleMetrics = [](double) {
                                             return TitleFontMetrics{.ascender = 30,
                                                                     .capHeight = 20};
                                           }});
    model->applyPendingScrollRestore = [this] { ++restores_; };
    return model;
  }
  // Goes through the store as a saved setting would; the settling lets settings_ pick the value up
  // before the caller reads it.
  void setFontSize(double size) {
    store_.set("renderedFontSize", kf::PlistValue(size));
    settle();
  }

  // Counts the requests of all models made in one test, not of one model.
  int restores_ = 0;
};

TEST_F(SubtreeTest, mediaHeightsFollowThePaneHeight) {
  struct Case {
    double height;
    double maxHeight;
    std::optional<double> paneHeight;
  };
  // The limit is 0.7 of the pane height, rounded to steps of 40 and never below 320. 1000 gives
  // 700, or 17.5 steps, hence 18 × 40 = 720; 300 gives 210, which is raised to 320; 1600 gives
  // 1120, exactly 28 steps. A height that is zero, negative or not finite counts as unknown and
  // yields 400.
  const Case cases[] = {
      // 17.5 steps of 40: the half rounds away from zero.
      {.height = 1000, .maxHeight = 720, .paneHeight = 1000},
      {.height = 300, .maxHeight = 320, .paneHeight = 300},
      {.height = 0, .maxHeight = 400, .paneHeight = std::nullopt},
      {.height = -20, .maxHeight = 400, .paneHeight = std::nullopt},
      {.height = nan, .maxHeight = 400, .paneHeight = std::nullopt},
      {.height = infinity, .maxHeight = 400, .paneHeight = std::nullopt},
      {.height = 1600, .maxHeight = 1120, .paneHeight = 1600},
  };
  auto model = make(test::instanceAt(u"a.md"), true);
  // One model takes the cases in turn, so the unknown heights also show that an earlier good
  // height is dropped and does not linger.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    model->setPaneSize(800, c.height);
    EXPECT_EQ(model->mediaMaxHeight(), c.maxHeight);
    EXPECT_EQ(model->mediaPaneHeight(), c.paneHeight);
  }
}

TEST_F(SubtreeTest, pinchWritesTheWholePointSizeOnlyWhenItChanges) {
  struct Case {
    double magnification;
    std::optional<double> written;
  };
  // From 15, a pinch of 3.0 asks for 45 and is held at 32, and 0.4 asks for 6 and is held at 8.
  // NaN must not reach the store.
  const Case cases[] = {
      {.magnification = 3.0, .written = 32},
      {.magnification = 0.4, .written = 8},
      {.magnification = 1.5, .written = 23},  // 22.5 rounds away from zero
      {.magnification = 1.0, .written = std::nullopt},
      {.magnification = 1.02, .written = std::nullopt},  // 15.3 rounds back to 15
      {.magnification = nan, .written = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnification);
    setFontSize(15);
    auto model = make(test::instanceAt(u"a.md"), true);
    // With the key gone the settings still say 15, so a value found in the store afterwards can
    // only come from the pinch. An empty store then means that nothing was written.
    store_.remove("renderedFontSize");
    settle();
    ASSERT_EQ(settings_.renderedFontSize.get(), 15);
    model->pinchChanged(c.magnification);
    model->pinchEnded();
    // The write is delayed, so time has to pass before the store is looked at.
    loop_.advance(0.1);
    EXPECT_EQ(store_.storedDouble("renderedFontSize"), c.written);
  }
}

TEST_F(SubtreeTest, aPinchKeepsItsBaseAndWritesTheLatestSizeOncePerInterval) {
  auto model = make(test::instanceAt(u"a.md"), true);
  int writes = 0;
  // Counts the changes of this one key, to tell one write of 21 from a write of 18 followed by one
  // of 21.
  store_.changed.connect([&](const std::string& key) { writes += key == "renderedFontSize"; });
  model->pinchChanged(1.2);  // 18
  model->pinchChanged(1.4);  // 21: replaces 18 before it ran
  EXPECT_EQ(model->pinchBaseFontSize(), 15);
  loop_.advance(0.05);
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 21);
  EXPECT_EQ(writes, 1);
  // The settings now say 21, yet the pinch still scales from its base of 15.
  ASSERT_EQ(settings_.renderedFontSize.get(), 21);
  // 15 × 2.0 is 30. Scaling from the current 21 would ask for 42 and end at the upper limit of 32,
  // so the result tells the two bases apart.
  model->pinchChanged(2.0);
  // Ending the pinch clears the base at once but does not drop the size still waiting to be
  // written.
  model->pinchEnded();
  EXPECT_EQ(model->pinchBaseFontSize(), std::nullopt);
  settle();
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 30);
}

TEST_F(SubtreeTest, showsLoadingOnlyForTheActiveNoteBeforeItsFirstRebuild) {
  struct Case {
    const char* name;
    bool isActive;
    bool hasPath;
    int64_t generation;
    bool hasSections;
    Content content;
  };
  // Sections win over everything else. Without them, loading needs all three conditions together:
  // the note is active, has a path and is still at generation 0. The cases break these one at a
  // time, and each then falls to the empty state.
  const Case cases[] = {
      {"active, path, generation 0", true, true, 0, false, Content::loading},
      {"rebuilt, still empty", true, true, 1, false, Content::empty},
      {"inactive", false, true, 0, false, Content::empty},
      {"no path", true, false, 0, false, Content::empty},
      {"sections", true, true, 0, true, Content::sections},
      {"inactive sections", false, true, 3, true, Content::sections},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subtreeContent(c.hasSections, c.isActive, c.hasPath, c.generation), c.content);
  }

  auto instance = test::instanceAt(u"a.md");
  auto model = make(instance, true);
  ASSERT_EQ(model->content(), Content::loading);
  EXPECT_EQ(model->placeholder(), loadingStateContent(15));
  EXPECT_DOUBLE_EQ(model->placeholder().lines[0].fontSize, 13.05);
  instance->bumpRebuildGeneration();
  ASSERT_EQ(model->content(), Content::empty);
  EXPECT_DOUBLE_EQ(model->placeholder().lines[0].fontSize, 16.95);
  model->setInputs({.instance = instance, .isActive = false});
  // Put back to 0 so that inactivity alone decides: an active note at this generation would be
  // loading again.
  instance->rebuildGeneration.set(0);
  EXPECT_EQ(model->content(), Content::empty);
  // The note is still inactive here, yet its sections show and the placeholder has no lines left.
  ASSERT_TRUE(instance->rebuild(
      {.nodes = {test::makeItem({.type = markup::ItemType::plainText, .line = 0})}}));
  EXPECT_EQ(model->content(), Content::sections);
  EXPECT_TRUE(model->placeholder().lines.empty());
}

TEST_F(SubtreeTest, asksForTheRestoreOnAppearAndOnLaterRebuildsWhileActive) {
  // Saved before the model appears, because appearing is what turns the saved position into a
  // pending restore.
  session_->setRenderedScrollPosition({.lineNumber = 12, .offsetWithinAnchor = 4}, "a.md");
  auto instance = test::instanceAt(u"a.md");
  auto model = make(instance, true);
  EXPECT_EQ(restores_, 0);  // the initial values ask for nothing

  model->appeared();
  // The saved position was seeded and asked for once, not once more for the seed's tick.
  ASSERT_TRUE(instance->pendingScrollRestore.has_value());
  EXPECT_EQ(std::get<NoteRenderInstance::ScrollAnchor>(*instance->pendingScrollRestore),
            (NoteRenderInstance::ScrollAnchor{.lineNumber = 12, .offset = 4}));
  EXPECT_EQ(instance->sessionState.lock(), session_);
  EXPECT_EQ(restores_, 1);

  // The restore is still pending, as the callback here only counts; a rebuild asks again so that
  // the view can try with the new content.
  instance->bumpRebuildGeneration();
  EXPECT_EQ(restores_, 2);
  // A new seed asks by itself, without a rebuild.
  instance->seedScrollRestore(NoteRenderInstance::ScrollTop{});
  EXPECT_EQ(restores_, 3);

  // Kept alive in the background: neither appearing nor rebuilding asks.
  model->setInputs({.instance = instance, .isActive = false});
  instance->bumpRebuildGeneration();
  instance->seedScrollRestore(NoteRenderInstance::ScrollTop{});
  // All three triggers that asked before are repeated while inactive, and the count stays at 3.
  model->appeared();
  EXPECT_EQ(restores_, 3);
}

TEST_F(SubtreeTest, appearingWithoutARestoreAsksForNothingAndKeepsAPendingOne) {
  auto instance = test::instanceAt(u"a.md");
  auto model = make(instance, true);
  model->appeared();
  EXPECT_EQ(restores_, 0);
  EXPECT_FALSE(instance->pendingScrollRestore.has_value());

  // A restore already pending is not replaced by the saved position.
  session_->setRenderedScrollPosition({.lineNumber = 12, .offsetWithinAnchor = 4}, "b.md");
  auto other = test::instanceAt(u"b.md");
  other->seedScrollRestore(NoteRenderInstance::ScrollTop{});
  auto second = make(other, true);
  second->appeared();
  EXPECT_TRUE(std::holds_alternative<NoteRenderInstance::ScrollTop>(*other->pendingScrollRestore));
  EXPECT_EQ(restores_, 1);
}

TEST_F(SubtreeTest, titleInsetLinesTheCapHeightUpWithTheEditorsTitle) {
  struct Case {
    const char* name;
    std::optional<double> capTop;
    std::optional<kf::PlistValue> editorFontSize;
    std::optional<double> cachedAt16;
    std::optional<double> cachedAt18;
    double inset;
  };
  // The measured title font has 10 points between its ascender and its cap line.
  const Case cases[] = {
      {"given cap-top", 40, {}, {}, {}, 30},
      {"given cap-top wins over the cache", 40, {}, 90, {}, 30},
      {"cap-top above the gap", 5, {}, {}, {}, 0},
      {"not finite", nan, {}, {}, {}, 0},
      {"cache at the default size", {}, {}, 50, {}, 40},
      {"cache at the editor's size", {}, kf::PlistValue(18.0), 50, 70, 60},
      {"editor size NaN counts as 16", {}, kf::PlistValue(nan), 50, 70, 40},
      {"editor size 0 counts as 16", {}, kf::PlistValue(0.0), 50, 70, 40},
      {"editor size as text counts as 16", {}, kf::PlistValue("big"), 50, 70, 40},
      {"nothing cached", {}, {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every key is cleared first, or a case with nothing stored would read what the case before it
    // left behind.
    store_.remove("editorFontSize");
    store_.remove("editorTitleCapTop.@16");
    store_.remove("editorTitleCapTop.@18");
    if (c.editorFontSize) store_.set("editorFontSize", *c.editorFontSize);
    if (c.cachedAt16) store_.set("editorTitleCapTop.@16", kf::PlistValue(*c.cachedAt16));
    if (c.cachedAt18) store_.set("editorTitleCapTop.@18", kf::PlistValue(*c.cachedAt18));
    auto model = make(test::instanceAt(u"a.md"), true, c.capTop);
    EXPECT_EQ(model->titleTopInset(), c.inset);
  }
}

TEST_F(SubtreeTest, theTitleFontIsMeasuredOnceForEachSizeInTurn) {
  // The gap between the ascender and the cap line grows with the size measured.
  std::vector<double> measured;
  RenderedNoteSubtreeModel model(
      SubtreeInputs{.instance = test::instanceAt(u"a.md"),
                    .isActive = true,
                    .noteTitle = u"Plan",
                    .editorTitleCapTopPx = 100},
      RenderedNoteSubtreeModel::Services{.settings = settings_,
                                         .defaults = store_,
                                         .sessionState = session_,
                                         .titleMetrics = [&](double size) {
                                           measured.push_back(size);
                                           return TitleFontMetrics{.ascender = size,
                                                                   .capHeight = size / 2};
                                         }});
  struct Step {
    const char* name;
    double fontSize;
    double inset;
    std::vector<double> measured;
  };
  // The title is measured at 1.87 times the rendered size, so 20 gives 37.4 and a gap of half
  // that, 18.7. The lists of measured sizes add up over the steps. Asking again at the same size
  // adds nothing, but going back to 20 measures anew, because only the latest size is remembered.
  const Step steps[] = {
      {"first asked", 20, 100 - 18.7, {37.4}},
      {"asked again", 20, 100 - 18.7, {37.4}},
      {"a larger font", 30, 100 - 28.05, {37.4, 56.1}},
      {"back to the first", 20, 100 - 18.7, {37.4, 56.1, 37.4}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    setFontSize(step.fontSize);
    EXPECT_DOUBLE_EQ(model.titleTopInset(), step.inset);
    ASSERT_EQ(measured.size(), step.measured.size());
    for (size_t i = 0; i < measured.size(); ++i) EXPECT_DOUBLE_EQ(measured[i], step.measured[i]);
  }
}

TEST_F(SubtreeTest, windowOpacityIsUsableWhateverTheStoreHolds) {
  struct Case {
    std::optional<kf::PlistValue> stored;
    double opacity;
  };
  // Finite values are held within 0.5 and 1. Those that are not finite count as not set and give
  // 1; merely clamping negative infinity would have given 0.5.
  const Case cases[] = {
      {std::nullopt, 1},
      {kf::PlistValue(0.5), 0.5},
      {kf::PlistValue(1.5), 1},
      {kf::PlistValue(-0.2), 0.5},  // within the settings slider's 0.5…1
      {kf::PlistValue(0.1), 0.5},
      {kf::PlistValue(nan), 1},
      {kf::PlistValue(infinity), 1},
      {kf::PlistValue(-infinity), 1},
  };
  auto model = make(test::instanceAt(u"a.md"), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opacity);
    store_.remove("windowOpacity");
    if (c.stored) store_.set("windowOpacity", *c.stored);
    EXPECT_EQ(model->windowOpacity(), c.opacity);
  }
}

TEST_F(SubtreeTest, theMetadataToggleNeedsAVaultPath) {
  auto instance = test::instanceAt(u"a.md");
  auto model = make(instance, true);
  EXPECT_FALSE(model->hasMetadata());
  // A creation date is enough to give the note metadata to show.
  model->setInputs({.instance = instance, .isActive = true, .noteCreatedAt = kf::Date{}});
  EXPECT_TRUE(model->hasMetadata());
  EXPECT_FALSE(model->isMetadataExpanded());
  model->toggleMetadata();
  EXPECT_TRUE(model->isMetadataExpanded());
  EXPECT_EQ(session_->metadataExpandedStates.get().at("a.md"), true);
  model->toggleMetadata();
  EXPECT_FALSE(model->isMetadataExpanded());

  auto preview = test::instanceAt(std::nullopt);
  auto unnamed = make(preview, true);
  unnamed->toggleMetadata();
  EXPECT_FALSE(unnamed->isMetadataExpanded());
  // The entry for a.md stays in the map after it is collapsed, so a size of 1 means that the
  // toggle without a path added none.
  EXPECT_EQ(session_->metadataExpandedStates.get().size(), 1u);
}

TEST_F(SubtreeTest, paddingFollowsTheMeasuredWidthAndTheSettings) {
  auto model = make(test::instanceAt(u"a.md"), true);
  int changes = 0;
  model->changed().connect([&] { ++changes; });
  EXPECT_EQ(model->horizontalContentPadding(), 34);  // no width yet: two units
  model->setPaneSize(800, 600);
  EXPECT_EQ(model->horizontalContentPadding(), 36);
  store_.set("renderedContentMaxWidth", kf::PlistValue(700.0));
  settle();
  // The column is centred: (800 - 700) / 2 = 50 on either side.
  EXPECT_EQ(model->horizontalContentPadding(), 50);
  model->setPaneSize(800, 600);
  EXPECT_EQ(changes, 2);  // the size once, the maximum width once; the same size is no change
}

}  // namespace
}  // namespace kestrow::rendered
