/*
 * Reads staging notifications into media items, tests whether a file really lies in a staging
 * folder, and edits the input text that refers to such files. References are matched as whole
 * names through one shared search, on which the containment test, the replacement and the removal
 * of media lines all rest. The text functions return new text and leave their arguments as they
 * are.
 */
#include "app/capture/bar/PendingMedia.h"

#include <system_error>

#include <glib.h>

#include "app/capture/PrefixDetector.h"
#include "platform/base/Lines.h"

namespace kestrow::capture::bar {

namespace {

// Null stands for both a missing key and a value of another type. The pointer refers into `info`,
// so it must not outlive the dictionary.
const std::string* stringValue(const kf::PlistDictionary& info, std::string_view key) {
  const auto found = info.find(key);
  return found == info.end() ? nullptr : found->second.getIf<std::string>();
}

// Characters that end a media name in a line: white space and the delimiters around links.
bool endsName(char16_t c) {
  // A slash and a full stop are not among them, so "a.png" is found neither in "sub/a.png" nor in
  // "a.png.bak".
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'<':
    case u'>':
    case u'"':
    case u'\'':
    case u'|':
    case u',':
    case u';':
      return true;
    default:
      return false;
  }
}

// The start of the next whole occurrence of `reference` at or after `from`, else npos.
size_t findWhole(kf::TextView text, kf::TextView reference, size_t from) {
  // An empty reference would be found at every position, and the loop in replaceReference would
  // never advance.
  if (reference.empty()) return kf::TextView::npos;
  // A rejected hit moves the search on by one unit only, so overlapping hits are tried too. In
  // "aa.png a.png" the hit for "a.png" at 1 fails because of the "a" before it, and the one at 7
  // passes.
  for (size_t at = text.find(reference, from); at != kf::TextView::npos;
       at = text.find(reference, at + 1)) {
    const size_t end = at + reference.size();
    const bool startsClean = at == 0 || endsName(text[at - 1]);
    const bool endsClean = end == text.size() || endsName(text[end]);
    if (startsClean && endsClean) return at;
  }
  return kf::TextView::npos;
}

}  // namespace

std::optional<std::filesystem::path> pathOfFileURL(const std::string& url) {
  GError* error = nullptr;
  // GLib allocates both the path and the error, so each has to be freed here; the path is copied
  // first.
  gchar* path = g_filename_from_uri(url.c_str(), nullptr, &error);
  if (!path) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::filesystem::path result(path);
  g_free(path);
  return result;
}

std::optional<StagingRequest> readStagingRequest(const kf::PlistDictionary& info) {
  const std::string* stagedURL = stringValue(info, "stagedURL");
  const std::string* relativePath = stringValue(info, "relativePath");
  const std::string* ext = stringValue(info, "ext");
  if (!stagedURL || !relativePath || !ext) return std::nullopt;
  const auto staged = pathOfFileURL(*stagedURL);
  // An empty name could never be found in the input, so such an item would have nothing to tie it
  // to the text.
  if (!staged || relativePath->empty()) return std::nullopt;
  StagingRequest request;
  request.media = PendingMedia{.id = kf::Uuid::random(),
                               .stagedURL = *staged,
                               .relativePath = kf::toUtf16(*relativePath),
                               .ext = *ext,
                               .vaultURL = std::nullopt};
  if (const std::string* vault = stringValue(info, "vaultURL")) {
    // A vault URL that cannot be read leaves the vault empty and does not reject the request.
    request.media.vaultURL = pathOfFileURL(*vault);
  }
  if (const std::string* markup = stringValue(info, "markup")) {
    request.markup = kf::toUtf16(*markup);
  }
  return request;
}

bool liesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  // Resolving fails for a path that does not exist, so a missing file or folder gives false.
  const auto realFile = std::filesystem::canonical(file, error);
  if (error) return false;
  const auto realFolder = std::filesystem::canonical(folder, error);
  if (error) return false;
  // Only the direct parent is compared: a file in a subfolder is refused, and so is a directory.
  return realFile.parent_path() == realFolder && std::filesystem::is_regular_file(realFile, error);
}

kf::Text removeLinesContaining(kf::TextView reference, kf::TextView text) {
  std::vector<kf::TextView> kept;
  for (const kf::TextView line : kf::splitLinesLf(text)) {
    // A plain substring test, unlike the whole-name search below: "a.png" also drops a line with
    // "aa.png".
    if (line.find(reference) == kf::TextView::npos) kept.push_back(line);
  }
  kf::Text joined;
  // The line feed goes before each line but the first, so dropping the middle of three lines
  // leaves one break between the others.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += kept[i];
  }
  return joined;
}

bool containsReference(kf::TextView text, kf::TextView reference) {
  return findWhole(text, reference, 0) != kf::TextView::npos;
}

kf::Text replaceReference(kf::TextView text, kf::TextView reference, kf::TextView replacement) {
  kf::Text result;
  size_t from = 0;
  // The search always runs over the original text, so inserted replacements are not searched
  // again, and the character before `from` can still be checked as a delimiter.
  for (size_t at = findWhole(text, reference, 0); at != kf::TextView::npos;
       at = findWhole(text, reference, from)) {
    result += text.substr(from, at - from);
    result += replacement;
    from = at + reference.size();
  }
  result += text.substr(from);
  return result;
}

kf::Text removeMediaLinesOf(kf::TextView text, kf::TextView reference,
                            const markup::PrefixMapping& mapping,
                            const markup::ItemTypeSet& disabled) {
  std::vector<kf::TextView> kept;
  for (const kf::TextView line : kf::splitLinesLf(text)) {
    // The line must both name the file and be a media line by itself; a sentence that only
    // mentions the file is kept.
    const bool mediaLineOfReference =
        containsReference(line, reference) &&
        PrefixDetector::detect(line, mapping, disabled).type == markup::ItemType::media;
    if (!mediaLineOfReference) kept.push_back(line);
  }
  kf::Text joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += kept[i];
  }
  return joined;
}

}  // namespace kestrow::capture::bar
