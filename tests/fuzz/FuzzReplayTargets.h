#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The fuzz targets linked into the replay program. Each target's LLVMFuzzerTestOneInput is
// compiled there under a name of its own (kestrow_fuzz_target in cmake/KestrowTargets.cmake
// renames it with a macro), and a source generated at configure time lists them.
namespace kestrow::fuzz {

struct ReplayTarget {
  std::string_view name;
  int (*testOneInput)(const uint8_t* data, size_t size);
};

// Every target of tests/fuzz/CMakeLists.txt, in the order they are declared there.
std::span<const ReplayTarget> replayTargets();

}  // namespace kestrow::fuzz
