/*
 * Keeps one main-loop timer in step with a message property: a change cancels the running timer
 * and, if a message is present, starts a new one that clears the property.
 */
#include "app/capture/TransientMessage.h"

namespace kestrow::capture {

TransientMessage::TransientMessage(kf::Property<std::optional<kf::Text>>& message,
                                   double dismissAfter)
    : message_(message), dismissAfter_(dismissAfter) {
  connection_ = message_.changed().connect([this] { messageChanged(); });
  // A message already present at construction gets its delay too, as no change signal announces
  // it.
  messageChanged();
}

TransientMessage::~TransientMessage() { connection_.disconnect(); }

void TransientMessage::messageChanged() {
  dismissal_.cancel();
  const auto& shown = message_.get();
  if (!shown) return;
  dismissal_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(dismissAfter_),
                             [this, startedFor = *shown] {
                               const auto& now = message_.get();
                               if (now && *now == startedFor) message_.set(std::nullopt);
                             });
}

}  // namespace kestrow::capture
