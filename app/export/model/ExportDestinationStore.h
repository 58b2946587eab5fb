#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/export/model/ExportDestination.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

// What an export changed in a destination, and so what it may write back: a folder grant
// (both `vaultBookmark` and `mediaFolderBookmark`, also when absent) or the media switch.
enum class ExportDestinationChange { folderGrant, includeMedia };

// The list of configured destinations, kept in the settings store as one JSON array text
// (sorted keys, compact). Elements are read one by one: an element that does not decode is not
// listed but stays in the list, in its place, for every later write, so a newer or damaged
// entry is never lost by an edit of its neighbours.
class ExportDestinationStore {
 public:
  static constexpr std::string_view defaultsKey = "exportDestinations";

  ExportDestinationStore() = default;
  explicit ExportDestinationStore(std::vector<ExportDestination> destinations);

  // Nothing when the text is not a JSON array.
  [[nodiscard]] static std::optional<ExportDestinationStore> fromText(std::string_view text);
  // The store in `defaults` (the application's settings unless given); empty when the key is
  // absent or its text is not a JSON array.
  [[nodiscard]] static ExportDestinationStore load(kf::Defaults& defaults);
  [[nodiscard]] static ExportDestinationStore load();

  // The destinations that decode, in stored order.
  [[nodiscard]] std::vector<ExportDestination> destinations() const;
  // How many stored elements are not listed because they do not decode.
  [[nodiscard]] size_t unreadableCount() const;

  // Replaces the listed destinations: the new list takes the places of the readable elements
  // in order (extra ones at the end); unreadable elements keep theirs.
  void setDestinations(std::vector<ExportDestination> destinations);

  // The JSON array text; "[]" should it not encode.
  [[nodiscard]] std::string text() const;
  void save(kf::Defaults& defaults) const;

  // Writes the fields `change` names from `destination` into the stored element with the same
  // uuid, leaving its other fields and every other element as stored. Nothing is written when
  // no readable element has that uuid (removed meanwhile) or the stored text is not an array.
  static void updateDestination(const ExportDestination& destination,
                                ExportDestinationChange change, kf::Defaults& defaults);
  static void updateDestination(const ExportDestination& destination,
                                ExportDestinationChange change);

  bool operator==(const ExportDestinationStore& other) const { return text() == other.text(); }

 private:
  // An element that does not decode, as its text stood in the stored array.
  struct KeptElement {
    std::string text;
  };
  using Element = std::variant<ExportDestination, KeptElement>;
  std::vector<Element> elements_;
};

}  // namespace kestrow::exporting
