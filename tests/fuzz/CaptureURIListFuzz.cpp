// Arbitrary bytes as a dropped or copied "text/uri-list": every path read back is absolute and
// free of NUL bytes, and no more paths come out than the list has lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/media/capture/URIList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const auto files = kestrow::media::capture::fileURIsOfURIList(list);
  const auto lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) + 1;
  if (files.size() > lines) std::abort();
  for (const auto& file : files) {
    if (!file.is_absolute()) std::abort();
    if (file.native().find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
