/*
 * Feeds JSON text to EditorInbound::handleInbound and checks its two outcomes: a decoded message
 * reaches the delivery callback, or the call returns false and logs one error. A ready report also
 * touches the executor, whose queue must be flushed before the message is delivered. Mutator
 * derives damaged bodies from valid ones with a fixed seed, and the last test sends 3000 of them
 * through one EditorInbound, following each with an undamaged body to show that a failure does not
 * disturb the next message.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "app/editor/bridge/EditorInbound.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "tests/app/editor/bridge/FakePage.h"
#include "tests/app/editor/bridge/ValidBodies.h"

namespace kestrow::editor {
namespace {

// Clears the privacy override when the test ends, also when an ASSERT returns early; left set, it
// would carry over into later tests in the process.
struct LogPrivacyReset {
  ~LogPrivacyReset() { kf::overrideLogPrivacy(std::nullopt); }
};

TEST(EditorInbound, logsAFailedBodyOnceWithTheBodyKeptPrivate) {
  LogPrivacyReset reset;
  std::vector<InboundMessage> delivered;
  EditorInbound inbound(nullptr, [&](const InboundMessage& m) { delivered.push_back(m); });
  const std::string secret = R"({"type":"TextChanged","newLines":["my diary"]})";
  {
    kf::LogCapture capture;
    EXPECT_FALSE(inbound.handleInbound(secret));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, kf::LogLevel::error);
    EXPECT_EQ(capture.entries()[0].category, "EditorBridge");
    EXPECT_EQ(capture.messages()[0],
              R"(inbound decode failed: unknownType("TextChanged") body=<private>)");
  }
  {
    kf::overrideLogPrivacy(true);
    kf::LogCapture capture;
    EXPECT_FALSE(inbound.handleInbound("[1]"));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"inbound decode failed: bodyNotDictionary body=[1]"});
  }
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(inbound.handleInbound(R"({"type":"painted","seq":3})"));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], InboundMessage{PaintedPayload{.seq = 3}});
}

TEST(EditorInbound, readyReportFlushesQueuedCallsBeforeItIsDelivered) {
  auto page = std::make_shared<testing::FakePage>();
  WebKitJSExecutor executor(page);
  executor.call("editor", "setDoc", kf::Json(kf::JsonObject{{"text", "t"}}), {});
  std::vector<size_t> scriptsSeenAtDelivery;
  EditorInbound inbound(&executor, [&](const InboundMessage& message) {
    if (message.kind() == InboundKind::editorReady) {
      // Records how many scripts the page had at the moment of delivery. The queued setDoc must
      // already be there, so the first report sees 1; the second sees 1 again because the queue is
      // empty by then.
      scriptsSeenAtDelivery.push_back(page->scripts.size());
    }
  });
  EXPECT_TRUE(inbound.handleInbound(R"({"type":"editorReady"})"));
  EXPECT_TRUE(executor.isReady());
  EXPECT_TRUE(inbound.handleInbound(R"({"type":"editorReady"})"));
  EXPECT_EQ(scriptsSeenAtDelivery, (std::vector<size_t>{1, 1}));
}

// All draws come from one generator, so a body depends on the seed and on the calls before it: a
// failing round is reproduced by running from the start, not by mutating its body alone.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : rng_(seed) {}

  std::string mutate(const std::string& body) {
    kf::Json value = *kf::parseJson(replaceLoneSurrogateEscapes(body));
    // Cases 0 to 3 come up once in nine draws each; the other five draws change a value inside the
    // parsed body. Some results can still decode, for instance after a cut that removes nothing.
    switch (pick(9)) {
      case 0:
        return bytes(written(value));
      case 1:
        return std::string(written(value))
            .substr(0, static_cast<size_t>(pick(static_cast<int>(body.size()) + 1)));
      case 2:
        return written(randomJson(3));
      case 3: {
        // Deeper than any reader allows, inside an otherwise valid body.
        std::string text = written(value);
        const int depth = 400 + pick(400);
        // Goes in just before the closing brace: {"a":1} becomes {"a":1,"deep":[[...]]}. The
        // leading comma needs an object with at least one member.
        text.insert(text.size() - 1,
                    ",\"deep\":" + std::string(depth, '[') + std::string(depth, ']'));
        return text;
      }
      default:
        mutateValue(value, 0);
        return written(value);
    }
  }

 private:
  // Returns 0 to count - 1, as the distribution includes both ends. count must be at least 1,
  // which is why mutateValue rules out empty arrays and objects first.
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

  static std::string written(const kf::Json& value) {
    auto text = kf::writeJson(value);
    return text ? *text : std::string("{}");
  }

  // Invalid UTF-8: a stray continuation byte, a truncated sequence or an overlong form.
  std::string bytes(std::string text) {
    static const char* const invalid[] = {"\x80", "\xc3", "\xff", "\xc0\xaf", "\xed\xa0\x80"};
    text.insert(static_cast<size_t>(pick(static_cast<int>(text.size()) + 1)), invalid[pick(5)]);
    return text;
  }

  kf::Json randomJson(int depth) {
    // At depth 0 the two cases that recurse are out of range, which ends the recursion.
    switch (pick(depth > 0 ? 8 : 6)) {
      case 0:
        return kf::Json();
      case 1:
        return kf::Json(pick(2) == 1);
      case 2:
        return kf::Json(pick(1000) - 500);
      case 3:
        return kf::Json(pick(1000) / 7.0);
      case 4:
        return kf::Json(std::string(pick(2) ? "textChanged" : "type"));
      case 5:
        return kf::Json(kf::JsonObject{{"type", "painted"}});
      case 6: {
        kf::JsonArray array;
        for (int i = pick(4); i > 0; --i) array.push_back(randomJson(depth - 1));
        return kf::Json(std::move(array));
      }
      default: {
        kf::JsonObject object;
        for (int i = pick(4); i > 0; --i)
          object.set(pick(2) ? "type" : "seq", randomJson(depth - 1));
        return kf::Json(std::move(object));
      }
    }
  }

  kf::Json replacement() {
    // -9.3e18 and 1e21 lie outside the range of int64_t, whose ends are about 9.22e18 from zero,
    // while INT64_MAX is its upper end.
    static const kf::Json values[] = {
        kf::Json(),
        kf::Json("x"),
        kf::Json(7),
        kf::Json(true),
        kf::Json(kf::JsonObject()),
        kf::Json(kf::JsonArray()),
        kf::Json(2.5),
        kf::Json(1e300),
        kf::Json(1e21),
        kf::Json(-9.3e18),
        kf::Json(INT64_MAX),
        kf::Json(-0.5),
        kf::Json("start"),
        kf::Json("reserve"),
        kf::Json("viewportPx"),
    };
    return values[pick(static_cast<int>(std::size(values)))];
  }

  // Drops, retypes or nulls one member, possibly inside a nested array or object.
  void mutateValue(kf::Json& value, int depth) {
    // An empty array falls past this branch and is replaced whole, as scalars and empty objects
    // are.
    if (kf::JsonArray* array = value.ifArray(); array && !array->empty()) {
      kf::Json& element = (*array)[static_cast<size_t>(pick(static_cast<int>(array->size())))];
      if (pick(2) == 0) {
        element = replacement();
      } else {
        mutateValue(element, depth + 1);
      }
      return;
    }
    kf::JsonObject* object = value.ifObject();
    if (object == nullptr || object->isEmpty()) {
      value = replacement();
      return;
    }
    const auto& members = object->members();
    // A copy, because erase and set below change the member list it is read from.
    const std::string key =
        members[static_cast<size_t>(pick(static_cast<int>(members.size())))].key;
    switch (pick(4)) {
      case 0:
        object->erase(key);
        break;
      case 1:
        object->set(key, kf::Json());
        break;
      case 2:
        object->set(key, replacement());
        break;
      default:
        // Limits the descent through objects: from depth 3 on, the member is dropped instead of
        // entered.
        if (depth < 3) {
          mutateValue(*object->find(key), depth + 1);
        } else {
          object->erase(key);
        }
    }
  }

  std::mt19937 rng_;
};

// Damaged bodies of every kind: each yields a message or exactly one error log, never a crash,
// and the stream goes on delivering valid messages afterwards.
TEST(EditorInbound, survivesMalformedBodiesOfEveryKind) {
  const std::vector<std::string> bodies = testing::validBodies();
  ASSERT_EQ(bodies.size(), 24u);
  Mutator mutator(20261217);
  std::vector<InboundMessage> delivered;
  EditorInbound inbound(nullptr, [&](const InboundMessage& m) { delivered.push_back(m); });
  size_t failures = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string body = mutator.mutate(bodies[static_cast<size_t>(round) % bodies.size()]);
    SCOPED_TRACE(body.substr(0, 200));
    // A new capture per round, so the count below covers this body's messages alone.
    kf::LogCapture capture;
    const size_t before = delivered.size();
    const bool accepted = inbound.handleInbound(body);
    const std::vector<std::string> logs = capture.messages();
    if (accepted) {
      EXPECT_TRUE(logs.empty());
      EXPECT_EQ(delivered.size(), before + 1);
    } else {
      ++failures;
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_TRUE(logs[0].starts_with("inbound decode failed: ")) << logs[0];
      EXPECT_EQ(delivered.size(), before);
    }
    // 7 shares no factor with 24, so the valid bodies also take turns, in another order: round 1
    // damages body 1 and then sends body 7.
    const std::string valid = bodies[static_cast<size_t>(round * 7) % bodies.size()];
    ASSERT_TRUE(inbound.handleInbound(valid));
    EXPECT_EQ(delivered.back(), *InboundMessage::decodeText(valid));
  }
  // The mutations must mostly damage: a generator that never broke a body would test nothing.
  EXPECT_GT(failures, 1500u);
}

}  // namespace
}  // namespace kestrow::editor
