// Clipboard bytes through the paste readers the other targets miss; the first byte picks one:
// - a note copied in the Notes rich clipboard format, through the whole transform to markup
//   (unarchiving, the document's protocol buffers, paragraphs, tables, images, the Markdown
//   import), watched by the sanitizers;
// - pasted image bytes through gdk-pixbuf: bytes that decode are stored as a PNG file in the
//   media folder, whose bytes decode again; bytes that do not are refused and nothing is
//   written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/editor/assist/RichPasteDispatcher.h"
#include "app/editor/paste/AppleNotesRichTextTransformer.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "app/media/MediaFiles.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

namespace fs = std::filesystem;
using kestrow::fuzz::check;
using kestrow::fuzz::scratchFolder;

class CountingGateway : public kestrow::editor::MediaStorageGateway {
 public:
  kestrow::media::MediaResult<std::string> copyMedia(const fs::path&,
                                                     const std::optional<std::string>&) override {
    return "copied-" + std::to_string(++stored) + ".png";
  }
  kestrow::media::MediaResult<std::string> saveImageData(
      std::string_view, std::string_view extension, const std::optional<std::string>&) override {
    return "stored-" + std::to_string(++stored) + "." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
  int stored = 0;
};

void pasteImage(std::string_view bytes) {
  const fs::path& vault = scratchFolder();
  const bool decodable = kestrow::media::isDecodableImage(bytes);
  const auto stored = kestrow::media::saveImageDataAsPNG(bytes, vault, std::nullopt);
  check(stored.has_value() == decodable, "an image stored exactly when it decodes");
  const fs::path folder = kestrow::media::mediaDirectoryURL(vault);
  if (stored) {
    check(stored->ends_with(".png"), "a stored image without the PNG extension", *stored);
    std::ifstream file(folder / *stored, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    check(kestrow::media::isDecodableImage(png), "a stored PNG that does not decode");
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string_view rest = input.remainingBytes();
  if (choice % 2 == 1) {
    pasteImage(rest);
    return 0;
  }
  const kestrow::editor::AppleNotesRichTextTransformer transformer(
      kestrow::editor::assist::tableBlockLines, [choice] {
        return kestrow::markup::allTableFormats()[(choice >> 1) %
                                                  kestrow::markup::tableFormatCount];
      });
  CountingGateway gateway;
  (void)transformer.transform(rest, gateway);
  return 0;
}
