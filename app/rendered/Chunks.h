#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/rendered/ChunkItems.h"
#include "app/rendered/RenderInputDigest.h"
#include "core/document/NodeID.h"
#include "core/markup/TableFormat.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// A value that most holders leave at its default, kept out of the holder until it differs:
// one pointer, shared by copies, read as the plain value (`T{}` when none is kept).
template <class T>
class DefaultBoxed {
 public:
  DefaultBoxed() = default;
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> &&
           !std::is_same_v<std::remove_cvref_t<U>, DefaultBoxed>)
      DefaultBoxed(U&& value)  // NOLINT(google-explicit-constructor)
  {
    T made(std::forward<U>(value));
    if (!(made == T{})) box_.emplace(std::move(made));
  }

  [[nodiscard]] const T& get() const { return box_ ? *box_ : defaultValue(); }
  operator const T&() const { return get(); }  // NOLINT(google-explicit-constructor)
  const T* operator->() const { return &get(); }

  [[nodiscard]] bool empty() const { return get().empty(); }
  [[nodiscard]] size_t size() const { return get().size(); }
  [[nodiscard]] auto begin() const { return get().begin(); }
  [[nodiscard]] auto end() const { return get().end(); }
  [[nodiscard]] decltype(auto) operator[](size_t i) const { return get()[i]; }

  friend bool operator==(const DefaultBoxed& a, const DefaultBoxed& b) {
    return a.box_.sharesWith(b.box_) || a.get() == b.get();
  }
  template <class U>
  requires(std::is_constructible_v<T, const U&> &&
           !std::is_same_v<std::remove_cvref_t<U>, DefaultBoxed>) friend bool
  operator==(const DefaultBoxed& a, const U& b) {
    return a.get() == b;
  }

 private:
  static const T& defaultValue() {
    static const T value{};
    return value;
  }
  kf::BoxedOptional<T> box_;
};

// At most this many column names reach a table view and its height estimate; a copy keeps
// them all.
inline constexpr size_t maxTableViewColumns = 256;

// One unit of a category group's layout: a loose item, a block of items, a media gallery or a
// preview card after an item that is one link. Item lists compare by node identity, never by
// text, so a chunk of re-created nodes differs from the old one even with the same words.
struct ChunkValue {
  enum class Kind : uint8_t {
    loose,
    namedBlock,
    codeBlock,
    tableBlock,
    mathBlock,
    calloutBlock,
    footnoteBlock,
    mediaGallery,
    linkPreview,
    notePreview,
  };

  // What only some blocks and previews have: one box, shared by copies, that a loose chunk
  // (nearly every line of a note) leaves empty.
  // Its optional texts are boxed in turn: a preview's box holds its one field and four
  // pointers, not room for every other kind's.
  struct Extras {
    // namedBlock: always set; other blocks: the enclosing block's name when there is one.
    kf::BoxedOptional<kf::Text> name;
    kf::BoxedOptional<kf::Text> language;      // codeBlock
    kf::BoxedOptional<kf::Text> function;      // mathBlock: the block's aggregate hint
    std::vector<kf::Text> columns;             // tableBlock: cells of the first row
    kf::Text url;                              // linkPreview
    kf::BoxedOptional<SoleNoteLink> noteLink;  // notePreview

    bool operator==(const Extras&) const = default;
  };

  // loose: exactly the one item; block kinds: the block's run; previews: empty. The fields
  // after it take the four bytes its count leaves, so that with the extras a chunk is 32 bytes.
  [[no_unique_address]] ChunkItems items;
  Kind kind : 4 = Kind::loose;
  markup::TableFormat format : 4 = markup::TableFormat::kestrow;  // tableBlock
  // Previews. A note's lines stay far below 2^23.
  int32_t lineNumber : 24 = 0;
  DefaultBoxed<Extras> extras;

  [[nodiscard]] const kf::BoxedOptional<kf::Text>& name() const { return extras->name; }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& language() const { return extras->language; }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& function() const { return extras->function; }
  [[nodiscard]] const std::vector<kf::Text>& columns() const { return extras->columns; }
  // The first `maxTableViewColumns` of `columns()`: those a table view shows.
  [[nodiscard]] std::vector<kf::Text> shownColumns() const;
  [[nodiscard]] const kf::Text& url() const { return extras->url; }
  [[nodiscard]] const kf::BoxedOptional<SoleNoteLink>& noteLink() const { return extras->noteLink; }
  void setName(std::optional<kf::Text> value);
  void setLanguage(std::optional<kf::Text> value);
  void setFunction(std::optional<kf::Text> value);
  void setColumns(std::vector<kf::Text> value);
  void setURL(kf::Text value);
  void setNoteLink(std::optional<SoleNoteLink> value);

  static ChunkValue makeLoose(ItemNodePtr item);

  // Kind prefix and first line ("loose-3", "block-Name-4", "notepreview-3"): stable while the
  // items after the first change, so the chunk's view survives edits.
  [[nodiscard]] kf::Text id() const;
  // The node of the first item; none without items, or when they have no identity. Unlike the
  // id, it stays while an edit above only moves the chunk.
  [[nodiscard]] std::optional<document::NodeID> firstNode() const;

  bool operator==(const ChunkValue&) const = default;

  // The same chunk with every item whose node is a key swapped for the mapped node.
  [[nodiscard]] ChunkValue replacingItems(
      const std::unordered_map<const document::ItemNode*, ItemNodePtr>& replacements) const;
};

struct IndexedChunk {
  ChunkValue chunk;
  int64_t looseIndex = 0;  // a loose item's list ordinal; 0 for every other chunk

  bool operator==(const IndexedChunk&) const = default;
};

struct GroupNumbering {
  std::vector<IndexedChunk> indexed;
  std::set<int64_t> previewLines;

  bool operator==(const GroupNumbering&) const = default;
};

// Cuts a group's items (document order) into chunks; `defaultFormat` is the table format of
// tables that name none. Main thread.
[[nodiscard]] std::vector<ChunkValue> makeChunks(const std::vector<ItemNodePtr>& items,
                                                 markup::TableFormat defaultFormat);

// Loose chunks numbered over the whole group by indent level; blocks and previews get 0 and
// neither reset nor advance the count.
[[nodiscard]] GroupNumbering computeNumbering(const std::vector<ChunkValue>& chunks);

// The address when the whole text (trimmed, optionally in one pair of angle brackets) is one
// http or https link; none otherwise.
[[nodiscard]] std::optional<kf::Text> parseStandaloneURL(kf::TextView text);

}  // namespace kestrow::rendered
