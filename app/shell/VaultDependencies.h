#pragma once

#include <memory>

namespace kestrow::markup {
class ParseSettings;
}  // namespace kestrow::markup

namespace kestrow::vault {
class DisplayPreferenceStore;
class LinkPreviewStore;
class NoteLinkIndex;
class NoteMetadataStore;
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::shell {

class NoteSearchIndex;

// The services that work on one vault, as a window hands them to its models. The stores are
// the container's and outlive every window.
struct Dependencies {
  std::shared_ptr<vault::VaultManager> vaultManager;
  vault::VaultStore* vaultStore = nullptr;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache;
  vault::DisplayPreferenceStore* displayPreferenceStore = nullptr;
  vault::LinkPreviewStore* linkPreviewStore = nullptr;
  vault::NoteMetadataStore* noteMetadataStore = nullptr;
  markup::ParseSettings* parseSettings = nullptr;
  std::shared_ptr<vault::NoteLinkIndex> noteLinkIndex;
  // Forgets deleted notes; may be null.
  std::shared_ptr<NoteSearchIndex> searchIndex;
  bool operator==(const Dependencies&) const = default;
};

}  // namespace kestrow::shell
