#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/base/FlatMap.h"
#include "platform/base/SharedText.h"

namespace kestrow::editor {

// The display texts of the lines whose items a directive replaced, by line. The texts are shared:
// the find-line pass, its kept answers and every placing of the map after lines moved hold the
// same texts rather than copies of them. Flat: each placing after lines moved copies the whole map
// (a long note's thousands of entries) as one array.
using DisplayContentByLine = kf::FlatMap<int64_t, kf::SharedText>;

// One such map, held together by the view model, the page's services and the autocomplete
// requests: nobody changes it; a new delivery replaces it as a whole. Never null where it is
// stored.
using SharedDisplayContent = std::shared_ptr<const DisplayContentByLine>;

// The empty map, shared by every holder of one.
[[nodiscard]] inline const SharedDisplayContent& noDisplayContent() {
  static const SharedDisplayContent empty = std::make_shared<const DisplayContentByLine>();
  return empty;
}

// `map` shared, or the shared empty map.
[[nodiscard]] inline SharedDisplayContent shareDisplayContent(DisplayContentByLine map) {
  if (map.empty()) return noDisplayContent();
  return std::make_shared<const DisplayContentByLine>(std::move(map));
}

// Equal when both hold the same texts on the same lines (a null one holds none).
struct SameDisplayContent {
  bool operator()(const SharedDisplayContent& a, const SharedDisplayContent& b) const {
    if (a == b) return true;
    const DisplayContentByLine& none = *noDisplayContent();
    return (a ? *a : none) == (b ? *b : none);
  }
};

}  // namespace kestrow::editor
