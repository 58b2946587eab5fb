/*
 * Keeps a vault's watch state as a small JSON file in the application support folder, under a name
 * derived from the vault's resolved path. The constructor works out that name and takes over a
 * state file still lying inside the vault, so load and save deal with one location. An empty url_
 * means there is no support folder: load then gives the initial state and save does nothing. A
 * file that cannot be used is logged and also leads to the initial state.
 */
#include "app/vault/VaultStateStore.h"

#include <system_error>

#include "platform/base/Fs.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"

namespace kestrow::vault {
namespace {

template <class T>
kf::Expected<T, std::string> failed(const kf::JsonError& error) {
  return kf::unexpected(error.describe());
}

std::filesystem::path legacyFileURL(const std::filesystem::path& vaultURL) {
  return vaultURL / ".kestrow" / "vault-state.json";
}

// Shared by save and migrateLegacyFile, which ask for different syncing. Encoding comes before the
// write, so a state without a JSON form leaves the file on disk as it was.
kf::Expected<void, StateFileError> writeState(const std::filesystem::path& url,
                                              const VaultState& state, kf::FileSync sync) {
  std::error_code error;
  std::filesystem::create_directories(url.parent_path(), error);
  if (error) {
    return kf::unexpected(StateFileError{
        .fsError = kf::FsError::posix(error.value(), "create folder", url.parent_path()),
        .message = "cannot create " + url.parent_path().string() + ": " + error.message()});
  }
  const auto bytes = state.encode();
  if (!bytes) {
    return kf::unexpected(StateFileError{.code = StateFileError::Code::encoding,
                                         .message = "the vault state has no JSON form"});
  }
  auto written = kf::writeFileAtomically(url, *bytes, kf::ExistingFile::replace, sync);
  if (!written) {
    return kf::unexpected(
        StateFileError{.fsError = written.error(), .message = written.error().message});
  }
  return {};
}

}  // namespace

// Stops at the first bad key. For the optional keys the outer value says whether the read
// succeeded and the inner one whether the key was there; version is the one required key. A
// version above the known one still decodes, so load and migrateLegacyFile compare it themselves.
kf::Expected<VaultState, std::string> VaultState::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return failed<VaultState>(json.error());
  auto document = kf::JsonReader::object(*json);
  if (!document) return failed<VaultState>(document.error());
  auto version = document->req<int64_t>("version");
  if (!version) return failed<VaultState>(version.error());
  auto lastEventId = document->opt<uint64_t>("lastEventId");
  if (!lastEventId) return failed<VaultState>(lastEventId.error());
  auto knownFileCount = document->opt<int64_t>("knownFileCount");
  if (!knownFileCount) return failed<VaultState>(knownFileCount.error());
  auto vaultPath = document->opt<std::string>("vaultPath");
  if (!vaultPath) return failed<VaultState>(vaultPath.error());
  auto scanText = document->opt<std::string>("lastFullScanAt");
  if (!scanText) return failed<VaultState>(scanText.error());
  std::optional<kf::Date> lastFullScanAt;
  if (*scanText) {
    // The writer's form only: whole seconds in UTC with "Z".
    lastFullScanAt = (*scanText)->ends_with('Z') ? kf::parseIso8601(**scanText) : std::nullopt;
    // A text such as 2026-12-17T05:01:02+00:00 names a valid time but lacks the final "Z", so it
    // ends here as an error.
    if (!lastFullScanAt) {
      return kf::unexpected("lastFullScanAt: expected an ISO 8601 date, found \"" + **scanText +
                            "\"");
    }
  }
  return VaultState{.version = *version,
                    .lastEventId = *lastEventId,
                    .lastFullScanAt = lastFullScanAt,
                    .knownFileCount = *knownFileCount,
                    .vaultPath = std::move(*vaultPath)};
}

std::optional<std::string> VaultState::encode() const {
  kf::JsonObject object{{"version", version}};
  if (lastEventId) {
    // The integer is stored signed. An id of 9223372036854775808 would turn negative in the cast,
    // so anything above INT64_MAX gives no document at all.
    if (*lastEventId > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    object.set("lastEventId", static_cast<int64_t>(*lastEventId));
  }
  if (lastFullScanAt) {
    std::string text = kf::formatIso8601(*lastFullScanAt);
    // Written out, an empty text would make decode reject the whole file later.
    if (text.empty()) return std::nullopt;
    object.set("lastFullScanAt", std::move(text));
  }
  if (knownFileCount) object.set("knownFileCount", *knownFileCount);
  if (vaultPath) object.set("vaultPath", *vaultPath);
  auto bytes =
      kf::writeJson(object, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// url_ is built from vaultPath_, and members are initialised in the order of their declaration, so
// vaultPath_ has to be declared first.
VaultStateStore::VaultStateStore(const std::filesystem::path& vaultURL)
    : vaultPath_(resolvedPath(vaultURL)), url_(stateFileURL(vaultPath_)) {
  if (url_.empty()) {
    logger_.error("No application support folder; the vault's watch state is not kept");
  }
  migrateLegacyFile(vaultURL);
}

// Brings different spellings of one folder, relative or through links, to one text, since the
// state file's name depends on every character of it. weakly_canonical also accepts a path whose
// last parts do not exist; if it fails, the path is tidied by its text alone.
std::string VaultStateStore::resolvedPath(const std::filesystem::path& vaultURL) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(vaultURL, error);
  if (error) absolute = vaultURL;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  // A trailing slash would give another digest, so "/srv/notes/" becomes "/srv/notes". The size
  // test keeps the root "/" from becoming empty.
  std::string text = resolved.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::filesystem::path VaultStateStore::stateDirectory() {
  const std::filesystem::path support = kf::applicationSupportFolder();
  // A relative folder would move with the working directory, so it counts as none.
  if (support.empty() || !support.is_absolute()) return {};
  return support / "vault-state";
}

std::filesystem::path VaultStateStore::stateFileURL(std::string_view resolvedVaultPath) {
  const std::filesystem::path directory = stateDirectory();
  if (directory.empty()) return {};
  const std::string digest = kf::sha256(resolvedVaultPath);
  // The first 8 digest bytes give 16 hex digits. A vault that is moved gets another name and so
  // does not find its earlier state.
  return directory / (kf::hexLower(std::string_view(digest).substr(0, 8)) + ".json");
}

VaultState VaultStateStore::load() const {
  if (url_.empty()) return VaultState::initial();
  std::error_code error;
  // A missing file is normal on a first run and is not logged. A link without a target counts as
  // present and goes on to the read.
  if (!std::filesystem::exists(std::filesystem::symlink_status(url_, error))) {
    return VaultState::initial();
  }
  const auto bytes = kf::readFile(url_);
  if (!bytes) {
    logger_.error("Failed to decode vault-state file: {}; falling back to initial",
                  bytes.error().message);
    return VaultState::initial();
  }
  auto state = VaultState::decode(*bytes);
  if (!state) {
    logger_.error("Failed to decode vault-state file: {}; falling back to initial", state.error());
    return VaultState::initial();
  }
  if (state->version > knownStateFileVersion) {
    logger_.error("vault-state file is version {}, expected ≤ {}; ignoring", state->version,
                  knownStateFileVersion);
    return VaultState::initial();
  }
  return std::move(*state);
}

kf::Expected<void, StateFileError> VaultStateStore::save(VaultState state) const {
  if (url_.empty()) return {};
  // The store's own path replaces whatever the caller put there.
  state.vaultPath = vaultPath_;
  // Unsynced: the watcher saves after every batch on the main thread, where a sync can wait for
  // the disk for hundreds of milliseconds. The id only numbers the watcher's batches (inotify
  // keeps no history), so an older one back after a crash loses nothing.
  return writeState(url_, state, kf::FileSync::unsynced);
}

void VaultStateStore::migrateLegacyFile(const std::filesystem::path& vaultURL) const {
  const std::filesystem::path legacy = legacyFileURL(vaultURL);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(legacy, error))) return;
  const auto removeLegacy = [&] { std::filesystem::remove(legacy, error); };
  // Without a state folder the legacy file stays: it is all the state there is.
  if (url_.empty()) return;
  // State already at the new place wins, and the legacy file is dropped unread.
  if (std::filesystem::exists(std::filesystem::symlink_status(url_, error))) {
    removeLegacy();
    return;
  }
  const auto bytes = kf::readFile(legacy);
  // A failed read becomes an empty error, so it shares the branch below with a failed decode.
  auto state = bytes ? VaultState::decode(*bytes)
                     : kf::Expected<VaultState, std::string>(kf::unexpected(std::string()));
  // A usable state is written durably, because the legacy copy is deleted right after and the new
  // one has to survive a crash. It goes through writeState directly, so vaultPath stays as the
  // legacy file had it until the next save.
  if (!state || state->version > knownStateFileVersion) {
    logger_.error("Legacy vault-state.json unreadable; starting from initial state");
  } else if (auto written = writeState(url_, *state, kf::FileSync::durable); !written) {
    logger_.error("Failed to migrate vault-state.json: {}", written.error().message);
  } else {
    logger_.info("Migrated vault-state.json into the app container");
  }
  removeLegacy();
}

}  // namespace kestrow::vault
