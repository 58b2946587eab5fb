#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The open-source libraries, colour schemes and fonts the application acknowledges, read from
// its resource folder: "Acknowledgements.json" and "ColorSchemeAcknowledgements.json" (arrays
// of objects with the text members "name", "copyright", "license", "url" and "text") and
// "Fonts/<family>/LICENSE.txt" (or "LICENSE.md").
namespace kestrow::settings {

struct Acknowledgement {
  std::string name;
  std::string copyright;
  std::string license;
  std::string url;
  std::string text;

  bool operator==(const Acknowledgement&) const = default;

  // The whole array, or none when it is not an array of objects that each hold all five
  // members as text.
  [[nodiscard]] static std::optional<std::vector<Acknowledgement>> decodeList(
      std::string_view json);
  // The array in the file, empty when it is missing or does not decode.
  [[nodiscard]] static std::vector<Acknowledgement> loadList(const std::filesystem::path& file);
};

struct FontLicense {
  std::string fontFamily;
  std::string licenseType;
  std::string licenseText;

  bool operator==(const FontLicense&) const = default;

  // A short name of the licence a text states ("SIL OFL 1.1", "MIT", …; "Custom" for others).
  [[nodiscard]] static std::string licenseTypeFor(std::string_view text);
  // One per entry of `resources`/Fonts, in byte order of the names, that holds a readable
  // UTF-8 "LICENSE.txt" or else "LICENSE.md"; other entries are left out.
  [[nodiscard]] static std::vector<FontLicense> loadFromResources(
      const std::filesystem::path& resources);
};

// The three lists the acknowledgements block shows, read anew at each call.
struct AcknowledgementLists {
  std::vector<Acknowledgement> libraries;
  std::vector<Acknowledgement> colorSchemes;
  std::vector<FontLicense> fonts;

  [[nodiscard]] static AcknowledgementLists load(const std::filesystem::path& resources);
};

}  // namespace kestrow::settings
