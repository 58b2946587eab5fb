#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/Expected.h"

namespace kestrow::clipboard {

// A binary property list ("bplist00") read into or written from a flat object table. Containers
// hold the indices of their members rather than the members, so reading never recurses and a cyclic
// list reads like any other; every length and reference is checked against the bytes present.
class BinaryPropertyList {
 public:
  struct Null {
    bool operator==(const Null&) const = default;
  };
  struct Data {
    std::string bytes;
    bool operator==(const Data&) const = default;
  };
  struct String {
    std::string utf8;
    bool operator==(const String&) const = default;
  };
  struct Uid {
    uint64_t value = 0;
    bool operator==(const Uid&) const = default;
  };
  struct Array {
    std::vector<size_t> members;
    bool operator==(const Array&) const = default;
  };
  struct Dictionary {
    std::vector<std::pair<size_t, size_t>> entries;  // key and value object indices
    bool operator==(const Dictionary&) const = default;
  };
  using Object = std::variant<Null, bool, int64_t, double, Data, String, Uid, Array, Dictionary>;

  // The reason a byte string is not a readable binary property list.
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  [[nodiscard]] static kf::Expected<BinaryPropertyList, Error> read(std::string_view bytes);

  // A list of `objects` whose root is `top`; containers name their members by index into
  // `objects`, and every index must lie inside it.
  [[nodiscard]] static BinaryPropertyList make(std::vector<Object> objects, size_t top);

  // The "bplist00" bytes of the list: integers and references as narrow as their values
  // allow, ASCII strings as bytes and other strings as UTF-16.
  [[nodiscard]] std::string write() const;

  [[nodiscard]] size_t topObject() const { return top_; }
  [[nodiscard]] const std::vector<Object>& objects() const { return objects_; }
  [[nodiscard]] const Object& object(size_t index) const { return objects_[index]; }

  // The value stored under the string key `key` in the dictionary at `dictionary`, if any.
  [[nodiscard]] std::optional<size_t> lookup(size_t dictionary, std::string_view key) const;

 private:
  std::vector<Object> objects_;
  size_t top_ = 0;
};

}  // namespace kestrow::clipboard
