/*
 * Maps the export enums to their stored names and back, and preset identifiers to markup dialects.
 * Reading a name tries each listed case and compares it with what rawValue gives, so the spelling
 * stands in one place only. A new case needs both a name in its switch and a place in the list
 * used for reading.
 */
#include "app/export/model/ExportVocabulary.h"

namespace kestrow::exporting {
namespace {

// The array argument supplies both the enum type and the count, and the enum type picks the
// rawValue overload.
template <class Enum, size_t count>
std::optional<Enum> caseNamed(std::string_view raw, const std::array<Enum, count>& cases) {
  for (const Enum value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(ExportTransport transport) {
  switch (transport) {
    case ExportTransport::folder:
      return "folder";
    case ExportTransport::urlScheme:
      return "urlScheme";
    case ExportTransport::api:
      return "api";
    case ExportTransport::clipboard:
      return "clipboard";
    case ExportTransport::shortcut:
      return "shortcut";
  }
  // Reached only by a value outside the named cases, such as one made by a cast.
  return "folder";
}

std::string_view rawValue(ExportFormat format) {
  return format == ExportFormat::html ? "html" : "markdown";
}

std::string_view rawValue(TagMergeMode mode) {
  switch (mode) {
    case TagMergeMode::merge:
      return "merge";
    case TagMergeMode::replace:
      return "replace";
    case TagMergeMode::configuredOnly:
      return "configuredOnly";
  }
  return "merge";
}

std::optional<ExportTransport> exportTransportFromRawValue(std::string_view raw) {
  return caseNamed(
      raw, std::array{ExportTransport::folder, ExportTransport::urlScheme, ExportTransport::api,
                      ExportTransport::clipboard, ExportTransport::shortcut});
}

std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw) {
  return caseNamed(raw, std::array{ExportFormat::markdown, ExportFormat::html});
}

std::optional<TagMergeMode> tagMergeModeFromRawValue(std::string_view raw) {
  // Uses the header's shared list, so a mode absent from there cannot be read back.
  return caseNamed(raw, allTagMergeModes);
}

// Case counts: "bear" has its own dialect, while "Bear" gets the plain one.
ExportDialect exportDialect(kf::TextView presetId) {
  if (presetId == u"obsidian") return ExportDialect::obsidian;
  if (presetId == u"iaWriter") return ExportDialect::iaWriter;
  if (presetId == u"bear") return ExportDialect::bear;
  if (presetId == u"ulysses") return ExportDialect::ulysses;
  if (presetId == u"notion") return ExportDialect::notion;
  return ExportDialect::plain;
}

}  // namespace kestrow::exporting
