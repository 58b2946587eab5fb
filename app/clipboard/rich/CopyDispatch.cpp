/*
 * Turns copied text into a list of clipboard flavours, each a MIME type with its bytes, and passes
 * the list to a writer. The format decides whether a converted RTF or HTML flavour comes first;
 * the original text always follows as plain text. The shorter write call uses a writer and picture
 * source shared by the process, which must be installed beforehand, and those shared pointers are
 * used on the main thread only.
 */
#include "app/clipboard/rich/CopyDispatch.h"

#include "app/clipboard/RtfWriter.h"
#include "core/formatting/HTMLDocument.h"
#include "app/clipboard/rich/MarkdownHTML.h"
#include "app/clipboard/rich/MarkdownRichText.h"
#include "platform/base/MainThread.h"

namespace kestrow::clipboard {

namespace {

// Neither object is owned here, so each must stay alive until another, or null, is installed.
PasteboardWriter* installedWriter = nullptr;
const EmbeddedPictureSource* installedPictures = nullptr;

// A source that reads no picture, for RTFD copies without one installed.
class NoPictures final : public EmbeddedPictureSource {
 public:
  [[nodiscard]] std::optional<EmbeddedPicture> picture(std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace

std::vector<PasteboardFlavour> copyFlavours(std::string_view text, CopyFormat format,
                                            const EmbeddedPictureSource* pictures) {
  std::vector<PasteboardFlavour> flavours;
  switch (format) {
    case CopyFormat::richText:
      flavours.push_back({.mimeType = std::string(rtfMimeType),
                          .bytes = RtfWriter::write(markdownToRichText(kf::toUtf16(text)))});
      break;
    case CopyFormat::rtfd: {
      // Stands in for a null source, since the conversion takes a reference.
      static const NoPictures none;
      const RichText rich =
          markdownToRTFDText(kf::toUtf16(text), pictures != nullptr ? *pictures : none);
      flavours.push_back({.mimeType = std::string(rtfMimeType), .bytes = RtfWriter::write(rich)});
      break;
    }
    case CopyFormat::html:
      flavours.push_back(
          {.mimeType = std::string(htmlMimeType),
           .bytes = kf::toUtf8(formatting::wrapHTMLDocument(u"", markdownToHTML(kf::toUtf16(text))))});
      break;
    // These formats add no converted flavour, so the list holds just the plain text.
    case CopyFormat::markdown:
    case CopyFormat::plainText:
    case CopyFormat::appleNotes:
    case CopyFormat::kestrow:
      break;
  }
  flavours.push_back({.mimeType = std::string(plainTextMimeType), .bytes = std::string(text)});
  return flavours;
}

void writeCopyToPasteboard(std::string_view text, CopyFormat format, PasteboardWriter& writer,
                           const EmbeddedPictureSource* pictures) {
  writer.write(copyFlavours(text, format, pictures));
}

// Without an installed writer the copy is silently skipped.
void writeCopyToPasteboard(std::string_view text, CopyFormat format) {
  kf::assertMain();
  if (installedWriter != nullptr) {
    writeCopyToPasteboard(text, format, *installedWriter, installedPictures);
  }
}

// Replaces both pointers together; a null writer turns copying off.
void installCopyPasteboard(PasteboardWriter* writer, const EmbeddedPictureSource* pictures) {
  kf::assertMain();
  installedWriter = writer;
  installedPictures = pictures;
}

PasteboardWriter* installedPasteboardWriter() {
  kf::assertMain();
  return installedWriter;
}

}  // namespace kestrow::clipboard
