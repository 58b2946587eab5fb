#pragma once

#include "platform/base/BoxedOptional.h"

namespace kestrow::resolution {

using kf::BoxedOptional;

}  // namespace kestrow::resolution
