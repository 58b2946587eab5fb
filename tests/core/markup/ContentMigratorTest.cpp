/*
 * Checks how notes that use the legacy question and looping-timer prefixes are rewritten, and
 * which prefix mapping and callout store come back with the text. `migrateQuestions` and
 * `migrateLoopingTimers` each run one rule set, while a `ContentMigrator` runs a list of them in
 * order and returns one combined result. A run gives either a full result or an error, never a
 * partly changed note. Most tests start from the default mapping, in which both legacy prefixes
 * are free, and alter a copy where they need a conflict or a gap.
 */
#include <gtest/gtest.h>

#include "core/markup/ContentMigrator.h"

namespace {

namespace markup = kestrow::markup;
using markup::CalloutDefinition;
using markup::CalloutStore;
using markup::ContentMigrationError;
using markup::ContentMigrator;
using markup::ItemType;
using markup::LoopingTimerMigrationRuleSet;
using markup::PrefixMapping;
using markup::QuestionMigrationRuleSet;
using markup::QuestionMigrationTarget;

const PrefixMapping& defaults() { return PrefixMapping::defaultMapping(); }

// `legacy` is the old question callout whose look the callout target carries over. Left out, the
// migrator falls back to a look of its own.
QuestionMigrationRuleSet questions(QuestionMigrationTarget target,
                                   std::optional<CalloutDefinition> legacy = std::nullopt) {
  return {.target = target, .legacyPrefix = u"?", .legacyQuestionCallout = std::move(legacy)};
}

const LoopingTimerMigrationRuleSet loopingTimers{.legacyPrefix = u";"};

// Entries are keyed by the type's raw value, so erasing that key gives a mapping in which the type
// has no prefix at all. This is how the tests reach the errors about an unavailable target prefix.
PrefixMapping without(ItemType type) {
  PrefixMapping::Entries entries = defaults().mapping();
  entries.erase(kf::Text(markup::rawValue(type)));
  return PrefixMapping(entries);
}

TEST(ContentMigrator, rewritesQuestionLinesIntoPlainTextOrHighlights) {
  const kf::Text note = u"? What now\n  ? indented\n?  two\n??\ninside\n??\n+ task ? kept\nplain ?";
  struct Case {
    QuestionMigrationTarget target;
    kf::TextView content;
    int64_t count;
  };
  const Case cases[] = {
      {QuestionMigrationTarget::plain,
       u"What now\n  indented\n two\ninside\n+ task ? kept\nplain ?", 5},
      {QuestionMigrationTarget::highlight,
       u"! What now\n  ! indented\n!  two\n!!\ninside\n!!\n+ task ? kept\nplain ?", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.target)));
    const auto result =
        ContentMigrator::migrateQuestions(note, questions(c.target), defaults(), CalloutStore());
    ASSERT_TRUE(result.has_value()) << kf::toUtf8(result.error().localizedDescription());
    EXPECT_EQ(result->content, c.content);
    EXPECT_EQ(result->changedLineCount, c.count);
    // Neither target needs a new callout, so the mapping and the store must come back as they went
    // in.
    EXPECT_EQ(result->updatedPrefixMapping, defaults());
    EXPECT_EQ(result->updatedCalloutStore, CalloutStore());
  }
}

TEST(ContentMigrator, highlightTargetNeedsAHighlightPrefixOnlyWhenAQuestionIsRewritten) {
  const PrefixMapping mapping = without(ItemType::highlight);
  // One question line is enough to fail the whole call, because there is no prefix to write in
  // place of its `?`.
  const auto failed = ContentMigrator::migrateQuestions(
      u"+ task\n? why", questions(QuestionMigrationTarget::highlight), mapping, CalloutStore());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            (ContentMigrationError{.kind = ContentMigrationError::Kind::unavailableTargetPrefix,
                                   .itemType = ItemType::highlight}));
  EXPECT_EQ(failed.error().localizedDescription(),
            u"Migration target highlight has no configured prefix.");
  // The same mapping is accepted when no line needs the missing prefix, so the check depends on
  // the note's text.
  const auto fine = ContentMigrator::migrateQuestions(u"+ task\nno questions",
                                                      questions(QuestionMigrationTarget::highlight),
                                                      mapping, CalloutStore());
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->content, u"+ task\nno questions");
  EXPECT_FALSE(fine->hasChanges());
}

TEST(ContentMigrator, calloutTargetKeepsTheTextAndAddsTheQuestionCallout) {
  const CalloutDefinition legacy{.id = u"q",
                                 .name = u"",
                                 .icon = u"star",
                                 .paletteColorId = u"teal",
                                 .fontWeight = u"medium",
                                 .isItalic = false,
                                 .isBuiltIn = true};
  // This target leaves the text alone and gives `?` a new meaning instead: it becomes the prefix
  // of the custom callout `question`. That is why the changed line count is 0 although the mapping
  // and the store both change.
  const kf::Text note = u"? why\n??\nin\n??";
  const auto result =
      ContentMigrator::migrateQuestions(note, questions(QuestionMigrationTarget::callout, legacy),
                                        defaults(), CalloutStore::defaultStore());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->content, note);
  EXPECT_EQ(result->changedLineCount, 0);
  EXPECT_EQ(result->updatedPrefixMapping.calloutPrefix(u"question"), kf::Text(u"?"));
  // Icon, colour, weight and italics come from the legacy definition. The id `q` is replaced by
  // `question`, the empty name by `Question`, and the built-in flag is cleared; a built-in
  // `question` would be dropped when the store is next decoded from its raw value.
  EXPECT_EQ(result->updatedCalloutStore.definitionForId(u"question"),
            (CalloutDefinition{.id = u"question",
                               .name = u"Question",
                               .icon = u"star",
                               .paletteColorId = u"teal",
                               .fontWeight = u"medium",
                               .isItalic = false,
                               .isBuiltIn = false}));
  // The two built-ins plus the added question callout.
  EXPECT_EQ(result->updatedCalloutStore.definitions().size(), 3u);

  // Run again on its own output: the prefix already belongs to "question" and the store already
  // holds it, so nothing changes.
  const auto again =
      ContentMigrator::migrateQuestions(note, questions(QuestionMigrationTarget::callout),
                                        result->updatedPrefixMapping, result->updatedCalloutStore);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *result);
  EXPECT_EQ(ContentMigrator::successorDefinition(std::nullopt),
            (CalloutDefinition{.id = u"question",
                               .name = u"Question",
                               .icon = u"questionmark.circle.fill",
                               .paletteColorId = u"purple",
                               .fontWeight = u"regular",
                               .isItalic = true,
                               .isBuiltIn = false}));
}

// A legacy prefix that still has an owner would make old and new lines impossible to tell apart.
// The note is just `x` in each case, so the refusal comes from the mapping and not from the text.
TEST(ContentMigrator, refusesLegacyPrefixesAlreadyInUse) {
  PrefixMapping taskOwnsIt = defaults();
  ASSERT_TRUE(taskOwnsIt.setPrefixForType(u"?", ItemType::task));
  PrefixMapping calloutOwnsIt = defaults();
  ASSERT_TRUE(calloutOwnsIt.setCalloutPrefix(u"?", u"warn"));
  struct Case {
    const char* name;
    kf::Expected<markup::ContentMigrationResult, ContentMigrationError> result;
    kf::TextView description;
  };
  // The owner decides: `?` held by `warn` is refused, while `?` held by `question` is accepted, as
  // the repeated run above shows. The timer's own `:` is refused too, although timers are what
  // this migration writes. For `a` there is no owner to name, so the message ends early.
  const Case cases[] = {
      {"task",
       ContentMigrator::migrateQuestions(u"x", questions(QuestionMigrationTarget::plain),
                                         taskOwnsIt, CalloutStore()),
       u"Legacy question prefix '?' is already assigned to task."},
      {"custom callout",
       ContentMigrator::migrateQuestions(u"x", questions(QuestionMigrationTarget::callout),
                                         calloutOwnsIt, CalloutStore()),
       u"Legacy question prefix '?' is already assigned to custom callout 'warn'."},
      {"timer prefix",
       ContentMigrator::migrateLoopingTimers(u"x", {.legacyPrefix = u":"}, defaults(),
                                             CalloutStore()),
       u"Legacy looping-timer prefix ':' is already assigned to timer."},
      {"another type",
       ContentMigrator::migrateLoopingTimers(u"x", {.legacyPrefix = u"+"}, defaults(),
                                             CalloutStore()),
       u"Legacy looping-timer prefix '+' is already assigned to task."},
      {"not a prefix character",
       ContentMigrator::migrateQuestions(u"x", {.legacyPrefix = u"a"}, defaults(), CalloutStore()),
       u"Legacy question prefix 'a' is already assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().localizedDescription(), c.description);
  }
}

TEST(ContentMigrator, rewritesLoopingTimersIntoRepeatingTimers) {
  struct Case {
    kf::TextView before;
    kf::TextView after;
    // Counts changed lines, not replacements: the line with two rewritten inline timers counts
    // once.
    int64_t count;
  };
  // The marker must be followed by a space or, for a block, be doubled, so `;25m` and `{;5m}`
  // stay. In a block the opener gains the `repeat` hint and keeps its name, the closer becomes a
  // bare `::`, and the body is untouched, which makes two changed lines. Text between backticks is
  // kept, as is a line that opens with a backtick and a space.
  const Case cases[] = {
      {u"; 25m", u":repeat 25m", 1},
      {u"  ; 5m", u"  :repeat 5m", 1},
      {u";25m", u";25m", 0},
      {u";; Pomodoro\n25m\n5m\n;;", u"::repeat Pomodoro\n25m\n5m\n::", 2},
      {u";;\n25m\n;;", u"::repeat\n25m\n::", 2},
      {u"{; 25m}", u"{:repeat 25m}", 1},
      {u"* work {; 25m} then {; 5m} and {;5m}", u"* work {:repeat 25m} then {:repeat 5m} and {;5m}",
       1},
      {u"+ `{; 25m}` in code, {: 5m} already new", u"+ `{; 25m}` in code, {: 5m} already new", 0},
      {u"` {; 25m}", u"` {; 25m}", 0},
      {u"+ a\n\n# b {; 1h}", u"+ a\n\n# b {:repeat 1h}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.before));
    const auto result =
        ContentMigrator::migrateLoopingTimers(c.before, loopingTimers, defaults(), CalloutStore());
    ASSERT_TRUE(result.has_value()) << kf::toUtf8(result.error().localizedDescription());
    EXPECT_EQ(result->content, c.after);
    EXPECT_EQ(result->changedLineCount, c.count);
    EXPECT_EQ(result->updatedPrefixMapping, defaults());
  }
}

// Unlike the highlight target, the timer prefix is required up front: this note holds no looping
// timer and the call still fails.
TEST(ContentMigrator, loopingTimersNeedATimerPrefix) {
  const auto result = ContentMigrator::migrateLoopingTimers(
      u"plain", loopingTimers, without(ItemType::timer), CalloutStore());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ContentMigrationError::Kind::unavailableTargetPrefix);
  EXPECT_EQ(result.error().itemType, ItemType::timer);
}

TEST(ContentMigrator, runsItsRuleSetsInOrderAndAddsTheirCounts) {
  const ContentMigrator migrator{
      .ruleSets = {questions(QuestionMigrationTarget::callout), loopingTimers}};
  // The question pass changes no line and the timer pass changes two, so the sum is 2. The callout
  // prefix added by the first pass must still be in the final mapping after the second.
  const auto result = migrator.migrate(u"? why\n; 25m\n* {; 5m}", defaults(), CalloutStore());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->content, u"? why\n:repeat 25m\n* {:repeat 5m}");
  EXPECT_EQ(result->changedLineCount, 2);
  EXPECT_EQ(result->updatedPrefixMapping.calloutPrefix(u"question"), kf::Text(u"?"));
  EXPECT_TRUE(result->updatedCalloutStore.definitionForId(u"question").has_value());

  const ContentMigrator plainThenHighlight{
      .ruleSets = {questions(QuestionMigrationTarget::plain), loopingTimers}};
  // One line from each pass: `? a` loses its marker, then `; 1m` is rewritten in the text the
  // first pass left.
  const auto both = plainThenHighlight.migrate(u"? a\n; 1m", defaults(), CalloutStore());
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->content, u"a\n:repeat 1m");
  EXPECT_EQ(both->changedLineCount, 2);

  // An error in a later pass discards the earlier passes' work.
  const ContentMigrator failing{.ruleSets = {loopingTimers, LoopingTimerMigrationRuleSet{u":"}}};
  // The first rule set could rewrite `; 1m` by itself; the second names `:`, which already belongs
  // to the timer, and so fails the run.
  EXPECT_FALSE(failing.migrate(u"; 1m", defaults(), CalloutStore()).has_value());

  // With no rule sets the note passes through unchanged and counts as a success, even though it
  // holds a question line.
  const auto nothing = ContentMigrator{}.migrate(u"? a", defaults(), CalloutStore());
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(nothing->content, u"? a");
  EXPECT_FALSE(nothing->hasChanges());
}

// Raw values match exactly, case included: `Callout` is not read as `callout`.
TEST(QuestionMigrationTarget, readsItsRawValues) {
  EXPECT_EQ(markup::questionMigrationTargetFromRawValue(u"highlight"),
            QuestionMigrationTarget::highlight);
  EXPECT_EQ(markup::questionMigrationTargetFromRawValue(u"Callout"), std::nullopt);
}

}  // namespace
