#pragma once

#include <cstddef>
#include <vector>

namespace kf {

// Makes room in `list` for `size` elements where it has too little, with a little to spare: a
// list of a long note's lines grows by the few lines of one edit at a time, and growing it by
// doubling would leave up to as much room unused as it holds, for good. The spare room (a
// sixty-fourth) holds the lines of many edits before the list is moved again.
template <class T>
void makeRoomFor(std::vector<T>& list, std::size_t size) {
  if (size > list.capacity()) list.reserve(size + size / 64 + 16);
}

}  // namespace kf
