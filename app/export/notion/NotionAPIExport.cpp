/*
 * Exports a note as a Notion page through an injected client. Configuration is checked first, so a
 * wrong preset, token, parent or missing content ends the export before any request. Then media
 * files are uploaded one after another, the sections become blocks that refer to the uploads, the
 * parent is resolved, metadata is fitted to the kind of parent, and the page is created. A media
 * file that fails does not stop the export but turns its result into a partial one, while a failed
 * page creation makes the whole export a failure.
 */
#include "app/export/notion/NotionAPIExport.h"

#include <set>

#include "app/export/blocks/NotionBlockConverter.h"
#include "app/export/blocks/NotionChunkConversion.h"
#include "app/export/clients/CraftAPIExport.h"
#include "app/export/credentials/KeychainService.h"
#include "app/export/notion/NotionMetadataEmitter.h"
#include "app/media/MediaFiles.h"
#include "core/document/ItemNode.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/interchange/ExportPresetCapabilities.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {

namespace fs = std::filesystem;

namespace {

// Created on first use and shared by the functions here.
const kf::Logger& exportLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// The reason is appended directly to the display name, so each reason text must bring its own
// leading ": ".
ExportResult failure(const ExportDestination& destination, kf::TextView reason) {
  return ExportFailure{.message = destination.displayName + kf::Text(reason)};
}

// Without a slash the whole text is the name; a reference that ends in a slash gives an empty one.
kf::Text lastComponent(kf::TextView reference) {
  const kf::Text text(reference);
  const size_t slash = text.find_last_of(u'/');
  return slash == kf::Text::npos ? text : text.substr(slash + 1);
}

// Only the last path component is searched, so the dot in "v1.2/clip" does not count and the
// result is empty, while "a/clip.MOV" gives "mov". Only ASCII letters are lowered.
std::string lowerExtension(kf::TextView reference) {
  const kf::Text name = lastComponent(reference);
  const size_t dot = name.find_last_of(u'.');
  if (dot == kf::Text::npos) return {};
  std::string extension = kf::toUtf8(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Media references of the chunks that show media as their own items, first occurrence kept.
std::vector<kf::Text> mediaReferences(const ExportSections& sections) {
  using Kind = rendered::ChunkValue::Kind;
  std::vector<kf::Text> references;
  std::set<kf::Text> seen;
  for (const auto& section : sections) {
    for (const auto& group : section->categoryGroups()) {
      for (const rendered::ChunkValue& chunk : group->chunkNodes()) {
        // Other chunk kinds are passed over, so media inside them is neither uploaded nor counted
        // as failed.
        if (chunk.kind != Kind::loose && chunk.kind != Kind::namedBlock &&
            chunk.kind != Kind::footnoteBlock && chunk.kind != Kind::mediaGallery) {
          continue;
        }
        for (const auto& item : chunk.items) {
          if (item == nullptr || item->type() != markup::ItemType::media) continue;
          const kf::Text& reference = item->contentRawText();
          // A reference used several times in the note is listed once and therefore uploaded once.
          if (seen.insert(reference).second) references.push_back(reference);
        }
      }
    }
  }
  return references;
}

// Absent definitions and stored text that does not parse both lead to the default set, so the
// caller gets definitions without an error to handle.
std::vector<markup::CalloutDefinition> calloutDefinitions(kf::Defaults& defaults) {
  if (const auto stored = defaults.stringForKey(markup::calloutDefinitionsKey)) {
    if (auto store = markup::CalloutStore::fromRawValue(kf::toUtf16(*stored))) {
      return store->definitions();
    }
  }
  return markup::CalloutStore::defaultStore().definitions();
}

// Gives the part that follows the display name. A type mismatch on a property Status that expects
// select reads ": column 'Status' expects select". Kinds without a text of their own are logged
// and show the error's description.
kf::Text creationFailure(const NotionError& error) {
  switch (error.kind) {
    case NotionError::Kind::unauthorized:
      return u": Notion token rejected. Reconnect in Settings.";
    case NotionError::Kind::notFound:
      return u": parent page not found or not shared with integration";
    case NotionError::Kind::rateLimited:
      return u": Notion rate limit reached. Try again in a minute.";
    case NotionError::Kind::propertyTypeMismatch:
      return u": column '" + kf::toUtf16(error.property) + u"' expects " +
             kf::toUtf16(error.expectedType);
    default:
      exportLog().error("Notion export failed: {}", kf::priv(error.description()));
      return u": " + kf::toUtf16(error.description());
  }
}

std::string_view kindName(const NotionParentKind& kind) {
  if (std::holds_alternative<NotionParentKind::Page>(kind.value)) return "page";
  if (std::holds_alternative<NotionParentKind::Database>(kind.value)) return "database";
  return "databaseUnknown";
}

}  // namespace

// The arguments are taken by value and moved on, so the coroutine owns them while it is suspended
// and no caller's buffer has to stay alive.
kf::Task<NotionResult<std::string>> NotionClientAPI::uploadFile(std::string token,
                                                                std::string bytes,
                                                                std::string filename,
                                                                std::string mimeType) {
  co_return co_await client_.uploadFile(std::move(token), std::move(bytes), std::move(filename),
                                        std::move(mimeType));
}

kf::Task<NotionParentKind> NotionClientAPI::resolveParentKind(std::string token, std::string id) {
  co_return co_await client_.resolveParentKind(std::move(token), std::move(id));
}

kf::Task<NotionResult<std::string>> NotionClientAPI::createPage(
    std::string token, std::string parentID, bool isDatabase, std::string title,
    kf::JsonObject properties, std::vector<kf::Json> children, std::optional<kf::JsonObject> icon,
    std::optional<kf::JsonObject> cover) {
  co_return co_await client_.createPage(std::move(token), std::move(parentID), isDatabase,
                                        std::move(title), std::move(properties),
                                        std::move(children), std::move(icon), std::move(cover));
}

// Names at most three files. Five failures a to e read "page created, but 5 images failed (a, b, c
// (+ 2 more)): " and then the first reason.
kf::Text notionPartialMessage(const std::vector<kf::Text>& failedNames,
                              const std::optional<kf::Text>& firstReason) {
  kf::Text list;
  for (size_t i = 0; i < failedNames.size() && i < 3; ++i) {
    if (i > 0) list += u", ";
    list += failedNames[i];
  }
  // The size is unsigned, so the subtraction inside needs this check to keep from wrapping around.
  if (failedNames.size() > 3) {
    list += u" (+ " + kf::toUtf16(std::to_string(failedNames.size() - 3)) + u" more)";
  }
  const kf::Text count = kf::toUtf16(std::to_string(failedNames.size()));
  const kf::Text noun = failedNames.size() == 1 ? u" image" : u" images";
  return u"page created, but " + count + noun + u" failed (" + list +
         u"): " + firstReason.value_or(u"image upload failed");
}

// The client is held as a plain pointer and used again after each suspension, so it must stay
// alive until the task has finished. The other arguments are copies owned by the coroutine,
// although the pointers inside the services are still borrowed.
kf::Task<ExportResult> exportViaAPI(kf::Text title, ExportDestination destination,
                                    std::optional<ExportSections> sections,
                                    markup::MetadataValues metadata, NotionAPI* client,
                                    std::optional<std::string> token,
                                    MediaDropsHandler onMediaDrops,
                                    NotionExportServices services) {
  // This preset ends here with the configuration error whatever else is passed in, so a caller has
  // to route a configured one elsewhere.
  if (destination.presetId == u"craftAPI") {
    exportLog().error("Craft API export missing endpoint or API key");
    co_return failure(destination, u": Craft API not configured");
  }
  if (destination.presetId != u"notion") {
    exportLog().error("Unknown API destination: {}", kf::toUtf8(destination.presetId));
    co_return failure(destination, u": API request failed");
  }

  // A token given by the caller takes precedence, and the keychain is read only without one. Its
  // account name is derived from the destination's uuid, so each destination has its own token.
  if (!token) {
    if (services.keychain != nullptr) {
      token = loadText(*services.keychain, notionTokenAccount(destination.uuid));
    }
    if (!token || token->empty()) {
      exportLog().error("No Notion API token found in Keychain");
      co_return failure(destination, u": Notion token missing. Reconnect in Settings.");
    }
  }
  std::optional<std::string> parentPageID;
  // For this preset the folder field holds the parent page's address or identifier. An absent
  // folder and one without a recognisable identifier end in the same failure.
  if (destination.folder) parentPageID = NotionClient::extractPageID(kf::toUtf8(*destination.folder));
  if (!parentPageID) {
    exportLog().error("No valid Notion page ID configured");
    co_return failure(destination, u": invalid Notion parent page URL");
  }
  if (!sections) {
    exportLog().error("No sections provided for API export");
    co_return failure(destination, u": no content to export");
  }
  if (client == nullptr) co_return failure(destination, u": API request failed");

  const std::vector<markup::CalloutDefinition> definitions =
      calloutDefinitions(services.defaults != nullptr ? *services.defaults
                                                      : shortcuts::appUserDefaults());
  // Callbacks in the services replace the application's own vault and readable folders when they
  // are set.
  const std::optional<fs::path> vault =
      services.vaultFolder ? services.vaultFolder() : media::activeVaultFolder();
  const std::vector<fs::path> roots =
      services.readableRoots ? services.readableRoots() : exportReadableRoots();

  NotionUploadedMedia uploaded;
  // Counts the files tried, videos excluded. With two images, one of them failing, and one video,
  // attempted is 2, failedNames has 1 entry and drops has 2, so the result reports 1 succeeded and
  // 1 failed.
  int64_t attempted = 0;
  std::vector<kf::Text> failedNames;
  std::vector<MediaDrop> drops;
  std::optional<kf::Text> firstReason;
  if (destination.includeMedia) {
    // Records a failure in both lists, which keeps the partial result and the reported drops in
    // step. Only the first reason is kept, for the message.
    const auto fail = [&](kf::Text name, MediaDrop::Reason reason, kf::Text detail,
                          kf::Text why) {
      // Copied here because the next statement moves the name away.
      failedNames.push_back(name);
      drops.push_back({.filename = std::move(name), .reason = reason, .detail = std::move(detail)});
      if (!firstReason) firstReason = std::move(why);
    };
    for (const kf::Text& reference : mediaReferences(*sections)) {
      if (media::videoMediaExtensions().contains(lowerExtension(reference))) {
        // Added to the drops alone, so a note whose only unsent media are videos still counts as a
        // success.
        drops.push_back({.filename = lastComponent(reference),
                         .reason = MediaDrop::Reason::videoUnsupported,
                         .detail = {}});
        continue;
      }
      const std::string path = media::resolveMediaPath(kf::toUtf8(reference), vault);
      const kf::Text name = lastComponent(kf::toUtf16(path));
      // Counted before the checks below, so that each recorded failure has its attempt and the
      // succeeded count cannot fall below zero.
      ++attempted;
      if (reference.find(u"://") != kf::Text::npos) {
        exportLog().error("Media file not found: '{}' → '{}'", kf::priv(kf::toUtf8(reference)),
                          kf::priv(path));
        fail(name, MediaDrop::Reason::missingFile, {}, u"image not found on disk: " + name);
        continue;
      }
      // A "~" or relative path is never looked up: only files of the vault and media folders go.
      auto file = (path.empty() || path.front() != '/')
                      ? kf::Expected<ExportReadableFile, ExportFileRefusal>(
                            kf::unexpected(ExportFileRefusal{.cause = ExportFileRefusalCause::outside}))
                      : ExportReadableFile::open(path, exportReadCap, roots);
      // Reading runs only if opening succeeded. A refusal from either step ends up in the same
      // error, so one chain of cases below handles both.
      auto bytes = file.and_then([](const ExportReadableFile& open) { return open.readAll(); });
      if (!bytes) {
        const ExportFileRefusalCause cause = bytes.error().cause;
        if (cause == ExportFileRefusalCause::missing) {
          exportLog().error("Media file not found: '{}' → '{}'", kf::priv(kf::toUtf8(reference)),
                            kf::priv(path));
          fail(name, MediaDrop::Reason::missingFile, {}, u"image not found on disk: " + name);
        } else if (cause == ExportFileRefusalCause::outside) {
          fail(name, MediaDrop::Reason::noFolderAccess, {},
               kf::toUtf16(describe(cause)) + u": " + name);
        } else if (cause == ExportFileRefusalCause::tooLarge) {
          // The oversized reason is not used because its text names a 3 MB limit; the limit that
          // applies here goes into the detail.
          fail(name, MediaDrop::Reason::uploadFailed, u"over the 20 MB limit",
               name + u" is over the 20 MB limit");
        } else {
          exportLog().error("Failed to upload media '{}': {}", kf::priv(kf::toUtf8(reference)),
                            describe(cause));
          fail(name, MediaDrop::Reason::uploadFailed, {}, kf::toUtf16(describe(cause)));
        }
        continue;
      }
      // Each upload is awaited before the next file is opened, so the contents of only one file
      // are held here at a time. The type comes from the resolved file's name, not from the
      // reference.
      const auto uploadID = co_await client->uploadFile(
          *token, std::move(*bytes), kf::toUtf8(name), uploadMIMEType(lowerExtension(name)));
      if (!uploadID) {
        exportLog().error("Failed to upload media '{}': {}", kf::priv(kf::toUtf8(reference)),
                          kf::priv(uploadID.error().description()));
        fail(name, MediaDrop::Reason::uploadFailed, {}, kf::toUtf16(uploadID.error().description()));
        continue;
      }
      // Keyed by the reference as the note has it, not by the resolved path, since the converter
      // is given this map together with the chunks that carry those references.
      uploaded[reference] = kf::toUtf16(*uploadID);
    }
    // Called once when media is included, even with an empty list, and before the page exists, so
    // drops are reported even if creating the page fails later. With media switched off it is not
    // called.
    if (onMediaDrops) onMediaDrops(destination, drops);
  }

  // Section headings become level 1 and group headers level 2, each ahead of its content. With
  // media switched off the upload map passed on is empty.
  std::vector<kf::Json> blocks;
  for (const auto& section : *sections) {
    if (section->heading()) {
      blocks.push_back(NotionBlockConverter::makeHeadingBlock(*section->heading(), 1));
    }
    for (const auto& group : section->categoryGroups()) {
      if (const auto header = rendered::headerTitle(*group, definitions)) {
        blocks.push_back(NotionBlockConverter::makeHeadingBlock(*header, 2));
      }
      for (kf::Json& block :
           NotionBlockConverter::convertChunks(group->chunkNodes(), *group, {}, uploaded, vault)) {
        blocks.push_back(std::move(block));
      }
    }
  }

  const NotionParentKind parent = co_await client->resolveParentKind(*token, *parentPageID);
  kf::JsonObject properties;
  std::optional<kf::JsonObject> icon;
  std::optional<kf::JsonObject> cover;
  std::string parentID;
  // Only a resolved page clears this; a database whose schema is unknown is still addressed as a
  // database.
  bool isDatabase = true;
  if (const auto* page = std::get_if<NotionParentKind::Page>(&parent.value)) {
    parentID = page->id;
    isDatabase = false;
  } else if (const auto* database = std::get_if<NotionParentKind::Database>(&parent.value)) {
    parentID = database->id;
  } else {
    parentID = std::get<NotionParentKind::DatabaseUnknown>(parent.value).id;
  }
  if (destination.emitMetadata && !metadata.isEmpty()) {
    const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
    const bool takesProperties =
        preset && std::holds_alternative<interchange::FrontmatterEmission::NotionProperties>(
                      interchange::staticCapabilities(*preset).frontmatter.value);
    if (!isDatabase) {
      std::optional<kf::JsonObject> callout;
      (void)NotionMetadataEmitter::emitCalloutBlock(metadata, callout);
      // Put at the front, so the metadata stands above the first section heading. A page parent
      // gets it as a block, whereas a database parent gets properties.
      if (callout) blocks.insert(blocks.begin(), kf::Json(std::move(*callout)));
    } else if (takesProperties) {
      // A known schema lets the emitter fit the values to the database's columns; without one it
      // has only the metadata to go by.
      if (const auto* database = std::get_if<NotionParentKind::Database>(&parent.value)) {
        (void)NotionMetadataEmitter::emitProperties(metadata, database->schema, properties);
      } else {
        (void)NotionMetadataEmitter::emitBestEffortProperties(metadata, properties);
      }
    }
    // An empty text counts as absent, so icon and cover treat a blank field like a missing one.
    const auto nonEmpty = [](std::optional<kf::Text> value) -> std::optional<std::string> {
      if (!value || value->empty()) return std::nullopt;
      return kf::toUtf8(*value);
    };
    // Icon and cover are set for page and database parents alike, but only when metadata is to be
    // emitted.
    icon = NotionClient::iconObject(nonEmpty(metadata.icon()));
    cover = NotionClient::coverObject(nonEmpty(metadata.image()));
  }

  const auto created =
      co_await client->createPage(*token, parentID, isDatabase, kf::toUtf8(title),
                                  std::move(properties), std::move(blocks), std::move(icon),
                                  std::move(cover));
  // Files uploaded earlier do not soften this: without a page the result is a failure, not a
  // partial one.
  if (!created) co_return failure(destination, creationFailure(created.error()));
  exportLog().info("Created Notion page: {} (kind: {})", *created, kindName(parent));
  // Decided by the failed names, not by the drops, which may also hold videos.
  if (failedNames.empty()) co_return ExportSuccess{};
  co_return ExportPartial{.succeeded = attempted - static_cast<int64_t>(failedNames.size()),
                          .failed = static_cast<int64_t>(failedNames.size()),
                          .firstError = notionPartialMessage(failedNames, firstReason)};
}

}  // namespace kestrow::exporting
