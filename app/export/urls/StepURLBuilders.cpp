/*
 * Forms the URLs that create a note in Bear or Ulysses and then add text and files to it. Each
 * builder lists its query items and passes them to one shared function, which writes the URL,
 * appends the encoded callback and checks that the result parses. The configuration at the end
 * puts the builders of both applications behind the same function types, so a caller can run the
 * steps without knowing which application it drives. Nothing here keeps state between steps: the
 * note's identifier has to be passed in again for each later one.
 */
#include "app/export/urls/StepURLBuilders.h"

#include <array>
#include <utility>

#include "app/export/model/ExportDestination.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

using Items = std::vector<kf::UrlQueryItem>;

// Takes values that are UTF-8 already, such as Base64 data and fixed words; the overload below
// converts UTF-16 note text and then comes here.
kf::UrlQueryItem item(std::string name, std::string value) {
  return {.name = std::move(name), .value = std::move(value)};
}

kf::UrlQueryItem item(std::string name, kf::TextView value) {
  return item(std::move(name), kf::toUtf8(value));
}

// Letters, digits and "-._~" stay; everything else, byte by byte, as "%XX".
std::string encodedCallback(std::string_view callback) {
  static constexpr std::string_view hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : callback) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (kept) {
      out += c;
      continue;
    }
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and index outside
    // the hex table. As unsigned it splits into 12 and 3, giving "%C3".
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
  return out;
}

// Every builder ends here, and the parse check at the end is the only source of an empty result.
// The scheme and path select the application and its action; the host is the same for all.
std::optional<std::string> callbackURL(std::string scheme, std::string path, Items items,
                                       const std::optional<std::string>& callback) {
  const kf::UrlComponents components{.scheme = std::move(scheme),
                                     .host = "x-callback-url",
                                     .path = std::move(path),
                                     .queryItems = std::move(items)};
  std::string url = components.string();
  if (callback) {
    url += url.ends_with('?') ? "" : "&";
    // Appended as text because it is already encoded; as a query item its "%" signs would be
    // escaped a second time. Encoding "/", "?", "=" and "&" keeps the callback's own query from
    // being read as part of this URL: "export-step?app=bear" becomes "export-step%3Fapp%3Dbear".
    url += "x-success=" + encodedCallback(*callback);
  }
  // Checked last, so that the callback is covered as well.
  if (!kf::UrlComponents::parse(std::string_view(url))) return std::nullopt;
  return url;
}

}  // namespace

// The caller's extra items keep their order and come first. Empty text is left out entirely,
// unlike in a new Ulysses sheet, where the item is sent regardless.
std::optional<std::string> BearURLBuilders::create(
    kf::TextView text, const std::optional<std::string>& callback,
    const std::vector<kf::UrlQueryItem>& extraItems) {
  Items items = extraItems;
  if (!text.empty()) items.push_back(item("text", text));
  items.push_back(item("open_note", "no"));
  return callbackURL("bear", "/create", std::move(items), callback);
}

// Needs the identifier of an existing note. Append mode adds to that note, and the new line keeps
// the added piece from running on from the last one.
std::optional<std::string> BearURLBuilders::addText(kf::TextView noteID, kf::TextView text,
                                                    const std::optional<std::string>& callback) {
  return callbackURL("bear", "/add-text",
                     {item("id", noteID), item("text", text), item("mode", "append"),
                      item("new_line", "yes"), item("open_note", "no")},
                     callback);
}

// The Base64 data is passed through as it comes; nothing here encodes or checks the file's
// contents.
std::optional<std::string> BearURLBuilders::addFile(kf::TextView noteID, const std::string& base64,
                                                    kf::TextView fileName,
                                                    const std::optional<std::string>& callback) {
  return callbackURL("bear", "/add-file",
                     {item("id", noteID), item("file", base64), item("filename", fileName),
                      item("mode", "append"), item("open_note", "no")},
                     callback);
}

std::optional<std::string> UlyssesURLBuilders::newSheet(kf::TextView text,
                                                        const std::optional<std::string>& callback,
                                                        const std::optional<kf::Text>& folder) {
  Items items = {item("text", text), item("format", "markdown"), item("silent-mode", "YES")};
  // A folder that is missing or only whitespace adds no group item; " Drafts " is sent as
  // "Drafts".
  if (const auto group = trimmedNonEmpty(folder)) items.push_back(item("group", *group));
  return callbackURL("ulysses", "/new-sheet", std::move(items), callback);
}

std::optional<std::string> UlyssesURLBuilders::insert(kf::TextView noteID, kf::TextView text,
                                                      const std::optional<std::string>& callback) {
  return callbackURL("ulysses", "/insert",
                     {item("id", noteID), item("text", text), item("format", "markdown"),
                      item("position", "end"), item("newline", "YES"), item("silent-mode", "YES")},
                     callback);
}

// The format is derived from the file name alone; the image data is not looked at.
std::optional<std::string> UlyssesURLBuilders::attachImage(
    kf::TextView noteID, const std::string& base64, kf::TextView fileName,
    const std::optional<std::string>& callback) {
  return callbackURL("ulysses", "/attach-image",
                     {item("id", noteID), item("image", base64),
                      item("format", imageFormat(fileName)), item("silent-mode", "YES")},
                     callback);
}

std::optional<std::string> UlyssesURLBuilders::attachKeywords(
    kf::TextView noteID, kf::TextView keywords, kf::TextView accessToken,
    const std::optional<std::string>& callback) {
  return callbackURL("ulysses", "/attach-keywords",
                     {item("id", noteID), item("keywords", keywords),
                      item("access-token", accessToken), item("silent-mode", "YES")},
                     callback);
}

// Takes a plain string, not an optional, so this URL cannot be built without a callback argument.
std::optional<std::string> UlyssesURLBuilders::authorize(const std::string& callback) {
  return callbackURL("ulysses", "/authorize",
                     {item("appname", "Kestrow"), item("silent-mode", "YES")}, callback);
}

// Only the part after the last dot counts: "scan.final.JPEG" gives "JPEG", then "jpeg", then
// "jpg". "photo.webp", "notes" and "name." all end as "png".
std::string UlyssesURLBuilders::imageFormat(kf::TextView fileName) {
  const size_t dot = fileName.rfind(u'.');
  if (dot == kf::TextView::npos) return "png";
  std::string extension = kf::toUtf8(fileName.substr(dot + 1));
  for (char& c : extension) {
    // Lowers ASCII letters only, which is enough because the accepted formats are all ASCII.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "jpeg") return "jpg";
  static constexpr std::array<std::string_view, 5> kept = {"jpg", "png", "gif", "pdf", "raw"};
  for (const auto format : kept) {
    if (extension == format) return extension;
  }
  return "png";
}

// The key is inserted unescaped, so it must be a plain word like the ones in the configurations
// below. The finished callback is encoded as a whole when it is put into a step URL.
std::string exportStepCallback(kf::TextView appKey) {
  return "kestrow://x-callback-url/export-step?app=" + kf::toUtf8(appKey);
}

std::string ulyssesAuthorizeCallback(const kf::Uuid& destination) {
  return "kestrow://x-callback-url/ulysses-authorize?dest-id=" + destination.string();
}

std::optional<ExportAppConfig> exportAppConfig(const ExportDestination& destination) {
  if (destination.presetId == u"bear") {
    return ExportAppConfig{.name = u"Bear",
                           .appKey = u"bear",
                           .idParamName = u"identifier",
                           .buildCreateURL = &BearURLBuilders::create,
                           .buildTextURL = TextURLBuilder(&BearURLBuilders::addText),
                           .buildImageURL = &BearURLBuilders::addFile};
  }
  if (destination.presetId == u"ulysses") {
    // Captures a copy of the folder, so the configuration can outlive the destination it came
    // from. The ignored third parameter is there to fit the common create signature, which has no
    // place for a folder.
    CreateURLBuilder create = [folder = destination.folder](
                                  kf::TextView text, const std::optional<std::string>& callback,
                                  const std::vector<kf::UrlQueryItem>&) {
      return UlyssesURLBuilders::newSheet(text, callback, folder);
    };
    return ExportAppConfig{.name = u"Ulysses",
                           .appKey = u"ulysses",
                           .idParamName = u"targetId",
                           .buildCreateURL = std::move(create),
                           .buildTextURL = TextURLBuilder(&UlyssesURLBuilders::insert),
                           .buildImageURL = &UlyssesURLBuilders::attachImage};
  }
  // No configuration tells the caller that this destination has no step-wise export.
  return std::nullopt;
}

}  // namespace kestrow::exporting
