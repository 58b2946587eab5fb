/*
 * Keeps named suites of settings in memory, each backed by one JSON file. A store reads its file
 * when it is built; the typed getters then go through find, which prefers a stored value to a
 * registered default. set and remove change memory only and note the key as touched, and
 * synchronize writes the file. Before writing, it merges what another program has put into the
 * file meanwhile, with touched keys winning. Data that cannot be understood is carried along or
 * copied aside, and saving is refused when neither can be done.
 */
#include "platform/base/Defaults.h"

#include <cerrno>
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

// The version given to a new file. A file read with a higher one keeps its own number when saved.
constexpr int64_t fileVersion = 1;

// The leading decimal number of a string, as the platform's lenient string readers take it.
template <class T>
T leadingNumber(std::string_view text) {
  // std::from_chars skips no white space and takes no plus sign, so both are removed first: "
  // +12px" gives 12. When no number follows, or it does not fit the type, the value stays 0.
  size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// std::to_chars without a precision gives the shortest text that reads back as the same double,
// independent of the locale, so 0.1 stays "0.1". The buffer is ample for that form.
std::string describeDouble(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, end);
}

// Suites are held by pointer and are not removed here, so the references that Defaults::suite
// returns stay good while others are added.
struct Registry {
  std::optional<std::filesystem::path> folder;
  std::map<std::string, std::unique_ptr<Defaults>, std::less<>> suites;
};

// Built at first use, so that suites can be asked for during the start-up of other static objects.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// A settings file as this version reads it: what it could not read is kept aside verbatim.
struct Defaults::Contents {
  // A key is either in `values` or in `unreadable`, not in both; the merge and the save rely on
  // that.
  int64_t version = fileVersion;
  PlistDictionary values;
  std::map<std::string, Json, std::less<>> unreadable;
  JsonObject otherMembers;
};

// Reads every value it can. Fails only for a file that is not a settings file at all: not a
// JSON object, no positive integer "version", or "values" that is not an object.
JsonResult<Defaults::Contents> Defaults::parseContents(std::string_view bytes) {
  auto json = parseJson(bytes);
  if (!json) return unexpected(std::move(json.error()));
  auto reader = JsonReader::object(*json);
  if (!reader) return unexpected(std::move(reader.error()));
  auto version = reader->req<int64_t>("version");
  if (!version) return unexpected(std::move(version.error()));
  // Only numbers below 1 are refused. A higher version than this code's own is accepted, and its
  // unknown parts are kept.
  if (*version < 1) {
    return unexpected(JsonError{JsonError::Code::invalidValue, "version",
                                "unsupported version " + std::to_string(*version)});
  }
  Defaults::Contents contents;
  contents.version = *version;
  for (const JsonMember& member : reader->members().members()) {
    if (member.key == "version") continue;
    if (member.key != "values") {
      contents.otherMembers.set(member.key, member.value);
      continue;
    }
    const JsonObject* values = member.value.ifObject();
    if (values == nullptr) {
      return unexpected(
          JsonError{JsonError::Code::wrongType, "values",
                    "expected an object, found " + std::string(member.value.kindDescription())});
    }
    for (const JsonMember& entry : values->members()) {
      // One bad entry does not fail the file: its JSON is kept as it stands. Each branch erases
      // the key from the other map, so that if a key comes twice the later entry alone counts.
      auto value = fromTaggedJson(entry.value, "values." + entry.key);
      if (value) {
        contents.unreadable.erase(entry.key);
        contents.values.insert_or_assign(entry.key, std::move(*value));
      } else {
        contents.values.erase(entry.key);
        contents.unreadable.insert_or_assign(entry.key, entry.value);
      }
    }
  }
  return contents;
}

// The name becomes part of a path, so an invalid one stops here before any file is touched. The
// store still works in memory, but synchronize will refuse to save it.
Defaults::Defaults(std::string suiteName, std::filesystem::path folder)
    : suiteName_(std::move(suiteName)), folder_(std::move(folder)), version_(fileVersion) {
  if (!isValidSuiteName(suiteName_)) {
    loadError_ = DefaultsError{DefaultsError::Code::invalidName, "invalid suite name"};
    return;
  }
  load();
}

std::filesystem::path Defaults::filePath() const { return folder_ / (suiteName_ + ".json"); }

// Ends in one of three ways: values loaded, empty without an error when there is no file, or empty
// with loadError_ set. In the last case saveBlocked_ may be set too, which stops later saves from
// destroying what is on disk.
void Defaults::load() {
  auto bytes = readFile(filePath());
  if (!bytes) {
    // A suite that was never saved is simply empty.
    if (!bytes.error().isNotFound()) {
      loadError_ = DefaultsError{DefaultsError::Code::unreadable, bytes.error().message};
      // A file that is there but could not be read must not be replaced unseen.
      std::error_code statusError;
      // symlink_status looks at the link itself, so a link counts as present whatever its target.
      // If even the status cannot be read, the type is not not_found either, and saving is blocked
      // as well.
      if (std::filesystem::symlink_status(filePath(), statusError).type() !=
          std::filesystem::file_type::not_found) {
        saveBlocked_ =
            DefaultsError{DefaultsError::Code::writeFailed,
                          "the settings file could not be read: " + bytes.error().message};
      }
    }
    return;
  }
  // Kept before parsing, even for a corrupted file: takeInOutsideChange compares with these bytes
  // and so does not treat the same content as a new outside change.
  lastBytes_ = *bytes;
  auto contents = parseContents(*bytes);
  if (!contents) {
    loadError_ = DefaultsError{DefaultsError::Code::corrupted,
                               filePath().string() + ": " + contents.error().describe()};
    // Once a copy exists the next save may replace the file; without one the file is the only copy
    // left, so saving is blocked.
    if (auto copied = setAside(*bytes); !copied) saveBlocked_ = copied.error();
    return;
  }
  version_ = contents->version;
  values_ = std::move(contents->values);
  unreadable_ = std::move(contents->unreadable);
  otherMembers_ = std::move(contents->otherMembers);
}

// For a suite "x" the names tried are "x.json.unreadable", "x.json.unreadable-2" and so on.
// ExistingFile::keep protects earlier copies: a name already taken fails with EEXIST and the next
// is tried, while any other error ends the search at once.
Expected<void, DefaultsError> Defaults::setAside(const std::string& bytes) {
  std::string lastError;
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    std::filesystem::path target = filePath();
    target += attempt == 1 ? ".unreadable" : ".unreadable-" + std::to_string(attempt);
    auto written = writeFileAtomically(target, bytes, ExistingFile::keep);
    if (written) {
      setAsidePath_ = target;
      return {};
    }
    lastError = written.error().message;
    if (written.error().code != EEXIST) break;
  }
  return unexpected(
      DefaultsError{DefaultsError::Code::writeFailed,
                    "the settings file could not be parsed, nor copied aside: " + lastError});
}

std::vector<std::string> Defaults::unreadableKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : unreadable_) keys.push_back(entry.first);
  return keys;
}

bool Defaults::isValidSuiteName(std::string_view name) {
  // The length is given with the characters because a plain C string would end at the NUL and
  // leave it out of the search.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Defaults& Defaults::standard() { return suite(std::string(standardSuiteName)); }

// The first call for a name builds the store and logs what went wrong while loading; later calls
// return the same store and log nothing. A suite that failed to load is kept as well, so it is not
// read again.
Defaults& Defaults::suite(const std::string& name) {
  auto& suites = registry().suites;
  auto found = suites.find(name);
  if (found != suites.end()) return *found->second;
  auto store = std::make_unique<Defaults>(name, storageFolder());
  Logger log("Defaults");
  if (store->loadError()) {
    log.error("settings suite {} starts empty: {}", pub(name), store->loadError()->message);
  }
  if (store->setAsidePath()) {
    log.error("the unreadable settings file was kept as {} in {}",
              pub(store->setAsidePath()->filename().string()),
              store->setAsidePath()->parent_path());
  }
  for (const std::string& key : store->unreadableKeys()) {
    log.error(
        "settings suite {}: the value of {} could not be read; it keeps its default and "
        "stays in the file",
        pub(name), pub(key));
  }
  if (store->fileVersionRead() > fileVersion) {
    log.info(
        "settings suite {} was written by a later version ({}); what this one does not "
        "know is kept",
        pub(name), store->fileVersionRead());
  }
  return *suites.emplace(name, std::move(store)).first->second;
}

std::filesystem::path Defaults::storageFolder() {
  if (registry().folder) return *registry().folder;
  return configFolder();
}

// Affects only suites opened afterwards, as a store keeps the folder it was built with.
void Defaults::setStorageFolder(std::filesystem::path folder) {
  registry().folder = std::move(folder);
}

// Registered values live apart from the stored ones: they do not make the store dirty, are not
// written to the file and send no change signal.
void Defaults::registerDefaults(const PlistDictionary& values) {
  for (const auto& [key, value] : values) registered_.insert_or_assign(key, value);
}

// The pointer leads into one of the maps, so it must not be held across a change to that key. A
// key whose stored value was unreadable is not in values_ and so gets its registered default.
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

// Any number but zero is true, while of the strings only these three exact spellings are; "yes"
// reads as false.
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
  // Stricter than boolForKey: 2 or "true" gives nothing, so a caller can tell a real flag from a
  // value of another kind. Registered defaults count here too, since the lookup goes through find.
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

// Numbers and flags are turned into text, with true as "1"; data, arrays and dictionaries give
// nothing.
std::optional<std::string> Defaults::stringForKey(std::string_view key) const {
  const PlistValue* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->getIf<std::string>()) return *text;
  if (const int64_t* integer = value->getIf<int64_t>()) return std::to_string(*integer);
  if (const double* number = value->getIf<double>()) return describeDouble(*number);
  if (const bool* flag = value->getIf<bool>()) return std::string(*flag ? "1" : "0");
  return std::nullopt;
}

// Converts nothing: a value of another kind counts as absent. The array and dictionary getters
// follow the same rule, and each returns a copy.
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
  // Setting an equal value leaves the store clean but still sends the signal. A new value for an
  // unreadable key replaces the raw JSON kept for it, which would otherwise be saved beside it
  // under the same key.
  auto existing = values_.find(key);
  if (existing == values_.end()) {
    values_.emplace(key, std::move(value));
    unreadable_.erase(key);
    touched_.insert(key);
    isDirty_ = true;
  } else if (!(existing->second == value)) {
    existing->second = std::move(value);
    touched_.insert(key);
    isDirty_ = true;
  }
  changed.emit(key);
}

void Defaults::remove(const std::string& key) {
  // The sum makes both erasures run, where a short-circuit "or" could skip the second. The key is
  // noted as touched so that the merge before the next save does not bring it back from the file.
  if (values_.erase(key) + unreadable_.erase(key) > 0) {
    touched_.insert(key);
    isDirty_ = true;
  }
  changed.emit(key);
}

// Merges the file into memory key by key. If the file held a=1 and b=2, this store set a to 5 and
// another program wrote a=3 and b=7, then a stays 5, b becomes 7 and only b is signalled.
Expected<void, DefaultsError> Defaults::takeInOutsideChange() {
  auto bytes = readFile(filePath());
  if (!bytes) {
    // Gone: nothing to take in; the save writes the file again whole.
    if (bytes.error().isNotFound() ||
        (bytes.error().domain == FsErrorDomain::posix && bytes.error().code == ENOTDIR)) {
      return {};
    }
    return unexpected(
        DefaultsError{DefaultsError::Code::writeFailed,
                      "the settings file was changed by another program and could not be read: " +
                          bytes.error().message});
  }
  // The same bytes as last read or written mean that nobody else changed the file, which spares
  // the parsing.
  if (*bytes == lastBytes_) return {};
  auto contents = parseContents(*bytes);
  if (!contents) {
    // Not a settings file any more: keep it, and write this store's values.
    if (auto copied = setAside(*bytes); !copied) return unexpected(copied.error());
    Logger("Defaults")
        .error("the settings file was replaced by one that cannot be read; it was kept as {}",
               pub(setAsidePath_->filename().string()));
    // If the write that follows fails, the next attempt finds these bytes known and does not copy
    // them aside a second time.
    lastBytes_ = std::move(*bytes);
    return {};
  }
  // Collected first and signalled at the end, so that no listener is called while the maps are
  // half merged.
  std::vector<std::string> differing;
  auto isTouched = [&](const std::string& key) { return touched_.contains(key); };
  // Keys that left the file.
  for (auto it = values_.begin(); it != values_.end();) {
    // A key whose value became unreadable is dropped here too, and its raw JSON is taken in
    // further down.
    if (!isTouched(it->first) && !contents->values.contains(it->first)) {
      differing.push_back(it->first);
      it = values_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(unreadable_, [&](const auto& entry) {
    return !isTouched(entry.first) && !contents->unreadable.contains(entry.first);
  });
  // Keys that came or changed.
  for (auto& [key, value] : contents->values) {
    if (isTouched(key)) continue;
    auto existing = values_.find(key);
    if (existing != values_.end() && existing->second == value) continue;
    values_.insert_or_assign(key, std::move(value));
    unreadable_.erase(key);
    differing.push_back(key);
  }
  for (auto& [key, json] : contents->unreadable) {
    if (isTouched(key)) continue;
    if (values_.erase(key) > 0) differing.push_back(key);
    unreadable_.insert_or_assign(key, std::move(json));
  }
  // The version does not go down: with 3 in memory and 1 in the file, 3 is kept.
  version_ = std::max(version_, contents->version);
  // Replaced whole, as this store makes no changes of its own to these members that could be lost.
  otherMembers_ = std::move(contents->otherMembers);
  lastBytes_ = std::move(*bytes);
  for (const std::string& key : differing) changed.emit(key);
  return {};
}

void Defaults::noteSaveResult(std::optional<DefaultsError> error) {
  // Signals only a change of state, so a save that keeps failing for the same reason is announced
  // once, and the first success after it once more.
  if (error == saveError_) return;
  saveError_ = std::move(error);
  saveStateChanged.emit();
}

Expected<void, DefaultsError> Defaults::synchronize() {
  // A clean store does not even look at the file, so changes made by another program are taken in
  // only when there is something to save.
  if (!isDirty_) return {};
  if (!isValidSuiteName(suiteName_)) {
    return unexpected(DefaultsError{DefaultsError::Code::invalidName, "invalid suite name"});
  }
  // Failures from here on are recorded for listeners as well as returned. isDirty_ and touched_
  // stay as they are, so a later call tries the same save again.
  auto fail = [this](DefaultsError error) -> Expected<void, DefaultsError> {
    noteSaveResult(error);
    return unexpected(std::move(error));
  };
  if (saveBlocked_) return fail(*saveBlocked_);
  if (auto takenIn = takeInOutsideChange(); !takenIn) return fail(takenIn.error());
  JsonObject values;
  values.reserve(values_.size() + unreadable_.size());
  // The two maps share no key, so each key is written once, and unreadable entries go back with
  // the JSON they came with.
  for (const auto& [key, value] : values_) values.append(key, toTaggedJson(value));
  for (const auto& [key, json] : unreadable_) values.append(key, json);
  // Starts from the members this code does not know, so they survive the save; only "version" and
  // "values" are set over them.
  JsonObject file = otherMembers_;
  file.set("version", Json(std::max(version_, fileVersion)));
  file.set("values", Json(std::move(values)));
  // Sorted keys make the text depend on the settings alone and not on the order in which they were
  // collected.
  auto bytes = writeJson(Json(std::move(file)),
                         {.style = JsonStyle::pretty, .keyOrder = JsonKeyOrder::sorted});
  if (!bytes) {
    return fail(DefaultsError{DefaultsError::Code::writeFailed, "a key or string is not UTF-8"});
  }
  // The error is not looked at because a missing folder makes the write below fail, and that
  // failure is reported.
  std::error_code folderError;
  std::filesystem::create_directories(filePath().parent_path(), folderError);
  auto written = writeFileAtomically(filePath(), *bytes);
  if (!written)
    return fail(DefaultsError{DefaultsError::Code::writeFailed, written.error().message});
  // Remembering its own output keeps the next save from taking it for an outside change. The
  // touched keys are let go only now, because until the write has succeeded the file may still
  // hold older values for them.
  lastBytes_ = std::move(*bytes);
  touched_.clear();
  isDirty_ = false;
  noteSaveResult(std::nullopt);
  return {};
}

}  // namespace kf
