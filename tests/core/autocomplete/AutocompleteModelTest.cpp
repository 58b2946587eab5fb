/*
 * Checks the plain values that carry a completion: a TriggerContext describes what was found at
 * the caret, a Suggestion what can be inserted. A context holds one of several alternatives and
 * answers kind, query and replacementRange for whichever it holds. The tests fix the step from
 * alternative to kind, the names that kinds are written as and read back from, and equality,
 * including that of optional fields.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/autocomplete/AutocompleteModel.h"

namespace kestrow::autocomplete {
namespace {

using markup::DirectiveScope;
using markup::ItemType;
using T = TriggerContext;

// Neither at 0 nor empty, so an accessor that returned a zeroed range would be noticed.
constexpr kf::Range range{.location = 3, .length = 2};

TEST(AutocompleteModel, triggerKindsFollowTheFixedMapping) {
  struct Case {
    TriggerContext context;
    TriggerKind kind;
  };
  // Fourteen alternatives lead to thirteen kinds. The two wiki link forms share a kind, as do the
  // two timer forms, and TableFormula shares one with MathSymbol. FuzzyTarget goes the other way
  // and splits into three kinds by its directive.
  const std::vector<Case> cases{
      {T{T::Media{u"q", range}}, TriggerKind::media},
      {T{T::WikiLink{u"q", range, true}}, TriggerKind::wikiLink},
      {T{T::WikiLinkHeading{u"N", u"q", range, false}}, TriggerKind::wikiLink},
      {T{T::InlineMediaEmbed{u"q", range, true}}, TriggerKind::inlineMediaEmbed},
      {T{T::FuzzyTarget{FuzzyDirective::completion, {}, DirectiveScope::item, u"q", range}},
       TriggerKind::taskCompletion},
      {T{T::FuzzyTarget{FuzzyDirective::removal, ItemType::task, DirectiveScope::item, u"q",
                        range}},
       TriggerKind::removal},
      {T{T::FuzzyTarget{FuzzyDirective::move, ItemType::task, DirectiveScope::block, u"q", range}},
       TriggerKind::move},
      {T{T::DirectiveHeading{DirectiveHeadingClause::location, u"q", range}},
       TriggerKind::directiveHeading},
      {T{T::CodeLanguage{u"q", range}}, TriggerKind::codeLanguage},
      {T{T::TimerMode{u"q", range}}, TriggerKind::timerMode},
      {T{T::TimerInstantNow{u"q", range}}, TriggerKind::timerMode},
      {T{T::MathAggregator{u"q", range}}, TriggerKind::mathAggregator},
      {T{T::MathSymbol{u"q", range}}, TriggerKind::mathSymbol},
      {T{T::TableFormula{TableFormulaCompletionTarget::rowKey, u"q", range, 4}},
       TriggerKind::mathSymbol},
      {T{T::MetadataKey{u"q", range}}, TriggerKind::metadataKey},
      {T{T::MetadataValue{u"priority", u"q", range}}, TriggerKind::metadataValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context.value.index());
    EXPECT_EQ(c.context.kind(), c.kind);
    EXPECT_EQ(c.context.query(), u"q");
    EXPECT_EQ(c.context.replacementRange(), range);
  }
}

TEST(AutocompleteModel, triggerKindRawValuesAreExact) {
  const auto& all = allTriggerKinds();
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all.front(), TriggerKind::media);
  EXPECT_EQ(all.back(), TriggerKind::metadataValue);
  std::unordered_set<TriggerKind> seen;
  for (const auto kind : all) {
    EXPECT_EQ(triggerKindFromRawValue(rawValue(kind)), kind);
    seen.insert(kind);
  }
  // A kind listed twice in place of another would leave the list at 13 entries but make this set
  // smaller.
  EXPECT_EQ(seen.size(), 13u);
  EXPECT_EQ(triggerKindFromRawValue(u"taskCompletion"), TriggerKind::taskCompletion);
  // Names match exactly: different case, a hyphen or a trailing blank gives an empty result, not a
  // nearby kind.
  for (const kf::TextView other : {u"TaskCompletion", u"task-completion", u"", u"media "}) {
    EXPECT_FALSE(triggerKindFromRawValue(other)) << kf::toUtf8(other);
  }
}

TEST(AutocompleteModel, equalityComparesEveryPayloadField) {
  const auto target = [](std::optional<ItemType> filter, DirectiveScope scope) {
    return T{T::FuzzyTarget{FuzzyDirective::removal, filter, scope, u"q", range}};
  };
  // No filter is a different value from a filter that names a type.
  EXPECT_NE(target(std::nullopt, DirectiveScope::item),
            target(ItemType::task, DirectiveScope::item));
  EXPECT_NE(target(ItemType::task, DirectiveScope::item),
            target(ItemType::task, DirectiveScope::block));
  EXPECT_EQ(target(ItemType::task, DirectiveScope::item),
            target(ItemType::task, DirectiveScope::item));
  // Same fields, different cases.
  EXPECT_NE((T{T::MathSymbol{u"q", range}}), (T{T::MathAggregator{u"q", range}}));
  // The extra parentheses are needed because the preprocessor splits macro arguments at commas
  // inside braces.
  EXPECT_NE((T{T::WikiLink{u"q", range, true}}), (T{T::WikiLink{u"q", range, false}}));

  const auto suggestion = [](std::optional<kf::Text> secondary, SuggestionKind kind) {
    return Suggestion{u"insert", u"label", std::move(secondary), std::move(kind), 1.5};
  };
  const SuggestionKind noteLink{SuggestionKind::NoteLink{}};
  // A missing secondary text and an empty one are different values, so equality must not treat
  // nullopt as u"".
  EXPECT_NE(suggestion(std::nullopt, noteLink), suggestion(u"", noteLink));
  EXPECT_EQ(suggestion(u"", noteLink), suggestion(u"", noteLink));
  EXPECT_NE(suggestion(std::nullopt, noteLink),
            suggestion(std::nullopt, SuggestionKind{SuggestionKind::CodeLanguage{}}));

  const auto media = [](std::optional<kf::Text> thumbnail) {
    return SuggestionKind{SuggestionKind::Media{std::move(thumbnail)}};
  };
  // A thumbnail takes part in equality both by being present and by its text.
  EXPECT_EQ(media(std::nullopt), media(std::nullopt));
  EXPECT_EQ(media(u"a.png"), media(u"a.png"));
  EXPECT_NE(media(std::nullopt), media(u"a.png"));
  EXPECT_NE(media(u"a.png"), media(u"b.png"));
  EXPECT_NE((SuggestionKind{SuggestionKind::FuzzyTarget{ItemType::task}}),
            (SuggestionKind{SuggestionKind::FuzzyTarget{ItemType::heading}}));
}

}  // namespace
}  // namespace kestrow::autocomplete
