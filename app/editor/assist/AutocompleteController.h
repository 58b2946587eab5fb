#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/editor/assist/MediaSource.h"
#include "app/editor/assist/SuggestionSources.h"
#include "core/autocomplete/AutocompleteEngine.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/CodeLanguageSource.h"
#include "core/autocomplete/MathAggregatorSource.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "core/autocomplete/ReservedKeySource.h"
#include "core/autocomplete/TimerSources.h"
#include "platform/base/Observable.h"

namespace kestrow::editor::assist {

// Where the suggestion list is anchored, in the editor's coordinates.
struct AnchorRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const AnchorRect&) const = default;
};

// The editor's autocomplete state: the engine for the current prefix mapping, the suggestion
// sources and the trigger kinds the user enabled. Replaced as a whole when the prefix mapping
// changes. Main thread only.
class AutocompleteController {
 public:
  using Kinds = std::set<autocomplete::TriggerKind>;

  AutocompleteController(autocomplete::AutocompleteEngine engine,
                         MediaSource::VaultURLProvider vaultURLProvider,
                         const kf::Clock& clock = kf::systemClock());

  AutocompleteController(const AutocompleteController&) = delete;
  AutocompleteController& operator=(const AutocompleteController&) = delete;

  // Stores `kinds`; observers hear of it only when the set differs from the current one.
  void setEnabledKinds(Kinds kinds) { enabledKinds_.set(std::move(kinds)); }
  [[nodiscard]] const Kinds& enabledKinds() const { return enabledKinds_.get(); }
  [[nodiscard]] sigc::signal<void()>& enabledKindsChanged() { return enabledKinds_.changed(); }

  // Observed state of the open suggestion list.
  kf::Property<std::optional<autocomplete::TriggerContext>> context;
  kf::Property<std::vector<autocomplete::Suggestion>> suggestions;
  kf::Property<int64_t> selectedIndex{0};
  kf::Property<AnchorRect> anchorRect;
  kf::Property<std::optional<int64_t>> suppressedUntilCaretLeaves;

  [[nodiscard]] const autocomplete::AutocompleteEngine& engine() const { return engine_; }

  FuzzyTargetSource fuzzyTargetSource;
  autocomplete::CodeLanguageSource codeLanguageSource;
  autocomplete::TimerModeSource timerModeSource;
  autocomplete::TimerInstantNowSource timerInstantNowSource;
  autocomplete::MathAggregatorSource mathAggregatorSource;
  autocomplete::MathSymbolSource mathSymbolSource;
  autocomplete::ReservedKeySource reservedKeySource;
  autocomplete::EnumValueSource enumValueSource;
  MediaSource mediaSource;

 private:
  kf::Property<Kinds> enabledKinds_;
  autocomplete::AutocompleteEngine engine_;
};

// The engine the editor builds for `prefixMapping`: its locked types are the user's disabled
// prefixes, read again on every detection.
[[nodiscard]] autocomplete::AutocompleteEngine makeAutocompleteEngine(
    markup::PrefixMapping prefixMapping);

}  // namespace kestrow::editor::assist
