#pragma once

#include "platform/base/Defaults.h"

namespace kestrow::shortcuts {

// The application's settings store: one object for the whole process, so callers may compare
// it by identity. The first call opens it (the suite chosen with `useAppUserDefaultsSuite`,
// else the standard suite); every later call returns the same object. Main thread only.
[[nodiscard]] kf::Defaults& appUserDefaults();
// Chooses the suite before the first call of `appUserDefaults` (a launch option); ignored
// afterwards, so the store never changes under its readers.
void useAppUserDefaultsSuite(const std::string& suiteName);

}  // namespace kestrow::shortcuts
