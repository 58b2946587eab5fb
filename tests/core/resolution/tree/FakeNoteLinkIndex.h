#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::resolution::testing {

// A link index over an in-memory note list that answers as the vault's index does: targets
// trimmed of spaces and tabs and composed to NFC; a target with "/" is a vault path (the path as
// written, spaces kept, first when a note has it), any other a title (case significant); several
// notes of one title are ambiguous, their paths sorted. The lookup tables are rebuilt when the
// note list's generation moved since the last build.
class FakeNoteLinkIndex final : public NoteLinkResolving {
 public:
  struct Note {
    kf::Text path;
    kf::Text title;
  };

  explicit FakeNoteLinkIndex(std::vector<Note> notes = {}) : notes_(std::move(notes)) {}

  // A new note list: a new generation.
  void setNotes(std::vector<Note> notes) {
    notes_ = std::move(notes);
    ++generation_;
  }

  formatting::NoteLinkResolution resolve(kf::TextView target) override {
    using R = formatting::NoteLinkResolution;
    askedTargets_.emplace_back(target);
    rebuildIfStale();
    const kf::Text key = kf::nfc(kf::trimmedView(target));
    if (key.empty()) return {R::Missing{}};
    if (key.find(u'/') != kf::Text::npos) {
      if (const auto exact = pathsByPath_.find(kf::nfc(target)); exact != pathsByPath_.end()) {
        return {R::Resolved{.vaultPath = exact->second}};
      }
      const auto found = pathsByPath_.find(key);
      if (found == pathsByPath_.end()) return {R::Missing{}};
      return {R::Resolved{.vaultPath = found->second}};
    }
    const auto found = pathsByTitle_.find(key);
    if (found == pathsByTitle_.end()) return {R::Missing{}};
    if (found->second.size() == 1) return {R::Resolved{.vaultPath = found->second.front()}};
    return {R::Ambiguous{.vaultPaths = found->second}};
  }

  void recordOutgoing(kf::TextView sourcePath, const std::set<kf::Text>& targets) override {
    ++recordCalls_;
    const kf::Text source = kf::nfc(sourcePath);
    const auto previous = outgoing_.find(source);
    if (previous != outgoing_.end() && previous->second == targets) return;
    const std::set<kf::Text> before =
        previous != outgoing_.end() ? previous->second : std::set<kf::Text>{};
    for (const auto& left : before) {
      if (!targets.contains(left)) backlinks_[left].erase(source);
    }
    for (const auto& entered : targets) {
      if (!before.contains(entered)) backlinks_[entered].insert(source);
    }
    outgoing_[source] = targets;
    ++stores_;
  }

  int64_t generation() const override { return generation_; }

  // What was recorded for a source path (NFC); absent when nothing was.
  const std::set<kf::Text>* outgoing(const kf::Text& source) const {
    const auto found = outgoing_.find(source);
    return found == outgoing_.end() ? nullptr : &found->second;
  }
  std::set<kf::Text> backlinks(const kf::Text& target) const {
    const auto found = backlinks_.find(target);
    return found == backlinks_.end() ? std::set<kf::Text>{} : found->second;
  }
  int recordCalls() const { return recordCalls_; }
  int stores() const { return stores_; }
  int builds() const { return builds_; }
  const std::vector<kf::Text>& askedTargets() const { return askedTargets_; }

 private:
  void rebuildIfStale() {
    if (builtGeneration_ == generation_) return;
    pathsByPath_.clear();
    pathsByTitle_.clear();
    for (const auto& note : notes_) {
      pathsByPath_.emplace(kf::nfc(note.path), note.path);
      pathsByTitle_[kf::nfc(note.title)].push_back(note.path);
    }
    for (auto& [title, paths] : pathsByTitle_) {
      std::sort(paths.begin(), paths.end(),
                [](const kf::Text& a, const kf::Text& b) { return kf::textLess(a, b); });
    }
    builtGeneration_ = generation_;
    ++builds_;
  }

  std::vector<Note> notes_;
  int64_t generation_ = 1;
  int64_t builtGeneration_ = 0;
  std::map<kf::Text, kf::Text> pathsByPath_;
  std::map<kf::Text, std::vector<kf::Text>> pathsByTitle_;
  std::map<kf::Text, std::set<kf::Text>> outgoing_;
  std::map<kf::Text, std::set<kf::Text>> backlinks_;
  std::vector<kf::Text> askedTargets_;
  int recordCalls_ = 0;
  int stores_ = 0;
  int builds_ = 0;
};

}  // namespace kestrow::resolution::testing
