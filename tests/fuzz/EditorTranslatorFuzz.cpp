// A note's text and a run of editor page messages through the edit translator, as the inbound
// loop hands them over: the text (UTF-8) up to the first NUL byte, then message bodies separated
// by NUL bytes, each decoded as the bridge decodes it. Whatever the page says, no arithmetic
// overflows (the sanitizers check), the mirror keeps at least one line, and every published
// edit names lines the translator could splice: the first at 0 or below, the last at or after
// the first, and at least one line after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using kestrow::editor::BridgeEditEventTranslator;
using kestrow::editor::EditEvent;
using kestrow::editor::InboundMessage;

// More would only repeat the same checks on a longer input.
constexpr int maxMessages = 64;

// Outside LLVMFuzzerTestOneInput: g++ names a coroutine lambda of an extern "C" function twice.
kf::TaskHandle collect(kf::Stream<EditEvent> stream, std::vector<EditEvent>& events) {
  return kf::spawnMain([stream = std::move(stream), &events]() mutable -> kf::Task<> {
    while (auto event = co_await stream.next()) events.push_back(std::move(*event));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  auto translator = BridgeEditEventTranslator::create(nullptr, nullptr);
  std::vector<EditEvent> events;
  kf::TaskHandle collector = collect(translator->editEvents(), events);
  translator->setDoc(kestrow::fuzz::textOf(input.until(0), false));
  for (int count = 0; count < maxMessages && !input.empty(); ++count) {
    const auto message = InboundMessage::decodeText(input.until(0));
    if (!message) continue;
    translator->handleInbound(*message);
    kestrow::fuzz::check(translator->mirrorLineCount() >= 1, "mirror without a line");
  }
  kf::FakeMainLoopClock::settle();
  for (const EditEvent& event : events) {
    kestrow::fuzz::check(
        event.fromLine >= 0 && event.toLine >= event.fromLine && event.totalLinesAfter >= 1,
        "published edit names no lines of the text");
  }
  translator.reset();
  kf::FakeMainLoopClock::settle();
  collector.cancel();
  return 0;
}
