#include "app/editor/bridge/GapText.h"

#include <algorithm>
#include <cassert>

namespace kestrow::editor {

namespace {

// The room a gap is opened with: a few lines of typing, small against a long note.
constexpr std::size_t gapRoom = 4096;

}  // namespace

GapText::GapText(const kf::Text& text, std::size_t from, std::size_t replaced,
                 kf::TextView inserted) {
  assert(from + replaced <= text.size() && "the replaced units lie in the text");
  const std::size_t length = text.size() - replaced + inserted.size() + gapRoom;
  // A long text copied and then spliced would be written twice, into two new blocks: every page
  // of both is touched afresh. It gets twice its size of room, as a string lengthened by a
  // splice would; only the pages written are taken up.
  units_.reserve(std::max(length, 2 * text.size()));
  units_.append(text, 0, from).append(inserted);
  gapStart_ = units_.size();
  gapLength_ = gapRoom;
  units_.append(gapRoom, u'\0').append(text, from + replaced);
}

void GapText::replace(std::size_t from, std::size_t replaced, kf::TextView inserted) {
  assert(from + replaced <= size() && "the replaced units lie in the text");
  openGap(from, 0);
  // The replaced units follow the gap: it takes them in.
  gapLength_ += replaced;
  openGap(from, inserted.size());
  std::copy(inserted.begin(), inserted.end(), units_.begin() + static_cast<std::ptrdiff_t>(from));
  gapStart_ += inserted.size();
  gapLength_ -= inserted.size();
}

void GapText::openGap(std::size_t at, std::size_t length) {
  char16_t* const units = units_.data();
  if (gapLength_ == 0) {
    // No gap: nothing to move.
  } else if (at < gapStart_) {
    std::copy_backward(units + at, units + gapStart_, units + gapStart_ + gapLength_);
  } else if (at > gapStart_) {
    std::copy(units + gapStart_ + gapLength_, units + at + gapLength_, units + gapStart_);
  }
  gapStart_ = at;
  if (gapLength_ >= length) return;
  const std::size_t added = std::max(length - gapLength_, gapRoom);
  units_.insert(gapStart_ + gapLength_, added, u'\0');
  gapLength_ += added;
}

const kf::Text& GapText::text() const {
  if (gapLength_ != 0) {
    units_.erase(gapStart_, gapLength_);
    gapLength_ = 0;
  }
  return units_;
}

}  // namespace kestrow::editor
