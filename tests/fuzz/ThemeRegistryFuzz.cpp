// Theme files as the registry finds them: up to six files, separated by NUL bytes, the first
// byte saying how many of them are bundled resources (the rest sit in the vault's themes
// folder). Themes extend parents in other files, bundled or the user's. Whatever the files say,
// the assembly gives each theme id once and counts what it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/themes/SystemColors.h"
#include "app/themes/ThemeRegistry.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

namespace fs = std::filesystem;
using kestrow::fuzz::check;
using kestrow::fuzz::scratchFolder;

constexpr int maxFiles = 6;

void freshFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const int bundledCount = input.byte() % (maxFiles + 1);
  const fs::path bundled = scratchFolder() / "Themes";
  const fs::path user = scratchFolder() / "user";
  freshFolder(bundled);
  freshFolder(user);
  for (int index = 0; index < maxFiles && !input.empty(); ++index) {
    const std::string_view bytes = input.until(0);
    const fs::path file =
        (index < bundledCount ? bundled : user) / ("theme-" + std::to_string(index) + ".json");
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static kestrow::themes::SystemColors colors;
  const kestrow::themes::ThemeRegistry registry(bundled, colors);
  const auto assembly = registry.assemble(user);
  std::set<kf::Text> ids;
  for (const auto& theme : assembly.themes) {
    check(ids.insert(theme.id).second, "a theme id given twice", kf::toUtf8(theme.id));
  }
  check(assembly.stats.themeCount == static_cast<int64_t>(assembly.themes.size()) &&
            assembly.stats.diagnosticCount == static_cast<int64_t>(assembly.diagnostics.size()),
        "assembly counts that differ from what it gives");
  return 0;
}
