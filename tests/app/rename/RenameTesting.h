/*
 * Gives a test a folder of its own on disk and the objects that work on it. The helpers write and
 * read note files directly, while load brings the folder into the note list that listed looks up,
 * so a file written later is not listed until load runs again.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/Note.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

// A temporary vault with its note list, parsed-note cache and display preferences, as the
// rename tests share them.
namespace kestrow::rename::testing {

class RenameVault : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp replaces the trailing X's in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-rename-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    echoes = std::make_shared<vault::WriteEchoTracker>();
    manager = std::make_shared<vault::VaultManager>(folder, echoes);
    store = std::make_unique<vault::VaultStore>(metadata);
    // The loader fails for every path, so a cache entry can only come from cacheNote.
    cache = vault::ParsedNoteCache::create(
        16,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
  }
  void TearDown() override {
    // With an error code, remove_all does not throw if the folder cannot be removed.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The file of the note at `vaultPath` (no sanitising: the tests use plain titles).
  [[nodiscard]] std::filesystem::path file(const std::string& vaultPath) const {
    return folder / (vaultPath + ".kestrow");
  }
  void write(const std::string& vaultPath, const std::string& bytes) const {
    std::filesystem::create_directories(file(vaultPath).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a following load or read.
    std::ofstream(file(vaultPath), std::ios::binary) << bytes;
  }
  // No value means no file, which differs from an empty file's empty string.
  [[nodiscard]] std::optional<std::string> read(const std::string& vaultPath) const {
    if (!std::filesystem::exists(file(vaultPath))) return std::nullopt;
    std::ifstream in(file(vaultPath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Lists the vault into the note list.
  void load() { ASSERT_TRUE(store->load(*manager)); }
  [[nodiscard]] bool listed(const std::string& vaultPath) const {
    return store->byPath().contains(kf::toUtf16(vaultPath));
  }
  void cacheNote(const std::string& vaultPath) {
    cache->store(sync::ParsedNote{.rawText = kf::toUtf16(vaultPath)}, kf::toUtf16(vaultPath));
  }
  [[nodiscard]] bool cached(const std::string& vaultPath) const {
    return cache->stamp(kf::toUtf16(vaultPath)).has_value();
  }

  // Declared first, so it outlives the other members.
  kf::FakeMainLoopClock loop;
  std::filesystem::path folder;
  std::shared_ptr<vault::WriteEchoTracker> echoes;
  std::shared_ptr<vault::VaultManager> manager;
  // Stands before the store that is built on it, so it is destroyed after it.
  vault::NoteMetadataStore metadata;
  std::unique_ptr<vault::VaultStore> store;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  vault::DisplayPreferenceStore preferences;
};

}  // namespace kestrow::rename::testing
