/*
 * Turns the ignored words of a vault into JSON and back, and moves them between memory and disk
 * through VaultStateFile. Loading reads, decodes and then checks the version, falling back to the
 * empty state at each failure; saving encodes first and touches the file only when that worked.
 * The store caches nothing, so each load reads the file again.
 */
#include "app/vault/SpellingIgnoreStore.h"

#include <utility>
#include <vector>

#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Whitespace.h"

namespace kestrow::vault {
namespace {

bool isBlank(kf::TextView word) { return kf::trimmedWhitespaceAndNewlinesView(word).empty(); }

}  // namespace

// The state comes in by value and goes back changed, so the caller's own copy stays as it was
// unless it was moved in. A word equivalent to one already held changes nothing: the first
// spelling stays.
SpellingIgnoreState SpellingIgnoreState::add(kf::TextView word, SpellingIgnoreState state) {
  if (!isBlank(word)) state.words.insert(kf::Text(word));
  return state;
}

kf::JsonResult<SpellingIgnoreState> SpellingIgnoreState::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto document = kf::JsonReader::object(*json);
  if (!document) return kf::unexpected(std::move(document.error()));
  auto version = document->req<int64_t>("version");
  if (!version) return kf::unexpected(std::move(version.error()));
  auto words = document->req<std::vector<kf::Text>>("words");
  if (!words) return kf::unexpected(std::move(words.error()));
  // The version is kept as read, and encode writes that same number back.
  SpellingIgnoreState state{.version = *version};
  for (auto& word : *words) {
    if (!isBlank(word)) state.words.insert(std::move(word));
  }
  return state;
}

std::optional<std::string> SpellingIgnoreState::encode() const {
  // The set's order is already the canonical forms' scalar order.
  kf::JsonArray array;
  array.reserve(words.size());
  for (const auto& word : words) array.emplace_back(kf::TextView(word));
  const kf::Json document = kf::JsonObject{{"version", version}, {"words", std::move(array)}};
  auto bytes = kf::writeJson(
      document, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

SpellingIgnoreStore::SpellingIgnoreStore(std::filesystem::path url,
                                         std::shared_ptr<WriteEchoTracker> echoTracker,
                                         const kf::Clock& clock)
    : file_(std::move(url), StateFileFormat::versioned, std::move(echoTracker), clock) {}

SpellingIgnoreState SpellingIgnoreStore::load() const {
  const auto bytes = file_.read();
  // A read has three outcomes: an error, success without bytes (no file) and success with bytes.
  // Only the second is silent.
  if (bytes && !*bytes) return SpellingIgnoreState::empty();
  if (!bytes) {
    logger_.error("Failed to decode spelling.json: {}", kf::pub(bytes.error().message));
    return SpellingIgnoreState::empty();
  }
  auto state = SpellingIgnoreState::decode(**bytes);
  if (!state) {
    logger_.error("Failed to decode spelling.json: {}", kf::pub(state.error().describe()));
    return SpellingIgnoreState::empty();
  }
  // Checked after decoding, so a newer file that lacks either key is logged as undecodable
  // instead.
  if (state->version > knownStateFileVersion) {
    logger_.error("spelling.json version {} exceeds known max {}; ignoring", state->version,
                  knownStateFileVersion);
    return SpellingIgnoreState::empty();
  }
  return std::move(*state);
}

kf::Expected<void, StateFileError> SpellingIgnoreStore::save(
    const SpellingIgnoreState& state) const {
  auto bytes = state.encode();
  if (!bytes) {
    return kf::unexpected(StateFileError{.code = StateFileError::Code::encoding,
                                         .message = "ignored spellings have no JSON form"});
  }
  // The callback tells VaultStateFile whether the bytes on disk still decode. It says nothing
  // about their version, which decode does not judge.
  return file_.save(
      *bytes,
      [](std::string_view existing) { return SpellingIgnoreState::decode(existing).has_value(); },
      logger_);
}

}  // namespace kestrow::vault
