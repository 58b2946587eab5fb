#pragma once

#include <functional>
#include <memory>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/bridge/InboundMessage.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::editor {

// Answers the page's "mediaInsertionRequest" messages: stores the dropped or pasted files and
// image data through the gateway, or reserves names, and replies with "setMediaInsertionResult"
// carrying the stored names in request order. Each file or item is stored on its own: a failure
// is logged and skipped, and the reply names only what was stored; a request that stored
// nothing, or one from a read-only editor, is answered without a result. Main thread.
class MediaInsertionDispatcher : public std::enable_shared_from_this<MediaInsertionDispatcher> {
 public:
  static std::shared_ptr<MediaInsertionDispatcher> create(
      std::shared_ptr<EditorBridgeCommands> bridge, kf::Stream<InboundMessage> inbound,
      std::shared_ptr<MediaStorageGateway> gateway, std::function<bool()> isEditableProvider,
      std::function<void()> onMediaSaved);
  MediaInsertionDispatcher(const MediaInsertionDispatcher&) = delete;
  MediaInsertionDispatcher& operator=(const MediaInsertionDispatcher&) = delete;

  // Starts reading the inbound stream on a later turn (the first call only). The reading task
  // holds the dispatcher until the stream ends, one request handled to completion at a time.
  void start();
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }

  // Handles one request and sends its reply.
  void handle(const MediaInsertionRequestPayload& request);

 private:
  MediaInsertionDispatcher(std::shared_ptr<EditorBridgeCommands> bridge,
                           kf::Stream<InboundMessage> inbound,
                           std::shared_ptr<MediaStorageGateway> gateway,
                           std::function<bool()> isEditableProvider,
                           std::function<void()> onMediaSaved);

  std::vector<std::string> storeFiles(const MediaInsertionRequestPayload& request);
  std::vector<std::string> storeRawItems(const MediaInsertionRequestPayload& request);

  std::shared_ptr<EditorBridgeCommands> bridge_;
  std::optional<kf::Stream<InboundMessage>> inbound_;
  std::shared_ptr<MediaStorageGateway> gateway_;
  std::function<bool()> isEditableProvider_;
  std::function<void()> onMediaSaved_;
  bool hasStarted_ = false;
  kf::TaskHandle consumerTask_;
};

// The local path of a dropped or pasted file reference: a file URL's path, an absolute path
// (backslash escapes removed) or a "~" path (expanded); none for anything else.
[[nodiscard]] std::optional<std::string> localMediaFilePath(std::string_view text);

}  // namespace kestrow::editor
