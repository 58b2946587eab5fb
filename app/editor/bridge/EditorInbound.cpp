/*
 * Turns one posted JSON body into a typed message or a logged rejection, and tells the caller
 * which it was.
 */
#include "app/editor/bridge/EditorInbound.h"

#include <utility>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "platform/base/Log.h"

namespace kestrow::editor {

EditorInbound::EditorInbound(WebKitJSExecutor* executor, Deliver deliver)
    : executor_(executor), deliver_(std::move(deliver)) {}

bool EditorInbound::handleInbound(std::string_view bodyJson) {
  auto message = InboundMessage::decodeText(bodyJson);
  if (!message) {
    static const kf::Logger log("EditorBridge");
    log.error("inbound decode failed: {} body={}", kf::pub(describeInboundFailure(message.error())),
              kf::priv(bodyJson));
    return false;
  }
  if (executor_ != nullptr && message->kind() == InboundKind::editorReady) executor_->markReady();
  // An empty callback is skipped and the result is still true, so the return value reflects
  // decoding, not whether a consumer ran.
  if (deliver_) deliver_(*message);
  return true;
}

}  // namespace kestrow::editor
