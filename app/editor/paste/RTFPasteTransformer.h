#pragma once

#include <functional>
#include <string>

#include "app/clipboard/RichText.h"
#include "app/editor/assist/RichPasteDispatcher.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Expected.h"

namespace kestrow::editor {

// Styled text pasted from word processors, mail and browsers. It is taken only when it carries
// structure (lists, tables, attachments, headings among body text); plain styled prose is left
// to the page, which pastes its plain text. Taken text becomes Markdown-style lines and then
// note markup through the Markdown import, with the built-in prefixes.
class RichTextPasteTransformer : public assist::RichPasteTransformer {
 public:
  using TableFormatProvider = std::function<markup::TableFormat()>;
  using Reader = std::function<kf::Expected<clipboard::RichText, std::string>(std::string_view)>;

  [[nodiscard]] std::string pasteboardType() const override { return pasteboardType_; }
  [[nodiscard]] bool canTransform(const kf::Data& data) const override;
  // Replies before returning: attachments are stored while converting.
  void transform(const kf::Data& data, MediaStorageGateway& gateway,
                 std::function<void(assist::RichPasteResult)> reply) override;

 protected:
  // `errorType` names the format in a decoding failure ("public.rtf", "public.rtfd").
  RichTextPasteTransformer(std::string pasteboardType, std::string errorType, Reader reader,
                           TableFormatProvider defaultTableFormat);

 private:
  std::string pasteboardType_;
  std::string errorType_;
  Reader reader_;
  TableFormatProvider defaultTableFormat_;
};

// RTF ("text/rtf").
class RTFPasteTransformer : public RichTextPasteTransformer {
 public:
  explicit RTFPasteTransformer(TableFormatProvider defaultTableFormat);
};

// HTML ("text/html"), as browsers, mail and office programs on this platform offer styled
// text: read into the same styled text as RTF, so it is taken on the same terms (structure
// only; a bare HTML table is taken too, since it has table cells).
class HTMLRichTextPasteTransformer : public RichTextPasteTransformer {
 public:
  explicit HTMLRichTextPasteTransformer(TableFormatProvider defaultTableFormat);
};

// RTFD with its attachments, flattened as the clipboard carries it.
class RTFDPasteTransformer : public RichTextPasteTransformer {
 public:
  explicit RTFDPasteTransformer(TableFormatProvider defaultTableFormat);
};

}  // namespace kestrow::editor
