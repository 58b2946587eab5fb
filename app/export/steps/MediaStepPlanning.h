#pragma once

#include <functional>
#include <optional>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/steps/ExportStep.h"
#include "app/export/urls/OneShotURLExport.h"
#include "app/export/urls/StepURLBuilders.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

class KeychainService;
class URLSchemeExportManager;

// What sending a note to Bear or Ulysses uses.
struct MediaStepPorts {
  // The chain's manager; nullptr: the shared one.
  URLSchemeExportManager* manager = nullptr;
  // Where the Ulysses access token is kept; nullptr: no token.
  KeychainService* keychain = nullptr;
  // The single-URL export of a note that needs no chain; unset: checkURLLengthOrFallBack.
  std::function<kf::Task<ExportResult>(
      kf::Text title, kf::Text text, ExportDestination destination, markup::MetadataValues metadata,
      DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops)>
      oneShot;
};

// The note's tags as a Ulysses keywords step, when the export goes to Ulysses, the note has tags
// and a non-empty token is stored for the destination.
[[nodiscard]] std::optional<UlyssesKeywordsStep> ulyssesKeywordStep(
    bool isUlysses, const markup::MetadataValues& metadata, const ExportDestination& destination,
    KeychainService* keychain);

// Sends a note to Bear or Ulysses: a note with local media (or, for Ulysses, keywords to set)
// goes as a chain of steps, any other as one URL. Media left out are reported through
// `onMediaDrops` once, also when there are none. Success once the first URL was handed over;
// a failure carries the one-shot export's or the opener's text ("Bear is not installed"), or
// no text when the chain could not be formed. Main thread.
[[nodiscard]] kf::Task<ExportResult> planMediaSteps(
    kf::Text title, kf::Text markdown, ExportAppConfig config, ExportDestination destination,
    markup::MetadataValues metadata, DestinationUpdate updateDestination,
    MediaDropsHandler onMediaDrops, MediaStepPorts ports = {});

}  // namespace kestrow::exporting
