#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::sync {

// A note text held by reference instead of by value: the editor's text, the note model's
// mirror of it, the snapshot a resync runs on and the engine's record of what it synced share
// one buffer, so handing a long note from one to the next copies a pointer. The buffer never
// changes once made; a holder that gets another text gets another buffer, which leaves every
// other holder's text as it was.
class SharedText {
 public:
  SharedText() = default;
  // Takes `text` over: a copy only when given a text that is not an rvalue.
  SharedText(kf::Text text)  // NOLINT(google-explicit-constructor): a text is a shared text
      : text_(std::make_shared<const kf::Text>(std::move(text))) {}

  [[nodiscard]] const kf::Text& get() const { return text_ ? *text_ : empty(); }
  [[nodiscard]] std::size_t size() const { return text_ ? text_->size() : 0; }
  // Whether both hold the very same buffer: then their texts are equal without comparing them
  // (two empty handles count as one buffer).
  [[nodiscard]] bool sharesBufferWith(const SharedText& other) const {
    return text_ == other.text_;
  }

 private:
  static const kf::Text& empty() {
    static const kf::Text none;
    return none;
  }

  std::shared_ptr<const kf::Text> text_;
};

}  // namespace kestrow::sync
