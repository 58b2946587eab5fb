/*
 * Keeps `token_` set exactly while an entry pushed here is still to be removed, so repeated calls
 * with an unchanged flag do nothing and each push is matched by one removal.
 */
#include "app/palette/DismissibleModifier.h"

#include <cstdint>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::palette {

namespace {

std::string nextToken(const std::string& label) {
  // One count serves every label and never goes back, so an overlay labelled "A" that is shown,
  // hidden and shown again gets, say, "A#1" and then "A#2".
  static uint64_t counter = 0;
  return label + "#" + std::to_string(++counter);
}

}  // namespace

DismissibleModifier::DismissibleModifier(shell::DismissStack* stack, std::string label,
                                         std::function<void()> dismiss)
    : stack_(stack), label_(std::move(label)), dismiss_(std::move(dismiss)) {}

DismissibleModifier::~DismissibleModifier() { disappear(); }

void DismissibleModifier::sync(bool isPresented) {
  kf::assertMain();
  if (!stack_) return;
  if (isPresented && !token_) {
    token_ = nextToken(label_);
    stack_->push({.identifier = *token_, .label = label_, .dismiss = dismiss_});
  } else if (!isPresented && token_) {
    stack_->remove(*token_);
    token_.reset();
  }
}

void DismissibleModifier::disappear() {
  if (!stack_ || !token_) return;
  stack_->remove(*token_);
  token_.reset();
}

}  // namespace kestrow::palette
