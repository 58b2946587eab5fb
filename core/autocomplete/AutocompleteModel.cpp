/*
 * Maps trigger contexts to their coarse kinds, and kinds to and from text names. A context's kind
 * comes from the variant alternative it holds, and for fuzzy targets from the directive inside as
 * well. The name lookups share one table indexed by the enum's numeric value, so a move directive
 * yields kind 6, whose entry is "move".
 */
#include "core/autocomplete/AutocompleteModel.h"

#include "platform/base/Overloaded.h"

namespace kestrow::autocomplete {

namespace {

// Entries must stand in the enum's declaration order. A missing entry would still compile and
// leave an empty name at the end.
constexpr std::array<kf::TextView, triggerKindCount> triggerKindNames = {
    u"media",          u"inlineMediaEmbed", u"wikiLink",   u"directiveHeading",
    u"taskCompletion", u"removal",          u"move",       u"codeLanguage",
    u"timerMode",      u"mathAggregator",   u"mathSymbol", u"metadataKey",
    u"metadataValue",
};

}  // namespace

const std::array<TriggerKind, triggerKindCount>& allTriggerKinds() {
  static const std::array<TriggerKind, triggerKindCount> kinds = [] {
    std::array<TriggerKind, triggerKindCount> all{};
    // The cast relies on the enumerators running from 0 without gaps up to triggerKindCount - 1.
    for (std::size_t i = 0; i < triggerKindCount; ++i) all[i] = static_cast<TriggerKind>(i);
    return all;
  }();
  return kinds;
}

// Indexes without a bounds check, so `kind` must be a declared enumerator. The hash of TriggerKind
// goes through here too.
kf::TextView rawValue(TriggerKind kind) { return triggerKindNames[static_cast<std::size_t>(kind)]; }

std::optional<TriggerKind> triggerKindFromRawValue(kf::TextView raw) {
  for (std::size_t i = 0; i < triggerKindCount; ++i) {
    if (triggerKindNames[i] == raw) return static_cast<TriggerKind>(i);
  }
  return std::nullopt;
}

TriggerKind TriggerContext::kind() const {
  using T = TriggerContext;
  // The visitor has no catch-all, so a new alternative in Value fails to compile until it is given
  // a kind here.
  return std::visit(kf::Overloaded{
                        [](const T::Media&) { return TriggerKind::media; },
                        [](const T::WikiLink&) { return TriggerKind::wikiLink; },
                        [](const T::WikiLinkHeading&) { return TriggerKind::wikiLink; },
                        [](const T::InlineMediaEmbed&) { return TriggerKind::inlineMediaEmbed; },
                        [](const T::FuzzyTarget& target) {
                          switch (target.directive) {
                            case FuzzyDirective::completion:
                              return TriggerKind::taskCompletion;
                            case FuzzyDirective::removal:
                              return TriggerKind::removal;
                            case FuzzyDirective::move:
                              return TriggerKind::move;
                          }
                          // Reached only if `directive` holds a value outside its enumerators; the
                          // cases above return for each declared one.
                          return TriggerKind::taskCompletion;
                        },
                        [](const T::DirectiveHeading&) { return TriggerKind::directiveHeading; },
                        [](const T::CodeLanguage&) { return TriggerKind::codeLanguage; },
                        [](const T::TimerMode&) { return TriggerKind::timerMode; },
                        [](const T::TimerInstantNow&) { return TriggerKind::timerMode; },
                        [](const T::MathAggregator&) { return TriggerKind::mathAggregator; },
                        [](const T::MathSymbol&) { return TriggerKind::mathSymbol; },
                        [](const T::TableFormula&) { return TriggerKind::mathSymbol; },
                        [](const T::MetadataKey&) { return TriggerKind::metadataKey; },
                        [](const T::MetadataValue&) { return TriggerKind::metadataValue; },
                    },
                    value);
}

const kf::Text& TriggerContext::query() const {
  // The explicit reference return type matters: a deduced one would copy the text and leave the
  // caller a dangling reference. The result lives only as long as this context's current value.
  return std::visit([](const auto& payload) -> const kf::Text& { return payload.query; }, value);
}

kf::Range TriggerContext::replacementRange() const {
  return std::visit([](const auto& payload) { return payload.replacementRange; }, value);
}

}  // namespace kestrow::autocomplete
