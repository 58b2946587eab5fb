#pragma once

#include <string>
#include <string_view>

#include "platform/base/PlistValue.h"

namespace kestrow::document {
class ItemNode;
}

// Why a media item that cannot be drawn is not drawn, and what its card says. Pure, safe on any
// thread; nothing here reads the disk.
namespace kestrow::media::views {

inline constexpr std::string_view importBrokenMediaNotification = "kestrowImportBrokenMedia";

struct BrokenMediaDisposition {
  enum class Kind {
    // An explicit local path (absolute, "~" or a file URL) of an image or video.
    importable,
    // An explicit local path of any other type, or without an extension.
    unsupportedType,
    // No explicit local path: a bare media name, a media-folder name, a web address.
    missing,
  };
  Kind kind = Kind::missing;
  // importable and unsupportedType: the path (tilde expanded, escapes removed).
  std::string sourcePath;
  // unsupportedType: the extension, lowercased; empty without one.
  std::string ext;

  bool operator==(const BrokenMediaDisposition&) const = default;

  [[nodiscard]] static BrokenMediaDisposition classify(std::string_view reference);

  // The card's second line.
  [[nodiscard]] std::string cardText() const;
  // The card's accessible name for `reference`.
  [[nodiscard]] std::string accessibilityLabel(std::string_view reference) const;
};

// The reference a broken item shows: its display text, else its raw content, without the
// spaces around it and one pair of enclosing quotes.
[[nodiscard]] std::string brokenMediaReference(const document::ItemNode& node);

// What "Import…" posts: the item's 1-based "line", its "indentLevel", the "sourcePath", and for
// the window that answers, the note's "vaultPath" and the item's "nodeID".
[[nodiscard]] kf::PlistDictionary brokenMediaImportUserInfo(const document::ItemNode& node,
                                                            std::string_view sourcePath,
                                                            std::string_view noteVaultPath);

}  // namespace kestrow::media::views
