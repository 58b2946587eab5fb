#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/Text.h"

// Helpers shared by the fuzz targets: reading choices off the front of the fuzzer's bytes, turning
// the rest into text, and failing loudly when an invariant does not hold.
namespace kestrow::fuzz {

// Consumes the fuzzer's bytes from the front: small choices (which reader, which flags, where
// to edit) first, the text to read last, so that the seeds in a corpus are readable files with
// a few control bytes before them.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // One byte, 0 once the input is used up.
  uint8_t byte() {
    if (offset_ >= size_) return 0;
    return data_[offset_++];
  }
  // A value in 0…limit-1 (limit > 0) from one or two bytes.
  uint32_t below(uint32_t limit) {
    const uint32_t value = limit > 256 ? (uint32_t{byte()} << 8) | byte() : byte();
    return value % limit;
  }
  bool flag() { return (byte() & 1) != 0; }

  // Up to the next byte `separator` (not included), or the rest.
  std::string_view until(uint8_t separator) {
    const std::string_view rest = remainingBytes();
    const auto end = rest.find(static_cast<char>(separator));
    const std::string_view piece = rest.substr(0, end);
    offset_ += piece.size() + (end == std::string_view::npos ? 0 : 1);
    return piece;
  }

  [[nodiscard]] std::string_view remainingBytes() const {
    return {reinterpret_cast<const char*>(data_) + offset_, size_ - offset_};
  }
  [[nodiscard]] bool empty() const { return offset_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// A folder of the run's own for targets that read and write files: made on first use under the
// temporary folder, removed at exit.
inline const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// The bytes as UTF-16 code units, two bytes each (little-endian), lone surrogates and all: the
// editor hands over whatever it holds.
inline kf::Text rawUtf16(std::string_view bytes) {
  kf::Text text;
  text.reserve(bytes.size() / 2);
  for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[index]) |
                                         (static_cast<uint8_t>(bytes[index + 1]) << 8)));
  }
  return text;
}

// The bytes as text either way: UTF-8 read leniently (a file) or raw UTF-16 (the editor).
inline kf::Text textOf(std::string_view bytes, bool asUtf16) {
  return asUtf16 ? rawUtf16(bytes) : kf::toUtf16(bytes);
}

// Stops the run when an invariant is broken: libFuzzer and the replay both report the abort
// with the input that caused it.
[[noreturn]] inline void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

inline void check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) violated(what, detail);
}

}  // namespace kestrow::fuzz
