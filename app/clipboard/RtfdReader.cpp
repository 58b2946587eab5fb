/*
 * Unpacks a flattened RTFD folder into a map of file names to bytes, then hands its text to
 * `RtfReader`. A cursor walks the package front to back: header, names, content lengths, contents,
 * in that fixed order. A read that does not fit yields an empty optional, which the callers turn
 * into an error or, for an entry's kind, a skip.
 */
#include "app/clipboard/RtfdReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::clipboard::RtfdReader {

namespace {

constexpr uint32_t fileKind = 1;
constexpr uint32_t folderKind = 3;

// Keeps `pos_` at or below the size of `bytes_`: a read that fails leaves the position where it
// was, and one that succeeds moves it by exactly what it took.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  std::optional<uint32_t> number() {
    // Subtracting from the size cannot wrap, whereas `pos_ + length` could where size_t has 32
    // bits.
    if (bytes_.size() - pos_ < 4) return std::nullopt;
    uint32_t value = 0;
    for (int index = 3; index >= 0; --index) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[pos_ + static_cast<size_t>(index)]);
    }
    pos_ += 4;
    return value;
  }

  std::optional<std::string_view> bytes(uint32_t length) {
    if (bytes_.size() - pos_ < length) return std::nullopt;
    const std::string_view taken = bytes_.substr(pos_, length);
    pos_ += length;
    return taken;
  }

  [[nodiscard]] size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

kf::Unexpected<RtfReader::Error> failure(std::string description) {
  return kf::unexpected(RtfReader::Error{.description = std::move(description)});
}

}  // namespace

kf::Expected<RtfReader::AttachmentFiles, RtfReader::Error> files(std::string_view data) {
  if (!data.starts_with("rtfd")) return failure("not a flattened RTFD package");
  Cursor cursor(data.substr(4));
  if (!cursor.number()) return failure("RTFD package ends in its header");
  const auto kind = cursor.number();
  // An empty `kind` also compares unequal to `folderKind`, so a package cut off here fails with
  // the same message.
  if (kind != folderKind) return failure("RTFD package does not hold a folder");
  const auto count = cursor.number();
  // Every entry needs at least two lengths, so a count the bytes cannot hold is refused
  // before anything is sized from it.
  if (!count || *count > cursor.remaining() / 8) return failure("RTFD entry count too large");

  std::vector<std::string_view> names;
  for (uint32_t index = 0; index < *count; ++index) {
    const auto length = cursor.number();
    const auto name = length ? cursor.bytes(*length) : std::nullopt;
    if (!name) return failure("RTFD entry name runs past the package");
    names.push_back(*name);
  }
  std::vector<uint32_t> lengths;
  for (uint32_t index = 0; index < *count; ++index) {
    const auto length = cursor.number();
    if (!length) return failure("RTFD entry lengths run past the package");
    lengths.push_back(*length);
  }
  RtfReader::AttachmentFiles files;
  for (uint32_t index = 0; index < *count; ++index) {
    const auto contents = cursor.bytes(lengths[index]);
    if (!contents) return failure("RTFD entry runs past the package");
    // The contents were already taken above; skipping a metadata entry any earlier would leave the
    // cursor on its bytes and misread the entries after it.
    if (names[index].starts_with("__@")) continue;
    Cursor entry(*contents);
    if (entry.number() != fileKind) continue;  // sub-folders and links are not attachments
    const auto size = entry.number();
    const auto bytes = size ? entry.bytes(*size) : std::nullopt;
    if (!bytes) return failure("RTFD file runs past its entry");
    // Names and contents are views into `data` until here, where both are copied so the result
    // does not depend on the caller's bytes.
    files.emplace(std::string(names[index]), std::string(*bytes));
  }
  return files;
}

kf::Expected<RichText, RtfReader::Error> read(std::string_view data) {
  auto package = files(data);
  if (!package) return kf::unexpected(package.error());
  const auto text = package->find("TXT.rtf");
  if (text == package->end()) return failure("RTFD package has no TXT.rtf");
  return RtfReader::read(text->second, *package);
}

}  // namespace kestrow::clipboard::RtfdReader
