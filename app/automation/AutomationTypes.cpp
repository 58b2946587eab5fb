/*
 * Gives the automation types the forms other programs see: note references built from vault or
 * editor notes, fixed names for formats and timer controls, and a message for an error. The names
 * are string literals, so the views returned stay valid for the whole run.
 */
#include "app/automation/AutomationTypes.h"

#include "app/editor/Note.h"
#include "app/vault/VaultStore.h"

namespace kestrow::automation {

// Both overloads fill the same four fields, so callers get equal references from a listed note and
// an editor note with equal values.
AutomationNoteRef AutomationNoteRef::of(const vault::NoteRef& ref) {
  return AutomationNoteRef{.vaultPath = ref.vaultPath,
                           .title = ref.title,
                           .createdAt = ref.createdAt,
                           .updatedAt = ref.updatedAt};
}

AutomationNoteRef AutomationNoteRef::of(const editor::Note& note) {
  return AutomationNoteRef{.vaultPath = note.vaultPath,
                           .title = note.title,
                           .createdAt = note.createdAt,
                           .updatedAt = note.updatedAt};
}

std::string_view contentFormatName(ContentFormat format) {
  switch (format) {
    case ContentFormat::raw:
      return "raw";
    case ContentFormat::markdown:
      return "markdown";
    case ContentFormat::html:
      return "html";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "raw";
}

// Searches through contentFormatName, so each name is spelled in one place. A new format must join
// this list as well to be found. The comparison is exact: "html" matches, "HTML" gives none.
std::optional<ContentFormat> contentFormatNamed(std::string_view name) {
  for (const ContentFormat format :
       {ContentFormat::raw, ContentFormat::markdown, ContentFormat::html}) {
    if (contentFormatName(format) == name) return format;
  }
  return std::nullopt;
}

std::string_view timerControlName(TimerControl control) {
  switch (control) {
    case TimerControl::start:
      return "start";
    case TimerControl::pause:
      return "pause";
    case TimerControl::restart:
      return "restart";
  }
  // As with the formats, only a value outside the enumerators gets here.
  return "start";
}

std::string AutomationError::errorDescription() const {
  // Without a file error the text is empty, and a file message then ends after its colon.
  const std::string fileMessage = fileError ? fileError->message : std::string();
  switch (code) {
    case Code::missingParameter:
      // `detail` is the project's own text type and has to be converted before it can join a
      // std::string; the codes that do not use it ignore it.
      return "Missing required parameter: " + kf::toUtf8(detail);
    case Code::noMatchingExportDestination:
      return "No configured export destination matches '" + kf::toUtf8(detail) + "'";
    case Code::noteNotFound:
      return "Note not found";
    case Code::noNoteSpecified:
      return "No note specified and no current note";
    case Code::renderFailed:
      return "Failed to prepare note content";
    case Code::noTrackedTimers:
      return "No timers are being tracked for that note. Timers start tracking when the note is "
             "opened in Kestrow; open it once, then retry.";
    case Code::fileReadFailed:
      return "The note's file could not be read: " + fileMessage;
    case Code::fileWriteFailed:
      return "The note's file could not be written: " + fileMessage;
    case Code::fileMoveFailed:
      return "The note's file could not be moved: " + fileMessage;
    case Code::trashFailed:
      return "The note could not be moved to the Trash: " + fileMessage;
    case Code::titleCollision:
      return "Another note is already named '" + kf::toUtf8(detail) + "'";
    case Code::appleNotesUnavailable:
      return "Apple Notes copy is not available yet";
  }
  // The same message as for noteNotFound, which is also the default value of `code`.
  return "Note not found";
}

}  // namespace kestrow::automation
