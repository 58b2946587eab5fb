/*
 * Stands in for the vault behind the snippet: tests set its public members directly, and the
 * overrides answer from them. Changing a member emits nothing, so a test that wants the model to
 * react without an update has to emit one of the signals itself.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sigc++/signal.h>

#include "app/capture/snippet/SnippetSources.h"
#include "platform/base/Text.h"
#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"

namespace kestrow::capture::testing {

// A vault in memory: notes by path with their text, title and date, a capture target, layout
// inputs per note, and the two change signals the snippet listens to.
class FakeSnippetSources final : public SnippetSources {
 public:
  struct Note {
    kf::Text text;
    kf::Text title;
    kf::Date updatedAt;
  };

  // False withdraws the observation and the link resolver too; record, text and layout lookups go
  // on answering.
  bool available = true;
  std::optional<kf::Text> target;
  std::map<kf::Text, Note> notes;
  std::map<kf::Text, SnippetLayoutInputs> layouts;
  SnippetLayoutInputs defaultLayout;
  sigc::signal<void()> vaultChanged;
  sigc::signal<void()> preferencesChanged;
  int textReads = 0;
  // The vault's notes as link targets.
  resolution::testing::FakeNoteLinkIndex links;

  // Replaces the whole note. The date stays 1 unless given, so a test that means a later save
  // passes a higher one.
  void put(const kf::Text& path, kf::Text text, int64_t date = 1) {
    notes[path] = Note{.text = std::move(text), .title = path, .updatedAt = kf::Date{static_cast<double>(date)}};
  }

  [[nodiscard]] bool isAvailable() const override { return available; }
  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override { return target; }
  [[nodiscard]] std::optional<NoteRecord> noteRecord(const kf::Text& path) const override {
    const auto found = notes.find(path);
    if (found == notes.end()) return std::nullopt;
    return NoteRecord{.title = found->second.title, .updatedAt = found->second.updatedAt};
  }
  kf::Task<kf::Expected<kf::Text, std::string>> noteText(kf::Text path) override {
    // Counted before the lookup, so failed reads are included.
    ++textReads;
    const auto found = notes.find(path);
    if (found == notes.end()) co_return kf::unexpected(std::string("no such note"));
    co_return found->second.text;
  }
  [[nodiscard]] SnippetLayoutInputs layoutInputs(const kf::Text& path) const override {
    const auto found = layouts.find(path);
    return found == layouts.end() ? defaultLayout : found->second;
  }
  [[nodiscard]] std::optional<Observation> observation() override {
    if (!available) return std::nullopt;
    // The signals are passed as addresses of members with nothing to keep them alive, so this
    // object must outlive whoever listens.
    return Observation{.keepAlive = nullptr, .signals = {&vaultChanged, &preferencesChanged}};
  }
  [[nodiscard]] resolution::NoteLinkResolving* noteLinkResolver() override {
    return available ? &links : nullptr;
  }
};

}  // namespace kestrow::capture::testing
