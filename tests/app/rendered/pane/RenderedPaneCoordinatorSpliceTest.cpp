#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/pane/SectionSlicePlanner.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/pane/RenderedPaneCoordinatorFixture.h"

namespace kestrow::rendered {
namespace {

using test::EditedNote;

// The plan the coordinator makes from the instance's sections with nothing kept, cut where
// `previous` was cut.
std::vector<RenderedFlatUnit> planFromScratch(const RenderedPaneCoordinator& coordinator,
                                              const std::vector<RenderedFlatUnit>& previous) {
  std::vector<RenderedFlatUnit> plan;
  plan.emplace_back(LeadingChromeUnit{.index = 0});
  const SliceCuts cuts = SliceCuts::of(previous);
  planSectionSlices(coordinator.instance().sections.get(), {}, coordinator.collapsedSectionIDs(),
                    plan, &cuts);
  plan.emplace_back(TrailingChromeUnit{});
  return plan;
}

std::vector<std::string> idsOf(const std::vector<RenderedFlatUnit>& plan) {
  std::vector<std::string> ids;
  for (const auto& unit : plan) ids.push_back(kf::toUtf8(stableID(unit)));
  return ids;
}

// `note` synced in full, and a coordinator over it whose first plan is made and applied to
// `view`.
struct PlannedPane {
  explicit PlannedPane(EditedNote& note) : coordinator(syncedInstance(note)) {
    coordinator.refreshCollapseMapping();
    coordinator.rebuildSlicePlan();
    (void)coordinator.applySlicePlan(view, {.sectionsChanged = true});
  }

  static std::shared_ptr<NoteRenderInstance> syncedInstance(EditedNote& note) {
    (void)note.sync(test::Instance::RebuildWindow::complete());
    return note.sharedInstance();
  }

  RenderedPaneCoordinator coordinator;
  test::RecordingCollection view;
};

// Returns, pastes and joins that the instance splices: the plan and line maps that keep the
// units of the sections the splice left equal those made from every section, and typing between
// them leaves the next splice's plan as exact, headings typed in and renamed out of and into the
// words that rows elsewhere are moved to among them. Each plan is applied: it is told
// unchanged exactly when its ids are those applied before.
TEST(RenderedPaneCoordinator, plansKeptAcrossSplicedEditsEqualPlansMadeFromScratch) {
  const std::vector<kf::Text> lineKinds = {
      u"+ task",     u"* bullet", u"% numbered", u"plain text",   u"",           u"\" quote",
      u"  * nested", u"- done",   u"` code",     u"a fact^ here", u"^ a source", u"! highlight"};
  // Notes of plain lines alone are cut into many slices of one group, where the old cuts decide
  // how a rebuilt section is cut again.
  const std::vector<kf::Text> plainKinds = {u"plain text", u"more words"};
  std::mt19937 random(26);
  int64_t kept = 0;
  int64_t keptUnchanged = 0;
  int64_t headingRebuilds = 0;
  int64_t keptAfterHeadings = 0;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    const std::vector<kf::Text>& kinds = run < 4 || run >= 6 ? lineKinds : plainKinds;
    // Each section's last row moved to another section by its heading's words.
    const bool withMoves = run >= 6;
    const auto part = [](int number) { return kf::toUtf16(std::to_string(number)); };
    std::vector<kf::Text> start;
    for (int section = 0; section < 8; ++section) {
      start.push_back(u"# Part " + part(section));
      // Long enough to be cut into slices.
      for (int i = 0; i < 70; ++i) start.push_back(kinds[random() % kinds.size()]);
      if (withMoves) {
        start.push_back(u"+ moved row " + part(section));
        start.push_back(u"> + moved row " + part(section) + u" @ Part " + part((section + 3) % 8));
      }
    }
    EditedNote note(std::move(start), false);
    PlannedPane pane(note);
    RenderedPaneCoordinator& coordinator = pane.coordinator;
    test::RecordingCollection& view = pane.view;
    std::vector<std::string> applied = idsOf(coordinator.slicePlan());
    for (int edit = 0; edit < 24; ++edit) {
      SCOPED_TRACE(edit);
      const std::vector<kf::Text>& lines = note.lines();
      const auto line = static_cast<int64_t>(1 + random() % (lines.size() - 2));
      const kf::Text at = lines[static_cast<size_t>(line)];
      note.instance().lastSyncCursorLine = line;
      if (withMoves && random() % 3 == 0) {
        // A heading renamed, the words of another part's or of none.
        size_t heading = static_cast<size_t>(line);
        while (heading > 0 && !lines[heading].starts_with(u"# Part ")) --heading;
        note.edit(static_cast<int64_t>(heading), static_cast<int64_t>(heading),
                  {u"# Part " + part(static_cast<int>(random() % 10))});
      } else {
        switch (random() % 5) {
          case 0:  // Return at the end of a line
            note.edit(line, line, {at, u""});
            break;
          case 1:  // Return inside a line
            note.edit(line, line, {at.substr(0, at.size() / 2), at.substr(at.size() / 2)});
            break;
          case 2: {  // lines pasted after a line
            std::vector<kf::Text> pasted = {at};
            for (int k = 0; k < 3; ++k) pasted.push_back(kinds[random() % kinds.size()]);
            note.edit(line, line, std::move(pasted));
            break;
          }
          case 3:  // joining with the next line's text removed
            note.edit(line, line + 1, {at});
            break;
          default:  // typing
            note.edit(line, line, {at + u" w"});
            break;
        }
      }
      const int64_t headingRebuildsBefore = note.instance().headingRebuilds;
      (void)note.sync();
      headingRebuilds += note.instance().headingRebuilds - headingRebuildsBefore;
      const std::vector<RenderedFlatUnit> previous = coordinator.slicePlan();
      const int64_t keptBefore = coordinator.keptPlans();
      coordinator.refreshCollapseMapping();
      coordinator.rebuildSlicePlan();
      kept += coordinator.keptPlans() - keptBefore;
      if (note.instance().headingRebuilds > headingRebuildsBefore &&
          coordinator.keptPlans() > keptBefore)
        ++keptAfterHeadings;
      const auto scratch = planFromScratch(coordinator, previous);
      EXPECT_EQ(coordinator.slicePlan(), scratch);
      EXPECT_EQ(idsOf(coordinator.slicePlan()), idsOf(scratch));
      EXPECT_EQ(coordinator.lineMaps(), buildLineMaps(scratch));
      const bool same = idsOf(scratch) == applied;
      const PlanApplyOutcome outcome = coordinator.applySlicePlan(view, {.sectionsChanged = true});
      EXPECT_EQ(outcome == PlanApplyOutcome::unchanged, same);
      if (same && coordinator.keptPlans() > keptBefore) ++keptUnchanged;
      applied = idsOf(scratch);
    }
  }
  // The kept route was taken.
  EXPECT_GT(kept, 10);
  // Some of them (a blank line put in) left every id as it was.
  EXPECT_GT(keptUnchanged, 0);
  // Headings renamed built their sections and those of the rows they moved alone, and the plan
  // kept the units of the others.
  EXPECT_GT(headingRebuilds, 3);
  EXPECT_GT(keptAfterHeadings, 3);
}

// A metadata line typed letter by letter below a section's rows: while it reads as plain text
// the section shows it, and once it reads as metadata (shown in no section's rows) the units
// planned again show one line fewer than those they replace, every other unit staying in place.
// The plan and line maps kept across each letter are those made from every section.
TEST(RenderedPaneCoordinator, typingAMetadataLineKeepsPlansEqualToPlansMadeFromScratch) {
  EditedNote note({u"# Journal", u"* a row", u""}, false);
  PlannedPane pane(note);
  RenderedPaneCoordinator& coordinator = pane.coordinator;
  test::RecordingCollection& view = pane.view;
  note.edit(2, 2, {u"", u""});
  const kf::Text typed = u"$ priority=high";
  for (size_t length = 1; length <= typed.size(); ++length) {
    SCOPED_TRACE(kf::toUtf8(typed.substr(0, length)));
    note.instance().lastSyncCursorLine = 3;
    note.edit(3, 3, {typed.substr(0, length)});
    (void)note.sync();
    const std::vector<RenderedFlatUnit> previous = coordinator.slicePlan();
    coordinator.refreshCollapseMapping();
    coordinator.rebuildSlicePlan();
    const auto scratch = planFromScratch(coordinator, previous);
    EXPECT_EQ(coordinator.slicePlan(), scratch);
    EXPECT_EQ(coordinator.lineMaps(), buildLineMaps(scratch));
    (void)coordinator.applySlicePlan(view, {.sectionsChanged = true});
  }
}

// Letters typed in table rows, comments and metadata lines build again only the sections that
// hold them: the plan keeps the units of every other section, and each plan and its line maps
// are those made from every section. Each plan is applied: it is told unchanged exactly when
// its ids are those applied before.
TEST(RenderedPaneCoordinator, typingInTablesCommentsAndMetadataKeepsPlansEqualToPlansFromScratch) {
  std::vector<kf::Text> start;
  for (int section = 0; section < 6; ++section) {
    start.push_back(u"# Part " + kf::toUtf16(std::to_string(section)));
    // Long enough to be cut into slices around the rows typed in.
    for (int i = 0; i < 40; ++i) start.push_back(i % 3 == 0 ? u"+ task" : u"* bullet");
    start.insert(start.end(), {u"&& Costs", u"Item | Qty", u"Tea | 2", u"&&", u"/ a remark",
                               u"$ status=active", u"& Bob | tea | 3"});
    for (int i = 0; i < 40; ++i) start.push_back(u"plain words");
  }
  struct Typed {
    const char* name;
    int64_t offset;  // from the section's heading
    kf::Text letters;
  };
  const Typed typed[] = {
      {"a row of a table block", 43, u"Tea | 2"},
      {"a table's header", 42, u"Item | Qty"},
      {"a comment", 45, u"/ a remark"},
      {"a metadata line", 46, u"$ status=active"},
      {"a single-line table row", 47, u"& Bob | tea | 3"},
  };
  constexpr int64_t sectionLength = 88;
  EditedNote note(std::move(start), false);
  PlannedPane pane(note);
  RenderedPaneCoordinator& coordinator = pane.coordinator;
  test::RecordingCollection& view = pane.view;
  std::vector<std::string> applied = idsOf(coordinator.slicePlan());
  int64_t touchedRebuilds = 0;
  int64_t keptAfterTouched = 0;
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.name);
    for (const int64_t section : {int64_t{0}, int64_t{3}, int64_t{5}}) {
      SCOPED_TRACE(section);
      const int64_t line = section * sectionLength + t.offset;
      ASSERT_EQ(note.lines()[static_cast<size_t>(line)], t.letters);
      // Letters typed one by one, then taken back one by one.
      std::vector<kf::Text> steps;
      for (const char16_t letter : kf::Text(u" xyz"))
        steps.push_back(steps.empty() ? t.letters + letter : steps.back() + letter);
      for (size_t k = steps.size() - 1; k-- > 0;) steps.push_back(steps[k]);
      steps.push_back(t.letters);
      for (const kf::Text& words : steps) {
        SCOPED_TRACE(kf::toUtf8(words));
        note.instance().lastSyncCursorLine = line;
        note.edit(line, line, {words});
        const int64_t touchedBefore = note.instance().touchedRebuilds;
        (void)note.sync();
        const bool touched = note.instance().touchedRebuilds > touchedBefore;
        touchedRebuilds += touched ? 1 : 0;
        const std::vector<RenderedFlatUnit> previous = coordinator.slicePlan();
        const int64_t keptBefore = coordinator.keptPlans();
        coordinator.refreshCollapseMapping();
        coordinator.rebuildSlicePlan();
        if (touched && coordinator.keptPlans() > keptBefore) ++keptAfterTouched;
        const auto scratch = planFromScratch(coordinator, previous);
        EXPECT_EQ(coordinator.slicePlan(), scratch);
        EXPECT_EQ(idsOf(coordinator.slicePlan()), idsOf(scratch));
        EXPECT_EQ(coordinator.lineMaps(), buildLineMaps(scratch));
        const bool same = idsOf(scratch) == applied;
        const PlanApplyOutcome outcome =
            coordinator.applySlicePlan(view, {.sectionsChanged = true});
        EXPECT_EQ(outcome == PlanApplyOutcome::unchanged, same);
        applied = idsOf(scratch);
        if (HasFailure()) return;
      }
    }
  }
  // The letters took the touched route, and the plan kept the other sections' units after it.
  EXPECT_GT(touchedRebuilds, 20);
  EXPECT_EQ(keptAfterTouched, touchedRebuilds);
}

}  // namespace
}  // namespace kestrow::rendered
