#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "platform/base/Lines.h"
#include "platform/base/Stream.h"
#include "platform/base/Text.h"

namespace kestrow::editor::fakes {

// How the page's lines were put in: typed, or composed by an input method (marked text).
enum class Input { typed, composed };

// The page's side of the edit stream, over a list of lines.
class LinePublisher final : public EditEventPublisher {
 public:
  explicit LinePublisher(std::vector<kf::Text> lines) : lines_(std::move(lines)) {}
  kf::Stream<EditEvent> editEvents() override {
    auto [stream, sender] = kf::makeStream<EditEvent>();
    sender_.emplace(std::move(sender));
    return std::move(stream);
  }
  [[nodiscard]] uint64_t currentSequence() const override { return sequence_; }
  [[nodiscard]] kf::Text currentText() const override { return kf::joinLines(lines_); }

  // Old lines `from`…`to` become `newLines`, composed ones holding text an input method has not
  // finished (the tree is parsed anew for those).
  void replace(int64_t from, int64_t to, std::vector<kf::Text> newLines,
               Input input = Input::typed) {
    lines_.erase(lines_.begin() + from, lines_.begin() + to + 1);
    lines_.insert(lines_.begin() + from, newLines.begin(), newLines.end());
    sender_->send(EditEvent{.fromLine = from,
                            .toLine = to,
                            .newLines = std::move(newLines),
                            .totalLinesAfter = std::ssize(lines_),
                            .isMarkedTextUpdate = input == Input::composed,
                            .sequence = sequence_++});
  }
  [[nodiscard]] const std::vector<kf::Text>& lines() const { return lines_; }

 private:
  std::optional<kf::StreamSender<EditEvent>> sender_;
  uint64_t sequence_ = 0;
  std::vector<kf::Text> lines_;
};

}  // namespace kestrow::editor::fakes
