/*
 * Copies a note's HTML while replacing the local picture addresses in it with the pictures' own
 * bytes. The scan walks the img tags and hands each "file:" value to one helper chain: unescape
 * the attribute, turn the address into a path, check the size, read the bytes, judge their type,
 * encode them. A step that fails yields an empty optional, and the scan then leaves that tag
 * exactly as written, so one bad picture does not affect the rest.
 */
#include "app/shell/PrintPictures.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <gio/gio.h>

#include "platform/base/Base64.h"
#include "platform/base/Fs.h"

namespace kestrow::shell {

namespace {

constexpr std::string_view sourceAttribute = "src=\"";
constexpr std::string_view fileScheme = "file:";

// An attribute value as the HTML writers escape it (&, <, > and "; a file address is ASCII).
std::string unescapedAttribute(std::string_view value) {
  // The text is read once and never rescanned, so "&amp;lt;" becomes "&lt;" and not "<".
  static constexpr std::pair<std::string_view, char> references[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    bool replaced = false;
    if (value[i] == '&') {
      for (const auto& [reference, character] : references) {
        if (value.substr(i).starts_with(reference)) {
          text.push_back(character);
          i += reference.size();
          replaced = true;
          break;
        }
      }
    }
    // An ampersand that starts none of the four references is copied like any other character.
    if (!replaced) text.push_back(value[i++]);
  }
  return text;
}

std::optional<std::filesystem::path> localPathOf(const std::string& url) {
  gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  if (path == nullptr) return std::nullopt;
  std::filesystem::path result(path);
  g_free(path);
  return result;
}

// The picture's MIME type judged from its bytes alone (a name can claim anything); none for
// anything that is not a picture.
std::optional<std::string> pictureMimeType(const std::string& bytes) {
  gboolean uncertain = FALSE;
  // The null file name leaves the bytes as the only evidence: plain text saved as "x.png" is not
  // taken for a picture.
  gchar* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain);
  gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  g_free(type);
  if (mime == nullptr) return std::nullopt;
  std::string result(mime);
  g_free(mime);
  if (!result.starts_with("image/")) return std::nullopt;
  return result;
}

// The data: address of the picture a file: address names; none when it cannot be inlined.
std::optional<std::string> inlinedSource(std::string_view escapedURL) {
  const auto file = localPathOf(unescapedAttribute(escapedURL));
  if (!file) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(*file, error);
  // Checked before the read, so an oversized file is never loaded. A file of exactly 33,554,432
  // bytes still passes.
  if (error || size > maximumInlinedPictureBytes) return std::nullopt;
  auto bytes = kf::readFile(*file);
  if (!bytes || bytes->empty()) return std::nullopt;
  const auto mime = pictureMimeType(*bytes);
  if (!mime) return std::nullopt;
  return "data:" + *mime + ";base64," + kf::base64Encode(*bytes);
}

}  // namespace

std::string withInlinedPictures(std::string_view bodyHTML) {
  std::string html;
  html.reserve(bodyHTML.size());
  size_t copied = 0;
  for (size_t tag = bodyHTML.find("<img "); tag != std::string_view::npos;
       tag = bodyHTML.find("<img ", tag + 1)) {
    const size_t tagEnd = bodyHTML.find('>', tag);
    // With no ">" after this tag there is none after a later one either, so the scan can end.
    if (tagEnd == std::string_view::npos) break;
    const size_t attribute = bodyHTML.substr(tag, tagEnd - tag).find(sourceAttribute);
    if (attribute == std::string_view::npos) continue;
    const size_t valueStart = tag + attribute + sourceAttribute.size();
    const size_t valueEnd = bodyHTML.find('"', valueStart);
    if (valueEnd == std::string_view::npos || valueEnd > tagEnd) continue;
    const std::string_view value = bodyHTML.substr(valueStart, valueEnd - valueStart);
    if (!value.starts_with(fileScheme)) continue;
    const auto inlined = inlinedSource(value);
    if (!inlined) continue;
    html.append(bodyHTML.substr(copied, valueStart - copied));
    html += *inlined;
    copied = valueEnd;
  }
  html.append(bodyHTML.substr(copied));
  return html;
}

}  // namespace kestrow::shell
