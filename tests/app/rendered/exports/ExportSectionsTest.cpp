/*
 * Checks which sections an export reads: the list the instance already holds, or a fresh one when
 * footnotes are lowered or the first build covered only part of the note. Notes are loaded through
 * the real sync and rebuild, passed to exportSections and compared as the plain text outline that
 * textsOf makes. The later tests also run the whole Markdown and HTML exports. Throughout, an
 * export may read the instance but must leave it as it was.
 */
#include <gtest/gtest.h>

#include "app/rendered/exports/ExportSections.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

using Policy = interchange::FootnoteLoweringPolicy;

// The mapping is built on the first call and shared by the tests after that; the const reference
// keeps one test from changing it for another.
const markup::PrefixMapping& mapping() {
  static const markup::PrefixMapping value = markup::PrefixMapping::defaultMapping();
  return value;
}

// Flattens sections into strings so that a mismatch prints readably. A section gives one line,
// with "-" for a missing heading, and each of its groups one indented line with every node's raw
// text in brackets. Raw text can hold brackets itself: "[[^1]: note]" is a single node whose text
// is "[^1]: note".
std::vector<kf::Text> textsOf(const std::vector<RenderedSectionPtr>& sections) {
  std::vector<kf::Text> texts;
  for (const RenderedSectionPtr& section : sections) {
    texts.push_back(u"section " + section->heading().value_or(u"-"));
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      kf::Text line = u"  " + kf::Text(markup::rawValue(group->type())) + u":";
      for (const ItemNodePtr& node : group->nodes()) line += u" [" + node->contentRawText() + u"]";
      texts.push_back(line);
    }
  }
  return texts;
}

TEST(ExportSections, theLiveListUnlessFootnotesAreLowered) {
  const test::LoadedNote withNotes = test::loadNote(u"# Facts\nFact^ here\n^ The note\nAfter");
  const NoteRenderInstance& instance = *withNotes.instance;
  // Without a footnote pair every policy returns the live list, and the checks on lowering below
  // would have nothing to lower.
  ASSERT_FALSE(instance.lastFootnotePairs.empty());
  // Passthrough: the very objects the pane shows.
  EXPECT_EQ(exportSections(instance, Policy::passthrough(), mapping()), instance.sections.get());

  // Any other policy rebuilds: fresh objects with the sentinels lowered and the notes written
  // as paragraphs after the body.
  const std::vector<RenderedSectionPtr> lowered =
      exportSections(instance, Policy::gfmReference(), mapping());
  ASSERT_EQ(lowered.size(), instance.sections.get().size());
  EXPECT_NE(lowered.front(), instance.sections.get().front());
  EXPECT_EQ(textsOf(lowered),
            (std::vector<kf::Text>{u"section Facts",
                                   u"  plainText: [Fact[^1] here] [After] [[^1]: The note]"}));
  // Stripping removes the definition along with the sentinel, so no note paragraph follows
  // "After".
  EXPECT_EQ(textsOf(exportSections(instance, Policy::strip(), mapping())),
            (std::vector<kf::Text>{u"section Facts", u"  plainText: [Fact here] [After]"}));

  // Without footnotes every policy gives the live list.
  const test::LoadedNote plain = test::loadNote(u"# A\nx");
  EXPECT_EQ(exportSections(*plain.instance, Policy::gfmReference(), mapping()),
            plain.instance->sections.get());
}

TEST(ExportSections, aRebuiltExportKeepsThePreferencesCategoriesAndShowsCollapsedSections) {
  // The footnote definition stands in section A, but its lowered paragraph is expected under B,
  // because the notes are gathered at the end of the body and not left in place.
  const kf::Text text = u"# A\n+ task^\n* bullet\n! hot\n^ note\n# B\n* more";
  // No preference yet: tasks and highlights uplifted; the lowered notes close the last section.
  const test::LoadedNote fresh = test::loadNote(text);
  // The default uplift applies only while no preference is stored, so this has to hold before the
  // order below means anything.
  ASSERT_FALSE(fresh.instance->displayPreference.get().has_value());
  EXPECT_EQ(textsOf(exportSections(*fresh.instance, Policy::gfmReference(), mapping())),
            (std::vector<kf::Text>{u"section A", u"  task: [task[^1]]", u"  highlight: [hot]",
                                   u"  bullet: [bullet]", u"section B", u"  bullet: [more]",
                                   u"  plainText: [[^1]: note]"}));

  // A hidden category stays hidden; a collapsed section exports in full.
  test::LoadedNote custom = test::loadNote(text);
  // No rebuild is called after this, so the export itself has to take the preference from the
  // instance. Uplifting bullets puts them ahead of the task in section A, and hiding highlights
  // drops "hot".
  custom.instance->displayPreference.set(DisplayPreference{.collapsedSections = {u"A", u"B"},
                                                           .hiddenCategories = {u"highlight"},
                                                           .categoryOrder = {},
                                                           .upliftedCategories = {u"bullet"},
                                                           .downcastedCategories = {}});
  EXPECT_EQ(
      textsOf(exportSections(*custom.instance, Policy::gfmReference(), mapping())),
      (std::vector<kf::Text>{u"section A", u"  bullet: [bullet]", u"  task: [task[^1]]",
                             u"section B", u"  bullet: [more]", u"  plainText: [[^1]: note]"}));
}

TEST(ExportSections, aWindowedFirstBuildExportsTheWholeNote) {
  kf::Text text;
  // Thirty headed sections are more than the first build makes at once: it stops after 24 and
  // defers the other six.
  for (int i = 0; i < 30; ++i) {
    text += u"# H" + kf::toUtf16(std::to_string(i)) + u"\n* item " +
            kf::toUtf16(std::to_string(i)) + u"\n";
  }
  const test::LoadedNote note = test::loadNote(text);
  // Confirms that the build really was cut short. If the window grew past 30 sections, the checks
  // below would pass without testing anything.
  ASSERT_TRUE(note.instance->windowedDeferredNodes.has_value());
  ASSERT_EQ(note.instance->sections.get().size(), 24u);

  // Passthrough would normally hand back the live list, so the deferred nodes alone must be enough
  // to cause a full build here.
  EXPECT_EQ(exportSections(*note.instance, Policy::passthrough(), mapping()).size(), 30u);
  const kf::Text markdown = renderedMarkdown(*note.instance, {}, test::testContext());
  // H29 is the last heading. The 24 built sections end at H23, so finding it shows that the export
  // went past the window.
  EXPECT_NE(markdown.find(u"# H29\n\n- item 29"), kf::Text::npos);
  const kf::Text html = renderedHTML(*note.instance, Policy::passthrough(), test::testContext());
  EXPECT_NE(html.find(u"<h1>H29</h1>\n<ul>\n<li>item 29</li>\n</ul>"), kf::Text::npos);
  // The pane's own list is left as the windowed build made it.
  EXPECT_EQ(note.instance->sections.get().size(), 24u);
}

TEST(ExportSections, exportsChangeNothingInTheInstance) {
  // The note mixes a task with a footnote, a find replacement, a named math block and a bullet, so
  // that the exports have lowering, replacing and evaluating to do.
  const test::LoadedNote note =
      test::loadNote(u"# A\n+ Buy milk^\n^ note\n, milk | cream\n== Sum\n1\n2\n==\n* x");
  // A const LoadedNote still gives a mutable instance, since const applies to the shared pointer
  // and not to what it points at. Connecting to the signals needs this.
  NoteRenderInstance& instance = *note.instance;
  int notifications = 0;
  const auto count = [&] { ++notifications; };
  // Counting notifications can catch a value that is changed and then put back, which a comparison
  // before and after would miss.
  instance.sections.changed().connect(count);
  instance.findDirectives.changed().connect(count);
  instance.rebuildGeneration.changed().connect(count);
  instance.mediaRefreshGeneration.changed().connect(count);
  instance.timerSectionRevision.changed().connect(count);
  instance.displayPreference.changed().connect(count);
  // This is a copy of the list, so the later comparison notices sections that were replaced as
  // well as a changed count.
  const std::vector<RenderedSectionPtr> shown = instance.sections.get();
  const int64_t itemsHash = instance.lastItemsHash;
  const auto digest = instance.lastRenderDigest;

  // The two policies cover both paths, the live list and the rebuilt one. Each export runs twice,
  // because a first run that left something behind could show up as a different second result.
  for (const Policy& policy : {Policy::passthrough(), Policy::gfmReference()}) {
    const RenderedMarkdownRequest request{.footnotePolicy = policy};
    const kf::Text first = renderedMarkdown(instance, request, test::testContext());
    EXPECT_EQ(renderedMarkdown(instance, request, test::testContext()), first);
    const kf::Text html = renderedHTML(instance, policy, test::testContext());
    EXPECT_EQ(renderedHTML(instance, policy, test::testContext()), html);
  }
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(instance.sections.get(), shown);
  EXPECT_EQ(instance.lastItemsHash, itemsHash);
  EXPECT_EQ(instance.lastRenderDigest, digest);
  // Compared with 0 and not with a saved value: the ordinary rebuild in loadNote leaves this
  // counter at 0 as well.
  EXPECT_EQ(instance.rebuildGeneration.get(), 0);
}

}  // namespace
}  // namespace kestrow::rendered
