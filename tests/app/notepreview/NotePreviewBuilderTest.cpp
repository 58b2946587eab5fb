/*
 * Covers the preview card of a linked note from the parse to the click. Note text is parsed by a
 * SyncEngine, NotePreviewBuilder turns the items into sections, picks the section a fragment names
 * and cuts a short excerpt, and NotePreviewCardModel derives titles, labels and the open action
 * from the resulting NotePreviewData. The last tests run the same path through loadNotePreview()
 * and a ParsedNoteCache on a fake main loop.
 */
#include <gtest/gtest.h>

#include "app/notepreview/NotePreviewBuilder.h"
#include "app/notepreview/NotePreviewCardModel.h"
#include "app/rendered/rows/RowServices.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"

namespace kestrow::notepreview {
namespace {

using formatting::AttributedText;

const markup::PrefixMapping& mapping() {
  static const markup::PrefixMapping value = markup::PrefixMapping::defaultMapping();
  return value;
}

// The note's items as the vault's parse gives them.
struct ParsedText {
  // Both callbacks give null: these notes are parsed with no source of other notes and no link
  // resolver. The casts give the lambdas the pointer types as their return types.
  sync::SyncEngine engine{mapping(), [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
                          [] { return static_cast<resolution::NoteLinkResolving*>(nullptr); }};
  std::vector<ItemNodePtr> items;

  explicit ParsedText(std::u16string_view text) {
    const sync::SyncResult result =
        engine.syncSynchronous(u"Note", text, {}, markup::ParseFlags{}, std::nullopt);
    for (const ItemNodePtr& node : result.nodes.get()) {
      // Ignored nodes are left out, except those of type find; null pointers are skipped before
      // being read.
      if (node && (!node->isIgnored() || node->type() == markup::ItemType::find)) {
        items.push_back(node);
      }
    }
  }

  [[nodiscard]] std::vector<rendered::RenderedSectionPtr> sections() const {
    return NotePreviewBuilder::previewSections(items, mapping(), false, std::nullopt);
  }
};

std::optional<kf::Text> snippetText(std::u16string_view note,
                                    const std::optional<kf::Text>& fragment = std::nullopt) {
  const ParsedText parsed(note);
  auto [shown, heading] = NotePreviewBuilder::matchHeading(parsed.sections(), fragment);
  // The second argument says whether heading lines belong in the excerpt: yes for the whole note,
  // no once a heading was matched.
  auto snippet = NotePreviewBuilder::snippet(shown, !heading.has_value());
  if (!snippet) return std::nullopt;
  return snippet->text();
}

TEST(NotePreviewBuilder, MatchesHeadingsTrimmedComposedAndCaseless) {
  // "Café" written with a combining acute accent.
  const ParsedText parsed(u"# Intro\nhello\n# Cafe\u0301\n+ beans\n# Cafe\u0301\n+ later\n");
  const auto sections = parsed.sections();
  // The fragment differs from the heading in three ways: blanks around it, capital letters, and a
  // single code point for É where the note has e plus an accent. The match is found in spite of
  // them, and the heading comes back in the note's own spelling.
  auto [shown, heading] = NotePreviewBuilder::matchHeading(sections, kf::Text(u"  CAF\u00C9 "));
  ASSERT_TRUE(heading.has_value());
  EXPECT_EQ(*heading, u"Cafe\u0301");  // as written
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown.front()->id(), sections[1]->id());  // the first of two equal headings

  struct Case {
    std::optional<kf::Text> fragment;
  };
  // No fragment, a blank one and one that matches nothing have the same result: no heading, and as
  // many sections as went in.
  for (const Case& c : {Case{std::nullopt}, Case{kf::Text(u"  ")}, Case{kf::Text(u"Nowhere")}}) {
    auto [all, none] = NotePreviewBuilder::matchHeading(sections, c.fragment);
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(all.size(), sections.size());
  }
}

TEST(NotePreviewBuilder, UnmatchedFragmentPreviewsWholeNoteWithBoldHeadings) {
  const ParsedText parsed(u"# Goals\nship it\n");
  auto [shown, heading] = NotePreviewBuilder::matchHeading(parsed.sections(), kf::Text(u"Other"));
  const auto snippet = NotePreviewBuilder::snippet(shown, !heading.has_value());
  ASSERT_TRUE(snippet.has_value());
  EXPECT_EQ(snippet->text(), u"Goals\nship it");
  const auto& font = snippet->attributesAt(0).font;
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->weight, formatting::fontWeightBold);
  EXPECT_FALSE(snippet->attributesAt(snippet->length() - 1).font.has_value());
}

TEST(NotePreviewBuilder, MatchedHeadingShowsOnlyItsSectionWithoutHeadingLine) {
  // The lowercase fragment finds "Goals", so "first" under "Plan" is left out. The later "- c"
  // marks the task c as done instead of adding a line, and d would be a fourth line and is cut.
  EXPECT_EQ(snippetText(u"# Plan\nfirst\n# Goals\n+ a\n+ b\n+ c\n- c\n+ d\n", kf::Text(u"goals")),
            u"\u2610\u00A0a\n\u2610\u00A0b\n\u2611\u00A0c");
}

TEST(NotePreviewBuilder, NumberedMarkersRestartAfterBulletsAndHeadings) {
  EXPECT_EQ(snippetText(u"% a\n% b\n% c\n"), u"1.\u00A0a\n2.\u00A0b\n3.\u00A0c");
  // A bullet or a heading ends the run, so c is 1 again; in the unbroken run above it is 3.
  EXPECT_EQ(snippetText(u"% a\n* b\n% c\n"), u"1.\u00A0a\n\u2022\u00A0b\n1.\u00A0c");
  EXPECT_EQ(snippetText(u"% a\n# H\n% c\n"), u"1.\u00A0a\nH\n1.\u00A0c");
}

TEST(NotePreviewBuilder, CompletedTaskIsStruckThrough) {
  const ParsedText parsed(u"+ done\n- done\n");
  const auto snippet = NotePreviewBuilder::snippet(parsed.sections(), true);
  ASSERT_TRUE(snippet.has_value());
  EXPECT_EQ(snippet->text(), u"\u2611\u00A0done");
  EXPECT_FALSE(snippet->attributesAt(0).isStrikethrough);  // the marker
  EXPECT_TRUE(snippet->attributesAt(snippet->length() - 1).isStrikethrough);
}

TEST(NotePreviewBuilder, MediaAndRulesAloneGiveNoSnippet) {
  EXPECT_EQ(snippetText(u"@ photo.png\n~\n@ https://example.com/a.png\n"), std::nullopt);
  EXPECT_EQ(snippetText(u""), std::nullopt);
}

TEST(NotePreviewBuilder, AtMostThreeLines) {
  EXPECT_EQ(snippetText(u"one\ntwo\nthree\nfour\n"), u"one\ntwo\nthree");
}

TEST(NotePreviewBuilder, TrimmingKeepsAttributes) {
  AttributedText text(u" \n bold \t", {});
  // The range is start 3 and length 4. Two blanks and a line break come before "bold", so it
  // covers exactly those four letters, and index 0 of the trimmed text is the old index 3.
  text.setStrikethrough({3, 4}, true);
  const AttributedText trimmed = NotePreviewBuilder::trimmingWhitespace(text);
  EXPECT_EQ(trimmed.text(), u"bold");
  EXPECT_TRUE(trimmed.attributesAt(0).isStrikethrough);
  EXPECT_EQ(NotePreviewBuilder::trimmingWhitespace(AttributedText(u" \n ", {})).length(), 0);
}

TEST(NotePreviewData, SplitsTitleAndFolder) {
  const auto rooted = NotePreviewData::make(u"Plan", std::nullopt, std::nullopt, true);
  EXPECT_EQ(rooted.title, u"Plan");
  EXPECT_FALSE(rooted.folderPath.has_value());
  const auto nested =
      NotePreviewData::make(u"Work/Cafe\u0301/Pla\u0301n", std::nullopt, std::nullopt, true);
  // Title and folder are split at the last slash and composed: a plus a combining accent becomes
  // one á. vaultPath keeps the code points it was given.
  EXPECT_EQ(nested.title, u"Pl\u00E1n");
  EXPECT_EQ(nested.folderPath, kf::Text(u"Work/Caf\u00E9"));
  EXPECT_EQ(nested.vaultPath, u"Work/Cafe\u0301/Pla\u0301n");
}

// ---- The card's derived values and its open action.

TEST(NotePreviewCardModel, ScopesTitlesAndLabels) {
  struct Case {
    std::optional<kf::Text> fragment;
    std::optional<kf::Text> current;
    // Used when loaded is true; before that, data stays unset and the model has just the raw
    // fragment.
    std::optional<kf::Text> matched;
    bool loaded;
    HeadingScope scope;
    std::u16string title;
    std::u16string label;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, true, HeadingScope::none, u"Plan", u"Note: Plan"},
      {u"goals", u"Dir/Plan", u"Goals", true, HeadingScope::currentNote, u"Goals",
       u"Heading: Goals"},
      {u"goals", u"Other", u"Goals", true, HeadingScope::otherNote, u"Plan",
       u"Heading: Goals, in Plan"},
      // While loading the raw fragment stands in for the heading.
      {u"goals", u"Other", std::nullopt, false, HeadingScope::otherNote, u"Plan",
       u"Heading: goals, in Plan"},
      // A fragment that matched nothing is a plain note card.
      {u"nope", u"Other", std::nullopt, true, HeadingScope::none, u"Plan", u"Note: Plan"},
  };
  for (const Case& c : cases) {
    NotePreviewCardModel model{
        .vaultPath = u"Dir/Plan", .fragment = c.fragment, .currentNoteVaultPath = c.current};
    if (c.loaded) model.data = NotePreviewData::make(u"Dir/Plan", std::nullopt, c.matched, true);
    EXPECT_EQ(model.headingScope(), c.scope);
    EXPECT_EQ(model.displayTitle(), c.title);
    EXPECT_EQ(model.accessibilityText(), c.label);
  }
}

class CardOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this, so TearDown puts an empty one in its place before the fixture is
    // destroyed; otherwise a later card could call into a dead object.
    rendered::setInAppNavigationHandler(
        [this](const automation::InAppLinkAction& request) { requests.push_back(request); });
  }
  void TearDown() override { rendered::setInAppNavigationHandler({}); }
  std::vector<automation::InAppLinkAction> requests;
};

TEST_F(CardOpenTest, OpensNotesAtHeadingsAndCreatesMissingOnes) {
  NotePreviewCardModel model{.vaultPath = u"Dir/Plan", .fragment = u"Goals"};
  // No data has arrived yet, so the note is taken to exist and is opened at the heading. Once the
  // data says it does not exist, the same call asks to create the note, and the fragment is
  // dropped.
  model.open();
  model.data = NotePreviewData::make(u"Dir/Plan", std::nullopt, std::nullopt, false);
  model.open();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(
      requests[0],
      (automation::InAppLinkAction{automation::InAppLinkAction::OpenNote{"Dir/Plan", "Goals"}}));
  EXPECT_EQ(requests[1],
            (automation::InAppLinkAction{automation::InAppLinkAction::CreateNote{"Dir/Plan"}}));
}

// ---- Loading through the parsed-note cache.

class LoadTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock loop;
  // Read by the loader below when a path is asked for, so a test can fill it after the cache was
  // built.
  std::map<kf::Text, kf::Text> notes;

  std::shared_ptr<vault::ParsedNoteCache> cache = vault::ParsedNoteCache::create(
      8,
      [this](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
        const auto found = notes.find(path);
        if (found == notes.end()) co_return kf::unexpected(kf::FileReadError{.code = ENOENT});
        sync::SyncEngine engine(
            mapping(), [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
            [] { return static_cast<resolution::NoteLinkResolving*>(nullptr); });
        (void)engine.syncSynchronous(path, found->second, {}, markup::ParseFlags{}, std::nullopt);
        sync::ParsedNote parsed;
        // lastDoc() answers for the path synced just above, so the sync has to come first. The
        // engine itself ends with this coroutine.
        parsed.document = *engine.lastDoc(path);
        parsed.rawText = found->second;
        co_return parsed;
      },
      [](const kf::Text&) -> std::optional<kf::Date> { return std::nullopt; });

  NotePreviewData load(const kf::Text& path, std::optional<kf::Text> fragment,
                       NotePreviewSources sources) {
    auto slot = std::make_shared<std::optional<NotePreviewData>>();
    kf::spawnMain([slot, path, fragment, sources]() -> kf::Task<void> {
      *slot = co_await loadNotePreview(path, fragment, sources, false);
    });
    // Stops at the result or when turn() gives false, so a load that never finishes can end in the
    // failed check below and not in an endless loop.
    while (!*slot && kf::FakeMainLoopClock::turn()) {
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_TRUE(slot->has_value());
    return slot->value_or(NotePreviewData{});
  }
};

TEST_F(LoadTest, BuildsThePreviewOrReportsAMissingNote) {
  notes[u"Plan"] = u"# Goals\n+ a\n+ b\n+ c\n";
  const NotePreviewData found =
      load(u"Plan", kf::Text(u"Goals"), NotePreviewSources{.parsedNoteCache = cache});
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(found.matchedHeading, kf::Text(u"Goals"));
  ASSERT_TRUE(found.snippet.has_value());
  EXPECT_EQ(found.snippet->text(), u"\u2610\u00A0a\n\u2610\u00A0b\n\u2610\u00A0c");

  // The loader answers ENOENT for a path that is not in notes, and this arrives as exists being
  // false, with no snippet.
  const NotePreviewData missing =
      load(u"Gone", std::nullopt, NotePreviewSources{.parsedNoteCache = cache});
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.snippet.has_value());

  // Without a cache the note counts as existing and shows no excerpt.
  const NotePreviewData bare = load(u"Work/Plan", std::nullopt, NotePreviewSources{});
  EXPECT_TRUE(bare.exists);
  EXPECT_EQ(bare.folderPath, kf::Text(u"Work"));
  EXPECT_FALSE(bare.snippet.has_value());
}

}  // namespace
}  // namespace kestrow::notepreview
