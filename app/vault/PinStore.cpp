/*
 * Turns a vault's pins file into a PinState value and back, with the file access left to one
 * VaultStateFile. A load that fails at any step ends in the empty state. A save drops expired
 * tombstones, encodes what is left and only then hands the bytes over.
 */
#include "app/vault/PinStore.h"

#include <utility>

namespace kestrow::vault {

PinStore::PinStore(std::filesystem::path url, std::shared_ptr<WriteEchoTracker> echoTracker,
                   const kf::Clock& clock)
    : file_(std::move(url), StateFileFormat::versioned, std::move(echoTracker), clock),
      clock_(clock) {}

PinState PinStore::load() const {
  const auto bytes = file_.read();
  // A read that succeeds without bytes means there is no file, so it is told apart from a failure
  // before anything is logged.
  if (bytes && !*bytes) return PinState::empty();
  if (!bytes) {
    logger_.error("Failed to decode pins.json: {}", kf::pub(bytes.error().message));
    return PinState::empty();
  }
  auto state = PinState::decode(**bytes);
  if (!state) {
    logger_.error("Failed to decode pins.json: {}", kf::pub(state.error().describe()));
    return PinState::empty();
  }
  if (state->version > knownStateFileVersion) {
    logger_.error("pins.json version {} exceeds known max {}; ignoring", state->version,
                  knownStateFileVersion);
    return PinState::empty();
  }
  return std::move(*state);
}

kf::Expected<void, StateFileError> PinStore::save(const PinState& state) const {
  const kf::Date now = clock_.now();
  PinState written{.version = state.version, .entries = state.entries};
  // Entries were copied whole; tombstones go through one by one against a single clock reading.
  // One 2,591,999 seconds old is kept, one of exactly 2,592,000 is dropped.
  for (const auto& [path, tombstone] : state.tombstones) {
    // A tombstone dated in the future (a clock set back) stays.
    if (now.secondsSince(tombstone.unpinnedAt) < tombstoneLifetimeSeconds) {
      written.tombstones.emplace(path, tombstone);
    }
  }
  auto bytes = written.encode();
  if (!bytes) {
    return kf::unexpected(StateFileError{.code = StateFileError::Code::encoding,
                                         .message = "pins have no JSON form"});
  }
  return file_.save(
      *bytes, [](std::string_view existing) { return PinState::decode(existing).has_value(); },
      logger_);
}

}  // namespace kestrow::vault
