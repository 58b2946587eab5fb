#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/vault/PinState.h"
#include "app/vault/VaultStateFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The words the spell checker ignores in a vault, as ".kestrow/spelling.json" holds them.
// Canonically equivalent words are one member; case matters; a word is kept exactly as given.
struct SpellingIgnoreState {
  using Words = std::set<kf::Text, CanonicalLess>;

  int64_t version = 1;
  Words words;

  bool operator==(const SpellingIgnoreState&) const = default;

  // Version 1, no words: what a missing or rejected file reads as.
  [[nodiscard]] static SpellingIgnoreState empty() { return {}; }

  // Adds `word` as given, unless it is empty or only white space and line breaks.
  [[nodiscard]] static SpellingIgnoreState add(kf::TextView word, SpellingIgnoreState state);

  // Reads the file's bytes: both keys required; blank words are dropped and repeated ones
  // collapse. The version is not checked here.
  [[nodiscard]] static kf::JsonResult<SpellingIgnoreState> decode(std::string_view bytes);
  // Pretty-printed JSON, words sorted by their canonical forms' scalar values ("Zebra" before
  // "apple"); nullopt only for a word that is not valid UTF-16.
  [[nodiscard]] std::optional<std::string> encode() const;
};

// Reads and writes a vault's ".kestrow/spelling.json". Keeps no words. Main thread.
class SpellingIgnoreStore {
 public:
  // `echoTracker` may be null. `clock` (wall time) dates files set aside; it must outlive the
  // store.
  SpellingIgnoreStore(std::filesystem::path url, std::shared_ptr<WriteEchoTracker> echoTracker,
                      const kf::Clock& clock = kf::systemClock());
  SpellingIgnoreStore(const SpellingIgnoreStore&) = delete;
  SpellingIgnoreStore& operator=(const SpellingIgnoreStore&) = delete;

  [[nodiscard]] const std::filesystem::path& url() const { return file_.url(); }

  // The words on disk; empty for a missing file (silently), an unreadable or undecodable one,
  // or one of a newer version (both logged).
  [[nodiscard]] SpellingIgnoreState load() const;
  // Writes the whole list and records the write; see VaultStateFile::save for a file on disk
  // that does not decode or is newer.
  [[nodiscard]] kf::Expected<void, StateFileError> save(const SpellingIgnoreState& state) const;

 private:
  VaultStateFile file_;
  kf::Logger logger_{"SpellingIgnoreStore"};
};

}  // namespace kestrow::vault
