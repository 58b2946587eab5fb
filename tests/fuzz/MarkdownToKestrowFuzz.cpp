// Arbitrary text through the Markdown import. The first byte picks the table format. The
// conversion is total; it must keep the text well-formed UTF-16 (it only ever cuts at ASCII
// characters) and write at most three lines per input line (a one-row table is the most a
// single line can become: the block's two delimiters and the row).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace {

size_t lineCount(kf::TextView text) {
  size_t count = 1;
  for (const char16_t unit : text) count += unit == u'\n' ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using namespace kestrow;
  const auto& formats = markup::allTableFormats();
  const markup::TableFormat format = formats[data[0] % formats.size()];
  const kf::Text markdown =
      kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const kf::Text converted = interchange::MarkdownToKestrow::convert(
      markdown, markup::PrefixMapping::defaultMapping(), format);
  if (kf::toUtf16(kf::toUtf8(converted)) != converted) std::abort();
  if (lineCount(converted) > 3 * lineCount(markdown)) std::abort();
  return 0;
}
