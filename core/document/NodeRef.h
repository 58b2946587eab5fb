#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
struct ParsedLine;
struct ProcessedItem;
}  // namespace kestrow::markup

namespace kestrow::document {

// One reference of a directive item: what it stands for, what the resolver made of it, and
// the text it is matched with. Texts compare by canonical equivalence.
struct NodeRef {
  struct Kind {
    // The primary reference of a completion or removal: the type the directive acts on.
    struct Completion {
      markup::ItemType target = markup::ItemType::task;
    };
    struct Removal {
      markup::ItemType target = markup::ItemType::task;
    };
    // The primary reference of a move; repeats the line's destination.
    struct Move {
      std::optional<kf::Text> destination;
    };
    struct MoveDestination {
      kf::Text text;
    };
    struct WriteToDestination {
      kf::Text text;
    };
    // The location clause after " @ "; it never receives a target.
    struct ScopeLocation {
      kf::Text text;
    };
    struct WriteTo {};

    using Value = std::variant<Completion, Removal, Move, MoveDestination, WriteToDestination,
                               ScopeLocation, WriteTo>;
    Value value;

    bool operator==(const Kind& other) const;
    [[nodiscard]] bool isPrimary() const;
    [[nodiscard]] bool isDestination() const;
  };

  struct Resolution {
    struct Resolved {
      NodeID id;
      bool operator==(const Resolved&) const = default;
    };
    struct Ambiguous {
      std::vector<NodeID> ids;  // in the resolver's order
      bool operator==(const Ambiguous&) const = default;
    };
    struct Unresolved {
      bool operator==(const Unresolved&) const = default;
    };
    struct Orphan {
      bool operator==(const Orphan&) const = default;
    };
    using Value = std::variant<Resolved, Ambiguous, Unresolved, Orphan>;
    Value value = Unresolved{};

    bool operator==(const Resolution&) const = default;
  };

  Kind kind;
  Resolution target;
  // A primary reference's is its item's raw text, shared with the item's content where the
  // reference was made from it.
  kf::SharedText matchText;

  bool operator==(const NodeRef& other) const;
};

// The references a new directive item starts with, all unresolved, in the order primary,
// destination, location clause: completion and removal (target type defaulting to task) with
// their location; move with its destination and location; write-to with its destination only.
// Every other type has none. The primary reference's match text shares `content`.
std::vector<NodeRef> referencesFor(markup::ItemType type, const kf::SharedText& content,
                                   std::optional<markup::ItemType> completionTarget,
                                   const std::optional<kf::Text>& moveDestination,
                                   const std::optional<kf::Text>& scopeLocation);
std::vector<NodeRef> referencesFor(const markup::ParsedLine& line);
std::vector<NodeRef> referencesFor(const markup::ProcessedItem& item);
// As of `item`, with `content` (a text equal to the item's content: the raw text of the node
// made from it) as the primary reference's match text.
std::vector<NodeRef> referencesFor(const markup::ProcessedItem& item,
                                   const kf::SharedText& content);

// The first primary (completion, removal, move, write-to) or destination reference.
const NodeRef* primaryReference(const std::vector<NodeRef>& references);
const NodeRef* destinationReference(const std::vector<NodeRef>& references);

// Replaces the target of the first primary or destination reference; returns false (and changes
// nothing) when there is no such reference.
bool setPrimaryTarget(std::vector<NodeRef>& references, NodeRef::Resolution target);
bool setDestinationTarget(std::vector<NodeRef>& references, NodeRef::Resolution target);

}  // namespace kestrow::document
