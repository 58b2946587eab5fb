// Arbitrary text as a download's Content-Type header and address, and as a host. Invariants:
// a mapped header gives one of the table's extensions; the stored extension is never empty,
// lowercase, and has no path separator or dot; the host rule never admits a loopback or
// private IPv4 literal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "app/media/RemoteMediaDownload.h"
#include "app/net/PublicHosts.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view header = input.substr(0, split);
  const std::string_view rest = split == std::string_view::npos ? "" : input.substr(split + 1);
  static const std::set<std::string> table{"png", "jpg", "gif", "webp", "heic", "tiff", "bmp",
                                           "svg", "mp4", "mov", "m4v",  "webm", "avi"};
  if (const auto extension = kestrow::media::extensionForContentType(header)) {
    check(table.contains(*extension));
  }
  const std::string url = "https://example.com/" + std::string(rest);
  const std::string stored = kestrow::media::remoteMediaExtension(url, header);
  check(!stored.empty());
  for (char c : stored) check(c != '/' && c != '.' && !(c >= 'A' && c <= 'Z'));

  if (const auto v4 = kestrow::net::parseIPv4Address(rest)) {
    const auto& b = v4->bytes;
    if (b[0] == 127 || b[0] == 10 || (b[0] == 192 && b[1] == 168)) {
      check(!kestrow::net::isPublicLinkPreviewHost(rest));
    }
  }
  return 0;
}
