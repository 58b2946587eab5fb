// Arbitrary bytes as a web page read for its preview card. Invariants: every address it gives
// is an absolute http(s) URL; a title is never empty and never starts or ends with white space;
// a page with a video address counts as a video.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/linkpreview/LinkMetadataReader.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void checkWebAddress(const std::optional<std::string>& url) {
  if (url) check(url->starts_with("http://") || url->starts_with("https://"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const auto metadata =
      kestrow::linkpreview::readLinkMetadata(html, "https://example.com/dir/page.html");
  checkWebAddress(metadata.imageURL);
  checkWebAddress(metadata.iconURL);
  checkWebAddress(metadata.remoteVideoURL);
  if (metadata.title) {
    check(!metadata.title->empty());
    check(metadata.title->front() != ' ' && metadata.title->back() != ' ');
  }
  if (metadata.remoteVideoURL) check(metadata.isVideo);
  return 0;
}
