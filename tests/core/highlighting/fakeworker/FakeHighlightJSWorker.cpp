// Speaks the highlight.js worker's protocol without a JavaScript engine, so that tests can make a
// worker wedge on demand: a "highlight" request whose code is "sleep" is never answered. Any
// other code comes back wrapped in one keyword span, except for the language "none", which is
// answered "none"; "auto" answers the language "fake" with relevance 10.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "core/highlighting/HighlightJSChannel.h"

using kestrow::highlighting::ChannelMessage;
using kestrow::highlighting::ChannelStatus;

namespace {

template <class T>
std::string nativeBytes(T value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

ChannelMessage answer(const ChannelMessage& request) {
  if (request.size() == 3 && request[0] == "highlight") {
    if (request[1] == "sleep") {
      while (true) ::pause();
    }
    if (request[2] == "none") return {"none"};
    return {"ok", "<span class=\"hljs-keyword\">" + request[1] + "</span>"};
  }
  if (request.size() == 2 && request[0] == "auto") return {"ok", "fake", nativeBytes(10.0)};
  if (request.size() == 1 && request[0] == "languageFiles") {
    return {"ok", nativeBytes(int64_t{0})};
  }
  return {"none"};
}

}  // namespace

int main() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  while (true) {
    const auto request = kestrow::highlighting::readChannelMessage(STDIN_FILENO, std::nullopt);
    if (request.status != ChannelStatus::ok) std::_Exit(0);
    if (kestrow::highlighting::writeChannelMessage(STDOUT_FILENO, answer(request.message),
                                                   std::nullopt) != ChannelStatus::ok) {
      std::_Exit(0);
    }
  }
}
