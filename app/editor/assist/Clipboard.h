#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Data.h"

namespace kestrow::editor::assist {

// An image the clipboard offers, as its bytes under one MIME type.
struct ClipboardImage {
  std::string mimeType;
  kf::Data data;
};

// What reading the clipboard's image gave: the image, or nothing; `tooLarge` when one was
// offered but it is larger than the reader takes in (nothing of it was kept).
struct ClipboardImageRead {
  std::optional<ClipboardImage> image;
  bool tooLarge = false;
};

// The image formats the paste path takes, in order of preference, with the extension each is
// stored under.
inline constexpr std::pair<const char*, const char*> clipboardImageTypes[] = {
    {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/gif", "gif"}, {"image/webp", "webp"}};

// The system clipboard as the paste path reads it. Reads are asynchronous: each reply comes on
// the main thread, later, exactly once.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The bytes offered under the MIME type `mimeType`; none when it is not offered or the read
  // failed.
  virtual void readData(const std::string& mimeType,
                        std::function<void(std::optional<kf::Data>)> reply) = 0;
  // The local files offered as a file list; empty when there are none.
  virtual void readFiles(std::function<void(std::vector<std::filesystem::path>)> reply) = 0;
  // The plain text offered (UTF-8); none when there is none.
  virtual void readText(std::function<void(std::optional<std::string>)> reply) = 0;
  // The first image offered in one of `clipboardImageTypes`. By default none (a clipboard
  // without images).
  virtual void readImage(std::function<void(ClipboardImageRead)> reply) { reply({}); }
};

// MIME types of the clipboard formats the paste path reads.
namespace ClipboardType {
inline constexpr const char* rtf = "text/rtf";
// Flattened RTFD; kept as other applications offer it.
inline constexpr const char* rtfd = "com.apple.flat-rtfd";
inline constexpr const char* html = "text/html";
inline constexpr const char* plainText = "text/plain;charset=utf-8";
// Kept as other applications offer it.
inline constexpr const char* notesRichText = "com.apple.notes.richtext";
}  // namespace ClipboardType

}  // namespace kestrow::editor::assist
