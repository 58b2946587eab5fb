/*
 * Converts an export destination to and from its stored JSON and answers questions about its
 * settings. Decoding reads the fields one after another into a destination, remembers the first
 * failure, and returns either the complete value or that error. Encoding uses the same keys, so a
 * key renamed on one side must be renamed on the other. The text helpers treat blank input as
 * absent, so a field holding only spaces acts like one never filled in.
 */
#include "app/export/model/ExportDestination.h"

#include <utility>

#include "core/interchange/ExportPreset.h"
#include "platform/base/Base64.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

// Decodes a raw-value field; `fromRaw` gives nothing for a text that names no case.
template <class Enum, class FromRaw>
kf::JsonResult<Enum> enumField(const kf::JsonReader& reader, std::string_view key,
                               std::optional<Enum> fallback, FromRaw fromRaw) {
  // Two layers are unwrapped: the outer one fails when the read itself fails, the inner one is
  // empty when the field is absent. The fallback covers absence only; a text naming no case is an
  // error even when a fallback is given.
  auto raw = reader.opt<std::string>(key);
  if (!raw) return kf::unexpected(std::move(raw.error()));
  if (!*raw) {
    if (fallback) return *fallback;
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::missing,
                                        .path = reader.childPath(key),
                                        .message = "required"});
  }
  if (const std::optional<Enum> value = fromRaw(**raw)) return *value;
  return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                      .path = reader.childPath(key),
                                      .message = "no such case: " + **raw});
}

// Collects the first error of a run of field reads.
class FieldReads {
 public:
  template <class T>
  void take(kf::JsonResult<T> result, T& into) {
    // Arguments are evaluated before the call, so later fields are still read after a failure, but
    // their results are ignored. The error kept is therefore that of the first failing field in
    // reading order.
    if (error_) return;
    if (result) {
      into = std::move(*result);
    } else {
      error_ = std::move(result.error());
    }
  }
  [[nodiscard]] std::optional<kf::JsonError>& error() { return error_; }

 private:
  std::optional<kf::JsonError> error_;
};

// An absent value writes no key, which decoding reads back as absent. An empty text is still
// written, so empty and absent stay distinct.
void putOptional(kf::JsonObject& object, std::string key, const std::optional<kf::Text>& value) {
  if (value) object.append(std::move(key), kf::Json(kf::TextView(*value)));
}

void putOptional(kf::JsonObject& object, std::string key, const std::optional<kf::Data>& value) {
  if (value) object.append(std::move(key), kf::Json(kf::base64Encode(value->bytes)));
}

}  // namespace

// The empty path makes the paths in errors start at this object.
kf::JsonResult<ExportDestination> ExportDestination::decode(const kf::Json& value) {
  return kf::JsonDecode<ExportDestination>::decode(value, {});
}

// Fields with defaults are written even when they hold the default, so a stored destination keeps
// its settings if a default changes later. The preset identifier is stored under "id", apart from
// the destination's own "uuid".
kf::Json ExportDestination::json() const {
  kf::JsonObject object;
  object.append("uuid", kf::Json(uuid.string()));
  object.append("id", kf::Json(kf::TextView(presetId)));
  object.append("displayName", kf::Json(kf::TextView(displayName)));
  object.append("transport", kf::Json(rawValue(transport)));
  object.append("format", kf::Json(rawValue(format)));
  putOptional(object, "folderBookmark", folderBookmark);
  putOptional(object, "urlSchemeTemplate", urlSchemeTemplate);
  object.append("fileExtension", kf::Json(kf::TextView(fileExtension)));
  putOptional(object, "vault", vault);
  putOptional(object, "folder", folder);
  putOptional(object, "tags", tags);
  object.append("includeMedia", kf::Json(includeMedia));
  putOptional(object, "mediaFolderBookmark", mediaFolderBookmark);
  object.append("includeCompletedTasks", kf::Json(includeCompletedTasks));
  object.append("appendToDailyNote", kf::Json(appendToDailyNote));
  object.append("dailyNoteMode", kf::Json(kf::TextView(dailyNoteMode)));
  object.append("dailyNoteFormat", kf::Json(kf::TextView(dailyNoteFormat)));
  object.append("dailyNotePeriod", kf::Json(kf::TextView(dailyNotePeriod)));
  putOptional(object, "vaultBookmark", vaultBookmark);
  object.append("emitMetadata", kf::Json(emitMetadata));
  object.append("tagMergeMode", kf::Json(rawValue(tagMergeMode)));
  object.append("groupBySection", kf::Json(groupBySection));
  object.append("includeBacklink", kf::Json(includeBacklink));
  object.append("autoAlarmOnDue", kf::Json(autoAlarmOnDue));
  return kf::Json(std::move(object));
}

bool ExportDestination::needsMediaFolderGrant() const {
  const auto preset = interchange::exportPresetFromRawValue(presetId);
  const bool copiesMedia = preset == interchange::ExportPreset::obsidian ||
                           preset == interchange::ExportPreset::iaWriter;
  // Either bookmark is enough: a granted vault also covers the media. Other presets never ask,
  // whatever `includeMedia` says.
  return includeMedia && copiesMedia && !mediaFolderBookmark && !vaultBookmark;
}

kf::Text ExportDestination::appleNotesShortcutName() const {
  if (std::optional<kf::Text> name = trimmedNonEmpty(vault)) return std::move(*name);
  return u"Kestrow to Apple Notes";
}

std::optional<kf::Text> trimmedNonEmpty(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<kf::Text> linkQueryValue(const std::optional<kf::Text>& text, std::string_view name) {
  const std::optional<kf::Text> trimmed = trimmedNonEmpty(text);
  if (!trimmed) return std::nullopt;
  if (const auto url = kf::UrlComponents::parse(kf::TextView(*trimmed))) {
    if (const std::optional<std::string> value = url->queryValue(name); value && !value->empty()) {
      return kf::toUtf16(*value);
    }
  }
  if (trimmed->find(u"://") != kf::Text::npos) return std::nullopt;
  return trimmed;
}

std::optional<kf::Text> craftLocationID(const std::optional<kf::Text>& deeplink) {
  if (!deeplink) return std::nullopt;
  const auto url =
      kf::UrlComponents::parse(kf::TextView(kf::trimmedWhitespaceAndNewlines(*deeplink)));
  if (!url || !url->queryItems || url->queryItems->empty()) return std::nullopt;
  // The order of the names decides, not their order in the link: "?blockId=b&folderId=f" gives
  // "f". An empty folderId falls through to blockId. Unlike linkQueryValue, a bare identifier
  // gives nothing, as it has no query items.
  for (const std::string_view name : {"folderId", "blockId"}) {
    if (const std::optional<std::string> value = url->queryValue(name); value && !value->empty()) {
      return kf::toUtf16(*value);
    }
  }
  return std::nullopt;
}

}  // namespace kestrow::exporting

kf::JsonResult<kestrow::exporting::ExportDestination>
kf::JsonDecode<kestrow::exporting::ExportDestination>::decode(const kf::Json& value,
                                                              const std::string& path) {
  using namespace kestrow::exporting;
  // A value that is no object fails here, before any field is read.
  auto reader = kf::JsonReader::object(value, path);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  const kf::JsonReader& r = *reader;
  ExportDestination d;
  FieldReads reads;
  reads.take(r.req<kf::Uuid>("uuid"), d.uuid);
  reads.take(r.req<kf::Text>("id"), d.presetId);
  reads.take(r.req<kf::Text>("displayName"), d.displayName);
  // No fallback makes the field required, so the member's initial value never survives a
  // successful decode.
  reads.take(enumField<ExportTransport>(r, "transport", std::nullopt, exportTransportFromRawValue),
             d.transport);
  reads.take(enumField<ExportFormat>(r, "format", std::nullopt, exportFormatFromRawValue),
             d.format);
  reads.take(r.opt<kf::Data>("folderBookmark"), d.folderBookmark);
  reads.take(r.opt<kf::Text>("urlSchemeTemplate"), d.urlSchemeTemplate);
  reads.take(r.req<kf::Text>("fileExtension"), d.fileExtension);
  reads.take(r.opt<kf::Text>("vault"), d.vault);
  reads.take(r.opt<kf::Text>("folder"), d.folder);
  reads.take(r.opt<kf::Text>("tags"), d.tags);
  // Taking a result overwrites the member, so the defaults are repeated here and must stay equal
  // to the member initialisers in the struct.
  reads.take(r.optOr<bool>("includeMedia", true), d.includeMedia);
  reads.take(r.opt<kf::Data>("mediaFolderBookmark"), d.mediaFolderBookmark);
  reads.take(r.optOr<bool>("includeCompletedTasks", false), d.includeCompletedTasks);
  reads.take(r.optOr<bool>("appendToDailyNote", false), d.appendToDailyNote);
  reads.take(r.optOr<kf::Text>("dailyNoteMode", u"core"), d.dailyNoteMode);
  reads.take(r.optOr<kf::Text>("dailyNoteFormat", u"YYYY-MM-DD"), d.dailyNoteFormat);
  reads.take(r.optOr<kf::Text>("dailyNotePeriod", u"daily"), d.dailyNotePeriod);
  reads.take(r.opt<kf::Data>("vaultBookmark"), d.vaultBookmark);
  reads.take(r.optOr<bool>("emitMetadata", true), d.emitMetadata);
  reads.take(
      enumField<TagMergeMode>(r, "tagMergeMode", TagMergeMode::merge, tagMergeModeFromRawValue),
      d.tagMergeMode);
  reads.take(r.optOr<bool>("groupBySection", true), d.groupBySection);
  reads.take(r.optOr<bool>("includeBacklink", true), d.includeBacklink);
  reads.take(r.optOr<bool>("autoAlarmOnDue", true), d.autoAlarmOnDue);
  // Checked once, after the last read; on an error the partly filled destination is dropped.
  if (reads.error()) return kf::unexpected(std::move(*reads.error()));
  return d;
}
