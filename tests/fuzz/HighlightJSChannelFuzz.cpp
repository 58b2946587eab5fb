// Arbitrary bytes as what the highlight.js host and its worker read from each other. A message
// that reads whole encodes back to exactly the bytes it was read from; anything else is refused
// without reading past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "core/highlighting/HighlightJSChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::highlighting;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The writer closes its end when done, so a short message reads as closed, never hangs.
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t written = ::write(ends[1], input.data() + done, input.size() - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    ::close(ends[1]);
  });
  const auto read = readChannelMessage(ends[0], std::nullopt);
  ::close(ends[0]);
  writer.join();
  if (read.status == ChannelStatus::ok) {
    const std::string encoded = encodeChannelMessage(read.message);
    if (read.message.size() > channelMaximumFields || !input.starts_with(encoded)) std::abort();
  } else if (read.status == ChannelStatus::timedOut) {
    std::abort();
  }
  return 0;
}
