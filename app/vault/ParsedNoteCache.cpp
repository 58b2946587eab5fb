#include "app/vault/ParsedNoteCache.h"

#include <cerrno>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::vault {

ParsedNoteCache::ParsedNoteCache(int64_t capacity, Loader loader,
                                 ModificationDateProvider mtimeProvider)
    : storage_(capacity), loader_(std::move(loader)), mtimeProvider_(std::move(mtimeProvider)) {}

ParsedNoteCache::~ParsedNoteCache() = default;

std::shared_ptr<ParsedNoteCache> ParsedNoteCache::create(int64_t capacity, Loader loader,
                                                         ModificationDateProvider mtimeProvider) {
  return std::shared_ptr<ParsedNoteCache>(
      new ParsedNoteCache(capacity, std::move(loader), std::move(mtimeProvider)));
}

kf::FileReadError ParsedNoteCache::cancellationError(kf::TextView path) {
  return kf::FileReadError{
      .domain = kf::FsErrorDomain::posix,
      .code = ECANCELED,
      .message = "loading the parsed note " + kf::toUtf8(path) + " was cancelled"};
}

bool ParsedNoteCache::isCancellation(const kf::FileReadError& error) {
  return error.domain == kf::FsErrorDomain::posix && error.code == ECANCELED;
}

uint64_t ParsedNoteCache::nextGeneration() {
  // One count for every cache of the process: a cache made for another vault never gives an
  // entry the generation an entry of the one before had.
  static uint64_t last = 0;
  return ++last;
}

ParsedNoteCache::Entry::Entry(NotePointer note, uint64_t generation)
    : note_(std::move(note)), mtime_(note_ ? note_->mtime : kf::Date{}), generation_(generation) {}

ParsedNoteCache::Entry::Entry(NoteBuilder build, ProcessedItems processedItems, kf::Date mtime,
                              uint64_t generation)
    : build_(std::move(build)),
      processedItems_(std::move(processedItems)),
      mtime_(mtime),
      generation_(generation) {}

const ParsedNoteCache::NotePointer& ParsedNoteCache::Entry::note() {
  if (build_) {
    // Taken out first: the builder runs once even if it reads the cache itself.
    const NoteBuilder build = std::move(build_);
    build_ = nullptr;
    note_ = build();
  }
  return note_;
}

ParsedNoteCache::ProcessedItems ParsedNoteCache::Entry::processedItems() const {
  return note_ ? note_->processedItems : processedItems_;
}

kf::Date ParsedNoteCache::Entry::mtime() const { return mtime_; }

bool ParsedNoteCache::isFresh(const kf::Text& path, const Entry& entry) const {
  const std::optional<kf::Date> listed = mtimeProvider_ ? mtimeProvider_(path) : std::nullopt;
  return listed && *listed == entry.mtime();
}

ParsedNoteCache::NotePointer ParsedNoteCache::cachedNote(kf::TextView path) {
  kf::assertMain();
  if (const EntryPointer* stored = storage_.peek(kf::Text(path))) {
    ++hits_;
    // Held across the build: a builder that stores into the cache may replace the entry.
    const EntryPointer entry = *stored;
    return entry->note();
  }
  ++misses_;
  return nullptr;
}

void ParsedNoteCache::countRead(kf::TextView path) {
  kf::assertMain();
  if (storage_.peek(kf::Text(path)) != nullptr) {
    ++hits_;
  } else {
    ++misses_;
  }
}

ParsedNoteCache::NotePointer ParsedNoteCache::freshNote(kf::TextView path) {
  kf::assertMain();
  const kf::Text key(path);
  const std::optional<EntryPointer> stored = storage_.value(key);
  if (!stored || !isFresh(key, **stored)) return nullptr;
  return (*stored)->note();
}

std::optional<uint64_t> ParsedNoteCache::freshGeneration(kf::TextView path) const {
  kf::assertMain();
  const kf::Text key(path);
  const EntryPointer* stored = storage_.peek(key);
  if (stored == nullptr || !isFresh(key, **stored)) return std::nullopt;
  return (*stored)->generation();
}

bool ParsedNoteCache::isDeferred(const kf::Text& path) const {
  kf::assertMain();
  const EntryPointer* stored = storage_.peek(path);
  return stored != nullptr && (*stored)->isDeferred();
}

void ParsedNoteCache::store(NotePointer note, const kf::Text& path) {
  kf::assertMain();
  storage_.insert(std::make_shared<Entry>(std::move(note), nextGeneration()), path);
}

uint64_t ParsedNoteCache::storeDeferred(NoteBuilder build, ProcessedItems processedItems,
                                        kf::Date mtime, const kf::Text& path) {
  kf::assertMain();
  const uint64_t generation = nextGeneration();
  storage_.insert(
      std::make_shared<Entry>(std::move(build), std::move(processedItems), mtime, generation),
      path);
  return generation;
}

void ParsedNoteCache::buildDeferred(const kf::Text& path) {
  kf::assertMain();
  if (const EntryPointer* stored = storage_.peek(path)) {
    const EntryPointer entry = *stored;
    (void)entry->note();
  }
}

void ParsedNoteCache::store(ParsedNote note, const kf::Text& path) {
  store(std::make_shared<const ParsedNote>(std::move(note)), path);
}

void ParsedNoteCache::remove(const kf::Text& path) {
  kf::assertMain();
  storage_.removeValue(path);
}

void ParsedNoteCache::invalidateAll() {
  kf::assertMain();
  storage_.removeAll();
  // The cancelled loads stay in `inFlight_` until each ends and removes itself: a caller asking
  // meanwhile joins the cancelled load and then retries, so a path never has two loads at once.
  for (const auto& [path, running] : inFlight_) running.task.cancel();
}

kf::Task<ParsedNoteCache::LoadResult> ParsedNoteCache::parsedNote(kf::Text path) {
  kf::assertMain();
  return request(weak_from_this(), std::move(path), Use::read);
}

kf::Task<ParsedNoteCache::LoadResult> ParsedNoteCache::parsedNoteToAdopt(kf::Text path) {
  kf::assertMain();
  return request(weak_from_this(), std::move(path), Use::adopt);
}

kf::Task<ParsedNoteCache::ProcessedItemsResult> ParsedNoteCache::processedItems(kf::Text path) {
  kf::assertMain();
  return requestProcessedItems(weak_from_this(), std::move(path));
}

kf::Task<ParsedNoteCache::ProcessedItemsResult> ParsedNoteCache::requestProcessedItems(
    std::weak_ptr<ParsedNoteCache> weak, kf::Text path) {
  {
    const std::shared_ptr<ParsedNoteCache> self = weak.lock();
    if (!self) co_return kf::unexpected(cancellationError(path));
    if (const std::optional<EntryPointer> stored = self->storage_.value(path);
        stored && self->isFresh(path, **stored)) {
      ++self->hits_;
      co_return (*stored)->processedItems();
    }
  }
  kf::Task<LoadResult> loading = request(std::move(weak), path, Use::read);
  LoadResult loaded = co_await std::move(loading);
  if (!loaded) co_return kf::unexpected(std::move(loaded.error()));
  if (*loaded == nullptr) co_return ProcessedItems{};
  co_return (*loaded)->processedItems;
}

std::shared_ptr<ParsedNoteCache::Flight> ParsedNoteCache::joinOrStartLoad(const kf::Text& path) {
  if (const auto running = inFlight_.find(path); running != inFlight_.end()) {
    return running->second.flight;
  }
  ++misses_;
  auto flight = std::make_shared<Flight>();
  // The task keeps the flight (its waiters) and reaches the cache weakly; the map entry keeps
  // the task's handle, so nothing refers back to the entry.
  kf::TaskHandle task = kf::spawnMain([weak = weak_from_this(), path, flight]() -> kf::Task<void> {
    LoadResult result = co_await load(weak, path);
    // The resolve's state is as large as the tree: kept only for a caller that adopts it.
    if (result && *result != nullptr && flight->adopters == 0) (*result)->dropResolveState();
    if (auto self = weak.lock()) {
      const auto running = self->inFlight_.find(path);
      if (running != self->inFlight_.end() && running->second.flight == flight) {
        self->inFlight_.erase(running);
      }
    }
    for (const auto& waiter : flight->waiters) waiter.send(result);
    flight->waiters.clear();
  });
  inFlight_.emplace(path, Running{.flight = flight, .task = std::move(task)});
  return flight;
}

kf::Task<ParsedNoteCache::LoadResult> ParsedNoteCache::load(std::weak_ptr<ParsedNoteCache> weak,
                                                            kf::Text path) {
  // Held strongly from here on: a load keeps its cache alive while the loader works.
  const std::shared_ptr<ParsedNoteCache> self = weak.lock();
  if (!self || kf::isCurrentTaskCancelled()) co_return kf::unexpected(cancellationError(path));
  kf::Task<kf::Expected<ParsedNote, kf::FileReadError>> loading = self->loader_(path);
  kf::Expected<ParsedNote, kf::FileReadError> loaded = co_await std::move(loading);
  // Cancelled by `invalidateAll` while the loader worked: the note may predate the change that
  // invalidated the cache, so it is dropped. A loader cut short by the cancel fails with an
  // error of its own; that too counts as the cancellation, so its callers retry.
  if (kf::isCurrentTaskCancelled()) co_return kf::unexpected(cancellationError(path));
  if (!loaded) co_return kf::unexpected(std::move(loaded.error()));
  auto note = std::make_shared<const ParsedNote>(std::move(*loaded));
  self->storage_.insert(std::make_shared<Entry>(note, nextGeneration()), path);
  co_return LoadResult(std::move(note));
}

kf::Task<ParsedNoteCache::LoadResult> ParsedNoteCache::request(std::weak_ptr<ParsedNoteCache> weak,
                                                               kf::Text path, Use use) {
  bool retried = false;
  while (true) {
    std::shared_ptr<Flight> flight;
    {
      const std::shared_ptr<ParsedNoteCache> self = weak.lock();
      if (!self) co_return kf::unexpected(cancellationError(path));
      if (const std::optional<EntryPointer> stored = self->storage_.value(path);
          stored && self->isFresh(path, **stored)) {
        ++self->hits_;
        co_return LoadResult((*stored)->note());
      }
      flight = self->joinOrStartLoad(path);
    }
    // Held weakly: a load task that ends without a result must still finish the stream.
    std::weak_ptr<Flight> adopting;
    if (use == Use::adopt) {
      ++flight->adopters;
      adopting = flight;
    }
    // Only the flight holds the sender: when the load task ends without a result (the main
    // loop dropped it), the stream finishes and the wait ends as a cancellation.
    auto channel = kf::makeStream<LoadResult>();
    flight->waiters.push_back(std::move(channel.second));
    flight.reset();
    kf::Stream<LoadResult> stream = std::move(channel.first);
    std::optional<LoadResult> result = co_await stream.next();
    if (kf::isCurrentTaskCancelled()) {
      // The caller that was to adopt the note's state is gone: before the load ends, the load
      // keeps none for it; after, the state kept is dropped.
      if (const std::shared_ptr<Flight> waiting = adopting.lock()) --waiting->adopters;
      if (use == Use::adopt && result && *result && **result != nullptr) {
        (**result)->dropResolveState();
      }
      co_return kf::unexpected(cancellationError(path));
    }
    if (result && (*result || !isCancellation(result->error()))) co_return std::move(*result);
    if (retried) co_return kf::unexpected(cancellationError(path));
    retried = true;
  }
}

}  // namespace kestrow::vault
