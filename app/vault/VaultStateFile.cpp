/*
 * Reads and replaces one JSON state file without discarding content it cannot understand. save
 * makes the folder, lets guardExisting decide about the file already there, and then writes; the
 * guard may let that file be replaced, refuse the save or have setAside rename it. The guard has
 * to run before the write, because the write takes the old file's place.
 */
#include "app/vault/VaultStateFile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

namespace kestrow::vault {
namespace {

StateFileError fileSystemError(kf::FsError error) {
  // Copied first, because the error itself is moved into the result before the message is set.
  std::string message = error.message;
  return StateFileError{.code = StateFileError::Code::fileSystem,
                        .fsError = std::move(error),
                        .message = std::move(message)};
}

// "2" for 2, "1.5" for 1.5.
std::string versionText(double version) {
  char text[32];
  // 17 significant digits tell any two doubles apart, so 1.1 prints as 1.1000000000000001. The
  // longest output has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", version);
  return text;
}

}  // namespace

// Bytes that are not a JSON object give nullopt, and guardExisting then leaves them to the decode
// check. With a known version of 1, the numbers 2 and 1.5 both count as newer; the text "2" does
// not.
std::optional<double> newerStateFileVersion(std::string_view bytes) {
  const auto parsed = kf::parseJson(bytes);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  const kf::Json* version = parsed->ifObject()->find("version");
  if (version == nullptr) return std::nullopt;
  double number = 0;
  if (const auto* integer = version->ifInteger()) {
    number = static_cast<double>(*integer);
  } else if (const auto* real = version->ifDouble()) {
    number = *real;
  } else {
    return std::nullopt;
  }
  if (number > static_cast<double>(knownStateFileVersion)) return number;
  return std::nullopt;
}

VaultStateFile::VaultStateFile(std::filesystem::path url, StateFileFormat format,
                               std::shared_ptr<WriteEchoTracker> echoTracker,
                               const kf::Clock& wallClock)
    : url_(std::move(url)),
      format_(format),
      echoTracker_(std::move(echoTracker)),
      wallClock_(wallClock) {}

kf::Expected<std::optional<std::string>, kf::FsError> VaultStateFile::read() const {
  auto bytes = kf::readFile(url_);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (bytes.error().isNotFound()) return std::optional<std::string>();
  return kf::unexpected(std::move(bytes.error()));
}

kf::Expected<void, StateFileError> VaultStateFile::save(std::string_view bytes,
                                                        const DecodeCheck& decodes,
                                                        const kf::Logger& log) const {
  std::error_code error;
  std::filesystem::create_directories(url_.parent_path(), error);
  if (error) {
    return kf::unexpected(
        fileSystemError(kf::FsError::posix(error.value(), "create folder", url_.parent_path())));
  }
  if (auto guarded = guardExisting(decodes, log); !guarded) return guarded;
  if (auto written = kf::writeFileAtomically(url_, bytes); !written) {
    return kf::unexpected(fileSystemError(std::move(written.error())));
  }
  // Comes after the write, so a failed save leaves no record of bytes that did not reach the file.
  if (echoTracker_) echoTracker_->recordWrite(url_, bytes);
  return {};
}

kf::Expected<void, StateFileError> VaultStateFile::guardExisting(const DecodeCheck& decodes,
                                                                 const kf::Logger& log) const {
  auto existing = read();
  if (existing && !*existing) return {};
  if (existing) {
    // Tested ahead of decodes: a newer form may fail that check, and the file would then be
    // renamed instead of left where it is.
    const auto version =
        format_ == StateFileFormat::versioned ? newerStateFileVersion(**existing) : std::nullopt;
    if (version) {
      return kf::unexpected(
          StateFileError{.code = StateFileError::Code::newerVersion,
                         .message = url_.string() + " has version " + versionText(*version) +
                                    ", newer than this application writes; it is left unchanged"});
    }
    if (decodes(**existing)) return {};
  }
  // Unreadable or undecodable: what the user had stays on disk under another name.
  return setAside(log);
}

kf::Expected<void, StateFileError> VaultStateFile::setAside(const kf::Logger& log) const {
  const std::string base =
      url_.filename().string() + ".unreadable-" + fileNameTime(wallClock_.now());
  for (int attempt = 1;; ++attempt) {
    std::string name = base;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    const auto aside = url_.parent_path() / name;
    // Fails if the name is taken, so a file kept earlier in the same second survives. After
    // settings.json.unreadable-20261217T050102Z the next name tried ends in "Z-2".
    auto renamed = kf::renameNoReplace(url_, aside);
    if (renamed) {
      log.error("Kept the unreadable {} as {}", kf::pub(url_.filename().string()), kf::pub(name));
      return {};
    }
    // Gone meanwhile: nothing left to keep.
    if (renamed.error().isNotFound()) return {};
    // A taken name is the one error that leads to another try, up to the number 100. Any other
    // ends the save with the error from the rename.
    if (renamed.error().code != EEXIST || attempt >= 100) {
      return kf::unexpected(fileSystemError(std::move(renamed.error())));
    }
  }
}

std::string VaultStateFile::fileNameTime(kf::Date date) {
  std::string text;
  for (const char c : kf::formatIso8601(date)) {
    // 2026-12-17T05:01:02Z becomes 20261217T050102Z.
    if (c != '-' && c != ':') text += c;
  }
  return text;
}

}  // namespace kestrow::vault
