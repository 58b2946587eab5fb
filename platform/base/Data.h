#pragma once

#include <string>
#include <string_view>

namespace kf {

// An opaque run of bytes (the platform's `Data`), kept distinct from UTF-8 text so that a
// value can say which of the two it holds (JSON writes bytes as Base64, settings tag them).
struct Data {
  std::string bytes;

  bool operator==(const Data&) const = default;
  [[nodiscard]] std::string_view view() const { return bytes; }
  [[nodiscard]] bool isEmpty() const { return bytes.empty(); }
};

}  // namespace kf
