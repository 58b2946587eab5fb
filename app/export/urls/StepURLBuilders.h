#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

struct ExportDestination;

// The x-callback URLs that send a note to Bear or Ulysses piece by piece: one creates the note
// and answers with its identifier, later ones add text and files to it. Every builder is pure
// and gives nothing only when no URL can be formed. Query values are encoded so that any text
// ("&", "=", "#", "+", "%" and line breaks included) decodes back unchanged; a callback goes
// last, as "x-success" encoded down to letters, digits and "-._~".

// The URL that creates the note: text, the callback to answer on, extra query items.
using CreateURLBuilder = std::function<std::optional<std::string>(
    kf::TextView text, const std::optional<std::string>& callback,
    const std::vector<kf::UrlQueryItem>& extraItems)>;
// The URL that appends text to the note with `noteID`.
using TextURLBuilder = std::function<std::optional<std::string>(
    kf::TextView noteID, kf::TextView text, const std::optional<std::string>& callback)>;
// The URL that adds a file (its contents as padded Base64 without line breaks) to the note.
using ImageURLBuilder = std::function<std::optional<std::string>(
    kf::TextView noteID, const std::string& base64, kf::TextView fileName,
    const std::optional<std::string>& callback)>;

// One application's part in a step-wise export.
struct ExportAppConfig {
  // "Bear" or "Ulysses": shown and logged.
  kf::Text name;
  // The application's word in the step callback: "bear", "ulysses".
  kf::Text appKey;
  // The callback parameter that carries the new note's identifier.
  kf::Text idParamName;
  CreateURLBuilder buildCreateURL;
  // Absent for an application that takes no text after the first step.
  std::optional<TextURLBuilder> buildTextURL;
  ImageURLBuilder buildImageURL;
};

class BearURLBuilders {
 public:
  BearURLBuilders() = delete;
  // "/create": the extra items, "text" unless empty, "open_note=no".
  [[nodiscard]] static std::optional<std::string> create(
      kf::TextView text, const std::optional<std::string>& callback,
      const std::vector<kf::UrlQueryItem>& extraItems);
  // "/add-text": id, text, mode=append, new_line=yes, open_note=no.
  [[nodiscard]] static std::optional<std::string> addText(
      kf::TextView noteID, kf::TextView text, const std::optional<std::string>& callback);
  // "/add-file": id, file, filename, mode=append, open_note=no.
  [[nodiscard]] static std::optional<std::string> addFile(
      kf::TextView noteID, const std::string& base64, kf::TextView fileName,
      const std::optional<std::string>& callback);
};

class UlyssesURLBuilders {
 public:
  UlyssesURLBuilders() = delete;
  // "/new-sheet": text (also when empty), format=markdown, silent-mode=YES and "group" =
  // `folder` trimmed, when anything remains. Extra items are not used.
  [[nodiscard]] static std::optional<std::string> newSheet(
      kf::TextView text, const std::optional<std::string>& callback,
      const std::optional<kf::Text>& folder);
  // "/insert": id, text, format=markdown, position=end, newline=YES, silent-mode=YES.
  [[nodiscard]] static std::optional<std::string> insert(
      kf::TextView noteID, kf::TextView text, const std::optional<std::string>& callback);
  // "/attach-image": id, image, format (imageFormat of the name), silent-mode=YES.
  [[nodiscard]] static std::optional<std::string> attachImage(
      kf::TextView noteID, const std::string& base64, kf::TextView fileName,
      const std::optional<std::string>& callback);
  // "/attach-keywords": id, keywords, access-token, silent-mode=YES.
  [[nodiscard]] static std::optional<std::string> attachKeywords(
      kf::TextView noteID, kf::TextView keywords, kf::TextView accessToken,
      const std::optional<std::string>& callback);
  // "/authorize": appname=Kestrow, silent-mode=YES; the callback is required.
  [[nodiscard]] static std::optional<std::string> authorize(const std::string& callback);

  // The format word Ulysses takes for a file: its extension lower-cased when one of jpg, png,
  // gif, pdf and raw ("jpeg" gives "jpg"); "png" for any other or none.
  [[nodiscard]] static std::string imageFormat(kf::TextView fileName);
};

// "kestrow://x-callback-url/export-step?app=" and the application key.
[[nodiscard]] std::string exportStepCallback(kf::TextView appKey);
// "kestrow://x-callback-url/ulysses-authorize?dest-id=" and the destination's upper-case UUID.
[[nodiscard]] std::string ulyssesAuthorizeCallback(const kf::Uuid& destination);

// The step-wise configuration of a "bear" or "ulysses" destination (exact match); nothing for
// every other kind, which is sent by one URL.
[[nodiscard]] std::optional<ExportAppConfig> exportAppConfig(const ExportDestination& destination);

}  // namespace kestrow::exporting
