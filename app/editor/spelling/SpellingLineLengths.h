#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrow::editor {

// The lengths in units of a note's lines, one a line, in two bytes each: a long note keeps a
// length for every line and has nearly no line of 65,535 units or more, whose length stands in a
// short table beside, by line. Main thread only.
class SpellingLineLengths {
 public:
  [[nodiscard]] std::size_t size() const { return lengths_.size(); }
  [[nodiscard]] bool empty() const { return lengths_.empty(); }
  [[nodiscard]] int64_t operator[](std::size_t line) const;
  // What all the lengths add up to.
  [[nodiscard]] int64_t total() const;

  // `length` is not negative.
  void push_back(int64_t length);
  void set(std::size_t line, int64_t length);
  // Lines [from, to) give way to lines of `lengths`.
  void replace(std::size_t from, std::size_t to, std::span<const int64_t> lengths);
  // Forgets every length and makes room for `lines`, letting go of the room of a list more than
  // twice as long.
  void restart(std::size_t lines);
  void clear();

 private:
  // What a line of 65,535 units or more keeps in `lengths_`.
  static constexpr uint16_t longLine = UINT16_MAX;
  struct LongLine {
    std::size_t line = 0;
    int64_t length = 0;
  };
  [[nodiscard]] static uint16_t shortOf(int64_t length);
  // Where `line` stands or would stand in `longLines_`.
  [[nodiscard]] std::vector<LongLine>::iterator longLineAt(std::size_t line);
  [[nodiscard]] std::vector<LongLine>::const_iterator longLineAt(std::size_t line) const;

  std::vector<uint16_t> lengths_;
  // The lines whose length is `longLine` or more, by line.
  std::vector<LongLine> longLines_;
};

}  // namespace kestrow::editor
