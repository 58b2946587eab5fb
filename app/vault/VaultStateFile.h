#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"

namespace kestrow::vault {

class WriteEchoTracker;

// Why a state file was not saved.
struct StateFileError {
  enum class Code {
    // A step on disk failed (folder creation, setting the old file aside, the write): `fsError`.
    fileSystem,
    // The file on disk carries a "version" above the one this application knows; it is left
    // alone rather than replaced by an older form.
    newerVersion,
    // The value has no JSON form (a text that is not UTF-8).
    encoding,
  };

  Code code = Code::fileSystem;
  kf::FsError fsError;
  // For logs: what failed, naming the file.
  std::string message;

  bool operator==(const StateFileError&) const = default;
};

// The highest "version" of the vault's JSON state files this application reads and writes.
inline constexpr int64_t knownStateFileVersion = 1;

// Whether a state file's format carries a top-level "version" (pins, ignored spellings) or not
// (settings, smart folders: a "version" key there is just an unknown key).
enum class StateFileFormat { versioned, unversioned };

// One JSON state file of a vault's ".kestrow" folder: its plain reads and its atomic saves,
// which the vault's echo tracker records. Without file coordination: the stores read afresh on
// every change and write whole files.
//
// A save never destroys what it cannot read: a file on disk that does not decode is first kept
// beside itself as "<name>.unreadable-<UTC time>" (logged), and a file of a versioned format
// whose "version" is above `knownStateFileVersion` is not replaced at all (the save fails,
// naming it).
class VaultStateFile {
 public:
  // Whether bytes found on disk decode as this file's content.
  using DecodeCheck = std::function<bool(std::string_view bytes)>;

  // `echoTracker` may be null (writes are then not recorded). `wallClock` dates the names of
  // files set aside; it must outlive this object.
  VaultStateFile(std::filesystem::path url, StateFileFormat format,
                 std::shared_ptr<WriteEchoTracker> echoTracker,
                 const kf::Clock& wallClock = kf::systemClock());

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }
  [[nodiscard]] const std::shared_ptr<WriteEchoTracker>& echoTracker() const {
    return echoTracker_;
  }

  // The file's bytes; nullopt when nothing is at `url`.
  [[nodiscard]] kf::Expected<std::optional<std::string>, kf::FsError> read() const;

  // Creates the folder, checks the file on disk (see the class comment; `log` reports a file
  // set aside), writes `bytes` atomically, then records the write in the echo tracker. On
  // failure the previous file is unchanged (or only set aside) and nothing is recorded.
  [[nodiscard]] kf::Expected<void, StateFileError> save(std::string_view bytes,
                                                        const DecodeCheck& decodes,
                                                        const kf::Logger& log) const;

  // "20261217T050102Z": the UTC time in a form that suits a file name on every system.
  [[nodiscard]] static std::string fileNameTime(kf::Date date);

 private:
  [[nodiscard]] kf::Expected<void, StateFileError> guardExisting(const DecodeCheck& decodes,
                                                                 const kf::Logger& log) const;
  [[nodiscard]] kf::Expected<void, StateFileError> setAside(const kf::Logger& log) const;

  std::filesystem::path url_;
  StateFileFormat format_;
  std::shared_ptr<WriteEchoTracker> echoTracker_;
  const kf::Clock& wallClock_;
};

// A version above `knownStateFileVersion` in bytes that are a JSON object with a numeric
// "version"; nullopt otherwise.
[[nodiscard]] std::optional<double> newerStateFileVersion(std::string_view bytes);

}  // namespace kestrow::vault
