#pragma once

#include <memory>
#include <vector>

#include "core/markup/FindDirective.h"
#include "platform/base/Observable.h"

namespace kestrow::resolution {
class NoteLinkResolving;
}

namespace kestrow::rendered {

// Per-note values the rendered pane hands down to every item view without threading them
// through each constructor. Each key names its value type and the value a view outside any
// rendered pane reads.
struct FindDirectivesKey {
  using Value = std::vector<markup::FindDirective>;
  static Value defaultValue() { return {}; }
};
// Held weakly: the resolver belongs to the vault.
struct NoteLinkResolverKey {
  using Value = std::weak_ptr<resolution::NoteLinkResolving>;
  static Value defaultValue() { return {}; }
};
struct CompactMediaPreviewKey {
  using Value = bool;
  static Value defaultValue() { return false; }
};

namespace detail {
// Resolvers compare by the object they point at; an expired one equals none.
struct SameResolver {
  bool operator()(const NoteLinkResolverKey::Value& a, const NoteLinkResolverKey::Value& b) const {
    return a.lock() == b.lock();
  }
};
}  // namespace detail

// The values as the rendered pane writes them for the shown note. Writing a value equal to the
// stored one (directives element by element, the same resolver, the same flag) notifies no
// view, so a rebuild that finds nothing new re-renders nothing. Main thread.
struct RenderedPaneEnvironment {
  kf::Property<FindDirectivesKey::Value> findDirectives{FindDirectivesKey::defaultValue()};
  kf::Property<NoteLinkResolverKey::Value, detail::SameResolver> noteLinkResolver{
      NoteLinkResolverKey::defaultValue()};
  kf::Property<CompactMediaPreviewKey::Value> isCompactMediaPreview{
      CompactMediaPreviewKey::defaultValue()};
};

}  // namespace kestrow::rendered
