/*
 * Turns vault settings into JSON and back, and ties that to the state file on disk. Loading falls
 * back to the defaults when reading or decoding fails, so callers get settings in every case.
 * Saving encodes first and then lets VaultStateFile judge the old file with the same decode that
 * loading uses. A new field needs a line in both decode and encode, or its value is lost between a
 * save and the next load.
 */
#include "app/vault/VaultSettings.h"

#include "app/vault/VaultStateFile.h"
#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Number.h"

namespace kestrow::vault {
namespace {

// encode writes these spellings and decodeConvention matches them exactly. Changing one makes
// existing files that hold it fail to decode.
constexpr std::string_view canonicalName = "canonical";
constexpr std::string_view commaDecimalName = "commaDecimal";

kf::JsonResult<MathInputConvention> decodeConvention(const kf::JsonReader& reader) {
  auto name = reader.opt<std::string>("mathInputConvention");
  if (!name) return kf::unexpected(std::move(name.error()));
  if (!*name || **name == canonicalName) return MathInputConvention::canonical;
  if (**name == commaDecimalName) return MathInputConvention::commaDecimal;
  return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                      .path = reader.childPath("mathInputConvention"),
                                      .message = "unknown convention \"" + **name + "\""});
}

kf::Json textArray(const std::vector<kf::Text>& texts) {
  kf::JsonArray array;
  array.reserve(texts.size());
  for (const auto& text : texts) array.emplace_back(kf::TextView(text));
  return array;
}

}  // namespace

// The kf:: prefix matters: an unqualified call would find this member itself and recurse.
bool VaultSettings::localeUsesDecimalComma() { return kf::localeUsesDecimalComma(); }

// Leaves the stored convention alone, so it applies again once automatic is switched off. With
// canonical stored, automatic on and a comma locale, the result is commaDecimal.
MathInputConvention VaultSettings::conventionInForce(bool localeUsesDecimalComma) const {
  if (!mathInputConventionAutomatic) return mathInputConvention;
  return localeUsesDecimalComma ? MathInputConvention::commaDecimal
                                : MathInputConvention::canonical;
}

kf::JsonResult<VaultSettings> VaultSettings::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  VaultSettings settings;
  // Hands in the field's present value as the fallback, so a missing key keeps the default, while
  // an empty array in the file replaces it with an empty list. The returned optional is empty on
  // success.
  const auto readList = [&](std::string_view key, std::vector<kf::Text>& field) {
    auto list = reader->optOr<std::vector<kf::Text>>(key, field);
    if (list) field = std::move(*list);
    return list.has_value() ? std::optional<kf::JsonError>() : std::move(list.error());
  };
  for (const auto& [key, field] :
       {std::pair{"defaultHiddenCategories", &settings.defaultHiddenCategories},
        std::pair{"defaultUpliftedCategories", &settings.defaultUpliftedCategories},
        std::pair{"defaultDowncastCategories", &settings.defaultDowncastCategories},
        std::pair{"defaultCategoryOrder", &settings.defaultCategoryOrder}}) {
    if (auto error = readList(key, *field)) return kf::unexpected(std::move(*error));
  }
  auto convention = decodeConvention(*reader);
  if (!convention) return kf::unexpected(std::move(convention.error()));
  settings.mathInputConvention = *convention;
  auto automatic = reader->optOr<bool>("mathInputConventionAutomatic", false);
  if (!automatic) return kf::unexpected(std::move(automatic.error()));
  settings.mathInputConventionAutomatic = *automatic;
  auto seeded = reader->optOr<bool>("tutorialSeeded", false);
  if (!seeded) return kf::unexpected(std::move(seeded.error()));
  settings.tutorialSeeded = *seeded;
  return settings;
}

kf::Expected<std::string, StateFileError> VaultSettings::encode() const {
  // Fields at their default are written too, so a saved file keeps those values even if the
  // built-in defaults change later.
  const kf::Json document = kf::JsonObject{
      {"defaultHiddenCategories", textArray(defaultHiddenCategories)},
      {"defaultUpliftedCategories", textArray(defaultUpliftedCategories)},
      {"defaultDowncastCategories", textArray(defaultDowncastCategories)},
      {"defaultCategoryOrder", textArray(defaultCategoryOrder)},
      {"mathInputConvention",
       mathInputConvention == MathInputConvention::commaDecimal ? commaDecimalName : canonicalName},
      {"mathInputConventionAutomatic", mathInputConventionAutomatic},
      {"tutorialSeeded", tutorialSeeded},
  };
  auto bytes = kf::writeJson(
      document, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!bytes) {
    return kf::unexpected(StateFileError{.code = StateFileError::Code::encoding,
                                         .message = "vault settings have no JSON form"});
  }
  return std::move(*bytes);
}

VaultSettings loadVaultSettings(const VaultStateFile& file, const kf::Logger& log) {
  const auto bytes = file.read();
  // The outer test catches a failed read, the inner one a file that does not exist.
  if (!bytes || !*bytes) return VaultSettings::defaults();
  auto settings = VaultSettings::decode(**bytes);
  if (settings) return std::move(*settings);
  // The undecodable file is not touched here; the next save sets it aside before writing.
  log.error("Failed to decode vault settings: {}", kf::pub(settings.error().describe()));
  return VaultSettings::defaults();
}

kf::Expected<void, StateFileError> saveVaultSettings(const VaultStateFile& file,
                                                     const VaultSettings& settings,
                                                     const kf::Logger& log) {
  auto bytes = settings.encode();
  if (!bytes) return kf::unexpected(std::move(bytes.error()));
  return file.save(
      *bytes, [](std::string_view existing) { return VaultSettings::decode(existing).has_value(); },
      log);
}

}  // namespace kestrow::vault
