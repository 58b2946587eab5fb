/*
 * Answers highlighting requests read from one descriptor by writing replies to another, strictly
 * one at a time. serveHighlightJSRequests runs the loop, and answer maps each command to a call on
 * the runtime. The runtime outlives the single request, so its context and loaded languages are
 * reused.
 */
#include "core/highlighting/worker/HighlightJSWorker.h"

#include <cstring>

#include "core/highlighting/HighlightJSChannel.h"

namespace kestrow::highlighting {

namespace {

// Copies the value as it lies in memory, in the machine's own byte order, so the reader must use
// the same type and layout.
template <class T>
std::string nativeBytes(T value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

ChannelMessage answer(HighlightJSRuntime& runtime, const ChannelMessage& request) {
  // Shared by unrecognised commands, wrong argument counts for "highlight" and "auto", and failed
  // calls, so a request that was read still gets a reply.
  const ChannelMessage none{"none"};
  if (request.empty()) return none;
  const std::string& command = request[0];
  if (command == "highlight" && request.size() == 3) {
    auto html = runtime.highlight(request[1], request[2]);
    if (!html) return none;
    return {"ok", std::move(*html)};
  }
  if (command == "auto" && request.size() == 2) {
    auto detection = runtime.highlightAuto(request[1]);
    if (!detection) return none;
    return {"ok", std::move(detection->language), nativeBytes(detection->relevance)};
  }
  if (command == "languageFiles") return {"ok", nativeBytes(runtime.languageFilesEvaluated())};
  return none;
}

}  // namespace

int serveHighlightJSRequests(int in, int out, HighlightJSRuntime& runtime) {
  while (true) {
    const auto request = readChannelMessage(in, std::nullopt);
    // End of input is the normal way to stop and gives 0; other read failures give 1. A reply that
    // cannot be written also ends the loop with 0.
    if (request.status == ChannelStatus::closed) return 0;
    if (request.status != ChannelStatus::ok) return 1;
    if (writeChannelMessage(out, answer(runtime, request.message), std::nullopt) !=
        ChannelStatus::ok) {
      return 0;
    }
  }
}

}  // namespace kestrow::highlighting
