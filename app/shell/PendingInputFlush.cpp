/*
 * Keeps flusher callbacks under increasing tokens and, on a flush, asks a copied list of them
 * while one shared record counts their answers down to the caller's completion.
 */
#include "app/shell/PendingInputFlush.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"

namespace kestrow::shell {

// Never deleted, so it stays usable while other statics are destroyed at exit.
PendingInputFlush& PendingInputFlush::shared() {
  static PendingInputFlush* flush = new PendingInputFlush();
  return *flush;
}

int64_t PendingInputFlush::add(Flusher flusher) {
  kf::assertMain();
  const int64_t token = nextToken_++;
  flushers_.emplace(token, std::move(flusher));
  return token;
}

void PendingInputFlush::remove(int64_t token) {
  kf::assertMain();
  flushers_.erase(token);
}

void PendingInputFlush::flushAll(std::function<void()> done) {
  kf::assertMain();
  if (flushers_.empty()) {
    kf::postToMain(std::move(done));
    return;
  }
  struct Pending {
    size_t left = 0;
    std::function<void()> done;
  };
  auto pending = std::make_shared<Pending>();
  // The full count is set before anyone is asked: with two flushers, a first one answering at once
  // leaves 1, not 0, and `done` waits.
  pending->left = flushers_.size();
  pending->done = std::move(done);
  // Copied: a flusher may answer at once, and its owner may go away while it is asked.
  std::vector<Flusher> asked;
  for (const auto& [token, flusher] : flushers_) asked.push_back(flusher);
  for (const Flusher& flusher : asked) {
    flusher([pending, answered = std::make_shared<bool>(false)] {
      // A repeated answer must not count for a flusher still delivering.
      if (std::exchange(*answered, true)) return;
      if (--pending->left == 0 && pending->done) std::exchange(pending->done, {})();
    });
  }
}

}  // namespace kestrow::shell
