#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "platform/base/Regex.h"

namespace kestrow::clipboard::NotesClipboardBuilder {

// A fixed pattern, compiled; stops the program when it does not compile.
[[nodiscard]] kf::Regex compiledPattern(kf::TextView pattern);
// A Markdown image whose target is a file URL with an empty host; group 1 is the URL.
[[nodiscard]] const kf::Regex& imageReferenceRegex();

// A protocol-buffer message under construction: fields are appended in the order written.
class ProtoMessage {
 public:
  ProtoMessage& varint(uint64_t field, uint64_t value) {
    key(field, 0);
    appendVarint(bytes_, value);
    return *this;
  }
  ProtoMessage& bytes(uint64_t field, std::string_view value) {
    key(field, 2);
    appendVarint(bytes_, value.size());
    bytes_.append(value);
    return *this;
  }
  ProtoMessage& message(uint64_t field, const ProtoMessage& value) {
    return bytes(field, value.bytes_);
  }
  ProtoMessage& identifier(uint64_t field, const std::array<uint8_t, 16>& value) {
    return bytes(field,
                 std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
  }
  ProtoMessage& float32(uint64_t field, float value) {
    key(field, 5);
    littleEndian(std::bit_cast<uint32_t>(value), 4);
    return *this;
  }
  ProtoMessage& float64(uint64_t field, double value) {
    key(field, 1);
    littleEndian(std::bit_cast<uint64_t>(value), 8);
    return *this;
  }

  [[nodiscard]] const std::string& data() const { return bytes_; }
  [[nodiscard]] std::string take() { return std::move(bytes_); }

 private:
  void key(uint64_t field, uint64_t wireType) { appendVarint(bytes_, field * 8 + wireType); }
  void littleEndian(uint64_t value, int width) {
    for (int index = 0; index < width; ++index) {
      bytes_.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
  }

  std::string bytes_;
};

}  // namespace kestrow::clipboard::NotesClipboardBuilder
