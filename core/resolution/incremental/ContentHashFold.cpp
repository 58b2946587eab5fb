/*
 * Gives an item a 64-bit content hash by having the node feed its own fields into a fresh hasher.
 */
#include "core/resolution/incremental/ContentHashFold.h"

#include "core/document/ItemNode.h"
#include "platform/base/Hasher.h"

namespace kestrow::resolution::ContentHashFold {

uint64_t itemHash(const document::ItemNode& item) {
  kf::Hasher hasher;
  item.hashContent(hasher);
  return hasher.finish();
}

}  // namespace kestrow::resolution::ContentHashFold
