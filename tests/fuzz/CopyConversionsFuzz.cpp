// Any text through the Markdown copy conversions. The styled text (with and without pictures)
// is written as RTF and read back by the RTF reader: the reading never fails and gives the same
// text and pictures. The HTML fragment holds no "<" other than the converter's own tags: the
// text is always escaped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfWriter.h"
#include "app/clipboard/rich/MarkdownHTML.h"
#include "app/clipboard/rich/MarkdownRichText.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kestrow;

namespace {

// Every file URL names the same small picture (a PNG header of 1200 by 800 pixels).
class AnyPicture final : public clipboard::EmbeddedPictureSource {
 public:
  [[nodiscard]] std::optional<clipboard::EmbeddedPicture> picture(std::string_view) const override {
    return clipboard::EmbeddedPicture{
        .bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x04\xb0\0\0\x03\x20", 24),
        .fileName = "image.png",
        .width = 1200,
        .height = 800};
  }
};

void checkRoundTrip(const clipboard::RichText& rich) {
  const std::string rtf = clipboard::RtfWriter::write(rich);
  const auto read = clipboard::RtfReader::read(rtf);
  fuzz::check(read.has_value(), "the written RTF reads back", rtf);
  fuzz::check(read->text == rich.text, "the RTF keeps the text", rtf);
  fuzz::check(read->attachments.size() == rich.attachments.size(), "the RTF keeps the pictures",
              rtf);
}

void checkHTML(const kf::Text& html) {
  static constexpr std::array<std::u16string_view, 24> tags{
      u"<h1>",         u"</h1>",         u"<h2>",  u"</h2>",  u"<h3>",     u"</h3>",
      u"<p>",          u"</p>",          u"<li>",  u"</li>",  u"<tr>",     u"</tr>",
      u"<td>",         u"</td>",         u"<em>",  u"</em>",  u"<strong>", u"</strong>",
      u"<blockquote>", u"</blockquote>", u"<pre>", u"</pre>", u"<code",    u"</code>"};
  static constexpr std::u16string_view checkbox = u"<input type=\"checkbox\" ";
  const kf::TextView text(html);
  for (size_t at = text.find(u'<'); at != kf::TextView::npos; at = text.find(u'<', at + 1)) {
    const kf::TextView rest = text.substr(at);
    bool known = rest.starts_with(checkbox);
    for (const auto tag : tags) known = known || rest.starts_with(tag);
    fuzz::check(known, "every \"<\" of the HTML opens one of the converter's tags",
                kf::toUtf8(rest.substr(0, 40)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool asUtf16 = input.flag();
  const kf::Text text = fuzz::textOf(input.remainingBytes(), asUtf16);
  checkRoundTrip(clipboard::markdownToRichText(text));
  const AnyPicture pictures;
  checkRoundTrip(clipboard::markdownToRTFDText(text, pictures));
  checkHTML(clipboard::markdownToHTML(text));
  return 0;
}
