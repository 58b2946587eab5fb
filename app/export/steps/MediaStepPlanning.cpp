/*
 * Chooses between a chain of URL steps and a single-URL export for one note, and starts the chosen
 * one. planMediaSteps works out the keywords step, lets a planner of URLSchemeExportManager split
 * the local media from the text, and reports the drops; the plan's flag and the keywords step then
 * decide the route. The chain gets the metadata as query items for its create URL, while the
 * single-URL export gets the metadata values themselves.
 */
#include "app/export/steps/MediaStepPlanning.h"

#include <utility>
#include <variant>

#include "app/export/credentials/KeychainService.h"
#include "app/export/steps/URLSchemeExportManager.h"
#include "app/export/urls/URLParamMetadataEmitter.h"
#include "core/interchange/ExportPresetCapabilities.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& planLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

std::vector<kf::UrlQueryItem> metadataItems(const ExportDestination& destination,
                                            const markup::MetadataValues& metadata) {
  // The parameters depend on the preset's capabilities, so an unknown preset id gives no items.
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  if (!preset) return {};
  std::vector<kf::UrlQueryItem> items;
  for (const URLParameter& parameter : urlSchemeMetadataParameters(
           metadata, interchange::staticCapabilities(*preset), destination.tags,
           destination.tagMergeMode, destination.emitMetadata)) {
    kf::UrlQueryItem item{.name = kf::toUtf8(parameter.name)};
    // A parameter without a value stays in the list as a bare name.
    if (parameter.value) item.value = kf::toUtf8(*parameter.value);
    items.push_back(std::move(item));
  }
  return items;
}

kf::Task<ExportResult> checkURLLengthOrFallBackTask(kf::Text title, kf::Text text,
                                                    ExportDestination destination,
                                                    markup::MetadataValues metadata,
                                                    DestinationUpdate updateDestination,
                                                    MediaDropsHandler onMediaDrops) {
  return checkURLLengthOrFallBack(std::move(title), std::move(text), std::move(destination),
                                  std::move(metadata), std::move(updateDestination),
                                  std::move(onMediaDrops));
}

}  // namespace

std::optional<UlyssesKeywordsStep> ulyssesKeywordStep(bool isUlysses,
                                                      const markup::MetadataValues& metadata,
                                                      const ExportDestination& destination,
                                                      KeychainService* keychain) {
  // The cheap checks come first, so the keyring is read just for a Ulysses export that has tags.
  if (!isUlysses || keychain == nullptr) return std::nullopt;
  const std::vector<kf::Text> tags = metadata.tags();
  if (tags.empty()) return std::nullopt;
  const auto token = loadText(*keychain, ulyssesTokenAccount(destination.uuid));
  if (!token || token->empty()) return std::nullopt;
  kf::Text keywords;
  for (const kf::Text& tag : tags) {
    if (!keywords.empty()) keywords += u",";
    keywords += tag;
  }
  return UlyssesKeywordsStep{.keywords = std::move(keywords), .token = kf::toUtf16(*token)};
}

kf::Task<ExportResult> planMediaSteps(kf::Text title, kf::Text markdown, ExportAppConfig config,
                                      ExportDestination destination,
                                      markup::MetadataValues metadata,
                                      DestinationUpdate updateDestination,
                                      MediaDropsHandler onMediaDrops, MediaStepPorts ports) {
  URLSchemeExportManager& manager =
      ports.manager != nullptr ? *ports.manager : URLSchemeExportManager::shared();
  planLog().info("{} export markdown ({} chars)", kf::pub(config.name), markdown.size());
  const bool isUlysses = config.name == u"Ulysses";
  const auto keywordStep = ulyssesKeywordStep(isUlysses, metadata, destination, ports.keychain);
  // Planning judges files by the roots of the manager that later reads them. With other roots, a
  // file could be planned and then skipped in the middle of the chain.
  const std::vector<std::filesystem::path> roots = manager.readableRoots();
  MediaStepPlan plan =
      isUlysses ? URLSchemeExportManager::attachmentSteps(markdown, stepFileSizeLimit, roots)
                : URLSchemeExportManager::inlineFileSteps(markdown, stepFileSizeLimit, roots);
  // Comes before the route is chosen, because a note whose media were all dropped may still leave
  // as a single URL.
  if (onMediaDrops) onMediaDrops(destination, plan.drops);
  planLog().info("Media split: hasLocalMedia={}, steps={}, drops={}", plan.flag, plan.steps.size(),
                 plan.drops.size());
  // The keywords step goes last, after the files and text: [file, text] becomes [file, text,
  // keywords].
  if (plan.flag) {
    if (keywordStep) plan.steps.emplace_back(*keywordStep);
  } else if (!keywordStep) {
    planLog().info("No local media \u2014 using one-shot URL scheme");
    if (!ports.oneShot) ports.oneShot = checkURLLengthOrFallBackTask;
    ExportResult result = co_await ports.oneShot(
        std::move(title), std::move(markdown), std::move(destination), std::move(metadata),
        std::move(updateDestination), std::move(onMediaDrops));
    // Whatever the single-URL export returns besides a failure is reduced to a plain success.
    if (std::holds_alternative<ExportFailure>(result)) co_return result;
    co_return ExportSuccess{};
  } else {
    planLog().info("Ulysses + keyword attach: forcing multi-step chain");
    // The chain is needed here although there is no file to send: keywords attach to an existing
    // note by its id. startExport puts the text into the create URL, the keywords step stays
    // pending, and so a callback carrying the id is requested. The text is the untouched Markdown,
    // not the planner's version.
    plan.steps = {TextStep{markdown}, *keywordStep};
  }
  URLOpenResult started = manager.startExport(config, title, std::move(plan.steps),
                                              metadataItems(destination, metadata));
  if (started.isOpened) co_return ExportSuccess{};
  co_return ExportFailure{.message = std::move(started.message)};
}

}  // namespace kestrow::exporting
