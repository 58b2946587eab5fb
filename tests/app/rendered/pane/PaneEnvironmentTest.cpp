/*
 * Checks how a pane's drawing inputs become an EnvironmentBag and then a RenderContext for the
 * bodies, while sizes travel apart from them through RenderedPaneMetrics. Bag equality is tested
 * one edit at a time against a fresh base bag, and it leaves out padding and media heights, which
 * the metrics deliver with their own change signals. syncPaneMetrics either applies a bag's
 * geometry to the metrics at once or marks it pending until a flush brings the values.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "core/resolution/tree/NoteLinkResolving.h"

namespace kestrow::rendered {
namespace {

// Gives the same answers from each instance, so two of these differ by address alone. That lets
// the comparison below show that resolvers are compared by pointer.
struct FakeResolver : resolution::NoteLinkResolving {
  formatting::NoteLinkResolution resolve(kf::TextView) override { return {}; }
  void recordOutgoing(kf::TextView, const std::set<kf::Text>&) override {}
  [[nodiscard]] int64_t generation() const override { return 0; }
};

// Builds a fresh, equal bag on each call, so a test can edit one and compare it with another. The
// vault path and the one find directive are filled in so that clearing them is a real edit.
EnvironmentBag baseBag() {
  EnvironmentBag bag;
  bag.theme.id = u"paper";
  bag.theme.isDark = false;
  bag.themeRevision = 3;
  bag.vaultURL = "/vault";
  bag.currentNoteVaultPath = u"a.md";
  bag.titleTopInset = 8;
  bag.bottomInset = 40;
  bag.findDirectives = {markup::FindDirective{}};
  return bag;
}

TEST(PaneEnvironment, bagsCompareOnlyWhatChangesTheDrawing) {
  FakeResolver resolver;
  FakeResolver lookalike;
  RenderedPaneMetrics metrics;
  struct Case {
    const char* name;
    std::function<void(EnvironmentBag&)> edit;
    bool equal;
  };
  // The first six edits must leave the bags equal, the rest must not. A new colour under the same
  // theme id and revision goes unnoticed, so a reloaded theme has to come with another
  // themeRevision to be seen.
  const std::vector<Case> cases = {
      {"a theme colour",
       [](EnvironmentBag& b) { b.theme.editorText = kf::Rgba{.red = 1, .green = 0.5}; }, true},
      {"creation date", [](EnvironmentBag& b) { b.noteCreatedAt = kf::Date{}; }, true},
      {"display title",
       [](EnvironmentBag& b) {
         b.displayTitle = {u"Other", false};
       },
       true},
      {"content inset", [](EnvironmentBag& b) { b.horizontalContentPadding = 30; }, true},
      {"media heights",
       [](EnvironmentBag& b) {
         b.mediaMaxHeight = 200;
         b.mediaPaneHeight = 600;
       },
       true},
      {"metrics object", [&](EnvironmentBag& b) { b.paneMetrics = &metrics; }, true},
      {"theme id", [](EnvironmentBag& b) { b.theme.id = u"ink"; }, false},
      {"dark flag", [](EnvironmentBag& b) { b.theme.isDark = true; }, false},
      {"theme reloaded under the same id", [](EnvironmentBag& b) { b.themeRevision = 4; }, false},
      {"compact media", [](EnvironmentBag& b) { b.isCompactMediaPreview = true; }, false},
      {"vault URL", [](EnvironmentBag& b) { b.vaultURL.reset(); }, false},
      {"note path", [](EnvironmentBag& b) { b.currentNoteVaultPath = u"b.md"; }, false},
      {"a resolver where none was", [&](EnvironmentBag& b) { b.noteLinkResolver = &resolver; },
       false},
      {"spine extra", [](EnvironmentBag& b) { b.sectionContentLeadingExtra = 17; }, false},
      {"title inset", [](EnvironmentBag& b) { b.titleTopInset = 9; }, false},
      {"bottom inset", [](EnvironmentBag& b) { b.bottomInset = 0; }, false},
      {"find directives", [](EnvironmentBag& b) { b.findDirectives = {}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentBag edited = baseBag();
    c.edit(edited);
    EXPECT_EQ(edited == baseBag(), c.equal);
    // The expectation for contexts is read from the case names: "title inset", "bottom inset" and
    // "spine extra" make the bags differ but the contexts equal. Renaming one of these cases
    // changes what is checked.
    EXPECT_EQ(applyEnvironment(edited) == applyEnvironment(baseBag()),
              c.equal || std::string_view(c.name).ends_with("inset") ||
                  std::string_view(c.name) == "spine extra")
        << "a body's context follows the bag's rule over the fields it carries";
  }

  EnvironmentBag a = baseBag();
  EnvironmentBag b = baseBag();
  a.noteLinkResolver = &resolver;
  b.noteLinkResolver = &lookalike;
  EXPECT_FALSE(a == b) << "resolvers count by identity, not by behaviour";
  b.noteLinkResolver = &resolver;
  EXPECT_TRUE(a == b);
}

// A second argument that is present replaces the note's own title and leaves the placeholder flag
// false, even when it is a default-constructed text.
TEST(PaneEnvironment, displayTitlesFallBackToAPlaceholder) {
  EXPECT_EQ(resolveDisplayTitle(u"", std::nullopt), (DisplayTitle{u"Untitled", true}));
  EXPECT_EQ(resolveDisplayTitle(u"Plans", std::nullopt), (DisplayTitle{u"Plans", false}));
  EXPECT_EQ(resolveDisplayTitle(u"Plans", kf::Text{}), (DisplayTitle{u"", false}));
  EXPECT_EQ(resolveDisplayTitle(u"", u"Preview"), (DisplayTitle{u"Preview", false}));
}

// The note path comes from the render instance, not from the inputs, and the metrics are held by
// address, so they must outlive the bag. The spine decoration adds 17 on the leading side; cards,
// bordered and no decoration add 0.
TEST(PaneEnvironment, makesTheBagFromTheInputsAndTheInstancePath) {
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->vaultPath.set(u"notes/a.md");
  RenderedPaneMetrics metrics;
  PaneInputs inputs;
  inputs.theme.id = u"ink";
  inputs.noteTitle = u"";
  inputs.sectionSheetKind = RenderedSectionDecorationKind::spine;
  inputs.titleTopInset = 12;
  EnvironmentBag bag = makeEnvironmentBag(inputs, *instance, metrics);
  EXPECT_EQ(bag.currentNoteVaultPath, u"notes/a.md");
  EXPECT_EQ(bag.displayTitle, (DisplayTitle{u"Untitled", true}));
  EXPECT_EQ(bag.sectionContentLeadingExtra, 17);
  EXPECT_EQ(bag.paneMetrics, &metrics);
  EXPECT_EQ(bag.titleTopInset, 12);

  for (auto kind : {std::optional(RenderedSectionDecorationKind::cards),
                    std::optional(RenderedSectionDecorationKind::bordered),
                    std::optional<RenderedSectionDecorationKind>()}) {
    EXPECT_EQ(sectionContentLeadingExtra(kind), 0);
  }
}

TEST(PaneEnvironment, aBodyOutsideThePaneSeesTheDefaultsAndTheColumnGivesTheMetrics) {
  const RenderContext outside;
  EXPECT_FALSE(outside.vaultURL);
  EXPECT_EQ(outside.mediaMaxHeight, 400);
  EXPECT_FALSE(outside.mediaPaneHeight);
  EXPECT_TRUE(outside.findDirectives.empty());
  EXPECT_FALSE(outside.isCompactMediaPreview);

  RenderedPaneMetrics metrics;
  metrics.apply(24, 300, 640);
  EnvironmentBag bag = baseBag();
  bag.mediaMaxHeight = 999;  // reaches bodies through the metrics, not the bag
  // Leading padding is the 24 of the metrics plus the 17 passed here, 41, while the trailing side
  // stays at 24.
  const RenderContext context = inPaneMetricsColumn(applyEnvironment(bag), metrics, 17);
  EXPECT_EQ(context.mediaMaxHeight, 300);
  EXPECT_EQ(context.mediaPaneHeight, 640);
  EXPECT_EQ(context.leadingPadding, 41);
  EXPECT_EQ(context.trailingPadding, 24);
  EXPECT_EQ(context.currentNoteVaultPath, u"a.md");
  EXPECT_EQ(context.vaultURL, std::filesystem::path("/vault"));
  // Every body of an update reads the bag's one list of directives.
  EXPECT_FALSE(context.findDirectives.empty());
  EXPECT_TRUE(context.findDirectives.shares(bag.findDirectives));
}

struct Counts {
  int padding = 0;
  int maxHeight = 0;
  int paneHeight = 0;
  int pending = 0;
  bool operator==(const Counts&) const = default;
};

// Ties one counter to each of the four signals. The handlers hold the counts by reference, so
// these must be alive whenever the metrics change.
void watch(RenderedPaneMetrics& metrics, Counts& counts) {
  metrics.horizontalContentPadding.changed().connect([&counts] { ++counts.padding; });
  metrics.mediaMaxHeight.changed().connect([&counts] { ++counts.maxHeight; });
  metrics.mediaPaneHeight.changed().connect([&counts] { ++counts.paneHeight; });
  metrics.hasPendingExactGeometry.changed().connect([&counts] { ++counts.pending; });
}

TEST(PaneEnvironment, metricsReportMediaSizingChangesAndNotifyOnlyRealChanges) {
  struct Step {
    const char* name;
    double padding;
    double maxHeight;
    std::optional<double> paneHeight;
    bool sizingChanged;
    Counts after;
  };
  // The steps run on one metrics object and the counts add up, so their order matters. The result
  // is true when the maximum changes or the pane height appears or goes; a move from 500 to 600
  // notifies its listeners yet returns false, and so does padding alone.
  const std::vector<Step> steps = {
      {"nothing new", 0, 400, std::nullopt, false, {}},
      {"a pane height appears", 0, 400, 500, true, {.paneHeight = 1}},
      {"the pane height moves", 0, 400, 600, false, {.paneHeight = 2}},
      {"the inset alone", 12, 400, 600, false, {.padding = 1, .paneHeight = 2}},
      {"a new maximum", 12, 300, 600, true, {.padding = 1, .maxHeight = 1, .paneHeight = 2}},
      {"the pane height goes",
       12,
       300,
       std::nullopt,
       true,
       {.padding = 1, .maxHeight = 1, .paneHeight = 3}},
  };
  RenderedPaneMetrics metrics;
  Counts counts;
  watch(metrics, counts);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(metrics.apply(step.padding, step.maxHeight, step.paneHeight), step.sizingChanged);
    EXPECT_EQ(counts, step.after);
    EXPECT_EQ(metrics.mediaPaneHeight.get(), step.paneHeight);
  }
}

TEST(PaneEnvironment, aLiveResizeDefersTheGeometryUntilItIsFlushed) {
  RenderedPaneMetrics metrics;
  Counts counts;
  watch(metrics, counts);
  EnvironmentBag bag;
  bag.horizontalContentPadding = 20;
  bag.mediaPaneHeight = 700;

  EXPECT_FALSE(syncPaneMetrics(bag, ExactGeometry::defer, metrics));
  EXPECT_TRUE(metrics.hasPendingExactGeometry.get());
  EXPECT_EQ(metrics.horizontalContentPadding.get(), 0) << "the geometry itself waits";
  EXPECT_FALSE(metrics.mediaPaneHeight.get());

  // A later deferred update that brings the metrics' own geometry clears the flag again.
  EnvironmentBag same;
  EXPECT_FALSE(syncPaneMetrics(same, ExactGeometry::defer, metrics));
  EXPECT_FALSE(metrics.hasPendingExactGeometry.get());
  // Two signals: the flag went up with the first update and down with the second. The size
  // counters stay at zero, so listeners heard nothing of the deferred values.
  EXPECT_EQ(counts, (Counts{.pending = 2}));

  EXPECT_FALSE(metrics.flushPendingExactGeometry(0, 400, std::nullopt))
      << "nothing pending and nothing different";
  EXPECT_EQ(counts, (Counts{.pending = 2}));

  EXPECT_FALSE(syncPaneMetrics(bag, ExactGeometry::defer, metrics));
  // True because the pane height appears, the same rule as for apply.
  EXPECT_TRUE(metrics.flushPendingExactGeometry(20, 400, 700));
  EXPECT_FALSE(metrics.hasPendingExactGeometry.get());
  EXPECT_EQ(metrics.horizontalContentPadding.get(), 20);

  bag.mediaMaxHeight = 250;
  // The maximum going from 400 to 250 makes this true; padding and pane height already match since
  // the flush.
  EXPECT_TRUE(syncPaneMetrics(bag, ExactGeometry::apply, metrics));
  EXPECT_EQ(metrics.mediaMaxHeight.get(), 250);
}

}  // namespace
}  // namespace kestrow::rendered
