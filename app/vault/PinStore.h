#pragma once

#include <filesystem>
#include <memory>

#include "app/vault/PinState.h"
#include "app/vault/VaultStateFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/Log.h"

namespace kestrow::vault {

class WriteEchoTracker;

// Reads and writes a vault's ".kestrow/pins.json". Keeps no pins: every change is load, one
// PinState operation, save. Main thread.
class PinStore {
 public:
  // Tombstones this old or older are not written.
  static constexpr double tombstoneLifetimeSeconds = 2'592'000;  // 30 days

  // `url` is the vault's ".kestrow/pins.json"; `echoTracker` may be null (writes are then not
  // recorded). `clock` (wall time) prunes tombstones and dates files set aside; it must outlive
  // the store.
  PinStore(std::filesystem::path url, std::shared_ptr<WriteEchoTracker> echoTracker,
           const kf::Clock& clock = kf::systemClock());
  PinStore(const PinStore&) = delete;
  PinStore& operator=(const PinStore&) = delete;

  [[nodiscard]] const std::filesystem::path& url() const { return file_.url(); }

  // The pins on disk; PinState::empty() for a missing file (silently), an unreadable or
  // undecodable one, or one of a newer version (both logged). The file is left as it is.
  [[nodiscard]] PinState load() const;
  // Writes `state` without the tombstones that have lived out their lifetime (the caller's
  // value keeps them), then records the write. A file on disk that does not decode is kept
  // aside first; one of a newer version is never replaced. On failure nothing is recorded.
  [[nodiscard]] kf::Expected<void, StateFileError> save(const PinState& state) const;

 private:
  VaultStateFile file_;
  const kf::Clock& clock_;
  kf::Logger logger_{"PinStore"};
};

}  // namespace kestrow::vault
