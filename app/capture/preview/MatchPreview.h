#pragma once

#include <cstdint>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::capture {

// The capture bar's one line of feedback on the typed text: what it will do once appended to
// the target note. A plain value; only `matched` carries a sentence, already localised.
class MatchPreview {
 public:
  enum class Kind : uint8_t {
    matched,    // a hint sentence, shown as it is
    none,       // nothing to show
    ambiguous,  // the directive matches several candidates and does nothing
    noMatch,    // the directive or find line matches nothing in the note
    noNote,     // there is no capture target note
  };

  MatchPreview() = default;

  [[nodiscard]] static MatchPreview matched(kf::Text sentence) {
    return MatchPreview(Kind::matched, std::move(sentence));
  }
  [[nodiscard]] static MatchPreview none() { return MatchPreview(Kind::none, {}); }
  [[nodiscard]] static MatchPreview ambiguous() { return MatchPreview(Kind::ambiguous, {}); }
  [[nodiscard]] static MatchPreview noMatch() { return MatchPreview(Kind::noMatch, {}); }
  [[nodiscard]] static MatchPreview noNote() { return MatchPreview(Kind::noNote, {}); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // Empty for every kind but `matched`.
  [[nodiscard]] const kf::Text& sentence() const { return sentence_; }

  bool operator==(const MatchPreview&) const = default;

 private:
  MatchPreview(Kind kind, kf::Text sentence) : kind_(kind), sentence_(std::move(sentence)) {}

  Kind kind_ = Kind::none;
  kf::Text sentence_;
};

}  // namespace kestrow::capture
