#pragma once

#include <cstdint>
#include <set>

#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// What the note link pass needs of the vault's link index. The application's index implements
// it; tests use a fake. The pass calls it from the thread it runs on, so an implementation used
// off the main thread must be safe there.
class NoteLinkResolving {
 public:
  virtual ~NoteLinkResolving() = default;

  // What a link target, exactly as written between the brackets, points at. Never answers
  // `unresolved`: that case marks only a link no pass has looked at yet.
  [[nodiscard]] virtual formatting::NoteLinkResolution resolve(kf::TextView target) = 0;

  // The vault paths the note at `sourcePath` links to now; replaces what was recorded before.
  virtual void recordOutgoing(kf::TextView sourcePath, const std::set<kf::Text>& targets) = 0;

  // Changes whenever `resolve` may answer differently than before.
  [[nodiscard]] virtual int64_t generation() const = 0;

 protected:
  NoteLinkResolving() = default;
  NoteLinkResolving(const NoteLinkResolving&) = default;
  NoteLinkResolving& operator=(const NoteLinkResolving&) = default;
};

}  // namespace kestrow::resolution
