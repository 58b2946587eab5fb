#pragma once

#include <functional>
#include <string_view>

#include "app/editor/bridge/InboundMessage.h"

namespace kestrow::editor {

class WebKitJSExecutor;

// The path from one posted body to the consumers: parse, decode, then deliver, or log
// "inbound decode failed: <error> body=<body>" (the body as a private argument: it may hold
// note text) and drop the body. A dropped body changes nothing; later ones arrive as usual.
// An "editorReady" first marks the executor ready, so every call queued before the page was
// ready reaches the page before any consumer sees the message. Main thread only.
class EditorInbound {
 public:
  using Deliver = std::function<void(const InboundMessage&)>;

  // `executor` may be null (nothing to mark ready); it must outlive this object.
  EditorInbound(WebKitJSExecutor* executor, Deliver deliver);

  // Returns whether a message was delivered.
  bool handleInbound(std::string_view bodyJson);

 private:
  WebKitJSExecutor* executor_;
  Deliver deliver_;
};

}  // namespace kestrow::editor
