/*
 * Serves the page's media requests one after another and sends a single reply on each path through
 * handle(), carrying the request's own requestId. create() builds the object, start() moves the
 * inbound stream into a main-thread task, and that task hands matching messages to handle(). From
 * there a request goes to name reservation, storeFiles() or storeRawItems(). Both store helpers
 * return just the names the gateway gave back, so an empty list is how handle() learns that
 * nothing was stored.
 */
#include "app/editor/services/MediaInsertionDispatcher.h"

#include <utility>

#include "platform/base/Base64.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("MediaInsertionDispatcher");
  return logger;
}

// `index` is the item's position in the request, not among the stored names. The names list may be
// missing or shorter than the items: with two names and three files, index 2 yields none and that
// file is stored without a preferred name.
std::optional<std::string> preferredName(const MediaInsertionRequestPayload& request,
                                         std::size_t index) {
  if (!request.names || index >= request.names->size()) return std::nullopt;
  return (*request.names)[index];
}

}  // namespace

std::optional<std::string> localMediaFilePath(std::string_view text) {
  return media::localPathFromMediaReference(text);
}

std::shared_ptr<MediaInsertionDispatcher> MediaInsertionDispatcher::create(
    std::shared_ptr<EditorBridgeCommands> bridge, kf::Stream<InboundMessage> inbound,
    std::shared_ptr<MediaStorageGateway> gateway, std::function<bool()> isEditableProvider,
    std::function<void()> onMediaSaved) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because start() calls weak_from_this().
  return std::shared_ptr<MediaInsertionDispatcher>(
      new MediaInsertionDispatcher(std::move(bridge), std::move(inbound), std::move(gateway),
                                   std::move(isEditableProvider), std::move(onMediaSaved)));
}

MediaInsertionDispatcher::MediaInsertionDispatcher(std::shared_ptr<EditorBridgeCommands> bridge,
                                                   kf::Stream<InboundMessage> inbound,
                                                   std::shared_ptr<MediaStorageGateway> gateway,
                                                   std::function<bool()> isEditableProvider,
                                                   std::function<void()> onMediaSaved)
    : bridge_(std::move(bridge)),
      inbound_(std::move(inbound)),
      gateway_(std::move(gateway)),
      isEditableProvider_(std::move(isEditableProvider)),
      onMediaSaved_(std::move(onMediaSaved)) {}

void MediaInsertionDispatcher::start() {
  kf::assertMain();
  // The stream can be moved out once; a second pass would dereference the optional that the first
  // call emptied.
  if (hasStarted_) return;
  hasStarted_ = true;
  consumerTask_ = kf::spawnMain(
      [weak = weak_from_this(), inbound = std::move(*inbound_)]() mutable -> kf::Task<> {
        // Locked once, before the loop: if the dispatcher is gone when the task first runs, the
        // task ends without reading a message.
        const std::shared_ptr<MediaInsertionDispatcher> self = weak.lock();
        if (!self) co_return;
        while (auto message = co_await inbound.next()) {
          // Messages of other types are taken from this stream and dropped.
          if (const auto* request = message->get<MediaInsertionRequestPayload>()) {
            self->handle(*request);
          }
        }
      });
  inbound_.reset();
}

void MediaInsertionDispatcher::handle(const MediaInsertionRequestPayload& request) {
  kf::assertMain();
  using Kind = MediaInsertionRequestPayload::Kind;
  // Asked anew for every request, so a change of editability takes effect with the next one.
  // Without a provider the editor counts as editable.
  if (isEditableProvider_ && !isEditableProvider_()) {
    bridge_->setMediaInsertionResult(request.requestId, std::nullopt);
    return;
  }
  if (request.kind == Kind::reserve) {
    // A missing count reserves 0 names. An empty list is still sent as a result here, unlike in
    // the storing branch, and onMediaSaved_ is not called because no media was stored.
    std::vector<std::string> names = gateway_->reserveMediaNames(request.count.value_or(0));
    bridge_->setMediaInsertionResult(request.requestId,
                                     MediaInsertionResult{.references = std::move(names)});
    return;
  }
  std::vector<std::string> stored =
      request.kind == Kind::fileURLs ? storeFiles(request) : storeRawItems(request);
  if (stored.empty()) {
    bridge_->setMediaInsertionResult(request.requestId, std::nullopt);
    return;
  }
  // Called once per request, however many items were stored, and before the reply goes out.
  if (onMediaSaved_) onMediaSaved_();
  bridge_->setMediaInsertionResult(request.requestId,
                                   MediaInsertionResult{.references = std::move(stored)});
}

std::vector<std::string> MediaInsertionDispatcher::storeFiles(
    const MediaInsertionRequestPayload& request) {
  std::vector<std::string> stored;
  if (!request.fileURLs) return stored;
  for (std::size_t i = 0; i < request.fileURLs->size(); ++i) {
    const std::optional<std::string> path = localMediaFilePath((*request.fileURLs)[i]);
    // Text that is no local path and unsupported files are skipped without a log entry. The result
    // closes up over gaps: if the second of three files is skipped, two names come back, while the
    // third file still uses preferred name 2.
    if (!path || !gateway_->isSupportedMediaFile(*path)) continue;
    auto name = gateway_->copyMedia(*path, preferredName(request, i));
    if (name) {
      stored.push_back(std::move(*name));
    } else {
      log().error("copyMedia failed for {}: {}",
                  kf::pub(std::filesystem::path(*path).filename().string()),
                  kf::pub(name.error().description));
    }
  }
  return stored;
}

std::vector<std::string> MediaInsertionDispatcher::storeRawItems(
    const MediaInsertionRequestPayload& request) {
  std::vector<std::string> stored;
  if (!request.rawItems) return stored;
  for (std::size_t i = 0; i < request.rawItems->size(); ++i) {
    const MediaInsertionRawItemPayload& item = (*request.rawItems)[i];
    const std::optional<std::string> bytes = kf::base64Decode(item.base64Data);
    if (!bytes) {
      log().error("base64 decode failed for mime={}", kf::pub(item.mimeType));
      continue;
    }
    // The extension comes from the declared MIME type, not from the bytes.
    auto name =
        gateway_->saveImageData(*bytes, mediaExtension(item.mimeType), preferredName(request, i));
    if (name) {
      stored.push_back(std::move(*name));
    } else {
      log().error("saveImageData failed (mime={}): {}", kf::pub(item.mimeType),
                  kf::pub(name.error().description));
    }
  }
  return stored;
}

}  // namespace kestrow::editor
