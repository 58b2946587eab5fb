#pragma once

#include <optional>

#include "app/export/model/ExportVocabulary.h"
#include "platform/base/Data.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// One configured export target, as the destination settings keep it. `presetId` stays text
// (a stored identifier naming no preset still reads); bookmarks are the opaque bytes of a
// folder grant.
struct ExportDestination {
  kf::Uuid uuid;
  kf::Text presetId;
  kf::Text displayName;
  ExportTransport transport = ExportTransport::urlScheme;
  ExportFormat format = ExportFormat::markdown;
  std::optional<kf::Data> folderBookmark;
  std::optional<kf::Text> urlSchemeTemplate;
  kf::Text fileExtension = u"md";
  // Obsidian's vault name; Craft's pasted deeplink (or space identifier); the Shortcut's name.
  std::optional<kf::Text> vault;
  std::optional<kf::Text> folder;
  // Comma-separated, combined with the note's tags by `tagMergeMode`.
  std::optional<kf::Text> tags;
  bool includeMedia = true;
  std::optional<kf::Data> mediaFolderBookmark;
  bool includeCompletedTasks = false;
  bool appendToDailyNote = false;
  kf::Text dailyNoteMode = u"core";
  kf::Text dailyNoteFormat = u"YYYY-MM-DD";
  kf::Text dailyNotePeriod = u"daily";
  std::optional<kf::Data> vaultBookmark;
  bool emitMetadata = true;
  TagMergeMode tagMergeMode = TagMergeMode::merge;
  bool groupBySection = true;
  bool includeBacklink = true;
  bool autoAlarmOnDue = true;

  bool operator==(const ExportDestination&) const = default;

  // The stored JSON object. "uuid", "id", "displayName", "transport", "format" and
  // "fileExtension" are required; the others take the defaults above when missing. A value of
  // the wrong kind, or a transport, format or tag merge mode naming no case, fails.
  [[nodiscard]] static kf::JsonResult<ExportDestination> decode(const kf::Json& value);
  // Every field, an absent optional left out; bookmarks as Base64, the UUID upper-case.
  [[nodiscard]] kf::Json json() const;

  // Media on, an Obsidian or iA Writer destination, and no folder granted yet for its media.
  [[nodiscard]] bool needsMediaFolderGrant() const;
  // The Shortcut to run: `vault` trimmed, or "Kestrow to Apple Notes" when nothing is left.
  [[nodiscard]] kf::Text appleNotesShortcutName() const;
  [[nodiscard]] ExportDialect dialect() const { return exportDialect(presetId); }
};

// The text trimmed of whitespace and newlines; nothing when absent or nothing remains.
[[nodiscard]] std::optional<kf::Text> trimmedNonEmpty(const std::optional<kf::Text>& text);

// For a field holding a pasted link or a bare identifier: the non-empty value of the link's
// first query item called `name`; nothing for a link ("://") without it; else the trimmed
// text itself.
[[nodiscard]] std::optional<kf::Text> linkQueryValue(const std::optional<kf::Text>& text,
                                                     std::string_view name);

// The folder ("folderId") or else block ("blockId") a pasted Craft deeplink points to; empty
// values count as missing.
[[nodiscard]] std::optional<kf::Text> craftLocationID(const std::optional<kf::Text>& deeplink);

}  // namespace kestrow::exporting

template <>
struct kf::JsonDecode<kestrow::exporting::ExportDestination> {
  static kf::JsonResult<kestrow::exporting::ExportDestination> decode(const kf::Json& value,
                                                                      const std::string& path);
};
