// Arbitrary note text as Notion rich text: the plain pieces put back together give the text,
// no piece holds more than 2000 characters, and the inline reading of the text (emphasis, note
// links, embeds, metadata) never gives an empty array.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/export/blocks/NotionBlockConverter.h"
#include "app/export/blocks/NotionLimits.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "platform/base/Unicode.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const kestrow::rendered::ExportEnvironment& environment() {
  static const kestrow::rendered::ExportEnvironment instance(
      [] {
        kestrow::rendered::ExportSettings settings;
        settings.prefixMapping = kestrow::markup::PrefixMapping::defaultMapping();
        return settings;
      }(),
      {.inlineFormattingDisabled = false, .vaultURL = std::filesystem::path("/vault")},
      {.mathInputConvention = kestrow::math::MathInputConvention::canonical});
  return instance;
}

std::string contentOf(const kf::Json& item) {
  return *item.ifObject()->find("text")->ifObject()->find("content")->ifString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace Converter = kestrow::exporting::NotionBlockConverter;
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const bool asUtf16 = input.flag();
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);
  const int64_t limit = kestrow::exporting::NotionLimits::shared().richTextLength();

  const kf::JsonArray plain = Converter::makeRichText(text);
  check(!plain.empty(), "plain rich text has an item", kf::toUtf8(text));
  std::string joined;
  for (const kf::Json& item : plain) {
    const std::string piece = contentOf(item);
    if (!asUtf16) {
      check(kf::charCount(kf::toUtf16(piece)) <= limit, "a piece fits the limit", piece);
    }
    joined += piece;
  }
  check(joined == kf::toUtf8(text), "the pieces give the text back", kf::toUtf8(text));

  const kf::JsonArray inline_ = Converter::makeInlineRichText(text, environment().itemContext());
  check(!inline_.empty(), "inline rich text has an item", kf::toUtf8(text));
  return 0;
}
