// Arbitrary bytes as the body of an editor page message: decoding either fails or gives a
// message that, posted again as the page would, decodes to a message which survives one more
// round unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/JsonWriter.h"

namespace {

using kestrow::editor::InboundMessage;

InboundMessage reposted(const InboundMessage& message) {
  const auto body = kf::writeJson(kestrow::editor::encodeInbound(message));
  if (!body) std::abort();
  auto decoded = InboundMessage::decodeText(*body);
  if (!decoded) std::abort();
  return std::move(*decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto decoded = InboundMessage::decodeText(body);
  if (!decoded) return 0;
  // The first round may normalise (-0 reads back as 0); after it the form is stable.
  const InboundMessage once = reposted(*decoded);
  if (!(reposted(once) == once)) std::abort();
  return 0;
}
