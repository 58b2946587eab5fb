#pragma once

#include <optional>

#include <sigc++/connection.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::capture {

// Clears a message property `dismissAfter` seconds after each message is set, unless the message
// changed meanwhile: a new message gets a full delay of its own, and one the owner cleared or
// replaced is not cleared again. The property's owner outlives this object. Main thread only.
class TransientMessage {
 public:
  TransientMessage(kf::Property<std::optional<kf::Text>>& message, double dismissAfter);
  ~TransientMessage();
  TransientMessage(const TransientMessage&) = delete;
  TransientMessage& operator=(const TransientMessage&) = delete;

 private:
  void messageChanged();

  kf::Property<std::optional<kf::Text>>& message_;
  double dismissAfter_;
  kf::MainTimer dismissal_;
  sigc::connection connection_;
};

}  // namespace kestrow::capture
