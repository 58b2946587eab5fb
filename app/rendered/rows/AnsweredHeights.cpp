#include "app/rendered/rows/AnsweredHeights.h"

#include <algorithm>

namespace kestrow::rendered {

namespace {

// A row is measured at the pane's width, and now and then at one or two others (a window being
// resized, a measure made ahead); past this many, laying the text out again for each costs more
// than the resize it would save.
constexpr size_t maxChecked = 4;

}  // namespace

void AnsweredHeights::record(int forWidth, int height) {
  const auto it = std::find_if(answers_.begin(), answers_.end(),
                               [&](const Answer& answer) { return answer.forWidth == forWidth; });
  if (it != answers_.end()) {
    it->height = height;
  } else {
    answers_.push_back({.forWidth = forWidth, .height = height});
  }
}

bool AnsweredHeights::holdUnder(const std::function<int(int forWidth)>& heightAt) const {
  if (answers_.size() > maxChecked) return false;
  return std::all_of(answers_.begin(), answers_.end(), [&](const Answer& answer) {
    return heightAt(answer.forWidth) == answer.height;
  });
}

}  // namespace kestrow::rendered
