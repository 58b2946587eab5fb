#pragma once

#include "core/markup/FindDirective.h"
#include "platform/base/SharedList.h"

namespace kestrow::markup {

// A note's find directives as the views' environments hold them: one list shared by every copy,
// as a note may have hundreds of directives and every environment, and every row's copy of one,
// would otherwise hold them all again. Two lists are equal when their directives are (a shared
// list is equal without looking).
using FindDirectiveList = kf::SharedList<FindDirective>;

}  // namespace kestrow::markup
