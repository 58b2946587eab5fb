// One keystroke in the note switcher over a vault of 10,000 notes, a tenth of them with two
// aliases and a hundred recently opened: `computeResults` folds and tiers every title and alias,
// ranks the matches and formats the hints of the first hundred. Queries of one to four letters,
// the lengths where the most notes match.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/shell/AppEnvironment.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/switcher/NoteMRUStore.h"
#include "app/switcher/model/NoteSwitcherModel.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Paths.h"

namespace {

namespace shell = kestrow::shell;
namespace switcher = kestrow::switcher;
namespace vault = kestrow::vault;

// The shares in fill() follow from this count: index % 10 gives 1,000 notes with aliases and index
// % 100 gives 100 recent ones.
constexpr int noteCount = 10000;

// Titles, folders and aliases are drawn from this list, so adding, removing or reordering words
// changes the generated vault and with it how many notes a query matches. Figures from before and
// after such a change are not comparable.
const std::vector<std::string> words = {
    "plan",    "meeting", "journal", "recipe", "travel",  "budget",  "project", "ideas",
    "reading", "weekly",  "review",  "notes",  "garden",  "Zürich",  "café",    "roadmap",
    "draft",   "inbox",   "health",  "music",  "archive", "summary", "launch",  "tasks"};

// The process's folders point into a temporary folder for the benchmark's life.
struct Fixture {
  Fixture()
      : root(makeRoot()),
        support(kf::Folder::applicationSupport, root / "support"),
        cache(kf::Folder::cache, root / "cache"),
        config(kf::Folder::config, root / "config") {
    // The vault folder is made before the VaultManager is given its path.
    std::filesystem::create_directories(root / "Vault");
    kf::Defaults::setStorageFolder(root / "config");
    settings = std::make_unique<kf::Defaults>("switcher-bench", root / "config");
    environment = shell::AppEnvironment::create(
        std::make_shared<vault::VaultManager>(root / "Vault",
                                              std::make_shared<vault::WriteEchoTracker>()),
        kestrow::markup::PrefixMapping::defaultMapping());
    // The vault is filled before the model is created, so the model is never configured against a
    // half-filled one.
    fill();
    model = switcher::NoteSwitcherModel::create(settings.get());
    model->configure(
        environment, [](const kf::Text&) {}, [] { return std::optional<kf::Text>(); });
  }
  ~Fixture() {
    // The model goes first, as it was given the environment and a raw pointer to settings; the
    // folder is deleted once both references are dropped.
    model.reset();
    environment.reset();
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  static std::filesystem::path makeRoot() {
    // mkdtemp writes the generated name over the six X characters, so it needs a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-switcher-XXXXXX");
    return ::mkdtemp(pattern.data());
  }

  void fill() {
    // The fixed seed gives the same vault on each run of the same build.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> word(0, words.size() - 1);
    std::vector<switcher::NoteAliasIndex::LoadedEntry> aliases;
    vault::VaultStore& store = environment->vaultStore();
    {
      vault::VaultStore::Batch batch(store);
      for (int index = 0; index < noteCount; ++index) {
        // The index at the end keeps titles unique even when the same two words are drawn again.
        const std::string title =
            words[word(random)] + " " + words[word(random)] + " " + std::to_string(index);
        // Every third note lies at the top of the vault, with its title as its path and no
        // relativePath. A note titled "plan tasks 4" in the folder "music" gets the path
        // "music/plan tasks 4".
        const std::string folder = index % 3 == 0 ? "" : words[word(random)];
        const kf::Text path = kf::toUtf16(folder.empty() ? title : folder + "/" + title);
        // Dates are a minute apart, so no two notes tie on age and the highest index is the
        // newest.
        const kf::Date date{.secondsSinceReference = 700000000.0 + index * 60.0};
        store.upsert(vault::NoteRef{
            .vaultPath = path,
            .title = kf::toUtf16(title),
            .relativePath =
                folder.empty() ? std::nullopt : std::optional<kf::Text>(kf::toUtf16(folder)),
            .updatedAt = date});
        // The aliases come from 24 words, so many notes share one, unlike the titles.
        if (index % 10 == 0) {
          aliases.push_back({.vaultPath = path,
                             .updatedAt = date,
                             .aliases = {kf::toUtf16(words[word(random)]),
                                         kf::toUtf16(words[word(random)] + " alias")}});
        }
        // Multiples of 100 are also multiples of 10, so every recent note has aliases too. Note
        // 9900 is recorded last.
        if (index % 100 == 0) environment->noteMRUStore()->list.record(path);
      }
    }
    auto& index = *environment->noteAliasIndex();
    index.applyLoadedEntries(aliases, index.epoch());
  }

  // Declared first because the overrides below are built from it, and members are initialized in
  // declaration order.
  std::filesystem::path root;
  kf::ScopedFolderOverride support;
  kf::ScopedFolderOverride cache;
  kf::ScopedFolderOverride config;
  std::unique_ptr<kf::Defaults> settings;
  std::shared_ptr<shell::AppEnvironment> environment;
  std::shared_ptr<switcher::NoteSwitcherModel> model;
};

// Built on the first call, which both benchmarks make before their loops, so filling the vault is
// not timed. They share one model, and the query one run leaves is there when the next starts.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_SwitcherKeystroke(benchmark::State& state) {
  static const std::vector<std::u16string> queries = {u"r", u"re", u"rev", u"revi"};
  auto& model = *fixture().model;
  // The argument is the query's length, from 1 to 4, hence the subtraction: 3 picks "rev".
  const auto& query = queries[static_cast<size_t>(state.range(0) - 1)];
  size_t rows = 0;
  for (auto _ : state) {
    // Alternating with the empty query, so each run recomputes as a keystroke does.
    model.setQuery(u"");
    model.setQuery(query);
    rows = model.results().get().size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["notes"] = noteCount;
  // The reported time covers both setQuery calls. Half of it is not the cost of one letter, since
  // the empty query and the typed one do different work.
  state.SetLabel("query length " + std::to_string(state.range(0)) + ", time of two keystrokes");
}
BENCHMARK(BM_SwitcherKeystroke)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_SwitcherComputeResults(benchmark::State& state) {
  static const std::vector<std::u16string> queries = {u"p", u"pl", u"pla", u"plan"};
  auto& model = *fixture().model;
  // Set once before the loop, so the timing holds computeResults alone, without the work of
  // changing the query.
  model.setQuery(queries[static_cast<size_t>(state.range(0) - 1)]);
  for (auto _ : state) benchmark::DoNotOptimize(model.computeResults());
  state.counters["rows"] = static_cast<double>(model.results().get().size());
}
BENCHMARK(BM_SwitcherComputeResults)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
