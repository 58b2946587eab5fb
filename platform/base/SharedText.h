#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// An immutable text whose copies share one allocation: one pointer where a `kf::Text` takes
// four. A long note keeps one processed row and one resolution entry per line, and the lists of
// them move and copy those texts on every line-count edit.
//
// Reads like a `const kf::Text` (and converts to one and to a view); written by replacing the
// whole text; compared by value. The empty text holds no allocation (but one that keeps an owner,
// see `shared`). Copies may be read and
// dropped on several threads at once.
//
// The text is either one of its own, or one that another owner keeps (see `shared`), or one that
// a value holding the copies' count keeps (an item's raw text, inside the item's content, see
// `Host`): then the copies share that owner or value and the text is never copied. An item keeps
// one such text of its content, and the rows and entries made from the item copy it, so that a
// long note's lines are held once and sharing them allocates nothing.
// Or it is a splice of another text (`spliced`): an edit of a long text, made and read by size,
// by unit and by runs of units without copying the text edited.
class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit: a row's or entry's text is set from the item's, from a literal or a view.
  SharedText(Text text)  // NOLINT(google-explicit-constructor)
      : node_(text.empty() ? nullptr : new OwnNode(std::move(text))) {}
  template <class T>
  requires(std::is_constructible_v<Text, T &&> &&
           !std::is_same_v<std::remove_cvref_t<T>, Text> &&
           !std::is_same_v<std::remove_cvref_t<T>, SharedText>)
  SharedText(T&& text)  // NOLINT(google-explicit-constructor)
      : SharedText(Text(std::forward<T>(text))) {}
  // Shares the text `owned` points at, copying nothing, for as long as a copy lives; a null or
  // empty text holds nothing.
  explicit SharedText(std::shared_ptr<const Text> owned)
      : SharedText(shared(owned, owned ? *owned : none())) {}

  // `text` itself, kept alive by `owner` (the content that holds it), without a copy. Makes one
  // small node, even for an empty text, so that the owner can be read back (`owner`); its copies
  // share it. A null owner gives the empty text.
  static SharedText shared(std::shared_ptr<const void> owner, const Text& text) {
    SharedText shared;
    if (owner) shared.node_ = new OwnerNode(std::move(owner), text);
    return shared;
  }

  class Host;
  // A new `Value` (a `Host`) made from `args`, as the text it hosts: the text and its copies
  // keep the value alive, and the last of them destroys it. Never the empty text's null, even
  // when the value's text is empty, so that the value can be read back (`host`).
  template <class Value, class... Args>
  requires std::is_base_of_v<Host, Value>
  static SharedText hosted(Args&&... args) {
    SharedText made;
    Value* value = new Value(std::forward<Args>(args)...);
    Node* node = value;
    assert(node->text != nullptr && "a host sets its text as it is made");
    node->host = hostTag<Value>();
    made.node_ = node;
    return made;
  }

  // `base` with its units [from, to) replaced by `inserted` (from <= to <= base.size()), made
  // without copying `base`: the result keeps the whole text `base` was spliced from (never a
  // chain of splices) and, for each place edited, the units that differ from it there; it
  // becomes one flat text of its own only when read whole (`text`, `data`, iterators). Edits at
  // places far apart are kept apart, so that each costs what its own place holds, not the span
  // between them. Once the units that differ grow past a share of the whole, the places edited
  // grow many, or most of the whole is gone, the result is made flat at once, so that the text
  // kept alive stays about the size of the text read. A text spliced from one already read
  // whole is spliced from that flat text, so that the whole text before can be let go.
  static SharedText spliced(const SharedText& base, std::size_t from, std::size_t to,
                            Text inserted);

  SharedText(const SharedText& other) noexcept : node_(other.node_) { retain(node_); }
  SharedText& operator=(const SharedText& other) noexcept {
    retain(other.node_);
    release(std::exchange(node_, other.node_));
    return *this;
  }
  SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  // Swaps, as the lists move over slots already moved from: `other` lets go of the former text.
  SharedText& operator=(SharedText&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedText() { release(node_); }

  // The whole text in one buffer: a spliced text is made flat at its first such read (once, on
  // whichever thread reads first), and keeps that buffer while it lives.
  [[nodiscard]] const Text& text() const {
    if (node_ == nullptr) return none();
    if (node_->kind == Kind::spliced) return *static_cast<const SplicedNode*>(node_)->flat()->text;
    return *node_->text;
  }
  operator const Text&() const { return text(); }  // NOLINT(google-explicit-constructor)
  operator TextView() const { return text(); }     // NOLINT(google-explicit-constructor)

  // Whether reading the text whole copies nothing (every text but a spliced one not read whole
  // yet).
  [[nodiscard]] bool isFlat() const {
    return node_ == nullptr || node_->kind != Kind::spliced ||
           static_cast<const SplicedNode*>(node_)->isMadeFlat();
  }

  // ---- Reads that never make a spliced text flat.
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] std::size_t size() const {
    if (node_ == nullptr) return 0;
    if (node_->kind == Kind::spliced) return static_cast<const SplicedNode*>(node_)->units;
    return node_->text->size();
  }
  [[nodiscard]] std::size_t length() const { return size(); }
  [[nodiscard]] const char16_t& operator[](std::size_t at) const { return *runFrom(at).data; }
  [[nodiscard]] const char16_t& front() const { return (*this)[0]; }
  [[nodiscard]] const char16_t& back() const { return (*this)[size() - 1]; }
  [[nodiscard]] Text substr(std::size_t at = 0, std::size_t count = Text::npos) const;

  // Units that lie one after another in memory.
  struct Run {
    const char16_t* data = nullptr;
    std::size_t size = 0;
  };
  // The units from `at` (< size()) up to the end of the run holding it.
  [[nodiscard]] Run runFrom(std::size_t at) const {
    if (node_->kind != Kind::spliced) return {node_->text->data() + at, node_->text->size() - at};
    return static_cast<const SplicedNode*>(node_)->runFrom(at);
  }
  // The units before `end` (0 < end <= size()) back to the start of the run holding them.
  [[nodiscard]] Run runBefore(std::size_t end) const {
    if (node_->kind != Kind::spliced) return {node_->text->data(), end};
    return static_cast<const SplicedNode*>(node_)->runBefore(end);
  }
  // Calls `visit(Run)` for the runs that make up units [from, to), in order.
  template <class Visit>
  void forEachRun(std::size_t from, std::size_t to, Visit&& visit) const {
    while (from < to) {
      Run run = runFrom(from);
      run.size = std::min(run.size, to - from);
      visit(run);
      from += run.size;
    }
  }
  // How many of units [from, to) are `unit`.
  [[nodiscard]] std::size_t count(std::size_t from, std::size_t to, char16_t unit) const {
    std::size_t found = 0;
    forEachRun(from, to, [&](Run run) {
      found += static_cast<std::size_t>(std::count(run.data, run.data + run.size, unit));
    });
    return found;
  }
  // Where `unit` is first found from `at` on; npos when it is not.
  [[nodiscard]] std::size_t find(char16_t unit, std::size_t at = 0) const {
    const std::size_t length = size();
    while (at < length) {
      const Run run = runFrom(at);
      const char16_t* found = std::find(run.data, run.data + run.size, unit);
      if (found != run.data + run.size) return at + static_cast<std::size_t>(found - run.data);
      at += run.size;
    }
    return Text::npos;
  }
  // Whether `needle` is found anywhere, across runs too.
  [[nodiscard]] bool contains(TextView needle) const;
  // Units [at, at + count) as one view: into the text itself when they lie in one run, else
  // into `scratch`, which they are copied to.
  [[nodiscard]] TextView view(std::size_t at, std::size_t count, Text& scratch) const;

  // How many units `a` and `b` share from `at` on, at most `limit` (both at least `at + limit`
  // long).
  static std::size_t commonHead(const SharedText& a, const SharedText& b, std::size_t at,
                                std::size_t limit);
  // How many units `a` and `b` share backwards from `skip` units before their ends, at most
  // `limit` (both at least `skip + limit` long).
  static std::size_t commonTail(const SharedText& a, const SharedText& b, std::size_t skip,
                                std::size_t limit);

  // How many spliced texts were made flat since the program started, on every thread: what
  // reading them whole cost.
  static uint64_t flattenings();

  // ---- Reads of the whole text: a spliced text is made flat first.
  [[nodiscard]] const char16_t* data() const { return text().data(); }
  [[nodiscard]] const char16_t* c_str() const { return text().c_str(); }
  [[nodiscard]] Text::const_iterator begin() const { return text().begin(); }
  [[nodiscard]] Text::const_iterator end() const { return text().end(); }
  template <class... Args>
  [[nodiscard]] std::size_t find(Args&&... args) const {
    return text().find(std::forward<Args>(args)...);
  }
  template <class Arg>
  [[nodiscard]] bool starts_with(Arg&& prefix) const {  // NOLINT(readability-identifier-naming)
    return text().starts_with(std::forward<Arg>(prefix));
  }
  template <class Arg>
  [[nodiscard]] bool ends_with(Arg&& suffix) const {  // NOLINT(readability-identifier-naming)
    return text().ends_with(std::forward<Arg>(suffix));
  }

  // Whether both read the very same text (or both are empty): equal without comparing texts.
  [[nodiscard]] bool sharesWith(const SharedText& other) const {
    if (empty() || other.empty()) return empty() && other.empty();
    if (node_ == other.node_) return true;
    // A spliced text's buffer is its own, made at its first whole read.
    if (node_->kind == Kind::spliced || other.node_->kind == Kind::spliced) return false;
    return node_->text == other.node_->text;
  }
  // The value hosting a text made by `hosted`, or null for any other text: a text made by
  // `hosted<Value>` holds a `Value` here (see `hostOf` for the checked read).
  [[nodiscard]] const Host* host() const {
    return node_ != nullptr && node_->kind == Kind::hosted ? static_cast<const Host*>(node_)
                                                           : nullptr;
  }
  // The `Value` hosting a text made by `hosted<Value>`; null for any other text.
  template <class Value>
  [[nodiscard]] const Value* hostOf() const {
    const Host* held = host();
    return held != nullptr && node_->host == hostTag<Value>() ? static_cast<const Value*>(held)
                                                              : nullptr;
  }
  // How many texts share this one's node (0 for the empty text made without one).
  [[nodiscard]] uint32_t holders() const {
    return node_ != nullptr ? node_->holders.load(std::memory_order_acquire) : 0;
  }

  // What keeps a text made by `shared` alive; null for any other text.
  [[nodiscard]] const std::shared_ptr<const void>& owner() const {
    static const std::shared_ptr<const void> none;
    return node_ != nullptr && node_->kind == Kind::owner
               ? static_cast<const OwnerNode*>(node_)->owner
               : none;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    if (a.sharesWith(b)) return true;
    return a.size() == b.size() && commonHead(a, b, 0, a.size()) == a.size();
  }
  friend bool operator==(const SharedText& a, const Text& b) { return a == TextView(b); }
  friend bool operator==(const SharedText& a, TextView b) {
    if (a.size() != b.size()) return false;
    bool same = true;
    std::size_t at = 0;
    a.forEachRun(0, a.size(), [&](Run run) {
      same = same && std::memcmp(run.data, b.data() + at, run.size * sizeof(char16_t)) == 0;
      at += run.size;
    });
    return same;
  }
  friend bool operator==(const SharedText& a, const char16_t* b) { return a == TextView(b); }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return TextView(a.text()) <=> TextView(b.text());
  }
  friend Text operator+(const SharedText& a, TextView b) {
    Text joined;
    joined.reserve(a.size() + b.size());
    a.appendTo(joined);
    return joined.append(b);
  }
  friend Text operator+(TextView a, const SharedText& b) {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    b.appendTo(joined);
    return joined;
  }

 private:
  static const Text& none() {
    static const Text empty;
    return empty;
  }

  enum class Kind : uint8_t { own, owner, spliced, hosted };

  // What the copies share: the number of copies and, but for a spliced text, where the text is.
  // Never changed once made (but for a spliced text's flat buffer, made once).
  struct Node {
    std::atomic<uint32_t> holders{1};
    Kind kind = Kind::own;
    // For a hosted text, which type of value hosts it (see `hostTag`); in room the count and
    // the kind leave free before the pointer, so that a host adds nothing to the node.
    uint8_t host = 0;
    const Text* text = nullptr;
  };
  static_assert(sizeof(Node) == 2 * sizeof(void*), "a node is a count and a pointer");

 public:
  // The base of a value that keeps a text of its own and the count of the texts made by
  // `hosted` that read it, in one block with them: an item's content holds its raw text and is
  // held through that text's copies, where a text of another owner (`shared`) takes a node
  // beside the owner and the owner a count of its own. A host sets its text (`hostText`) as it
  // is made, to a text it keeps unchanged while it lives; it is made and destroyed only through
  // `hosted`, as its own type.
  class Host : Node {
   public:
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

   protected:
    Host() { this->kind = Kind::hosted; }
    ~Host() = default;
    void hostText(const Text& text) { this->text = &text; }

   private:
    friend class SharedText;
  };

 private:
  // A number for each type of host, given on its first use: the last text of a host destroys it
  // through the function registered under its number.
  template <class Value>
  static uint8_t hostTag() {
    static const uint8_t tag = registerHost([](Host* host) { delete static_cast<Value*>(host); });
    return tag;
  }
  static uint8_t registerHost(void (*destroy)(Host*));
  static void destroyHosted(Node* node);
  struct OwnNode : Node {
    explicit OwnNode(Text value) : value(std::move(value)) { this->text = &this->value; }
    Text value;
  };
  struct OwnerNode : Node {
    OwnerNode(std::shared_ptr<const void> value, const Text& text) : owner(std::move(value)) {
      this->kind = Kind::owner;
      this->text = &text;
    }
    std::shared_ptr<const void> owner;
  };
  // Units [baseFrom, baseTo) of a spliced text's whole text replaced by `units`, which start at
  // `at` in the spliced text.
  struct Piece {
    std::size_t baseFrom = 0;
    std::size_t baseTo = 0;
    std::size_t at = 0;
    // Shared by the splices made from one another: a splice copies the pieces it leaves as they
    // were, not their units.
    std::shared_ptr<const Text> units;
    [[nodiscard]] std::size_t size() const { return units->size(); }
  };
  // The text `base` (a text of any kind but spliced, held) with the pieces' units in place of
  // the units they replace: `units` long. The pieces are in order and never touch (each pair has
  // units of the base between them), and none both removes and inserts nothing.
  struct SplicedNode : Node {
    SplicedNode(Node* base, std::vector<Piece> pieces, std::size_t units, std::size_t ownUnits)
        : base(base), pieces(std::move(pieces)), units(units), ownUnits(ownUnits) {
      this->kind = Kind::spliced;
    }
    SplicedNode(const SplicedNode&) = delete;
    SplicedNode& operator=(const SplicedNode&) = delete;
    ~SplicedNode() {
      release(base);
      release(flatNode.load(std::memory_order_acquire));
    }

    [[nodiscard]] Run runFrom(std::size_t at) const {
      // The last piece starting at or before `at`: `at` lies in its units or in the base's run
      // after it.
      const auto next =
          std::upper_bound(pieces.begin(), pieces.end(), at,
                           [](std::size_t p, const Piece& piece) { return p < piece.at; });
      const char16_t* whole = base->text->data();
      if (next == pieces.begin()) {
        const std::size_t end = pieces.empty() ? base->text->size() : next->baseFrom;
        return {whole + at, end - at};
      }
      const Piece& piece = *std::prev(next);
      const std::size_t piecesEnd = piece.at + piece.size();
      if (at < piecesEnd) return {piece.units->data() + (at - piece.at), piecesEnd - at};
      const std::size_t from = piece.baseTo + (at - piecesEnd);
      const std::size_t end = next == pieces.end() ? base->text->size() : next->baseFrom;
      return {whole + from, end - from};
    }
    [[nodiscard]] Run runBefore(std::size_t end) const {
      // The last piece starting before `end`: unit end - 1 lies in its units or after them.
      const auto next =
          std::lower_bound(pieces.begin(), pieces.end(), end,
                           [](const Piece& piece, std::size_t p) { return piece.at < p; });
      const char16_t* whole = base->text->data();
      if (next == pieces.begin()) return {whole, end};
      const Piece& piece = *std::prev(next);
      const std::size_t piecesEnd = piece.at + piece.size();
      if (end <= piecesEnd) return {piece.units->data(), end - piece.at};
      return {whole + piece.baseTo, end - piecesEnd};
    }
    // The flat text, made at the first call.
    [[nodiscard]] Node* flat() const;
    [[nodiscard]] bool isMadeFlat() const {
      return flatNode.load(std::memory_order_acquire) != nullptr;
    }

    Node* const base;
    const std::vector<Piece> pieces;
    const std::size_t units;
    // The units the pieces hold.
    const std::size_t ownUnits;
    mutable std::once_flag once;
    // The flat text once made (an own text, held), which later splices take as their base.
    mutable std::atomic<Node*> flatNode{nullptr};
  };

  // `whole` with the pieces' units in place of those they replace, `units` long.
  static Text joinedPieces(const Text& whole, const std::vector<Piece>& pieces, std::size_t units);

  void appendTo(Text& out) const {
    forEachRun(0, size(), [&](Run run) { out.append(run.data, run.size); });
  }

  static void retain(Node* node) noexcept {
    if (node != nullptr) node->holders.fetch_add(1, std::memory_order_relaxed);
  }
  // The last copy's release deletes the node, after every other copy's reads of it.
  static void release(Node* node) noexcept {
    if (node == nullptr || node->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    switch (node->kind) {
      case Kind::own:
        delete static_cast<OwnNode*>(node);
        break;
      case Kind::owner:
        delete static_cast<OwnerNode*>(node);
        break;
      case Kind::spliced:
        delete static_cast<SplicedNode*>(node);
        break;
      case Kind::hosted:
        destroyHosted(node);
        break;
    }
  }

  // Null for the empty text but one made by `shared`, which keeps its owner.
  Node* node_ = nullptr;
};

static_assert(sizeof(SharedText) == sizeof(void*), "a shared text is one pointer");

}  // namespace kf
