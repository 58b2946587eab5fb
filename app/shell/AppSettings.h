#pragma once

#include <set>
#include <string_view>

#include "core/autocomplete/AutocompleteModel.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::markup {
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::shell {

// The autocomplete switches the whole application reads, each a Boolean setting that is on
// unless stored off, with the trigger kinds it enables.
struct AutocompleteSwitch {
  std::string_view key;
  autocomplete::TriggerKind kinds[2];
  int kindCount = 1;
};

// The ten switches, from "autocompleteMedia" to "autocompleteMetadataValue".
[[nodiscard]] const AutocompleteSwitch (&autocompleteSwitches())[10];

// The trigger kinds the editor may offer: the heading and timer-mode kinds always, and the
// kinds of every switch that reads true in `defaults`.
[[nodiscard]] std::set<autocomplete::TriggerKind> autocompleteEnabledKinds(
    const kf::Defaults& defaults);

}  // namespace kestrow::shell
