// Replays one fuzz target's corpus without libFuzzer: `kestrow_fuzz_replay <target> <folders...>`
// feeds every regular file below the folders once to that target's LLVMFuzzerTestOneInput, in
// name order so that a failure names the same input on every run. An unknown target, or an empty
// or missing corpus, fails: a target without inputs tests nothing.
// Every target lives in this one program (one link instead of one per target); each corpus is
// still its own test, run in its own process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzReplayTargets.h"

namespace {

const kestrow::fuzz::ReplayTarget* findTarget(std::string_view name) {
  const auto targets = kestrow::fuzz::replayTargets();
  const auto found = std::find_if(targets.begin(), targets.end(),
                                  [name](const auto& target) { return target.name == name; });
  return found == targets.end() ? nullptr : &*found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> <corpus folders...>\n", argv[0]);
    return 2;
  }
  const kestrow::fuzz::ReplayTarget* target = findTarget(argv[1]);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s; targets:", argv[1]);
    for (const auto& known : kestrow::fuzz::replayTargets()) {
      std::fprintf(stderr, " %.*s", static_cast<int>(known.name.size()), known.name.data());
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int index = 2; index < argc; ++index) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(argv[index], error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file()) inputs.push_back(it->path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no corpus inputs found\n");
    return 1;
  }
  for (const auto& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    target->testOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
