/*
 * Sets up the autocomplete controller with its suggestion sources and every trigger kind enabled,
 * and builds engines that ask the shared editor state for the disabled prefixes.
 */
#include "app/editor/assist/AutocompleteController.h"

#include "app/editor/assist/SharedEditorState.h"
#include "platform/base/Calendar.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor::assist {

namespace {

AutocompleteController::Kinds everyKind() {
  const auto& all = autocomplete::allTriggerKinds();
  return {all.begin(), all.end()};
}

}  // namespace

AutocompleteController::AutocompleteController(autocomplete::AutocompleteEngine engine,
                                               MediaSource::VaultURLProvider vaultURLProvider,
                                               const kf::Clock& clock)
    // The inserted instant is read as a Gregorian date by timer lines, whatever calendar the
    // user's locale prefers.
    : timerInstantNowSource(
          [&clock] {
            // The clock is captured by reference and the media source also keeps its address, so
            // it must outlive the controller. Asking for the instant off the main thread trips
            // this assertion.
            kf::assertMain();
            return clock.now();
          },
          kf::Calendar::gregorian()),
      mediaSource(std::move(vaultURLProvider), clock),
      enabledKinds_(everyKind()),
      engine_(std::move(engine)) {}

autocomplete::AutocompleteEngine makeAutocompleteEngine(markup::PrefixMapping prefixMapping) {
  return {std::move(prefixMapping), [] { return loadDisabledPrefixes(); }};
}

}  // namespace kestrow::editor::assist
