#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/markup/FindDirective.h"

namespace kestrow::markup {

// A note's find directives as the views' environments hold them: one list shared by every copy,
// as a note may have hundreds of directives and every environment, and every row's copy of one,
// would otherwise hold them all again. Immutable; two lists are equal when their directives are
// (a shared list is equal without looking).
class FindDirectiveList {
 public:
  FindDirectiveList() = default;
  // A list is written where a vector was.
  FindDirectiveList(std::vector<FindDirective> directives)  // NOLINT
      : directives_(directives.empty() ? nullptr
                                       : std::make_shared<const std::vector<FindDirective>>(
                                             std::move(directives))) {}
  FindDirectiveList(std::initializer_list<FindDirective> directives)
      : FindDirectiveList(std::vector<FindDirective>(directives)) {}

  [[nodiscard]] const std::vector<FindDirective>& get() const {
    return directives_ ? *directives_ : none();
  }
  operator const std::vector<FindDirective>&() const { return get(); }  // NOLINT

  [[nodiscard]] bool empty() const { return !directives_; }
  [[nodiscard]] size_t size() const { return get().size(); }
  [[nodiscard]] auto begin() const { return get().begin(); }
  [[nodiscard]] auto end() const { return get().end(); }
  // Whether the two hold the same list, not a copy of it.
  [[nodiscard]] bool shares(const FindDirectiveList& other) const {
    return directives_ == other.directives_;
  }

  bool operator==(const FindDirectiveList& other) const {
    return shares(other) || get() == other.get();
  }

 private:
  static const std::vector<FindDirective>& none() {
    static const std::vector<FindDirective> empty;
    return empty;
  }

  std::shared_ptr<const std::vector<FindDirective>> directives_;
};

}  // namespace kestrow::markup
