#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <sigc++/signal.h>

#include "platform/base/SharedText.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

// Whether two texts have the same units. Unlike the string comparison operator, which reads a
// char16_t text up to its first difference even when the lengths differ, this answers texts of
// different lengths at once and compares equal lengths by memcmp.
inline bool sameUnits(kf::TextView a, kf::TextView b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// How many units two texts share unchanged at their start (`head`) and, beyond it, at their end
// (`tail`).
struct CommonEnds {
  std::size_t head = 0;
  std::size_t tail = 0;

  bool operator==(const CommonEnds&) const = default;

  // Shares everything: the ends of a text with itself.
  static constexpr CommonEnds all() {
    return {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
  }
  // The ends of a and c, for `*this` those of a and b and `next` those of b and c: a unit in
  // both runs is the same in all three texts.
  [[nodiscard]] constexpr CommonEnds then(CommonEnds next) const {
    return {std::min(head, next.head), std::min(tail, next.tail)};
  }
};

// Equality of observable texts and paths: canonical equivalence, so a precomposed and a
// decomposed spelling of the same text count as one value and notify nobody.
struct CanonicallyEqual {
  bool operator()(const kf::Text& a, const kf::Text& b) const { return equivalentBeyond(a, b, {}); }
  bool operator()(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) const {
    if (!a || !b) return a.has_value() == b.has_value();
    return (*this)(*a, *b);
  }
  // One buffer is one text, found without reading it.
  bool operator()(const kf::SharedText& a, const kf::SharedText& b) const {
    return a.sharesWith(b) || equivalentBeyond(a, b, {});
  }

  // Canonical equivalence of texts known to share `known` ends: only the units between them are
  // read.
  static bool equivalentBeyond(const kf::Text& a, const kf::Text& b, CommonEnds known) {
    return equivalent(a, b, commonEnds(a, b, known));
  }

  // The longest ends `a` and `b` share, read only between the ends they are known to share.
  static CommonEnds commonEnds(const kf::Text& a, const kf::Text& b, CommonEnds known) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = std::min(known.head, shorter);
    std::size_t tail = std::min(known.tail, shorter - head);
    head += kf::commonUnits(a.data() + head, b.data() + head, shorter - head - tail, +1);
    tail += kf::commonUnits(a.data() + a.size() - tail, b.data() + b.size() - tail, shorter - head - tail,
                      -1);
    return {head, tail};
  }

  // The same for shared texts, read by runs: a text spliced from the other (or both from one)
  // is compared without being made flat, and the runs they share are not read at all.
  static CommonEnds commonEnds(const kf::SharedText& a, const kf::SharedText& b, CommonEnds known) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = std::min(known.head, shorter);
    std::size_t tail = std::min(known.tail, shorter - head);
    head += kf::SharedText::commonHead(a, b, head, shorter - head - tail);
    tail += kf::SharedText::commonTail(a, b, tail, shorter - head - tail);
    return {head, tail};
  }
  static bool equivalentBeyond(const kf::SharedText& a, const kf::SharedText& b, CommonEnds known) {
    return equivalent(a, b, commonEnds(a, b, known));
  }

  // Canonical equivalence of texts that share `ends` (head and tail within the shorter text).
  // Only the part between the ends can differ, and normalisation never reaches across a unit
  // below U+0300 (nothing there decomposes or combines with what precedes it). Widened to such
  // units on both sides, the differing parts are equivalent exactly when the whole texts are: a
  // keystroke in the editor's whole text compares a few units instead of normalising the note.
  static bool equivalent(const kf::Text& a, const kf::Text& b, CommonEnds ends) {
    std::size_t head = ends.head;
    std::size_t tail = ends.tail;
    if (head == a.size() && head == b.size()) return true;
    const auto startsPart = [](const kf::Text& text, std::size_t at) {
      return at == text.size() || text[at] < firstComposingUnit;
    };
    while (head > 0 && !(startsPart(a, head) && startsPart(b, head))) --head;
    while (tail > 0 && !startsPart(a, a.size() - tail)) --tail;
    return kf::textEqual(kf::TextView(a).substr(head, a.size() - tail - head),
                         kf::TextView(b).substr(head, b.size() - tail - head));
  }
  // The same for shared texts: only the units between the ends are read (copied out of a
  // spliced text when they span several of its runs).
  static bool equivalent(const kf::SharedText& a, const kf::SharedText& b, CommonEnds ends) {
    std::size_t head = ends.head;
    std::size_t tail = ends.tail;
    if (head == a.size() && head == b.size()) return true;
    const auto startsPart = [](const kf::SharedText& text, std::size_t at) {
      return at == text.size() || text[at] < firstComposingUnit;
    };
    while (head > 0 && !(startsPart(a, head) && startsPart(b, head))) --head;
    while (tail > 0 && !startsPart(a, a.size() - tail)) --tail;
    kf::Text aScratch;
    kf::Text bScratch;
    return kf::textEqual(a.view(head, a.size() - tail - head, aScratch),
                         b.view(head, b.size() - tail - head, bScratch));
  }

 private:
  static constexpr char16_t firstComposingUnit = 0x0300;

};

// An observed note text kept as a shared handle, so that mirroring another holder's text shares
// its buffer instead of copying it. Like kf::Property: `set` stores every value and notifies when
// it is not canonically equal to the stored one.
class TextProperty {
 public:
  [[nodiscard]] const kf::Text& get() const { return value_.text(); }
  [[nodiscard]] const kf::SharedText& shared() const { return value_; }
  // Emitted after a change is stored.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

  bool set(kf::SharedText value) { return set(std::move(value), CommonEnds{}); }
  // For a value known to share `known` ends with the stored one: only the units between them
  // are read.
  bool set(kf::SharedText value, CommonEnds known) {
    const bool differs =
        !CanonicallyEqual::equivalent(value_, value, endsWith(value_, value, known));
    value_ = std::move(value);
    if (differs) changed_.emit();
    return differs;
  }

  // The longest ends of two texts known to share `known`: all of them for one buffer.
  static CommonEnds endsWith(const kf::SharedText& a, const kf::SharedText& b,
                             CommonEnds known) {
    if (a.sharesWith(b)) return {a.size(), 0};
    return CanonicallyEqual::commonEnds(a, b, known);
  }

 private:
  kf::SharedText value_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::editor
