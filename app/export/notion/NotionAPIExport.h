#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/export/clients/NotionClient.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/ExportReadableFile.h"
#include "platform/base/Json.h"
#include "platform/base/Task.h"

namespace kf {
class Defaults;
}

// The web-API transport of the export: a note becomes a Notion page (its media uploaded
// first, its metadata as properties or a callout); other API presets fail with their reason.
namespace kestrow::exporting {

class KeychainService;

// What the Notion export asks of the service; NotionClientAPI speaks it over the network.
class NotionAPI {
 public:
  virtual ~NotionAPI() = default;
  [[nodiscard]] virtual kf::Task<NotionResult<std::string>> uploadFile(std::string token,
                                                                       std::string bytes,
                                                                       std::string filename,
                                                                       std::string mimeType) = 0;
  [[nodiscard]] virtual kf::Task<NotionParentKind> resolveParentKind(std::string token,
                                                                     std::string id) = 0;
  [[nodiscard]] virtual kf::Task<NotionResult<std::string>> createPage(
      std::string token, std::string parentID, bool isDatabase, std::string title,
      kf::JsonObject properties, std::vector<kf::Json> children,
      std::optional<kf::JsonObject> icon, std::optional<kf::JsonObject> cover) = 0;
};

class NotionClientAPI final : public NotionAPI {
 public:
  explicit NotionClientAPI(NotionClient::Services services) : client_(std::move(services)) {}

  kf::Task<NotionResult<std::string>> uploadFile(std::string token, std::string bytes,
                                                 std::string filename,
                                                 std::string mimeType) override;
  kf::Task<NotionParentKind> resolveParentKind(std::string token, std::string id) override;
  kf::Task<NotionResult<std::string>> createPage(std::string token, std::string parentID,
                                                 bool isDatabase, std::string title,
                                                 kf::JsonObject properties,
                                                 std::vector<kf::Json> children,
                                                 std::optional<kf::JsonObject> icon,
                                                 std::optional<kf::JsonObject> cover) override;

 private:
  NotionClient client_;
};

// What one export reaches beyond its arguments. Unset members fall back to the application's.
struct NotionExportServices {
  // Where the stored token is read; required unless a token is passed in.
  KeychainService* keychain = nullptr;
  // The folder media references resolve against; unset: the open vault.
  std::function<std::optional<std::filesystem::path>()> vaultFolder;
  // The folders media files must lie in; unset: the vault and media folders.
  std::function<std::vector<std::filesystem::path>()> readableRoots;
  // Where the callout definitions are read; nullptr: the application's settings.
  kf::Defaults* defaults = nullptr;
};

// Never throws: every outcome is an ExportResult. `client` is borrowed and required; `token`
// replaces the stored one when given. Main thread.
[[nodiscard]] kf::Task<ExportResult> exportViaAPI(kf::Text title, ExportDestination destination,
                                                  std::optional<ExportSections> sections,
                                                  markup::MetadataValues metadata,
                                                  NotionAPI* client,
                                                  std::optional<std::string> token,
                                                  MediaDropsHandler onMediaDrops,
                                                  NotionExportServices services);

// "page created, but 5 images failed (a, b, c (+ 2 more)): reason".
[[nodiscard]] kf::Text notionPartialMessage(const std::vector<kf::Text>& failedNames,
                                            const std::optional<kf::Text>& firstReason);

}  // namespace kestrow::exporting
