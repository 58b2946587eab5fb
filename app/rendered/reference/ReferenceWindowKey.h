#pragma once

#include <functional>
#include <string_view>

#include "app/vault/SnapshotStore.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// The value of the "reference" window scene: the vault path of the note a reference window
// shows. Encoded as {"vaultPath": text}; two keys are equal when their paths are equal text.
struct ReferenceWindowKey {
  kf::Text vaultPath;
  bool operator==(const ReferenceWindowKey&) const = default;

  [[nodiscard]] kf::Json encode() const;
  // Fails on anything but an object with a text "vaultPath" (other keys are ignored).
  [[nodiscard]] static kf::JsonResult<ReferenceWindowKey> decode(const kf::Json& value);
};

// The entries of "reference-windows.json": one {"vaultPath": text} per open reference window.
struct ReferenceWindowSnapshot {
  struct Value {
    bool operator==(const Value&) const = default;
  };
  static constexpr std::string_view snapshotName = "reference-windows";
  static constexpr std::string_view loggerName = "ReferenceWindow";
  [[nodiscard]] static kf::JsonResult<std::pair<kf::Text, Value>> decodeEntry(
      const kf::Json& element);
  [[nodiscard]] static kf::Json encodeEntry(const kf::Text& vaultPath, const Value& value);
};

}  // namespace kestrow::rendered

namespace kestrow::vault {
extern template class SnapshotStore<rendered::ReferenceWindowSnapshot>;
}  // namespace kestrow::vault

namespace kestrow::rendered {

// The keys of the open reference windows, kept across launches: the toolkit restores no
// windows, so the program reopens these once a main window has bound its vault. Built with
// `defaultSnapshotURL()` it loads "reference-windows.json" from the application support folder
// once and rewrites it whole, atomically, 1.5 s after the last change; without a location it
// lives in memory only. Main thread only.
class ReferenceWindowRestoration final : public vault::SnapshotStore<ReferenceWindowSnapshot> {
 public:
  ReferenceWindowRestoration() : ReferenceWindowRestoration(std::nullopt) {}
  explicit ReferenceWindowRestoration(std::optional<std::filesystem::path> snapshotURL)
      : SnapshotStore(std::move(snapshotURL)) {}

  // The keys to reopen, in path order.
  [[nodiscard]] std::vector<ReferenceWindowKey> keys() const;
  void windowOpened(const ReferenceWindowKey& key);
  // The user closed the window (the program quitting closes none: they reopen next time).
  void windowClosed(const ReferenceWindowKey& key);
  // The window followed its note to `newKey`.
  void windowRenamed(const ReferenceWindowKey& oldKey, const ReferenceWindowKey& newKey);

  // Opens each stored key once, through `open`, the first time it is called; later calls do
  // nothing (a second main window binding its vault reopens nothing).
  void restoreOnce(const std::function<void(const ReferenceWindowKey&)>& open);

 private:
  bool restored_ = false;
};

}  // namespace kestrow::rendered
