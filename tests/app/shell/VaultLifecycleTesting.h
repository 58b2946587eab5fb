/*
 * Provides the file helper, task runners and fakes for testing the vault coordinator. Most fakes
 * append a short line per call to a journal that the test passes in by reference, so one list
 * shows the order of calls across several objects. The journal has to outlive them. Their public
 * fields are set by the test to choose what the coordinator is told, while runToEnd() turns the
 * main loop until a coroutine has finished.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/vault/FileEventSource.h"
#include "app/vault/VaultSettings.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell::testing {

// Creates missing parent folders and replaces existing contents. The stream is a temporary, so the
// file is closed when the statement ends and can be read right after the call.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `task` on the real main loop until it ends (parsing hops to a worker thread).
inline void runToEnd(kf::Task<void> task) {
  bool done = false;
  kf::spawnMain([&]() -> kf::Task<void> {
    co_await std::move(task);
    done = true;
  });
  // Gives up after 30 seconds and records a test failure, so a task that never ends does not hang
  // the run.
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 30.0));
}

// The same for a task with a result. The optional doubles as the sign of completion and spares T a
// default constructor. A task that yields an error inside an expected value still counts as ended.
template <class T>
T runToEnd(kf::Task<T> task) {
  std::optional<T> result;
  kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 30.0));
  return std::move(*result);
}

class FakeNoteList final : public BoundNoteList {
 public:
  explicit FakeNoteList(Journal& journal) : journal_(journal) {}
  std::optional<kf::Text> selectedVaultPath() const override { return selected; }
  // Stores the new selection as well as journaling it, so the coordinator reads back what it set.
  void setSelectedVaultPath(std::optional<kf::Text> vaultPath) override {
    journal_.push_back("select " + (vaultPath ? kf::toUtf8(*vaultPath) : std::string("none")));
    selected = std::move(vaultPath);
  }
  void reloadPins() override { journal_.push_back("pins"); }
  void selectFirstNoteOrCreate() override { journal_.push_back("select first or create"); }
  std::optional<kf::Text> selected;

 private:
  Journal& journal_;
};

// Flushing and reloading are only journaled: no file is written, and `unsaved` keeps the value the
// test gave it.
class FakeBoundEditor final : public BoundEditor {
 public:
  explicit FakeBoundEditor(Journal& journal) : journal_(journal) {}
  void setExternallyModified(bool modified) override {
    journal_.push_back(modified ? "externallyModified" : "externallyModified off");
  }
  bool hasUnsavedChanges() const override { return unsaved; }
  // Compares whole texts, so a version differing in one character is not the editor's own.
  bool isOwnFileVersion(const kf::SharedText& fileText) const override {
    return std::find(ownVersions.begin(), ownVersions.end(), fileText.text()) != ownVersions.end();
  }
  void flushPendingChanges() override { journal_.push_back("editor flush"); }
  void reloadOpenNoteFromDisk() override { journal_.push_back("editor reload"); }
  bool unsaved = true;
  // The texts the editor loaded or wrote.
  std::vector<kf::Text> ownVersions;

 private:
  Journal& journal_;
};

class FakeRenderHost final : public BoundRenderHost {
 public:
  explicit FakeRenderHost(Journal& journal) : journal_(journal) {}
  std::optional<kf::Text> activeVaultPath() const override { return active; }
  void setVaultSettings(const vault::VaultSettings&) override { journal_.push_back("settings"); }
  void reloadActiveFromVault() override { journal_.push_back("render reload vault"); }
  kf::Task<void> reloadActiveFromVaultNow() override {
    journal_.push_back("render reload vault now");
    co_return;
  }
  void reloadActiveFromParsedNote() override { journal_.push_back("render reload parsed"); }
  void mediaChanged(const std::filesystem::path& path) override {
    journal_.push_back("media " + path.filename().string());
  }
  void dropInactiveInstances() override { journal_.push_back("render drop inactive"); }
  std::optional<kf::Text> active;

 private:
  Journal& journal_;
};

class FakeSearchIndex final : public NoteSearchIndex {
 public:
  explicit FakeSearchIndex(Journal& journal) : journal_(journal) {}
  void removeNote(const kf::Text& vaultPath) override {
    journal_.push_back("deindex " + kf::toUtf8(vaultPath));
  }
  void indexNote(Entry entry) override {
    journal_.push_back("index " + kf::toUtf8(entry.vaultPath));
  }
  kf::Task<kf::Expected<void, std::string>> reindexAll(std::vector<Entry> entries) override {
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(kf::toUtf8(entry.vaultPath));
    // Recorded before the failure is returned, so tests can see what a failed rebuild was given.
    reindexed.push_back(paths);
    if (failure) co_return kf::unexpected(*failure);
    co_return kf::Expected<void, std::string>{};
  }
  // One inner list per rebuild, with the paths in the order they arrived.
  std::vector<std::vector<std::string>> reindexed;
  std::optional<std::string> failure;

 private:
  Journal& journal_;
};

class FakeThemes final : public VaultThemes {
 public:
  explicit FakeThemes(Journal& journal) : journal_(journal) {}
  // Journals just the last two parts of the path, which keeps the changing location of the test
  // folder out of the expected text.
  void setUserThemesDirectory(const std::filesystem::path& folder) override {
    journal_.push_back("themes folder " + folder.parent_path().filename().string() + "/" +
                       folder.filename().string());
  }
  void reload(bool force) override {
    journal_.push_back(force ? "themes reload force" : "themes reload");
  }
  void applyAppearance() override { journal_.push_back("appearance"); }

 private:
  Journal& journal_;
};

// A source that starts and never reports: tests hand batches to the coordinator directly.
class SilentEventSource final : public vault::FileEventSource {
 public:
  // Reports success so that the watcher counts as started, and drops the handler, so no event can
  // arrive by itself.
  bool start(const std::filesystem::path&, uint64_t, Handler) override { return true; }
};

}  // namespace kestrow::shell::testing
