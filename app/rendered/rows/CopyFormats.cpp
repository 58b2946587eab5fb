/*
 * Translates the two copy format enums to and from their stored texts, using one table per enum
 * and two lookup templates shared by both, and hands copied text to a clipboard. The clipboard is
 * a single borrowed pointer kept in this translation unit; it has to be installed before a copy
 * that names no pasteboard can have an effect.
 */
#include "app/rendered/rows/CopyFormats.h"

#include <array>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// These texts are compared with stored ones, so changing one makes a value stored earlier unknown,
// and `copyFormatOrFirst` then answers markdown for it.
constexpr std::array<std::pair<CopyFormat, std::string_view>, 7> copyFormats{{
    {CopyFormat::markdown, "markdown"},
    {CopyFormat::plainText, "plain"},
    {CopyFormat::richText, "richText"},
    {CopyFormat::rtfd, "rtfd"},
    {CopyFormat::html, "html"},
    {CopyFormat::appleNotes, "appleNotes"},
    {CopyFormat::kestrow, "kestrow"},
}};

constexpr std::array<std::pair<ImageCopyFormat, std::string_view>, 5> imageCopyFormats{{
    {ImageCopyFormat::matchDocument, "matchDocument"},
    {ImageCopyFormat::image, "image"},
    {ImageCopyFormat::markdown, "markdown"},
    {ImageCopyFormat::kestrow, "kestrow"},
    {ImageCopyFormat::url, "url"},
}};

// The returned view points at a string literal and so stays valid for the whole run. A value that
// is not in the table gives the text of the first entry, which makes the order of the table
// matter.
template <class Format, size_t N>
std::string_view rawOf(const std::array<std::pair<Format, std::string_view>, N>& table,
                       Format format) {
  for (const auto& [candidate, raw] : table) {
    if (candidate == format) return raw;
  }
  return table.front().second;
}

template <class Format, size_t N>
std::optional<Format> formatOf(const std::array<std::pair<Format, std::string_view>, N>& table,
                               std::string_view raw) {
  for (const auto& [format, candidate] : table) {
    if (candidate == raw) return format;
  }
  return std::nullopt;
}

// Held without a lock: both accessors assert the main thread, which keeps reads and writes from
// overlapping.
Pasteboard* installedPasteboard = nullptr;

}  // namespace

std::string_view rawValue(CopyFormat format) { return rawOf(copyFormats, format); }
std::string_view rawValue(ImageCopyFormat format) { return rawOf(imageCopyFormats, format); }

std::optional<CopyFormat> copyFormatFromRaw(std::string_view raw) {
  return formatOf(copyFormats, raw);
}
std::optional<ImageCopyFormat> imageCopyFormatFromRaw(std::string_view raw) {
  return formatOf(imageCopyFormats, raw);
}

CopyFormat copyFormatOrFirst(std::string_view raw) {
  return copyFormatFromRaw(raw).value_or(CopyFormat::markdown);
}
ImageCopyFormat imageCopyFormatOrFirst(std::string_view raw) {
  return imageCopyFormatFromRaw(raw).value_or(ImageCopyFormat::matchDocument);
}

void setGeneralPasteboard(Pasteboard* pasteboard) {
  kf::assertMain();
  installedPasteboard = pasteboard;
}

Pasteboard* generalPasteboard() {
  kf::assertMain();
  return installedPasteboard;
}

void writeCopyToPasteboard(std::string_view text, CopyFormat /*format*/, Pasteboard& pasteboard) {
  pasteboard.writePlainText(std::string(text));
}

// Looks the clipboard up on every call, so a newly installed one serves the very next copy.
void writeCopyToPasteboard(std::string_view text, CopyFormat format) {
  if (Pasteboard* pasteboard = generalPasteboard())
    writeCopyToPasteboard(text, format, *pasteboard);
}

}  // namespace kestrow::rendered
