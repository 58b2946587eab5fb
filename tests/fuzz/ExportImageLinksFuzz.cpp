// Arbitrary note text as exported markdown: its local image links are listed and made relative
// without fault, a base that holds none of them leaves the text as it was, and the note's
// title always gives one file name within 255 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/export/folder/DestinationSummary.h"
#include "app/export/folder/ExportFileName.h"
#include "app/export/folder/ExportImageLinks.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::exporting;
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const int64_t depth = input.below(4);
  const bool asUtf16 = input.flag();
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);

  (void)collectLocalImageNames(text);
  (void)relativizeImagePaths(text, "/", depth);
  // A file URL's path never holds a NUL byte, so no image lies under this base.
  const kf::Text untouched = relativizeImagePaths(text, std::string("/\0base", 6), depth);
  check(untouched == text, "a base holding no image changes nothing", kf::toUtf8(text));
  (void)parseBoolWord(text);
  (void)notionPageTitle(text);

  const std::string name = kf::toUtf8(exportFileName(text, u"md", depth + 1));
  check(name.size() <= 255, "the file name fits in 255 bytes", name);
  check(name.find('/') == std::string::npos, "the file name is one component", name);
  check(name.ends_with(".md"), "the file name keeps its extension", name);
  return 0;
}
