// Arbitrary bytes through the RTF and RTFD readers, then the styled-text probe and converter.
// A read either fails with a message or gives a consistent value: runs covering the text
// exactly, attachment runs of one character naming an attachment that exists, paragraph
// styles in order inside the text, pictures no larger than their cap. The conversion of a
// readable text fails only for an oversized table (the gateway here always stores).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfdReader.h"
#include "app/editor/paste/AttributedStringSemanticProbe.h"
#include "app/editor/paste/AttributedStringToMarkdown.h"
#include "app/editor/services/MediaStorageGateway.h"

using namespace kestrow;

namespace {

class StoringGateway : public editor::MediaStorageGateway {
 public:
  media::MediaResult<std::string> copyMedia(const std::filesystem::path&,
                                            const std::optional<std::string>&) override {
    return std::string("copied.png");
  }
  media::MediaResult<std::string> saveImageData(std::string_view, std::string_view extension,
                                                const std::optional<std::string>&) override {
    return "stored." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
};

void check(const clipboard::RichText& text) {
  int64_t covered = 0;
  for (const auto& run : text.runs) {
    if (run.length <= 0) std::abort();
    if (run.attachment) {
      if (*run.attachment >= text.attachments.size() || run.length != 1) std::abort();
      if (text.text[static_cast<size_t>(covered)] != u'\uFFFC') std::abort();
    }
    covered += run.length;
  }
  if (covered != static_cast<int64_t>(text.text.size())) std::abort();
  int64_t end = 0;
  for (const auto& range : text.paragraphStyles) {
    if (range.start < end || range.length <= 0) std::abort();
    end = range.start + range.length;
    if (end > static_cast<int64_t>(text.text.size())) std::abort();
  }
  for (const auto& attachment : text.attachments) {
    if (attachment.contents &&
        static_cast<int64_t>(attachment.contents->size()) > clipboard::RtfReader::maxPictureBytes) {
      std::abort();
    }
  }
  (void)editor::AttributedStringSemanticProbe::probe(text);
  StoringGateway gateway;
  const auto markdown =
      editor::AttributedStringToMarkdown::convert(text, gateway, markup::TableFormat::markdown);
  if (!markdown && markdown.error().description != "pasted table is too large") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto text = clipboard::RtfReader::read(bytes)) check(*text);
  if (const auto text = clipboard::RtfdReader::read(bytes)) check(*text);
  return 0;
}
