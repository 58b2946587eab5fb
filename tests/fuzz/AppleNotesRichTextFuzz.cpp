// Arbitrary HTML through the notes rich-text pipeline: nothing crashes, the check-box markers
// never reach the RTF, a picture outside the (empty) readable folders is never embedded, and the
// RTF reads back.
#include <cstddef>
#include <cstdint>

#include "app/clipboard/RtfReader.h"
#include "app/export/formats/AppleNotesRichText.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::exporting;
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const bool asUtf16 = input.flag();
  const kf::Text html = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);

  (void)nestListsByIndent(html);
  const EmbeddedImages embedded = embedLocalImages(html, {});
  check(embedded.html.find(u"data:image/") == kf::Text::npos ||
            html.find(u"data:image/") != kf::Text::npos,
        "nothing is embedded without a readable folder", kf::toUtf8(html));

  const AppleNotesRichText result = appleNotesRTFD(u"Title", html, {});
  if (!result.data) return 0;
  const std::string& rtf = *result.data;
  check(rtf.find("\\u-8192?") == std::string::npos && rtf.find("\\u-8191?") == std::string::npos,
        "no check-box marker survives", kf::toUtf8(html));
  const auto read = kestrow::clipboard::RtfReader::read(rtf);
  check(read.has_value(), "the RTF reads back", kf::toUtf8(html));
  return 0;
}
