/*
 * Reads pasted bytes into a RichText, turns that into Markdown-style lines and then into note
 * markup. The base class does the work; the three format classes differ only in the clipboard
 * type, the name used in failures and the reader they pass to its constructor. canTransform and
 * transform each read the bytes from scratch, as no parsed text is kept between the two calls.
 */
#include "app/editor/paste/RTFPasteTransformer.h"

#include "app/clipboard/HtmlReader.h"
#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfdReader.h"
#include "app/editor/paste/AttributedStringSemanticProbe.h"
#include "app/editor/paste/AttributedStringToMarkdown.h"
#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

// Wraps a format's reader so that its own error type becomes the plain string the common Reader
// signature expects; the error must have a `description`.
template <class Read>
RichTextPasteTransformer::Reader readerOf(Read read) {
  return [read](std::string_view bytes) -> kf::Expected<clipboard::RichText, std::string> {
    auto text = read(bytes);
    if (!text) return kf::unexpected(text.error().description);
    return std::move(*text);
  };
}

}  // namespace

RichTextPasteTransformer::RichTextPasteTransformer(std::string pasteboardType,
                                                   std::string errorType, Reader reader,
                                                   TableFormatProvider defaultTableFormat)
    : pasteboardType_(std::move(pasteboardType)),
      errorType_(std::move(errorType)),
      reader_(std::move(reader)),
      defaultTableFormat_(std::move(defaultTableFormat)) {}

bool RichTextPasteTransformer::canTransform(const kf::Data& data) const {
  const auto text = reader_(data.view());
  // Text that cannot be read counts as not taken, so no failure is reported from here.
  return text && AttributedStringSemanticProbe::probe(*text).any();
}

void RichTextPasteTransformer::transform(const kf::Data& data, MediaStorageGateway& gateway,
                                         std::function<void(assist::RichPasteResult)> reply) {
  kf::assertMain();
  const auto text = reader_(data.view());
  if (!text) {
    reply(assist::RichPasteDecodeError{.pasteboardType = errorType_});
    return;
  }
  // Asked once per paste and handed to both steps, so the conversion and the import work with the
  // same table format.
  const markup::TableFormat format = defaultTableFormat_();
  const auto markdown = AttributedStringToMarkdown::convert(*text, gateway, format);
  // An attachment that cannot be stored or an oversized table ends here: 1,000 rows by 1,001
  // columns is 1,001,000 cells, over maxTableCells.
  if (!markdown) {
    reply(assist::RichPasteDecodeError{.pasteboardType = errorType_,
                                       .reason = markdown.error().description});
    return;
  }
  reply(interchange::MarkdownToKestrow::convert(*markdown, markup::PrefixMapping::defaultMapping(),
                                                format));
}

RTFPasteTransformer::RTFPasteTransformer(TableFormatProvider defaultTableFormat)
    : RichTextPasteTransformer(
          assist::ClipboardType::rtf, "public.rtf",
          readerOf([](std::string_view bytes) { return clipboard::RtfReader::read(bytes); }),
          std::move(defaultTableFormat)) {}

HTMLRichTextPasteTransformer::HTMLRichTextPasteTransformer(TableFormatProvider defaultTableFormat)
    : RichTextPasteTransformer(
          assist::ClipboardType::html, "public.html",
          readerOf([](std::string_view bytes) { return clipboard::HtmlReader::read(bytes); }),
          std::move(defaultTableFormat)) {}

RTFDPasteTransformer::RTFDPasteTransformer(TableFormatProvider defaultTableFormat)
    : RichTextPasteTransformer(
          assist::ClipboardType::rtfd, "public.rtfd",
          readerOf([](std::string_view bytes) { return clipboard::RtfdReader::read(bytes); }),
          std::move(defaultTableFormat)) {}

}  // namespace kestrow::editor
