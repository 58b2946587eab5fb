/*
 * Turns titles, date patterns and folder settings into names and paths for exported files. File
 * names are limited in UTF-8 bytes while the text is held in UTF-16, so lengths are measured after
 * conversion and cuts fall between graphemes. Folder settings are joined below a given root and
 * may not climb out of it.
 */
#include "app/export/folder/ExportFileName.h"

#include <cstdio>
#include <string>

#include <gio/gio.h>

#include "app/export/model/ExportDestination.h"
#include "platform/base/L10n.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

namespace {

constexpr kf::TextView forbiddenFileNameCharacters = u"/\\:*?\"<>|";
constexpr int64_t maxBaseNameCharacters = 200;

int64_t utf8Length(kf::TextView text) { return static_cast<int64_t>(kf::toUtf8(text).size()); }

// The longest prefix of `text` ending on a grapheme boundary whose UTF-8 takes at most
// `budget` bytes.
kf::Text prefixWithinBytes(kf::TextView text, int64_t budget) {
  if (utf8Length(text) <= budget) return kf::Text(text);
  int64_t end = 0;
  // Measures the whole prefix up to each grapheme and stops at the first that overflows. With a
  // budget of 3, "aéé" takes 1, 3, then 5 bytes and is cut to "aé". The result is empty if even
  // the first grapheme does not fit.
  for (const kf::Range& grapheme : kf::graphemeRanges(text)) {
    if (utf8Length(text.substr(0, static_cast<size_t>(grapheme.end()))) > budget) break;
    end = grapheme.end();
  }
  return kf::Text(text.substr(0, static_cast<size_t>(end)));
}

void replaceEvery(kf::Text& text, kf::TextView placeholder, kf::TextView value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // replaced again.
  for (size_t at = text.find(placeholder); at != kf::Text::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

kf::Text twoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return kf::toUtf16(buffer);
}

}  // namespace

kf::Text exportFileBaseName(kf::TextView title, kf::TextView extension, int64_t reservedBytes) {
  kf::Text joined(title);
  for (char16_t& unit : joined) {
    // One unit is swapped for one, so the length stays the same: "a/b:c" becomes "a-b-c".
    if (forbiddenFileNameCharacters.find(unit) != kf::TextView::npos) unit = u'-';
  }
  const kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(joined);
  if (trimmed.empty()) {
    return kf::tr("Untitled", "Fallback title and filename for a note without a title");
  }
  const kf::Text base = kf::prefixChars(trimmed, maxBaseNameCharacters);
  // The 1 stands for the dot. Extension "md" with the suffix " 2" leaves the base the maximum less
  // 5 bytes.
  const int64_t budget = maxExportFileNameBytes - 1 - utf8Length(extension) - reservedBytes;
  kf::Text cut = prefixWithinBytes(base, budget);
  // A base that cannot keep even one character (an absurd extension) still names the note.
  return cut.empty() ? prefixWithinBytes(base, maxExportFileNameBytes - 1) : cut;
}

kf::Text exportFileName(kf::TextView title, kf::TextView extension, int64_t counter) {
  // Counters below 2 add nothing, so the first file keeps the plain name and the next is "Plan
  // 2.md". The suffix is measured before the base is cut, so a long title gives way to the number.
  const kf::Text suffix = counter >= 2 ? u" " + kf::toUtf16(std::to_string(counter)) : kf::Text();
  kf::Text name = exportFileBaseName(title, extension, utf8Length(suffix));
  name += suffix;
  name += u'.';
  name += extension;
  return name;
}

kf::Text formatDatePattern(kf::TextView pattern, kf::Date date, const kf::Calendar& calendar) {
  // If the calendar gives no components, default ones are formatted instead of reporting a
  // failure.
  const kf::DateComponents parts = calendar.components(date).value_or(kf::DateComponents{});
  char year[16];
  std::snprintf(year, sizeof year, "%04d", parts.year);
  kf::Text text(pattern);
  // Placeholders are case-sensitive: "MM" is the month and "mm" the minute. The inserted values
  // are numbers, so no later step can mistake them for a placeholder.
  replaceEvery(text, u"YYYY", kf::toUtf16(year));
  replaceEvery(text, u"MM", twoDigits(parts.month));
  replaceEvery(text, u"DD", twoDigits(parts.day));
  replaceEvery(text, u"HH", twoDigits(parts.hour));
  replaceEvery(text, u"mm", twoDigits(parts.minute));
  return text;
}

// Uses the file system's error type, so a refused name reaches callers the same way as a failed
// file operation.
kf::FsError exportNameRefusal(std::string reason) {
  return kf::FsError{
      .domain = kf::FsErrorDomain::gio, .code = G_IO_ERROR_INVALID_FILENAME, .message = reason};
}

kf::Expected<std::filesystem::path, kf::FsError> vaultTargetFolder(
    const std::filesystem::path& root, const ExportDestination& destination) {
  const auto folder = trimmedNonEmpty(destination.folder);
  if (!folder) return root;
  kf::Text relative = *folder;
  if (relative.ends_with(u'/')) relative.pop_back();
  // Joined component by component: a leading "/" must not replace the root.
  std::filesystem::path target = root;
  // "/Notes/./Work" splits into "/", "Notes", "." and "Work", and only the two names are appended
  // to the root.
  for (const auto& component : std::filesystem::path(kf::toUtf8(relative))) {
    const std::string part = component.string();
    if (part.empty() || part == "/" || part == ".") continue;
    // Refused wherever it appears, even in "a/../b", which would stay below the root.
    if (part == "..") {
      return kf::unexpected(exportNameRefusal("The folder leads outside the granted folder"));
    }
    target /= component;
  }
  return target;
}

}  // namespace kestrow::exporting
