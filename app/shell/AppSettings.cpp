/*
 * Maps stored Boolean settings to the autocomplete trigger kinds they turn on. The enabled set is
 * built from the store at each call, so a changed setting shows in the next result and not in a
 * set already returned.
 */
#include "app/shell/AppSettings.h"

#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"

namespace kestrow::shell {

using autocomplete::TriggerKind;

const AutocompleteSwitch (&autocompleteSwitches())[10] {
  // An entry that leaves out its count gets 1 from the struct, and its second slot is then never
  // read. An entry with two kinds must give 2, or the second would be ignored.
  static const AutocompleteSwitch switches[10] = {
      {"autocompleteMedia", {TriggerKind::media, TriggerKind::inlineMediaEmbed}, 2},
      {"autocompleteTaskCompletion", {TriggerKind::taskCompletion}},
      {"autocompleteRemoval", {TriggerKind::removal}},
      {"autocompleteMove", {TriggerKind::move}},
      {"autocompleteCodeLanguage", {TriggerKind::codeLanguage}},
      {"autocompleteMathAggregator", {TriggerKind::mathAggregator}},
      {"autocompleteMathSymbol", {TriggerKind::mathSymbol}},
      {"autocompleteWikiLink", {TriggerKind::wikiLink}},
      {"autocompleteMetadataKey", {TriggerKind::metadataKey}},
      {"autocompleteMetadataValue", {TriggerKind::metadataValue}},
  };
  return switches;
}

std::set<TriggerKind> autocompleteEnabledKinds(const kf::Defaults& defaults) {
  std::set<TriggerKind> kinds = {TriggerKind::directiveHeading, TriggerKind::timerMode};
  for (const AutocompleteSwitch& entry : autocompleteSwitches()) {
    if (!defaults.storedBool(entry.key).value_or(true)) continue;
    for (int index = 0; index < entry.kindCount; ++index) kinds.insert(entry.kinds[index]);
  }
  return kinds;
}

}  // namespace kestrow::shell
