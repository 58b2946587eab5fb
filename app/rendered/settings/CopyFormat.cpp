/*
 * Converts the copy-format enums to and from the text the settings store, and derives from a
 * chosen format what a copy has to produce. Each enum has one name table, read by position in both
 * directions, so a case added or moved in the header needs the same change in its table here.
 * Parsing answers none for an unknown text, and the OrFirst functions turn that none into the
 * enum's first case.
 */
#include "app/rendered/settings/CopyFormat.h"

#include <array>
#include <cstddef>

#include "core/markup/TableFormat.h"

namespace kestrow::rendered {

namespace {

// Each table lists the raw values in the enum's order.
constexpr std::array<std::string_view, 7> copyNames{"markdown", "plain",      "richText", "rtfd",
                                                    "html",     "appleNotes", "kestrow"};
constexpr std::array<std::string_view, 5> imageNames{"matchDocument", "image", "markdown",
                                                     "kestrow", "url"};
constexpr std::array<std::string_view, 3> codeNames{"matchDocument", "plain", "markdown"};
// Here "kestrow" comes before "markdown", the reverse of imageNames, because TableCopyFormat
// declares its cases in that order.
constexpr std::array<std::string_view, 7> tableNames{
    "matchDocument", "kestrow", "markdown", "csv", "tsv", "semicolon", "html"};

// Finds the text by linear search and casts its index to the enum: "csv" sits at index 3 of
// tableNames, which is TableCopyFormat::csv. Callers must name Enum themselves, since no argument
// carries it.
template <class Enum, size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& names, std::string_view raw) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == raw) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

template <class Enum, size_t N>
std::string_view toRaw(const std::array<std::string_view, N>& names, Enum format) {
  const auto index = static_cast<size_t>(format);
  // A number beyond the table, possible only through a cast, gives the first name instead of
  // reading past the array.
  return index < N ? names[index] : names.front();
}

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view rawValue(CopyFormat format) { return toRaw(copyNames, format); }
std::string_view rawValue(ImageCopyFormat format) { return toRaw(imageNames, format); }

std::optional<CopyFormat> copyFormatFromRaw(std::string_view raw) {
  return fromRaw<CopyFormat>(copyNames, raw);
}
std::optional<ImageCopyFormat> imageCopyFormatFromRaw(std::string_view raw) {
  return fromRaw<ImageCopyFormat>(imageNames, raw);
}
std::optional<CodeCopyFormat> codeCopyFormatFromRaw(std::string_view raw) {
  return fromRaw<CodeCopyFormat>(codeNames, raw);
}
std::optional<TableCopyFormat> tableCopyFormatFromRaw(std::string_view raw) {
  return fromRaw<TableCopyFormat>(tableNames, raw);
}

CopyFormat copyFormatOrFirst(std::string_view raw) {
  return copyFormatFromRaw(raw).value_or(CopyFormat::markdown);
}
ImageCopyFormat imageCopyFormatOrFirst(std::string_view raw) {
  return imageCopyFormatFromRaw(raw).value_or(ImageCopyFormat::matchDocument);
}

// matchDocument is the one format that gives both image data here and a text format in
// imageCopyTextFormat; image gives data only, the others text only.
bool includesImageData(ImageCopyFormat format) {
  return format == ImageCopyFormat::matchDocument || format == ImageCopyFormat::image;
}

std::optional<markup::TableFormat> tableFormat(TableCopyFormat format) {
  switch (format) {
    case TableCopyFormat::matchDocument:
      return std::nullopt;
    case TableCopyFormat::kestrow:
      return markup::TableFormat::kestrow;
    case TableCopyFormat::markdown:
      return markup::TableFormat::markdown;
    case TableCopyFormat::csv:
      return markup::TableFormat::csv;
    case TableCopyFormat::tsv:
      return markup::TableFormat::tsv;
    case TableCopyFormat::semicolon:
      return markup::TableFormat::semicolon;
    case TableCopyFormat::html:
      return markup::TableFormat::html;
  }
  // Reached only by a value outside the enumerators, which is then treated like matchDocument.
  return std::nullopt;
}

std::optional<CopyFormat> imageCopyTextFormat(ImageCopyFormat format, CopyFormat document) {
  switch (format) {
    case ImageCopyFormat::matchDocument:
      return document;
    case ImageCopyFormat::image:
      return std::nullopt;
    case ImageCopyFormat::markdown:
      return CopyFormat::markdown;
    case ImageCopyFormat::kestrow:
      return CopyFormat::kestrow;
    case ImageCopyFormat::url:
      return CopyFormat::plainText;
  }
  return document;
}

}  // namespace kestrow::rendered
