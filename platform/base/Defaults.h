#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "platform/base/Data.h"
#include "platform/base/Expected.h"
#include "platform/base/PlistValue.h"

namespace kf {

struct DefaultsError {
  enum class Code {
    unreadable,   // the suite file exists but could not be read; it is never replaced
    corrupted,    // read, but not parseable as a settings file; copied aside before a save
    writeFailed,  // saving failed; the previous file is untouched
    invalidName,  // the suite name is empty or would leave the folder ("/", "..")
  };

  Code code = Code::unreadable;
  std::string message;

  bool operator==(const DefaultsError&) const = default;
};

// The user-defaults store: a named suite of property-list values kept in
// `<folder>/<suite>.json` (tagged JSON, see PlistValue.h), plus a registration domain that
// answers reads but is never saved. Stored values win over registered ones.
//
// Main thread only. Changes stay in memory until `synchronize()`; the owner decides when
// (after a debounce, at quit). Every `set` and `remove` emits `changed`, also when the value
// was already there, as the platform's store posts on every write.
class Defaults {
 public:
  // The suite the application uses unless told otherwise (the application identifier).
  static constexpr std::string_view standardSuiteName = "com.norv.Kestrow";

  // Opens the suite stored in `folder` and reads its file now. A missing file is an empty
  // suite. Every value that can be read is; one that cannot (an unknown type tag, a malformed
  // value) reads as absent and is written back as it stands until its key is set or removed,
  // and so are top-level members this version does not know, and a later version number.
  // A file that cannot be parsed at all gives an empty suite with `loadError()` set, and is
  // first copied aside ("<suite>.json.unreadable", "-2", "-3"... never over an older copy);
  // when even the copy fails, or the file exists but cannot be read, the store refuses to
  // save over it. A suite name that is empty, "." or "..", or holds "/" or NUL, gives a store
  // that works in memory and refuses to save.
  Defaults(std::string suiteName, std::filesystem::path folder);
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  // Whether a store of this name can be saved: not empty, ".", ".." or holding "/" or NUL.
  [[nodiscard]] static bool isValidSuiteName(std::string_view name);

  // Shared stores, created on first use in `storageFolder()`; load errors are logged.
  static Defaults& standard();
  static Defaults& suite(const std::string& name);
  // $XDG_CONFIG_HOME/kestrow unless `setStorageFolder` chose another.
  static std::filesystem::path storageFolder();
  // For tests and launch configuration: the folder for suites opened from now on.
  static void setStorageFolder(std::filesystem::path folder);

  [[nodiscard]] const std::string& suiteName() const { return suiteName_; }
  [[nodiscard]] std::filesystem::path filePath() const;
  [[nodiscard]] const std::optional<DefaultsError>& loadError() const { return loadError_; }
  // Where the file that could not be parsed was copied, when it was.
  [[nodiscard]] const std::optional<std::filesystem::path>& setAsidePath() const {
    return setAsidePath_;
  }
  // The keys whose stored values this version could not read, sorted.
  [[nodiscard]] std::vector<std::string> unreadableKeys() const;
  // The version number of the file read (or last taken in); this version's own when none.
  [[nodiscard]] int64_t fileVersionRead() const { return version_; }
  // The error of the last save, cleared by the next one that succeeds.
  [[nodiscard]] const std::optional<DefaultsError>& saveError() const { return saveError_; }

  // Adds to the registration domain (replacing equal keys). Nothing is saved or emitted.
  void registerDefaults(const PlistDictionary& values);

  // The stored value, else the registered one, else nullopt.
  [[nodiscard]] std::optional<PlistValue> object(std::string_view key) const;

  // True for a true Boolean, a non-zero number, or the string "YES", "true" or "1";
  // false otherwise, absent included.
  [[nodiscard]] bool boolForKey(std::string_view key) const;
  // A stored Boolean, or an integer 0 or 1 as one; nullopt for anything else, so the reader
  // applies its own default.
  [[nodiscard]] std::optional<bool> storedBool(std::string_view key) const;
  // An integer; a double truncated toward zero; a Boolean as 0 or 1; a string's leading
  // decimal integer; else 0.
  [[nodiscard]] int64_t integerForKey(std::string_view key) const;
  // A number or a Boolean as a double; a string's leading decimal number; else 0.
  [[nodiscard]] double doubleForKey(std::string_view key) const;
  // A stored value that converts exactly to a double: a double, or an integer a double holds
  // without rounding. Booleans and strings do not count.
  [[nodiscard]] std::optional<double> storedDouble(std::string_view key) const;
  // A string, or a number's decimal form (a Boolean as "1" or "0").
  [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const;
  [[nodiscard]] std::optional<Data> dataForKey(std::string_view key) const;
  [[nodiscard]] std::optional<PlistArray> arrayForKey(std::string_view key) const;
  [[nodiscard]] std::optional<PlistDictionary> dictionaryForKey(std::string_view key) const;

  void set(const std::string& key, PlistValue value);
  void remove(const std::string& key);

  // True when the stored values differ from what was last read or saved.
  [[nodiscard]] bool isDirty() const { return isDirty_; }
  // Saves the suite atomically when dirty (a temporary file in the same folder, flushed to
  // disk, renamed over the old one, mode 0666 less the umask). On failure the store stays
  // dirty and the old file is untouched.
  //
  // A file another program changed since this store last read or wrote it (its bytes differ)
  // is taken in first: its values replace those of the keys not set or
  // removed here since, with `changed` emitted for each key that differs. Set aside first when
  // it cannot be parsed; when it cannot be read, nothing is saved.
  [[nodiscard]] Expected<void, DefaultsError> synchronize();

  // Emitted with the key after every `set` and `remove`, and for each key an outside change
  // brought in.
  sigc::signal<void(const std::string& key)> changed;
  // Emitted when `saveError()` appears, changes or goes.
  sigc::signal<void()> saveStateChanged;

 private:
  struct Contents;
  [[nodiscard]] static JsonResult<Contents> parseContents(std::string_view bytes);

  [[nodiscard]] const PlistValue* find(std::string_view key) const;
  void load();
  [[nodiscard]] Expected<void, DefaultsError> setAside(const std::string& bytes);
  [[nodiscard]] Expected<void, DefaultsError> takeInOutsideChange();
  void noteSaveResult(std::optional<DefaultsError> error);

  std::string suiteName_;
  std::filesystem::path folder_;
  PlistDictionary values_;
  PlistDictionary registered_;
  // Stored values this version could not read, kept as they stand for the next save.
  std::map<std::string, Json, std::less<>> unreadable_;
  // Top-level members of the file besides "version" and "values", kept likewise.
  JsonObject otherMembers_;
  int64_t version_;
  // Keys set or removed since the file was last read or written: an outside change of the
  // file does not override them.
  std::set<std::string, std::less<>> touched_;
  // The file's bytes as last read or written (none when there was no file): other bytes
  // there before a save are another program's change.
  std::optional<std::string> lastBytes_;
  std::optional<DefaultsError> loadError_;
  std::optional<DefaultsError> saveError_;
  std::optional<DefaultsError> saveBlocked_;
  std::optional<std::filesystem::path> setAsidePath_;
  bool isDirty_ = false;
};

}  // namespace kf
