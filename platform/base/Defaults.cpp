#include "platform/base/Defaults.h"

#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "platform/base/Fs.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace kf {
namespace {

constexpr int64_t fileVersion = 1;

// The leading decimal number of a string, as the platform's lenient string readers take it.
template <class T>
T leadingNumber(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string describeDouble(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, end);
}

struct Registry {
  std::optional<std::filesystem::path> folder;
  std::map<std::string, std::unique_ptr<Defaults>, std::less<>> suites;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

Defaults::Defaults(std::string suiteName, std::filesystem::path folder)
    : suiteName_(std::move(suiteName)), folder_(std::move(folder)) {
  if (!isValidSuiteName(suiteName_)) {
    loadError_ = DefaultsError{DefaultsError::Code::invalidName, "invalid suite name"};
    return;
  }
  load();
}

std::filesystem::path Defaults::filePath() const { return folder_ / (suiteName_ + ".json"); }

void Defaults::load() {
  auto contents = readFile(filePath());
  if (!contents) {
    // A suite that was never saved is simply empty.
    if (!contents.error().isNotFound()) {
      loadError_ = DefaultsError{DefaultsError::Code::unreadable, contents.error().message};
    }
    return;
  }
  auto corrupted = [&](const JsonError& error) {
    loadError_ = DefaultsError{DefaultsError::Code::corrupted,
                               filePath().string() + ": " + error.describe()};
  };
  auto json = parseJson(*contents);
  if (!json) return corrupted(json.error());
  auto reader = JsonReader::object(*json);
  if (!reader) return corrupted(reader.error());
  auto version = reader->req<int64_t>("version");
  if (!version) return corrupted(version.error());
  if (*version != fileVersion) {
    return corrupted(JsonError{JsonError::Code::invalidValue, "version",
                               "unsupported version " + std::to_string(*version)});
  }
  const Json* values = reader->members().find("values");
  auto dictionary = fromTaggedJson(Json(JsonObject{{"dict", values ? *values : Json()}}), "values");
  if (!dictionary) return corrupted(dictionary.error());
  values_ = std::move(*std::get_if<PlistDictionary>(&dictionary->storage()));
}

bool Defaults::isValidSuiteName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Defaults& Defaults::standard() { return suite(std::string(standardSuiteName)); }

Defaults& Defaults::suite(const std::string& name) {
  auto& suites = registry().suites;
  auto found = suites.find(name);
  if (found != suites.end()) return *found->second;
  auto store = std::make_unique<Defaults>(name, storageFolder());
  if (store->loadError()) {
    Logger("Defaults")
        .error("settings suite {} starts empty: {}", pub(name), store->loadError()->message);
  }
  return *suites.emplace(name, std::move(store)).first->second;
}

std::filesystem::path Defaults::storageFolder() {
  if (registry().folder) return *registry().folder;
  return configFolder();
}

void Defaults::setStorageFolder(std::filesystem::path folder) {
  registry().folder = std::move(folder);
}

void Defaults::registerDefaults(const PlistDictionary& values) {
  for (const auto& [key, value] : values) registered_.insert_or_assign(key, value);
}

const PlistValue* Defaults::find(std::string_view key) const {
  if (auto stored = values_.find(key); stored != values_.end()) return &stored->second;
  if (auto registered = registered_.find(key); registered != registered_.end()) {
    return &registered->second;
  }
  return nullptr;
}

std::optional<PlistValue> Defaults::object(std::string_view key) const {
  if (const PlistValue* value = find(key)) return *value;
  return std::nullopt;
}

bool Defaults::boolForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return false;
  if (const bool* flag = value->getIf<bool>()) return *flag;
  if (const int64_t* integer = value->getIf<int64_t>()) return *integer != 0;
  if (const double* number = value->getIf<double>()) return *number != 0;
  if (const std::string* text = value->getIf<std::string>()) {
    return *text == "YES" || *text == "true" || *text == "1";
  }
  return false;
}

std::optional<bool> Defaults::storedBool(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (const bool* flag = value->getIf<bool>()) return *flag;
  if (const int64_t* integer = value->getIf<int64_t>();
      integer && (*integer == 0 || *integer == 1)) {
    return *integer == 1;
  }
  return std::nullopt;
}

int64_t Defaults::integerForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return 0;
  if (const int64_t* integer = value->getIf<int64_t>()) return *integer;
  if (const bool* flag = value->getIf<bool>()) return *flag ? 1 : 0;
  if (const double* number = value->getIf<double>()) {
    // Out-of-range and NaN conversions are undefined behaviour; they read as 0.
    if (!(std::fabs(*number) < 9223372036854775808.0)) return 0;
    return static_cast<int64_t>(*number);
  }
  if (const std::string* text = value->getIf<std::string>()) return leadingNumber<int64_t>(*text);
  return 0;
}

double Defaults::doubleForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return 0;
  if (const double* number = value->getIf<double>()) return *number;
  if (const int64_t* integer = value->getIf<int64_t>()) return static_cast<double>(*integer);
  if (const bool* flag = value->getIf<bool>()) return *flag ? 1 : 0;
  if (const std::string* text = value->getIf<std::string>()) return leadingNumber<double>(*text);
  return 0;
}

std::optional<double> Defaults::storedDouble(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (const double* number = value->getIf<double>()) return *number;
  if (const int64_t* integer = value->getIf<int64_t>()) {
    auto converted = static_cast<double>(*integer);
    // INT64_MAX rounds up to 2^63, which is not an int64: check before converting back.
    if (converted < 9223372036854775808.0 && static_cast<int64_t>(converted) == *integer) {
      return converted;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Defaults::stringForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->getIf<std::string>()) return *text;
  if (const int64_t* integer = value->getIf<int64_t>()) return std::to_string(*integer);
  if (const double* number = value->getIf<double>()) return describeDouble(*number);
  if (const bool* flag = value->getIf<bool>()) return std::string(*flag ? "1" : "0");
  return std::nullopt;
}

std::optional<Data> Defaults::dataForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr || value->getIf<Data>() == nullptr) return std::nullopt;
  return *value->getIf<Data>();
}

std::optional<PlistArray> Defaults::arrayForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr || value->getIf<PlistArray>() == nullptr) return std::nullopt;
  return *value->getIf<PlistArray>();
}

std::optional<PlistDictionary> Defaults::dictionaryForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr || value->getIf<PlistDictionary>() == nullptr) return std::nullopt;
  return *value->getIf<PlistDictionary>();
}

void Defaults::set(const std::string& key, PlistValue value) {
  auto existing = values_.find(key);
  if (existing == values_.end()) {
    values_.emplace(key, std::move(value));
    isDirty_ = true;
  } else if (!(existing->second == value)) {
    existing->second = std::move(value);
    isDirty_ = true;
  }
  changed.emit(key);
}

void Defaults::remove(const std::string& key) {
  if (values_.erase(key) > 0) isDirty_ = true;
  changed.emit(key);
}

Expected<void, DefaultsError> Defaults::synchronize() {
  if (!isDirty_) return {};
  if (!isValidSuiteName(suiteName_)) {
    return unexpected(DefaultsError{DefaultsError::Code::invalidName, "invalid suite name"});
  }
  JsonObject values;
  values.reserve(values_.size());
  for (const auto& [key, value] : values_) values.append(key, toTaggedJson(value));
  JsonObject file{{"version", Json(fileVersion)}, {"values", Json(std::move(values))}};
  auto bytes = writeJson(Json(std::move(file)),
                         {.style = JsonStyle::pretty, .keyOrder = JsonKeyOrder::sorted});
  if (!bytes) {
    return unexpected(
        DefaultsError{DefaultsError::Code::writeFailed, "a key or string is not UTF-8"});
  }
  std::error_code folderError;
  std::filesystem::create_directories(filePath().parent_path(), folderError);
  auto written = writeFileAtomically(filePath(), *bytes);
  if (!written) {
    return unexpected(DefaultsError{DefaultsError::Code::writeFailed, written.error().message});
  }
  isDirty_ = false;
  return {};
}

}  // namespace kf
