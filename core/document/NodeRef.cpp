/*
 * Builds the references a directive item starts with, compares references, and finds or resolves
 * one within a list. Each `referencesFor` overload ends in the five-argument one, whose switch on
 * the item type fixes which references are made and in what order. They all start unresolved;
 * `setPrimaryTarget` and `setDestinationTarget` later put a resolver's result into the first
 * reference of their sort. Those setters and the two lookups choose by `isPrimary` and
 * `isDestination`, so the stored alternative, not the position in the list, decides which
 * reference is taken.
 */
#include "core/document/NodeRef.h"

#include <algorithm>
#include <cassert>

#include "core/markup/ParsedLine.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/TextCompare.h"

namespace kestrow::document {

namespace {

using markup::ItemType;

// Two absent texts are equal, but an absent text differs from a present one even when that one is
// empty.
bool sameText(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || kf::textEqual(*a, *b);
}

struct SameKind {
  const NodeRef::Kind::Value& other;

  template <class Case>
  bool operator()(const Case& mine) const {
    // Null when the other value holds a different alternative, so a completion and a removal of
    // the same target type are still unequal.
    const auto* theirs = std::get_if<Case>(&other);
    return theirs != nullptr && equal(mine, *theirs);
  }

  static bool equal(const NodeRef::Kind::Completion& a, const NodeRef::Kind::Completion& b) {
    return a.target == b.target;
  }
  static bool equal(const NodeRef::Kind::Removal& a, const NodeRef::Kind::Removal& b) {
    return a.target == b.target;
  }
  static bool equal(const NodeRef::Kind::Move& a, const NodeRef::Kind::Move& b) {
    return sameText(a.destination, b.destination);
  }
  // Serves the alternatives that have a `text`. The plain overloads win for the others, so a new
  // alternative without a `text` needs an overload of its own.
  template <class Texted>
  static bool equal(const Texted& a, const Texted& b) {
    return kf::textEqual(a.text, b.text);
  }
  static bool equal(const NodeRef::Kind::WriteTo&, const NodeRef::Kind::WriteTo&) { return true; }
};

NodeRef unresolved(NodeRef::Kind::Value kind, kf::SharedText matchText) {
  // The empty `target` takes the default of `Resolution`, which is `Unresolved`.
  return {.kind = {std::move(kind)}, .target = {}, .matchText = std::move(matchText)};
}

template <class Predicate>
NodeRef* firstWhere(std::vector<NodeRef>& references, Predicate predicate) {
  const auto found = std::ranges::find_if(references, predicate);
  return found == references.end() ? nullptr : &*found;
}

}  // namespace

bool NodeRef::Kind::operator==(const Kind& other) const {
  return std::visit(SameKind{other.value}, value);
}

bool NodeRef::Kind::isPrimary() const {
  return std::holds_alternative<Completion>(value) || std::holds_alternative<Removal>(value) ||
         std::holds_alternative<Move>(value) || std::holds_alternative<WriteTo>(value);
}

// A scope location is neither primary nor destination, so the setters below never give it a
// target.
bool NodeRef::Kind::isDestination() const {
  return std::holds_alternative<MoveDestination>(value) ||
         std::holds_alternative<WriteToDestination>(value);
}

// Targets compare exactly: two ambiguous ones with the same identifiers in another order differ.
// Match texts compare by content, whether or not they share storage.
bool NodeRef::operator==(const NodeRef& other) const {
  return kind == other.kind && target == other.target && kf::textEqual(matchText, other.matchText);
}

std::vector<NodeRef> referencesFor(ItemType type, const kf::SharedText& content,
                                   std::optional<ItemType> completionTarget,
                                   const std::optional<kf::Text>& moveDestination,
                                   const std::optional<kf::Text>& scopeLocation) {
  std::vector<NodeRef> references;
  // Called last in each case that allows a location, which keeps the location clause behind the
  // primary and destination references.
  const auto addLocation = [&] {
    if (scopeLocation) {
      references.push_back(
          unresolved(NodeRef::Kind::ScopeLocation{*scopeLocation}, *scopeLocation));
    }
  };
  switch (type) {
    case ItemType::completion:
      references.push_back(unresolved(
          NodeRef::Kind::Completion{completionTarget.value_or(ItemType::task)}, content));
      addLocation();
      break;
    case ItemType::removal:
      references.push_back(
          unresolved(NodeRef::Kind::Removal{completionTarget.value_or(ItemType::task)}, content));
      addLocation();
      break;
    case ItemType::move:
      // Made even without a destination, so a move always has a primary reference. A move with
      // destination "Work" and location "Home" gives three: the move matched by `content`, the
      // destination matched by "Work", the location matched by "Home".
      references.push_back(unresolved(NodeRef::Kind::Move{moveDestination}, content));
      if (moveDestination) {
        references.push_back(
            unresolved(NodeRef::Kind::MoveDestination{*moveDestination}, *moveDestination));
      }
      addLocation();
      break;
    case ItemType::writeTo:
      // A write-to carries its destination in the move-destination field and never a location.
      references.push_back(unresolved(NodeRef::Kind::WriteTo{}, content));
      if (moveDestination) {
        references.push_back(
            unresolved(NodeRef::Kind::WriteToDestination{*moveDestination}, *moveDestination));
      }
      break;
    default:
      break;
  }
  return references;
}

std::vector<NodeRef> referencesFor(const markup::ParsedLine& line) {
  return referencesFor(line.type, kf::SharedText(line.content), line.completionTarget,
                       line.moveDestination, line.scopeLocation);
}

std::vector<NodeRef> referencesFor(const markup::ProcessedItem& item) {
  return referencesFor(item, item.content);
}

std::vector<NodeRef> referencesFor(const markup::ProcessedItem& item,
                                   const kf::SharedText& content) {
  // Checked only in builds with assertions on; elsewhere the caller must see to it that the texts
  // agree.
  assert(content == item.content && "the item's own text");
  return referencesFor(item.type, content, item.completionTarget, item.moveDestination(),
                       item.scopeLocation());
}

// The result points into `references`, so it holds only until the vector grows or is destroyed.
const NodeRef* primaryReference(const std::vector<NodeRef>& references) {
  const auto found =
      std::ranges::find_if(references, [](const NodeRef& r) { return r.kind.isPrimary(); });
  return found == references.end() ? nullptr : &*found;
}

const NodeRef* destinationReference(const std::vector<NodeRef>& references) {
  const auto found =
      std::ranges::find_if(references, [](const NodeRef& r) { return r.kind.isDestination(); });
  return found == references.end() ? nullptr : &*found;
}

bool setPrimaryTarget(std::vector<NodeRef>& references, NodeRef::Resolution target) {
  NodeRef* reference = firstWhere(references, [](const NodeRef& r) { return r.kind.isPrimary(); });
  if (reference == nullptr) return false;
  reference->target = std::move(target);
  return true;
}

bool setDestinationTarget(std::vector<NodeRef>& references, NodeRef::Resolution target) {
  NodeRef* reference =
      firstWhere(references, [](const NodeRef& r) { return r.kind.isDestination(); });
  if (reference == nullptr) return false;
  reference->target = std::move(target);
  return true;
}

}  // namespace kestrow::document
