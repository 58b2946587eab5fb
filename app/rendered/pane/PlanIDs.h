#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::rendered {

// A unit's id as a list of ids keeps it, read in place. Its text is kept in a code of one byte
// for each unit below 0x80 and three bytes, each 0x80 or above, for any other: the ids are
// nearly all ASCII, so they take half the room of their UTF-16. Two ids are equal, or one
// starts with the other, exactly when their texts are, and an ASCII unit of the text is a byte
// of the code standing for nothing else.
class PlanID {
 public:
  PlanID() = default;
  explicit PlanID(std::string_view code) : code_(code) {}

  // The code of `text`.
  [[nodiscard]] static std::string encoded(kf::TextView text);
  static void appendEncoded(std::string& out, kf::TextView text);

  [[nodiscard]] std::string_view code() const { return code_; }
  [[nodiscard]] kf::Text text() const;
  // Whether the id's text is `text`, told without writing either.
  [[nodiscard]] bool spells(kf::TextView text) const;
  // The id's text up to and including its first "-", or the whole id, as ASCII bytes when it
  // has a "-": ids start with the ASCII words of their kind.
  [[nodiscard]] std::string_view kindPrefix() const;

  bool operator==(const PlanID&) const = default;

 private:
  std::string_view code_;
};

// The ids of a unit list, in order, kept in one block of their codes and where each ends: a long
// note's pane keeps an id for each of its thousands of units, and a string for each cost its
// object and its allocation's rounding on top of twice the text. An id read stays valid until
// the list is changed.
class PlanIDs {
 public:
  PlanIDs() = default;
  PlanIDs(std::initializer_list<kf::TextView> ids);
  explicit PlanIDs(std::span<const kf::Text> ids);

  [[nodiscard]] size_t size() const { return ends_.size(); }
  [[nodiscard]] bool empty() const { return ends_.empty(); }
  [[nodiscard]] PlanID operator[](size_t index) const {
    const size_t begin = index == 0 ? 0 : ends_[index - 1];
    return PlanID(std::string_view(codes_).substr(begin, ends_[index] - begin));
  }
  // The bytes of every id's code together.
  [[nodiscard]] size_t codeSize() const { return codes_.size(); }
  // The index of the first id whose text is `id`, or `size()`.
  [[nodiscard]] size_t find(kf::TextView id) const;

  // Room for `ids` ids of `bytes` bytes of code in all, so that appending them moves nothing.
  void reserve(size_t ids, size_t bytes);
  void push_back(kf::TextView id);
  void push_back(PlanID id);
  // Appends the id whose text `write` appends to the (empty) text it is given.
  template <class Write>
  void appendWritten(const Write& write) {
    kf::Text& text = scratch();
    text.clear();
    write(text);
    push_back(kf::TextView(text));
  }
  // Gives back the room reserved or grown ahead once it is more than an eighth of what is held:
  // a list is kept until the next one replaces it.
  void trim();

  // The same ids in the same order.
  bool operator==(const PlanIDs&) const = default;

 private:
  // A buffer kept for the thread, in which ids are written before their code is kept.
  static kf::Text& scratch();
  void endID();

  std::string codes_;
  // Where each id's code ends in `codes_`; a pane's ids stay far below 2^32 bytes in all.
  std::vector<uint32_t> ends_;
};

}  // namespace kestrow::rendered
