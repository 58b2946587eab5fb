#include "app/editor/spelling/SpellingMarkDispatcher.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/DocumentNode.h"
#include "core/formatting/InlineFormatter.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"

namespace kestrow::editor {

namespace {

using document::DocumentNode;
using document::ItemNode;
using document::ItemPtr;
using markup::ItemType;

constexpr std::string_view spellCheckDisabledKey = "spellCheckDisabled";

bool isCheckedType(ItemType type) {
  switch (type) {
    case ItemType::heading:
    case ItemType::task:
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::comment:
    case ItemType::footnoteDefinition:
    case ItemType::callout:
    case ItemType::plainText:
      return true;
    default:
      return false;
  }
}

// The item that starts line `lineIndex`, if any: a top-level item, or an inner item of the block
// holding the line (its delimiter lines start none).
const ItemNode* itemStartingAt(const DocumentNode& document, int64_t lineIndex) {
  const auto& children = document.children();
  auto after = std::upper_bound(
      children.begin(), children.end(), lineIndex,
      [](int64_t line, const document::Node& node) { return line < node.startLine(); });
  if (after == children.begin()) return nullptr;
  const document::Node& node = *std::prev(after);
  if (const ItemNode* item = node.item()) {
    return item->range().start.line == lineIndex ? item : nullptr;
  }
  const auto& items = node.block()->innerItems();
  auto found = std::lower_bound(
      items.begin(), items.end(), lineIndex,
      [](const ItemPtr& item, int64_t line) { return item->range().start.line < line; });
  if (found == items.end() || (*found)->range().start.line != lineIndex) return nullptr;
  return found->get();
}

bool sharesCodeUnit(const kf::Range& a, const kf::Range& b) {
  return a.location < b.end() && b.location < a.end();
}

}  // namespace

SpellingTarget spellingTargetOfLine(const DocumentNode& document, int64_t lineIndex,
                                    kf::TextView line) {
  const ItemNode* item = itemStartingAt(document, lineIndex);
  if (item == nullptr || !isCheckedType(item->type())) return {SpellingTarget::Unchecked{}};
  const kf::Text& raw = item->contentRawText();
  if (raw.empty() || line.size() > std::numeric_limits<uint32_t>::max()) {
    return {SpellingTarget::Unchecked{}};
  }
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t')) --end;
  if (raw.size() <= end && line.substr(end - raw.size(), raw.size()) == raw) {
    return {SpellingTarget::Check{.offset = static_cast<uint32_t>(end - raw.size()),
                                  .length = static_cast<uint32_t>(raw.size())}};
  }
  // The tree does not describe the line exactly: check all of it, prefix included.
  return {SpellingTarget::Check{.offset = 0, .length = static_cast<uint32_t>(line.size())}};
}

std::shared_ptr<SpellingMarkDispatcher> SpellingMarkDispatcher::create(
    EditorBridgeCommands& bridge, std::shared_ptr<SpellCheckEngine> engine, Options options) {
  return std::shared_ptr<SpellingMarkDispatcher>(
      new SpellingMarkDispatcher(bridge, std::move(engine), std::move(options)));
}

SpellingMarkDispatcher::SpellingMarkDispatcher(EditorBridgeCommands& bridge,
                                               std::shared_ptr<SpellCheckEngine> engine,
                                               Options options)
    : bridge_(bridge),
      engine_(std::move(engine)),
      isEnabledProvider_(std::move(options.isEnabledProvider)),
      settings_(options.settings != nullptr ? *options.settings : shortcuts::appUserDefaults()),
      budgetClock_(options.budgetClock ? std::move(options.budgetClock) : &kf::uptimeNanoseconds) {}

SpellingMarkDispatcher::~SpellingMarkDispatcher() {
  settingsConnection_.disconnect();
  debounceTask_.cancel();
  checkTask_.cancel();
}

bool SpellingMarkDispatcher::isEnabled() const {
  if (isEnabledProvider_) return isEnabledProvider_();
  return !settings_.storedBool(spellCheckDisabledKey).value_or(false);
}

void SpellingMarkDispatcher::start() {
  if (hasStarted_) return;
  hasStarted_ = true;
  wasEnabled_ = isEnabled();
  std::weak_ptr<SpellingMarkDispatcher> weak = weak_from_this();
  settingsConnection_ = settings_.changed.connect([weak](const std::string&) {
    if (auto self = weak.lock()) self->settingsChanged();
  });
  dictionaryObserver_ = kf::NotificationCenter::shared().addObserver(
      std::string(spellingDictionaryDidChange), [weak](const kf::Notification&) {
        if (auto self = weak.lock()) self->dictionaryChanged();
      });
}

void SpellingMarkDispatcher::update(std::shared_ptr<const DocumentNode> document,
                                    kf::SharedText text,
                                    std::optional<document::TouchedCategories> touched) {
  ++updateCount_;
  pendingDoc_ = std::move(document);
  pendingText_ = std::move(text);
  if (touched) {
    pendingTouched_.formUnion(*touched);
  } else {
    pendingProvenanceValid_ = false;
  }
  scheduleFlush(heldForPaint_ ? paintWaitSeconds : debounceSeconds);
}

void SpellingMarkDispatcher::scheduleFlush(double delay) {
  debounceTask_.cancel();
  debounceTask_ = kf::spawnMain(weak_from_this(), [this, delay]() -> kf::Task<void> {
    const bool slept = co_await kf::sleepFor(delay);
    if (slept && !kf::isCurrentTaskCancelled()) flush();
  });
}

void SpellingMarkDispatcher::holdUntilPainted() { heldForPaint_ = true; }

void SpellingMarkDispatcher::pagePainted() {
  if (!std::exchange(heldForPaint_, false)) return;
  if (pendingDoc_ && pendingText_) scheduleFlush(debounceSeconds);
}

void SpellingMarkDispatcher::reset() {
  cancelCheckTask();
  pendingDoc_.reset();
  pendingText_.reset();
  pendingTouched_ = document::TouchedCategories::empty();
  pendingProvenanceValid_ = true;
  pendingForceFull_ = false;
  forgetTargetsAndClear();
}

void SpellingMarkDispatcher::forgetTargetsAndClear() {
  forgetSent();
  cachedLineLengths_.clear();
  cachedTextSize_ = 0;
  cachedChunkStartOffsets_.clear();
  cachedDocIdentity_.reset();
  dirtyChunks_.clear();
  clearAllMarks();
}

void SpellingMarkDispatcher::forgetSent() {
  // New vectors, not `clear()`: a much longer note's room is let go of.
  sentSpans_ = std::vector<SentMark>();
  sentLines_ = std::vector<LineSpan>();
}

bool SpellingMarkDispatcher::isCachedDocument(const DocumentNode* document) const {
  auto cached = cachedDocIdentity_.lock();
  return cached != nullptr && cached.get() == document;
}

void SpellingMarkDispatcher::flush() {
  heldForPaint_ = false;
  if (!pendingDoc_ || !pendingText_) return;
  std::shared_ptr<const DocumentNode> document = std::move(pendingDoc_);
  kf::SharedText text = std::move(*pendingText_);
  pendingDoc_.reset();
  pendingText_.reset();
  document::TouchedCategories touched = std::exchange(pendingTouched_, {});
  bool provenanceValid = std::exchange(pendingProvenanceValid_, true);
  bool forceFull = std::exchange(pendingForceFull_, false);

  lastSyncedDoc_ = document;
  // The text the cached lines were taken from, while a moving flush compares the new one to it.
  std::optional<kf::SharedText> before = std::move(lastSyncedText_);
  // Kept for the chunks resolved later; the pass below reads the same text.
  lastSyncedText_ = std::move(text);
  const kf::SharedText& synced = *lastSyncedText_;
  lastSyncedSequence_ = document->lastAppliedSequence();

  if (!isEnabled()) {
    cancelCheckTask();
    forgetTargetsAndClear();
    return;
  }
  ++perfStats_.flushes;
  bool mayPatch = !forceFull && provenanceValid && !touched.lineStructureChanged &&
                  !touched.fellBackToFullRebuild && !cachedLineLengths_.empty() &&
                  isCachedDocument(document.get());
  if (mayPatch && patch(touched.touchedLines, synced)) {
    ++perfStats_.inertFlushes;
    perfStats_.patchedLines += static_cast<int64_t>(touched.touchedLines.size());
    // The edits changed the items of the touched lines only, in place: the other lines' targets
    // worked out last hold on.
    if (chunkTargets_.generation == cacheGeneration_) ++chunkTargets_.generation;
    ++cacheGeneration_;
    dispatchPass(false);
    return;
  }
  // Edits that moved lines were applied to the same tree: every item outside the lines they
  // replaced is the one it was, moved with its line, so a line whose text did not change keeps
  // its target.
  bool mayShift = !forceFull && provenanceValid && touched.lineStructureChanged &&
                  !touched.fellBackToFullRebuild && !cachedLineLengths_.empty() && before &&
                  isCachedDocument(document.get());
  if (mayShift && shift(*before, synced)) {
    ++perfStats_.shiftedFlushes;
    ++cacheGeneration_;
    dispatchPass(false);
    return;
  }
  classifyFully(document, synced);
  ++cacheGeneration_;
  dispatchPass(true);
}

void SpellingMarkDispatcher::classifyFully(const std::shared_ptr<const DocumentNode>& document,
                                           const kf::SharedText& text) {
  int64_t start = now();
  // Kept while the note is open: one length a line and no room to spare, nor the room a much
  // longer note before it took.
  const std::size_t lines = text.count(0, text.size(), u'\n') + 1;
  // The page moved its marks with lines added or removed, where, this pass cannot say: the ops
  // last sent no longer tell what it shows, and every chunk is sent again.
  if (cachedLineLengths_.size() != lines) forgetSent();
  cachedLineLengths_.restart(lines);
  std::size_t lineStart = 0;
  for (;;) {
    std::size_t newline = text.find(u'\n', lineStart);
    if (newline == kf::Text::npos) {
      cachedLineLengths_.push_back(static_cast<int64_t>(text.size() - lineStart));
      break;
    }
    cachedLineLengths_.push_back(static_cast<int64_t>(newline - lineStart));
    lineStart = newline + 1;
  }
  cachedTextSize_ = static_cast<int64_t>(text.size());
  perfStats_.lineSplit.record(start, now());
  ++perfStats_.classify.count;

  cachedDocIdentity_ = document;
  resetChunkStartOffsets();
  int64_t chunks = static_cast<int64_t>(cachedChunkStartOffsets_.size());
  dirtyChunks_.clear();
  for (int64_t chunk = 0; chunk < chunks; ++chunk) dirtyChunks_.insert(chunk);
}

int64_t SpellingMarkDispatcher::describedTextSize() const {
  const int64_t size = static_cast<int64_t>(cachedLineLengths_.size()) - 1;
  return std::max<int64_t>(size + cachedLineLengths_.total(), 0);
}

int64_t SpellingMarkDispatcher::lineCount() const {
  return static_cast<int64_t>(cachedLineLengths_.size());
}

int64_t SpellingMarkDispatcher::chunkLineEnd(int64_t chunk) const {
  return std::min(lineCount(), chunk * chunkSize + chunkSize);
}

void SpellingMarkDispatcher::resetChunkStartOffsets() {
  int64_t chunks = (lineCount() + chunkSize - 1) / chunkSize;
  cachedChunkStartOffsets_.assign(static_cast<std::size_t>(chunks), std::nullopt);
  if (chunks > 0) cachedChunkStartOffsets_[0] = 0;
}

std::optional<int64_t> SpellingMarkDispatcher::chunkStartOffset(int64_t chunk) {
  if (chunk < 0 || chunk >= static_cast<int64_t>(cachedChunkStartOffsets_.size())) {
    return std::nullopt;
  }
  if (cachedChunkStartOffsets_[chunk]) return cachedChunkStartOffsets_[chunk];
  int64_t known = chunk;
  while (known >= 0 && !cachedChunkStartOffsets_[known]) --known;
  if (known < 0) return std::nullopt;
  int64_t offset = *cachedChunkStartOffsets_[known];
  for (int64_t current = known; current < chunk; ++current) {
    for (int64_t line = current * chunkSize; line < chunkLineEnd(current); ++line) {
      offset += cachedLineLengths_[line] + 1;
    }
    cachedChunkStartOffsets_[current + 1] = offset;
  }
  return offset;
}

bool SpellingMarkDispatcher::patch(const std::set<int64_t>& touchedLines,
                                   const kf::SharedText& text) {
  if (cachedLineLengths_.empty()) return false;
  int64_t start = now();
  resetChunkStartOffsets();
  const auto textLength = static_cast<int64_t>(text.size());
  for (int64_t line : touchedLines) {
    if (line < 0 || line >= lineCount()) return false;
    int64_t chunk = line / chunkSize;
    std::optional<int64_t> lineStart = chunkStartOffset(chunk);
    if (!lineStart) return false;
    for (int64_t earlier = chunk * chunkSize; earlier < line; ++earlier) {
      *lineStart += cachedLineLengths_[earlier] + 1;
    }
    if (textLength < *lineStart) return false;
    std::size_t newline = text.find(u'\n', static_cast<std::size_t>(*lineStart));
    int64_t lineEnd = newline == kf::Text::npos ? textLength : static_cast<int64_t>(newline);
    cachedTextSize_ += lineEnd - *lineStart - cachedLineLengths_[line];
    cachedLineLengths_.set(static_cast<std::size_t>(line), lineEnd - *lineStart);
    if (chunk == chunkTargets_.chunk) {
      chunkTargets_.targets[static_cast<std::size_t>(line - chunk * chunkSize)].reset();
    }
    dirtyChunks_.insert(chunk);
  }
  assert(cachedTextSize_ == describedTextSize());
  if (cachedTextSize_ != textLength) return false;
  perfStats_.patch.record(start, now());
  return true;
}

bool SpellingMarkDispatcher::shift(const kf::SharedText& before, const kf::SharedText& after) {
  int64_t start = now();
  const int64_t linesBefore = lineCount();
  if (linesBefore == 0 || cachedTextSize_ != static_cast<int64_t>(before.size())) return false;

  // The units both texts share at their heads and tails, and the old lines [first, last] that
  // hold what lies between: every other line is in the head or the tail whole.
  const std::size_t shorter = std::min(before.size(), after.size());
  const std::size_t head = kf::SharedText::commonHead(before, after, 0, shorter);
  const std::size_t tail = kf::SharedText::commonTail(before, after, 0, shorter - head);
  const auto changedEnd = static_cast<int64_t>(before.size() - tail);
  // When the head and the tail meet, what was inserted or removed repeats the text before it
  // and could lie anywhere from where the tail would reach to the head: the page may have
  // placed it further up than the head says, and moved marks there. The lines it could have
  // touched count as changed.
  std::size_t changedStart = head;
  if (tail == shorter - head) {
    changedStart -= std::min(head, kf::SharedText::commonTail(before, after, tail, head));
  }
  int64_t first = 0;
  int64_t firstStart = 0;
  while (firstStart + cachedLineLengths_[first] < static_cast<int64_t>(changedStart)) {
    firstStart += cachedLineLengths_[first] + 1;
    ++first;
  }
  int64_t last = first;
  int64_t lastEnd = firstStart + cachedLineLengths_[first];
  while (lastEnd < changedEnd) {
    ++last;
    lastEnd += cachedLineLengths_[last] + 1;
  }

  // The new lines in their place: from the same start up to the one holding the new end of
  // what changed, which ends where the old last line ended, moved.
  const auto sizeAfter = static_cast<int64_t>(after.size());
  const int64_t newEnd = lastEnd + sizeAfter - static_cast<int64_t>(before.size());
  std::vector<int64_t> lengths;
  for (int64_t lineStart = firstStart;;) {
    std::size_t newline = after.find(u'\n', static_cast<std::size_t>(lineStart));
    int64_t lineEnd = newline == kf::Text::npos ? sizeAfter : static_cast<int64_t>(newline);
    lengths.push_back(lineEnd - lineStart);
    if (lineEnd >= newEnd) {
      if (lineEnd != newEnd) return false;
      break;
    }
    lineStart = lineEnd + 1;
  }
  const int64_t delta = static_cast<int64_t>(lengths.size()) - (last - first + 1);

  // The page maps its marks through the edit itself: a line outside the changed ones shows the
  // marks it showed, on its new line. What it holds of a chunk is thus known when every line of
  // the chunk came from a chunk whose marks were sent.
  const std::set<int64_t> dirtyBefore = std::move(dirtyChunks_);
  dirtyChunks_.clear();
  const bool replacedMarksStay =
      replacedMarksEndBefore(first, last, firstStart, static_cast<int64_t>(changedStart));

  cachedLineLengths_.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(last + 1),
                             lengths);
  // The new lines end where the old last one ended, moved: the lines describe `after` whole.
  cachedTextSize_ = sizeAfter;
  assert(cachedTextSize_ == describedTextSize());
  resetChunkStartOffsets();
  const int64_t lines = lineCount();
  const int64_t newLast = last + delta;
  // The chunks holding new lines: [changedFrom, changedTo).
  const int64_t changedFrom = first / chunkSize * chunkSize;
  const int64_t changedTo = std::min(lines, (newLast / chunkSize + 1) * chunkSize);

  // The marks of the replaced lines are gone, unless they all stay where they were; those below
  // them move with their lines.
  const auto byLine = [](const SentMark& mark, int64_t line) { return mark.line < line; };
  const auto replacedFrom =
      std::lower_bound(sentSpans_.begin(), sentSpans_.end(), first + 1, byLine);
  const auto replacedTo = std::lower_bound(replacedFrom, sentSpans_.end(), last + 2, byLine);
  const auto below = replacedMarksStay ? replacedTo : sentSpans_.erase(replacedFrom, replacedTo);
  if (delta != 0) {
    for (auto span = below; span != sentSpans_.end(); ++span)
      span->line += static_cast<int32_t>(delta);
  }

  // The known lines on their new lines, without the replaced ones and the chunks of new lines,
  // then trimmed to whole chunks: a chunk is known only when all its lines are.
  std::vector<LineSpan> known;
  known.reserve(sentLines_.size() + 1);
  const auto keep = [&](int64_t from, int64_t to) {
    from = (from + chunkSize - 1) / chunkSize * chunkSize;
    if (to < lines) to = to / chunkSize * chunkSize;
    if (from < to) known.push_back({from, to});
  };
  for (const LineSpan& span : sentLines_) {
    if (replacedMarksStay && span.from <= first && span.to > last) {
      keep(span.from, span.to + delta);
      continue;
    }
    // Above the edit: the same lines; below it: moved.
    if (span.from < first) keep(span.from, std::min({span.to, first, changedFrom}));
    if (span.to > last + 1) {
      const int64_t from = std::max(span.from, last + 1) + delta;
      keep(std::max(from, changedTo), span.to + delta);
    }
  }
  sentLines_ = std::move(known);

  // A chunk holding new lines is checked again, and sent whole unless its marks stayed: the
  // page's marks of those lines are whatever its mapping made of the old ones. Any other chunk
  // keeps what the page holds, and is checked again when it is not known or one of the chunks its
  // lines came from was waiting for it.
  const auto markDirty = [&](int64_t from, int64_t to) {
    if (from >= to) return;
    for (int64_t chunk = from / chunkSize; chunk * chunkSize < to; ++chunk)
      dirtyChunks_.insert(chunk);
  };
  markDirty(changedFrom, changedTo);
  for (int64_t chunk : dirtyBefore) {
    const int64_t from = chunk * chunkSize;
    const int64_t to = std::min(from + chunkSize, linesBefore);
    if (from < first) markDirty(from, std::min(to, first));
    if (to > last + 1) markDirty(std::max(from, last + 1) + delta, to + delta);
  }
  int64_t unknownFrom = 0;
  for (const LineSpan& span : sentLines_) {
    markDirty(unknownFrom, span.from);
    perfStats_.chunksCarried += (span.to - span.from + chunkSize - 1) / chunkSize;
    unknownFrom = span.to;
  }
  markDirty(unknownFrom, lines);
  perfStats_.patch.record(start, now());
  return true;
}

bool SpellingMarkDispatcher::replacedMarksEndBefore(int64_t first, int64_t last, int64_t firstStart,
                                                    int64_t changedStart) const {
  const auto known =
      std::upper_bound(sentLines_.begin(), sentLines_.end(), first,
                       [](int64_t line, const LineSpan& span) { return line < span.from; });
  if (known == sentLines_.begin() || std::prev(known)->to <= last) return false;
  const auto byLine = [](const SentMark& mark, int64_t line) { return mark.line < line; };
  auto span = std::lower_bound(sentSpans_.begin(), sentSpans_.end(), first + 1, byLine);
  int64_t line = first;
  int64_t lineStart = firstStart;
  for (; span != sentSpans_.end() && span->line <= last + 1; ++span) {
    for (; line + 1 < span->line; ++line) {
      lineStart += cachedLineLengths_[line] + 1;
    }
    if (lineStart + static_cast<int64_t>(span->to) > changedStart) return false;
  }
  return true;
}

bool SpellingMarkDispatcher::knowsSentOp(const SpellingMarkOp& op) const {
  const auto from = static_cast<int64_t>(op.fromLine) - 1;
  const auto to = static_cast<int64_t>(op.toLine);
  auto span = std::upper_bound(sentLines_.begin(), sentLines_.end(), from,
                               [](int64_t line, const LineSpan& s) { return line < s.from; });
  if (span == sentLines_.begin() || std::prev(span)->to < to) return false;
  const auto byLine = [](const SentMark& mark, double line) { return mark.line < line; };
  const auto begin = std::lower_bound(sentSpans_.begin(), sentSpans_.end(), op.fromLine, byLine);
  const auto end = std::lower_bound(begin, sentSpans_.end(), op.toLine + 1, byLine);
  return std::equal(begin, end, op.spans.begin(), op.spans.end());
}

void SpellingMarkDispatcher::rememberSent(const std::vector<SpellingMarkOp>& ops) {
  // In line order, so that the marks kept and sent are merged in one pass.
  std::vector<const SpellingMarkOp*> ordered;
  ordered.reserve(ops.size());
  std::size_t sentCount = 0;
  for (const SpellingMarkOp& op : ops) {
    ordered.push_back(&op);
    sentCount += op.spans.size();
  }
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const SpellingMarkOp* a, const SpellingMarkOp* b) { return a->fromLine < b->fromLine; });
  // A chunk sent twice shows the later op.
  const auto latest = std::unique(
      ordered.rbegin(), ordered.rend(),
      [](const SpellingMarkOp* a, const SpellingMarkOp* b) { return a->fromLine == b->fromLine; });
  ordered.erase(ordered.begin(), latest.base());
  if (ordered.size() == 1) {
    // One op, the common case while typing: its spans replace those of its lines in place.
    const SpellingMarkOp& op = *ordered.front();
    const auto byLine = [](const SentMark& mark, double line) { return mark.line < line; };
    const auto begin = std::lower_bound(sentSpans_.begin(), sentSpans_.end(), op.fromLine, byLine);
    const auto end = std::lower_bound(begin, sentSpans_.end(), op.toLine + 1, byLine);
    const auto kept = static_cast<std::size_t>(end - begin);
    const std::size_t common = std::min(kept, op.spans.size());
    auto at = std::copy_n(op.spans.begin(), common, begin);
    if (kept > common) {
      sentSpans_.erase(at, end);
    } else {
      sentSpans_.insert(at, op.spans.begin() + static_cast<std::ptrdiff_t>(common), op.spans.end());
    }
  } else {
    std::vector<SentMark> merged;
    merged.reserve(sentSpans_.size() + sentCount);
    auto kept = sentSpans_.begin();
    for (const SpellingMarkOp* op : ordered) {
      for (; kept != sentSpans_.end() && kept->line < op->fromLine; ++kept) merged.push_back(*kept);
      while (kept != sentSpans_.end() && kept->line <= op->toLine) ++kept;
      merged.insert(merged.end(), op->spans.begin(), op->spans.end());
    }
    merged.insert(merged.end(), kept, sentSpans_.end());
    sentSpans_ = std::move(merged);
  }
  for (const SpellingMarkOp* op : ordered) {
    const LineSpan lines{static_cast<int64_t>(op->fromLine) - 1, static_cast<int64_t>(op->toLine)};
    // The first known span that ends at or after the op's first line, and those it meets.
    auto from = std::lower_bound(sentLines_.begin(), sentLines_.end(), lines.from,
                                 [](const LineSpan& s, int64_t line) { return s.to < line; });
    auto to = from;
    LineSpan joined = lines;
    for (; to != sentLines_.end() && to->from <= lines.to; ++to) {
      joined.from = std::min(joined.from, to->from);
      joined.to = std::max(joined.to, to->to);
    }
    from = sentLines_.erase(from, to);
    sentLines_.insert(from, joined);
  }
}

bool SpellingMarkDispatcher::canCheckChunk(int64_t chunk) {
  int64_t first = chunk * chunkSize;
  int64_t end = chunkLineEnd(chunk);
  // The chunk's targets are worked out from the synced tree as its lines are checked: the tree
  // must be the one the cached lines were taken from, as the last flush left it.
  return first < end && lastSyncedDoc_ && lastSyncedText_ &&
         isCachedDocument(lastSyncedDoc_.get()) && lastSyncedSequence_ &&
         *lastSyncedSequence_ == lastSyncedDoc_->lastAppliedSequence() &&
         cachedTextSize_ == static_cast<int64_t>(lastSyncedText_->size()) &&
         chunkStartOffset(chunk).has_value();
}

std::span<const kf::Range> SpellingMarkDispatcher::rangesOf(kf::TextView text, int64_t line) {
  if (const std::optional<std::span<const kf::Range>> found = cache_.find(text, cacheGeneration_)) {
    ++perfStats_.cacheHits;
    return *found;
  }
  ++perfStats_.cacheMisses;
  int64_t start = now();
  std::vector<kf::Range> ranges = engine_->check(text);
  if (text.find(u'`') != kf::Text::npos) {
    const std::vector<kf::Range>& code =
        formatting::InlineFormatter::parse(text)->inputCodeRanges();
    std::erase_if(ranges, [&code](const kf::Range& range) {
      return std::any_of(code.begin(), code.end(),
                         [&range](const kf::Range& span) { return sharesCodeUnit(range, span); });
    });
  }
  perfStats_.engineCheck.record(start, now());
  kf::SharedText key;
  const ItemNode* item = lastSyncedDoc_ ? itemStartingAt(*lastSyncedDoc_, line) : nullptr;
  if (item != nullptr && item->content().rawText == text) {
    key = item->sharedRawText();
  } else {
    key = kf::SharedText(text);
  }
  return cache_.store(std::move(key), ranges, cacheGeneration_);
}

std::optional<SpellingMarkDispatcher::CheckedText> SpellingMarkDispatcher::checkedTextAt(
    int64_t line, int64_t lineStart) {
  if (line < 0 || line >= lineCount() || !lastSyncedText_ || !lastSyncedDoc_) return std::nullopt;
  // The cached lines were taken from the synced text, line for line: a flush that changes the
  // text either renews the lengths of the lines it touched or all of them.
  const kf::SharedText& text = *lastSyncedText_;
  const auto start = static_cast<std::size_t>(lineStart);
  const auto length = static_cast<std::size_t>(cachedLineLengths_[line]);
  if (lineStart < 0 || start > text.size() || length > text.size() - start) return std::nullopt;
  const kf::TextView lineText = text.view(start, length, checkedScratch_);
  const int64_t chunk = line / chunkSize;
  if (chunkTargets_.chunk != chunk || chunkTargets_.generation != cacheGeneration_) {
    chunkTargets_.chunk = chunk;
    chunkTargets_.generation = cacheGeneration_;
    chunkTargets_.targets.assign(static_cast<std::size_t>(chunkSize), std::nullopt);
  }
  std::optional<SpellingTarget>& target =
      chunkTargets_.targets[static_cast<std::size_t>(line - chunk * chunkSize)];
  if (!target) target = spellingTargetOfLine(*lastSyncedDoc_, line, lineText);
  const std::optional<SpellingTarget::Check> check = target->check();
  if (!check) return std::nullopt;
  return CheckedText{.text = lineText.substr(check->offset, check->length),
                     .column = check->offset};
}

SpellingMarkDispatcher::ChunkOp SpellingMarkDispatcher::opOfChunk(int64_t chunk) {
  if (chunk * chunkSize >= lineCount() || !canCheckChunk(chunk)) return {};
  ++perfStats_.chunksChecked;
  int64_t start = now();
  SpellingMarkOp op{.fromLine = static_cast<double>(chunk * chunkSize + 1),
                    .toLine = static_cast<double>(chunkLineEnd(chunk))};
  const std::optional<int64_t> chunkStart = chunkStartOffset(chunk);
  if (!chunkStart) return {};
  int64_t lineStart = *chunkStart;
  for (int64_t line = chunk * chunkSize; line < chunkLineEnd(chunk); ++line) {
    const std::optional<CheckedText> target = checkedTextAt(line, lineStart);
    lineStart += cachedLineLengths_[line] + 1;
    if (!target) continue;
    for (const kf::Range& range : rangesOf(target->text, line)) {
      op.spans.push_back({.line = static_cast<double>(line + 1),
                          .from = static_cast<double>(target->column + range.location),
                          .to = static_cast<double>(target->column + range.end())});
    }
  }
  perfStats_.opCheck.record(start, now());
  int64_t diffStart = now();
  bool unchanged = knowsSentOp(op);
  perfStats_.opDiff.record(diffStart, now());
  if (unchanged) return {.outcome = OpOutcome::unchanged};
  return {.outcome = OpOutcome::op, .op = std::move(op)};
}

void SpellingMarkDispatcher::push(const std::vector<SpellingMarkOp>& ops) {
  if (ops.empty()) return;
  int64_t start = now();
  bridge_.setSpellingMarks(ops);
  perfStats_.pushBridge.record(start, now());
  ++dispatchCount_;
  clearedAll_ = false;
  rememberSent(ops);
  for (const SpellingMarkOp& op : ops) {
    auto chunk = static_cast<int64_t>(op.fromLine - 1) / chunkSize;
    dirtyChunks_.erase(chunk);
    perfStats_.marksPushed += static_cast<int64_t>(op.spans.size());
  }
}

void SpellingMarkDispatcher::dispatchPass(bool full) {
  cancelCheckTask();
  if (dirtyChunks_.empty()) {
    if (full) pruneCache();
    return;
  }
  std::vector<int64_t> priority;
  std::vector<int64_t> rest;
  for (int64_t chunk : dirtyChunks_) {  // ascending
    bool isPriority =
        viewportFromLine_ && viewportToLine_
            ? chunk * chunkSize < *viewportToLine_ && *viewportFromLine_ < chunk * chunkSize + 129
            : chunk < 2;
    (isPriority ? priority : rest).push_back(chunk);
  }

  int64_t start = now();
  std::vector<SpellingMarkOp> collected;
  std::vector<int64_t> remaining;
  for (std::size_t index = 0; index < priority.size(); ++index) {
    int64_t chunk = priority[index];
    if (!canCheckChunk(chunk)) return;
    bool overBudget = false;
    const std::optional<int64_t> chunkStart = chunkStartOffset(chunk);
    if (!chunkStart) return;
    int64_t lineStart = *chunkStart;
    for (int64_t line = chunk * chunkSize; line < chunkLineEnd(chunk) && !overBudget; ++line) {
      const std::optional<CheckedText> target = checkedTextAt(line, lineStart);
      lineStart += cachedLineLengths_[line] + 1;
      if (!target) continue;
      (void)rangesOf(target->text, line);
      overBudget = now() - start > syncBudgetNs;
    }
    if (overBudget) {
      remaining.assign(priority.begin() + static_cast<std::ptrdiff_t>(index), priority.end());
      break;
    }
    ChunkOp result = opOfChunk(chunk);
    if (result.outcome == OpOutcome::failed) return;
    if (result.outcome == OpOutcome::unchanged) dirtyChunks_.erase(chunk);
    if (result.outcome == OpOutcome::op) collected.push_back(std::move(result.op));
  }
  push(collected);
  perfStats_.syncBatch.record(start, now());

  remaining.insert(remaining.end(), rest.begin(), rest.end());
  if (!remaining.empty()) {
    checkTask_ = kf::spawnMain(weak_from_this(), backgroundScan(std::move(remaining), full));
  } else if (full && dirtyChunks_.empty()) {
    pruneCache();
  }
}

kf::Task<void> SpellingMarkDispatcher::backgroundScan(std::vector<int64_t> chunks, bool full) {
  std::vector<SpellingMarkOp> batch;
  int64_t sliceStart = now();
  for (int64_t chunk : chunks) {
    if (kf::isCurrentTaskCancelled()) {
      perfStats_.bgScan.record(sliceStart, now());
      co_return;
    }
    if (chunk * chunkSize >= lineCount()) {
      dirtyChunks_.erase(chunk);
      continue;
    }
    if (!canCheckChunk(chunk)) {
      perfStats_.bgScan.record(sliceStart, now());
      co_return;
    }
    // Lines are indexed afresh after every pause: the cached lines may only change through a
    // flush, and every flush cancels this scan before it changes them.
    const std::optional<int64_t> chunkStart = chunkStartOffset(chunk);
    if (!chunkStart) {
      perfStats_.bgScan.record(sliceStart, now());
      co_return;
    }
    int64_t lineStart = *chunkStart;
    for (int64_t line = chunk * chunkSize;; ++line) {
      if (line >= chunkLineEnd(chunk)) break;
      const std::optional<CheckedText> target = checkedTextAt(line, lineStart);
      lineStart += cachedLineLengths_[line] + 1;
      if (!target) continue;
      (void)rangesOf(target->text, line);
      if (now() - sliceStart > sliceBudgetNs) {
        push(batch);
        batch.clear();
        perfStats_.bgScan.record(sliceStart, now());
        bool slept = co_await kf::sleepFor(slicePauseSeconds);
        if (!slept || kf::isCurrentTaskCancelled()) co_return;
        sliceStart = now();
        // An edit applied to the tree during the pause waits for its flush: until then the
        // tree's items do not describe the synced text's lines.
        if (!canCheckChunk(chunk)) co_return;
      }
    }
    ChunkOp result = opOfChunk(chunk);
    if (result.outcome == OpOutcome::failed) {
      perfStats_.bgScan.record(sliceStart, now());
      co_return;
    }
    if (result.outcome == OpOutcome::unchanged) dirtyChunks_.erase(chunk);
    if (result.outcome == OpOutcome::op) batch.push_back(std::move(result.op));
    if (now() - sliceStart > sliceBudgetNs) {
      push(batch);
      batch.clear();
      perfStats_.bgScan.record(sliceStart, now());
      bool slept = co_await kf::sleepFor(slicePauseSeconds);
      if (!slept || kf::isCurrentTaskCancelled()) co_return;
      sliceStart = now();
    }
  }
  push(batch);
  perfStats_.bgScan.record(sliceStart, now());
  if (full && dirtyChunks_.empty()) pruneCache();
}

void SpellingMarkDispatcher::pruneCache() {
  auto limit = static_cast<std::size_t>(std::max<int64_t>(8192, 2 * lineCount()));
  if (cache_.size() <= limit) return;
  cache_.keepGeneration(cacheGeneration_);
}

void SpellingMarkDispatcher::clearAllMarks() {
  if (clearedAll_) return;
  bridge_.setSpellingMarks({SpellingMarkOp{.fromLine = 1, .toLine = clearAllToLine}});
  ++dispatchCount_;
  clearedAll_ = true;
}

void SpellingMarkDispatcher::settingsChanged() {
  bool enabled = isEnabled();
  if (wasEnabled_ && *wasEnabled_ == enabled) return;
  wasEnabled_ = enabled;
  if (enabled) {
    if (!pendingDoc_ || !pendingText_) {
      if (!lastSyncedDoc_ || !lastSyncedText_) return;
      pendingDoc_ = lastSyncedDoc_;
      pendingText_ = lastSyncedText_;
    }
    pendingForceFull_ = true;
    flush();
    return;
  }
  cancelCheckTask();
  forgetTargetsAndClear();
}

void SpellingMarkDispatcher::dictionaryChanged() {
  cache_.clear();
  if (!pendingDoc_ || !pendingText_) {
    if (!lastSyncedDoc_ || !lastSyncedText_) return;
    pendingDoc_ = lastSyncedDoc_;
    pendingText_ = lastSyncedText_;
  }
  pendingForceFull_ = true;
  flush();
}

void SpellingMarkDispatcher::cancelCheckTask() {
  checkTask_.cancel();
  checkTask_ = {};
}

}  // namespace kestrow::editor
