/*
 * Turns JSON lists and font licence files in the resource folder into plain value records.
 * Decoding is strict, with one malformed element rejecting its whole list, while loading is
 * lenient and turns a missing or rejected file into an empty list. Fonts take another path: each
 * folder name is paired with its licence text, and a label is derived by searching that text for
 * known phrases. AcknowledgementLists::load runs all three reads and keeps no state between calls.
 */
#include "app/settings/general/Acknowledgement.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/base/Fs.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::settings {

namespace {

// A missing key and a value that is not a string both give none. An empty string still counts as
// present.
std::optional<std::string> textMember(const kf::JsonObject& object, std::string_view key) {
  const kf::Json* value = object.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

// Invalid UTF-8 is reported just like an unreadable file, so the font loader then tries its second
// file name.
std::optional<std::string> readUtf8(const std::filesystem::path& file) {
  auto bytes = kf::readFile(file);
  if (!bytes || !kf::isValidUtf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

// An empty array decodes to an empty list, whereas a top-level object or a syntax error gives
// none.
std::optional<std::vector<Acknowledgement>> Acknowledgement::decodeList(std::string_view json) {
  const auto parsed = kf::parseJson(json);
  if (!parsed) return std::nullopt;
  const kf::JsonArray* array = parsed->ifArray();
  if (!array) return std::nullopt;
  std::vector<Acknowledgement> list;
  list.reserve(array->size());
  for (const kf::Json& element : *array) {
    const kf::JsonObject* object = element.ifObject();
    if (!object) return std::nullopt;
    auto name = textMember(*object, "name");
    auto copyright = textMember(*object, "copyright");
    auto license = textMember(*object, "license");
    auto url = textMember(*object, "url");
    auto text = textMember(*object, "text");
    // This check must precede the moves below, which dereference all five optionals.
    if (!name || !copyright || !license || !url || !text) return std::nullopt;
    list.push_back({std::move(*name), std::move(*copyright), std::move(*license),
                    std::move(*url), std::move(*text)});
  }
  return list;
}

std::vector<Acknowledgement> Acknowledgement::loadList(const std::filesystem::path& file) {
  const auto bytes = kf::readFile(file);
  if (!bytes) return {};
  return decodeList(*bytes).value_or(std::vector<Acknowledgement>{});
}

// The first matching phrase wins, so the order of the tests is part of the result.
std::string FontLicense::licenseTypeFor(std::string_view text) {
  std::string lower(text);
  // Folds ASCII letters only, which keeps the result independent of the locale and leaves
  // multi-byte UTF-8 sequences intact.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const auto has = [&lower](std::string_view part) {
    return lower.find(part) != std::string::npos;
  };
  if (has("sil open font license")) return "SIL OFL 1.1";
  if (has("gust font license")) return "GUST Font License";
  if (has("latex project public license")) return "GUST Font License";
  if (has("apache license")) return "Apache 2.0";
  if (has("ubuntu font licence")) return "Ubuntu Font License";
  // Has to come before the plain MIT test: a text with both phrases would otherwise be labelled
  // "MIT".
  if (has("bitstream vera") && has("mit license")) return "MIT + Bitstream Vera";
  if (has("mit license")) return "MIT";
  // Catches texts that carry the MIT permission wording without naming the licence.
  if (has("permission is hereby granted")) return "MIT";
  return "Custom";
}

std::vector<FontLicense> FontLicense::loadFromResources(const std::filesystem::path& resources) {
  std::vector<std::string> names;
  // With the error code overload, a missing Fonts folder ends in an empty list instead of an
  // exception.
  std::error_code error;
  std::filesystem::directory_iterator entries(resources / "Fonts", error);
  if (error) return {};
  for (const auto& entry : entries) names.push_back(entry.path().filename().string());
  // Directory iteration order is unspecified, so sorting makes the list repeatable. Uppercase
  // ASCII sorts first: "Zed" comes before "alpha".
  std::sort(names.begin(), names.end());
  std::vector<FontLicense> fonts;
  for (const std::string& name : names) {
    const std::filesystem::path folder = resources / "Fonts" / name;
    std::optional<std::string> text = readUtf8(folder / "LICENSE.txt");
    if (!text) text = readUtf8(folder / "LICENSE.md");
    if (!text) continue;
    // Braced initialisers are evaluated left to right, so the label is computed before the text is
    // moved away. Reordering the fields would break that.
    fonts.push_back({name, licenseTypeFor(*text), std::move(*text)});
  }
  return fonts;
}

AcknowledgementLists AcknowledgementLists::load(const std::filesystem::path& resources) {
  return {Acknowledgement::loadList(resources / "Acknowledgements.json"),
          Acknowledgement::loadList(resources / "ColorSchemeAcknowledgements.json"),
          FontLicense::loadFromResources(resources)};
}

}  // namespace kestrow::settings
