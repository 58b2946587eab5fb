// Arbitrary bytes as the outside input the application shell reads: a URL sent to the
// application, the URIs it is asked to open, and the "disabledPrefixes" setting. The logged form
// of a URL never carries its query or fragment; only files of the accepted kinds are opened.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/OpenArguments.h"
#include "app/shell/ParsedNoteLoader.h"
#include "platform/base/Defaults.h"

namespace {

bool isAcceptedName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".kestrow" || extension == ".md" || extension == ".markdown" ||
         extension == ".mdown";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  if (const auto logged = kestrow::shell::redactedURL(input)) {
    if (logged->find('?') != std::string::npos || logged->find('#') != std::string::npos) {
      std::abort();
    }
  }

  std::vector<std::string> uris;
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = input.find('\n', start);
    uris.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const auto& file : kestrow::shell::acceptedOpenFiles(uris)) {
    if (!isAcceptedName(file)) std::abort();
  }
  const auto kept = kestrow::shell::toolkitArguments(uris);
  if (!uris.empty() && (kept.empty() || kept.front() != uris.front())) std::abort();

  // A store in memory only: an invalid suite name never saves.
  kf::Defaults defaults("", "");
  defaults.set("disabledPrefixes", kf::PlistValue(input));
  (void)kestrow::shell::loadDisabledPrefixes(defaults);
  return 0;
}
