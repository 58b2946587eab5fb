// Arbitrary bytes as a URL (a pasted deeplink, an automation request): it is refused, or its
// parts build a text that parses back to the same parts. Then the bytes as parts: what is built
// from them parses back to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/UrlComponents.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using kestrow::fuzz::check;

void checkRoundTrip(const kf::UrlComponents& url) {
  const std::string built = url.string();
  const auto reparsed = kf::UrlComponents::parse(std::string_view(built));
  check(reparsed.has_value(), "a built URL parses", built);
  check(*reparsed == url, "a built URL gives back its parts", built);
  check(reparsed->string() == built, "building is stable", built);
}

kf::UrlComponents componentsFrom(kestrow::fuzz::FuzzInput& input) {
  kf::UrlComponents url;
  const uint8_t shape = input.byte();
  if (shape & 1) {
    std::string scheme = "s";
    for (const char c : input.until(0)) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
        scheme.push_back(c);
      }
    }
    url.scheme = scheme;
  }
  if (shape & 2) {
    url.host = std::string(input.until(0));
    if (shape & 4) url.user = std::string(input.until(0));
    if (shape & 8) url.port = static_cast<uint16_t>(input.below(65536));
  }
  url.path = std::string(input.until(0));
  if (url.host && !url.path.empty() && !url.path.starts_with('/')) url.path.insert(0, "/");
  if (shape & 16) {
    url.queryItems.emplace();
    const uint32_t count = input.below(4);
    for (uint32_t i = 0; i < count; ++i) {
      kf::UrlQueryItem item{.name = std::string(input.until(0)), .value = std::nullopt};
      if (input.flag()) item.value = std::string(input.until(0));
      url.queryItems->push_back(std::move(item));
    }
    // One nameless item without a value builds "?", which reads as no items.
    if (url.queryItems->size() == 1 && url.queryItems->front().name.empty() &&
        !url.queryItems->front().value) {
      url.queryItems->clear();
    }
  }
  if (shape & 32) url.fragment = std::string(input.until(0));
  return url;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto url = kf::UrlComponents::parse(text)) {
    checkRoundTrip(*url);
    if (const auto path = url->filePath()) {
      const auto back = kf::UrlComponents::fileUrl(*path);
      check(back.has_value() && back->filePath() == path, "a file path maps back",
            std::string(text));
    }
  }
  kestrow::fuzz::FuzzInput input(data, size);
  checkRoundTrip(componentsFrom(input));
  return 0;
}
