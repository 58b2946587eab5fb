// The Squash Note command: the open note's resolved directives written into its text.

#include <optional>
#include <string_view>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Squash.h"
#include "app/editor/TextEquivalence.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/VaultManager.h"
#include "core/document/DocumentNode.h"
#include "core/markup/TableFormat.h"
#include "core/resolution/squash/SquashPlanner.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

namespace Resolver = assist::AppFindReplaceResolver;
namespace SquashPlanner = resolution::SquashPlanner;

constexpr std::string_view smartTypographyKey = "smartTypography";

// The user's smart-typography setting when it is stored as a Boolean; on otherwise.
bool storedSmartTypography() {
  const auto value = shortcuts::appUserDefaults().object(smartTypographyKey);
  if (!value) return true;
  const bool* stored = value->getIf<bool>();
  return stored == nullptr || *stored;
}

}  // namespace

kf::Task<bool> EditorViewModel::squashNote() {
  kf::assertMain();
  if (!noteVaultPath.get()) co_return false;
  // Suspends in the resync; the caller may hold the model only weakly.
  const auto self = shared_from_this();
  const kf::Text path = *noteVaultPath.get();
  std::optional<RenderSettingsSnapshot> snapshot;
  if (const auto settings = renderSettings.lock()) snapshot = RenderSettingsSnapshot::of(*settings);

  co_await resync();
  // The only suspension: from here on the text that is synced and planned is the text replaced.
  // A note opened meanwhile is not the note the user asked to squash.
  if (!noteVaultPath.get() || !CanonicallyEqual{}(*noteVaultPath.get(), path)) co_return false;

  markup::ParseFlags flags{};
  if (deps.get() && deps.get()->parseSettings) flags = deps.get()->parseSettings->flags();
  const kf::Text current = text.get();
  const markup::ItemTypeSet disabled =
      disabledPrefixes ? disabledPrefixes() : markup::ItemTypeSet{};
  const std::shared_ptr<sync::SyncEngine> engine =
      syncEngineParsingUnder(ParseSettingsKey{.disabledPrefixes = disabled, .flags = flags});
  std::optional<uint64_t> sequence;
  if (const auto publisher = cachedPublisher.get().lock()) sequence = publisher->currentSequence();
  liveTreeWillChange(path);
  const sync::SyncResult result = engine->syncSynchronous(path, current, disabled, flags, sequence);
  co_return squashSyncedText(result, path, current, snapshot ? &*snapshot : nullptr);
}

bool EditorViewModel::squashSyncedText(const sync::SyncResult& result, const kf::Text& path,
                                       const kf::Text& syncedText,
                                       const RenderSettingsSnapshot* snapshot) {
  kf::assertMain();
  // Nothing of this run reaches the page's services: the next delivery covers it.
  carriedTouched_.formUnion(result.touched);
  requiresNoteLinkWalkOnNextDelivery_ = true;
  keptScan_.forget();
  if (!result.document || result.document->isDirty()) return false;
  // The page may show edits the view model has not taken in yet (a catch-up that gave up):
  // replacing the page's text with a squash of the older text would lose them.
  if (const auto publisher = cachedPublisher.get().lock();
      publisher && publisher->currentSharedText() != syncedText) {
    return false;
  }

  markup::ParseFlags flags{};
  if (deps.get() && deps.get()->parseSettings) flags = deps.get()->parseSettings->flags();
  const SquashPlanner::FootnoteOrdinalsByLine ordinals =
      squash::footnoteOrdinalsByLine(*result.document, result.footnotePairs);

  Resolver::Options options;
  options.smartTypography = snapshot ? snapshot->smartTypography : storedSmartTypography();
  const std::shared_ptr<LocaleSettingsSource> locale =
      localeSettings ? localeSettings : makeSharedLocaleSettingsSource();
  options.locale = locale->typographyLocale();
  options.inlineFormattingDisabled =
      snapshot ? snapshot->inlineFormattingDisabled : flags.inlineFormattingDisabled;
  options.prefixMapping = prefixMapping.get();
  options.lockedTypes = disabledPrefixes ? disabledPrefixes() : markup::ItemTypeSet{};
  options.blocksDisabled = flags.blocksDisabled;
  options.projection = Resolver::Projection::renderedRow;
  if (deps.get() && deps.get()->vaultManager)
    options.vaultURL = deps.get()->vaultManager->vaultURL();
  options.allowRemoteMedia = snapshot ? snapshot->allowRemoteMedia : allowRemoteMedia();
  options.timerNow = clock_->now();
  options.mediaPictures = inlineMediaPictures;
  const markup::TableFormat tableFormat =
      snapshot ? snapshot->defaultTableFormat
               : rendered::RenderSettings::readDefaultTableFormat(shortcuts::appUserDefaults());

  const SquashPlanner::Plan plan = SquashPlanner::plan(
      *result.document, syncedText,
      SquashPlanner::PlanSettings{.prefixMapping = prefixMapping.get(),
                                  .inlineFormattingDisabled = flags.inlineFormattingDisabled,
                                  .defaultTableFormat = tableFormat,
                                  .footnoteOrdinals = ordinals},
      squash::makeResolveCallback(squash::ResolveInputs{.prefixMapping = prefixMapping.get(),
                                                        .disabledPrefixes = options.lockedTypes,
                                                        .flags = flags,
                                                        .notePath = path,
                                                        .sessionState = sessionState.get(),
                                                        .options = std::move(options)}));
  if (plan.isEmpty()) return false;
  const kf::Text squashed = SquashPlanner::apply(plan, syncedText);
  if (squashed == syncedText) return false;
  replaceWholeText(squashed);
  return true;
}

void EditorViewModel::replaceWholeText(const kf::Text& newText) {
  kf::assertMain();
  if (CanonicallyEqual{}(newText, text.get())) return;
  const auto host = bridgeHost.get().lock();
  const auto translator = host ? host->translator() : nullptr;
  if (!translator) {
    setText(newText);
    return;
  }
  EditorPageServices& services = host->services();
  services.resetSpelling();
  services.resetMediaValidity();
  services.resetAutocomplete();
  // Media paths of the new text came with a replaced document, not from typing.
  services.resetMediaReferences();
  translator->setDoc(newText);
  // The model holds the new text at once rather than when the edit stream is next read: a flush
  // right after (a quit just after a rename rewrote the open note's links) saves it. The stream's
  // events up to the replacement then find the text already read.
  const kf::SharedText published = translator->currentSharedText();
  const CommonEnds ends = CanonicallyEqual::commonEnds(text.shared(), published, {});
  setPublishedText(published, ends, translator->currentSequence() - 1);
}

}  // namespace kestrow::editor
