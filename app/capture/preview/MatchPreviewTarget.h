#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::capture {

class QuickCaptureService;

// Where the match preview finds the capture target note. Main thread only.
class MatchPreviewTarget {
 public:
  virtual ~MatchPreviewTarget() = default;
  // The vault path of the note the capture goes into; none when there is no target.
  [[nodiscard]] virtual std::optional<kf::Text> resolvedTargetVaultPath() const = 0;
  // The file of the note at `vaultPath`; none when no vault is bound.
  [[nodiscard]] virtual std::optional<std::filesystem::path> noteFile(
      const kf::Text& vaultPath) const = 0;
};

// The application's capture target: the quick-capture service's resolved target, its file
// through the service's vault manager. Holds the service weakly: without it there is no target.
class QuickCaptureTarget final : public MatchPreviewTarget {
 public:
  explicit QuickCaptureTarget(std::weak_ptr<QuickCaptureService> service)
      : service_(std::move(service)) {}

  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override;
  [[nodiscard]] std::optional<std::filesystem::path> noteFile(
      const kf::Text& vaultPath) const override;

 private:
  std::weak_ptr<QuickCaptureService> service_;
};

// The target note's text, kept per (vault path, modification time, size) so that typing into
// the capture bar does not read an unchanged note again on every keystroke. A note that cannot
// be read is empty and is not kept. Main thread only.
class TargetTextCache {
 public:
  // The text of `file`, the note at `vaultPath`.
  [[nodiscard]] kf::Text textOf(const kf::Text& vaultPath, const std::filesystem::path& file);
  // How many times a file was read (for tests and benchmarks).
  [[nodiscard]] int64_t readCount() const { return readCount_; }

 private:
  struct Key {
    kf::Text vaultPath;
    int64_t modifiedNanoseconds = 0;
    int64_t size = 0;
    bool operator==(const Key&) const = default;
  };

  std::optional<Key> key_;
  kf::Text text_;
  int64_t readCount_ = 0;
};

}  // namespace kestrow::capture
