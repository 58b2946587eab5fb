// Arbitrary bytes as a file handed to the application from outside the vault and prepared for
// its preview (read as UTF-8, Markdown converted, parsed and resolved once), and as the value a
// preview window is opened with. A file that is UTF-8 always gives a session titled by its name;
// any other never does; a token that decodes encodes to a text that decodes to it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/shell/PreviewSession.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("kestrow-preview-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const bool markdown = input.flag();
  const std::string bytes(input.remainingBytes());

  if (const auto token = kestrow::shell::PreviewSessionToken::decode(bytes)) {
    if (kestrow::shell::PreviewSessionToken::decode(token->encoded()) != token) std::abort();
  }

  const auto file = scratchFolder() / (markdown ? "Plan.md" : "notes.TXT");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  // A store in memory only: an invalid suite name never saves.
  kf::Defaults defaults("", "");
  kestrow::markup::ParseSettings parse(defaults);
  const auto session = kestrow::shell::PreviewSession::prepare(
      file, kestrow::markup::PrefixMapping::defaultMapping(), parse, defaults);
  if (session.has_value() != kf::isValidUtf8(bytes)) std::abort();
  if (session && (session->title != (markdown ? u"Plan" : u"notes") || !session->document)) {
    std::abort();
  }
  return 0;
}
