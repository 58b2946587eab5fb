// Arbitrary bytes as a link a rendered view was asked to open: at most one request reaches the
// desktop, always for the text exactly as given, and only for an allowed scheme or a file; a
// text `linkableURL` accepts comes back unchanged and is opened as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/settings/ExternalURL.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct RecordingOpener final : kestrow::rendered::ExternalURLOpener {
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  void revealFile(const std::string& fileURI) override { revealed.push_back(fileURI); }

  std::vector<std::string> opened;
  std::vector<std::string> revealed;
};

std::string lowerSchemeOf(std::string_view text) {
  std::string scheme(text.substr(0, text.find(':')));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::rendered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordingOpener opener;
  openExternalURL(text, opener);
  check(opener.opened.size() + opener.revealed.size() <= 1);
  for (const std::string& uri : opener.opened) {
    check(uri == text);
    const std::string scheme = lowerSchemeOf(uri);
    check(scheme == "file" || allowedExternalSchemes().contains(scheme));
  }
  for (const std::string& uri : opener.revealed) {
    check(uri == text && lowerSchemeOf(uri) == "file");
  }

  if (const std::optional<std::string> link = linkableURL(text)) {
    check(*link == text);
    const std::string scheme = lowerSchemeOf(text);
    check(scheme == "http" || scheme == "https");
    check(opener.opened == std::vector<std::string>{std::string(text)});
  }
  return 0;
}
