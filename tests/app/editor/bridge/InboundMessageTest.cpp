/*
 * Feeds message bodies to InboundMessage::decodeText and checks the record or the failure that
 * comes back. Tables cover faults in the envelope, the fields of single records, state answers
 * kept as JSON text, lone surrogates, and bodies that cannot be parsed. Two more tests go through
 * the kinds themselves, one with a valid body for each and one with random records written by
 * encodeInbound and read back. Failure descriptions are compared word for word, so rewording one
 * means changing the tables too.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/JsonWriter.h"
#include "tests/app/editor/bridge/RandomRecords.h"
#include "tests/app/editor/bridge/ValidBodies.h"

namespace kestrow::editor {
namespace {

using DecodeCode = InboundDecodeError::Code;

// The body with the members of every object in a random order, as the page may post them.
kf::Json shuffled(const kf::Json& value, std::mt19937& rng) {
  // The elements of an array keep their places, because their order carries meaning; only objects
  // nested inside them are shuffled.
  if (const kf::JsonArray* array = value.ifArray()) {
    kf::JsonArray out;
    for (const kf::Json& element : *array) out.push_back(shuffled(element, rng));
    return out;
  }
  const kf::JsonObject* object = value.ifObject();
  // Numbers, strings, Booleans and null come back unchanged, which ends the recursion.
  if (object == nullptr) return value;
  // Shuffling a copy of the members leaves the const input alone and moves each key together with
  // its value.
  std::vector<kf::JsonMember> members = object->members();
  std::shuffle(members.begin(), members.end(), rng);
  kf::JsonObject out;
  for (kf::JsonMember& member : members) {
    // The key is moved from and the value only read. They are separate members, so the order in
    // which the arguments are evaluated does not matter.
    out.append(std::move(member.key), shuffled(member.value, rng));
  }
  return out;
}

std::string shuffledText(std::string_view body, std::mt19937& rng) {
  auto parsed = kf::parseJson(body);
  // Text that does not parse has no keys to reorder. It is passed on as it is, so that the decoder
  // gets to judge it.
  if (!parsed) return std::string(body);
  return *kf::writeJson(shuffled(*parsed, rng));
}

// Picks out a fault in the envelope. A success gives nullopt, and so does any other alternative of
// the failure, such as a JSON error, so the caller's has_value check fails for all of them.
std::optional<InboundDecodeError> envelopeError(
    const kf::Expected<InboundMessage, InboundFailure>& result) {
  if (result) return std::nullopt;
  if (const auto* envelope = std::get_if<InboundDecodeError>(&result.error())) return *envelope;
  return std::nullopt;
}

TEST(InboundMessage, classifiesEnvelopeFaults) {
  struct Case {
    const char* body;
    DecodeCode code;
    // Stays empty for the codes other than unknownType, and the comparison below holds the decoder
    // to that.
    std::string typeName = {};
  };
  // An editorStateResult is judged in steps. Without a string requestId the code is missingType,
  // although a type is there. With one, a kind that is absent or not a string gives unknownType
  // with the name "<missing>", and an unrecognised string is reported as it stands. Names are
  // case-sensitive, so "TextChanged" and "Facets" are both unknown.
  const Case cases[] = {
      {.body = R"("textChanged")", .code = DecodeCode::bodyNotDictionary},
      {.body = R"([{"type":"editorReady"}])", .code = DecodeCode::bodyNotDictionary},
      {.body = "5", .code = DecodeCode::bodyNotDictionary},
      {.body = "null", .code = DecodeCode::bodyNotDictionary},
      {.body = "true", .code = DecodeCode::bodyNotDictionary},
      {.body = "{}", .code = DecodeCode::missingType},
      {.body = R"({"kind":"textChanged"})", .code = DecodeCode::missingType},
      {.body = R"({"type":5})", .code = DecodeCode::missingType},
      {.body = R"({"type":null})", .code = DecodeCode::missingType},
      {.body = R"({"type":"TextChanged"})",
       .code = DecodeCode::unknownType,
       .typeName = "TextChanged"},
      {.body = R"({"type":""})", .code = DecodeCode::unknownType, .typeName = ""},
      {.body = R"({"type":"editorStateResult","kind":"facets"})", .code = DecodeCode::missingType},
      {.body = R"({"type":"editorStateResult","requestId":7,"kind":"facets"})",
       .code = DecodeCode::missingType},
      {.body = R"({"type":"editorStateResult","requestId":"7"})",
       .code = DecodeCode::unknownType,
       .typeName = "<missing>"},
      {.body = R"({"type":"editorStateResult","requestId":"7","kind":3})",
       .code = DecodeCode::unknownType,
       .typeName = "<missing>"},
      {.body = R"({"type":"editorStateResult","requestId":"7","kind":"Facets"})",
       .code = DecodeCode::unknownType,
       .typeName = "Facets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto error = envelopeError(InboundMessage::decodeText(c.body));
    // The error is dereferenced below, so the test must stop here when there is none.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->typeName, c.typeName);
  }
}

TEST(InboundMessage, describesEnvelopeFaultsByCaseName) {
  // Two codes are described by their bare name; unknownType adds the offending name, quoted and in
  // parentheses.
  EXPECT_EQ((InboundDecodeError{.code = DecodeCode::bodyNotDictionary}.describe()),
            "bodyNotDictionary");
  EXPECT_EQ((InboundDecodeError{.code = DecodeCode::missingType}.describe()), "missingType");
  EXPECT_EQ(
      (InboundDecodeError{.code = DecodeCode::unknownType, .typeName = "TextChanged"}.describe()),
      R"(unknownType("TextChanged"))");
}

// Every case decodes the same whatever the order of the body's keys.
TEST(InboundMessage, decodesRecordsStrictlyWithKeysInAnyOrder) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<InboundMessage> expected;  // nullopt: the message fails
    std::string failure = {};                // the failure's description, when it fails
  };
  // A failure names the path to the field, counting array elements from zero, so ranges[1].head
  // belongs to the second range. A null is treated like an absent key: a required field is then
  // missing and an optional one stays empty. Integral numbers are accepted for doubles, so 120
  // reads as 120.0, but 2.5 is refused for an integer field. Keys that the record does not know
  // are skipped.
  const Case cases[] = {
      {.name = "extra keys of editorReady are ignored",
       .body = R"({"type":"editorReady","ranges":[],"payload":7})",
       .expected = InboundMessage{EditorReady{}}},
      {.name = "integral scrollTop reads as a double",
       .body = R"({"type":"viewportChanged","from":0,"to":90,"fromLine":1,"toLine":4,)"
               R"("scrollTop":120,"viewportHeight":300.5,"contentHeight":900,"lineHeight":20})",
       .expected = InboundMessage{ViewportChangedPayload{.from = 0,
                                                         .to = 90,
                                                         .fromLine = 1,
                                                         .toLine = 4,
                                                         .scrollTop = 120.0,
                                                         .viewportHeight = 300.5,
                                                         .contentHeight = 900,
                                                         .lineHeight = 20}}},
      {.name = "fractional fromLine fails",
       .body = R"({"type":"viewportChanged","from":0,"to":90,"fromLine":2.5,"toLine":4,)"
               R"("scrollTop":120,"viewportHeight":300.5,"contentHeight":900,"lineHeight":20})",
       .expected = std::nullopt,
       .failure = "viewportChanged.fromLine: expected an integer, found 2.5"},
      {.name = "integer beyond int64 fails",
       .body = R"({"type":"painted","seq":1e+21})",
       .expected = std::nullopt,
       .failure = "painted.seq: expected an integer from -9223372036854775808 to "
                  "9223372036854775807, found 1e+21"},
      {.name = "a Boolean written as 1 fails",
       .body = R"({"type":"selectionChanged","ranges":[],"mainIndex":0,"isComposing":1})",
       .expected = std::nullopt,
       .failure = "selectionChanged.isComposing: expected true or false, found 1"},
      {.name = "empty ranges decode",
       .body = R"({"type":"selectionChanged","ranges":[],"mainIndex":0,"isComposing":false})",
       .expected = InboundMessage{SelectionChangedPayload{.mainIndex = 0}}},
      {.name = "one range without head fails the whole message",
       .body = R"({"type":"selectionChanged","ranges":[{"anchor":1,"head":2},{"anchor":3}],)"
               R"("mainIndex":0,"isComposing":false})",
       .expected = std::nullopt,
       .failure = "selectionChanged.ranges[1].head: required field is missing"},
      {.name = "textChanged without toChar fails",
       .body = R"({"type":"textChanged","fromLine":1,"toLine":1,"newLines":["a"],)"
               R"("totalLinesAfter":1,"isMarkedText":false,"fromChar":0})",
       .expected = std::nullopt,
       .failure = "textChanged.toChar: required field is missing"},
      {.name = "a null required key fails",
       .body = R"({"type":"noteTitleChanged","title":null})",
       .expected = std::nullopt,
       .failure = "noteTitleChanged.title: required field is missing"},
      {.name = "a reservation leaves the other optional fields absent, null included",
       .body = R"({"type":"mediaInsertionRequest","requestId":"r","kind":"reserve","count":3,)"
               R"("fileURLs":null})",
       .expected = InboundMessage{MediaInsertionRequestPayload{
           .requestId = "r", .kind = MediaInsertionRequestPayload::Kind::reserve, .count = 3}}},
      {.name = "an enumeration outside its raw values fails",
       .body = R"({"type":"mediaInsertionRequest","requestId":"r","kind":"Reserve"})",
       .expected = std::nullopt,
       .failure = R"(mediaInsertionRequest.kind: invalid value "Reserve")"},
      {.name = "a record kind ignores a payload key",
       .body = R"({"type":"painted","seq":4,"payload":{"seq":5}})",
       .expected = InboundMessage{PaintedPayload{.seq = 4}}},
      {.name = "any hold phase is accepted",
       .body = R"({"type":"scrollRenderedHold","direction":-1,"phase":"stop"})",
       .expected = InboundMessage{ScrollRenderedHoldPayload{.direction = -1, .phase = "stop"}}},
      {.name = "spelling menu requests need synthetic",
       .body = R"({"type":"spellingMenuRequested","line":1,"from":0,"to":3,"word":"teh",)"
               R"("clientX":1,"clientY":2})",
       .expected = std::nullopt,
       .failure = "spellingMenuRequested.synthetic: required field is missing"},
      {.name = "the first failing field in declared order is reported",
       .body = R"({"type":"findResultsChanged","currentIndex":"x","count":"y"})",
       .expected = std::nullopt,
       .failure = "findResultsChanged.count: expected an integer, found a string"},
  };
  // Seeded with a constant, so a failing order turns up again when the test is run again.
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (int round = 0; round < 4; ++round) {
      // Round 0 takes the body as written and the other three shuffle it at every level. With few
      // keys a shuffle may bring back the same order, which does no harm.
      const std::string body = round == 0 ? std::string(c.body) : shuffledText(c.body, rng);
      // The order is random, so the trace carries the exact body; the case name alone would not be
      // enough to repeat a failure.
      SCOPED_TRACE(std::string(c.name) + ": " + body);
      const auto result = InboundMessage::decodeText(body);
      if (c.expected) {
        // What is streamed here is evaluated only when the assertion fails, so error() is not
        // called on a success.
        ASSERT_TRUE(result.has_value()) << describeInboundFailure(result.error());
        EXPECT_EQ(*result, *c.expected);
      } else {
        ASSERT_FALSE(result.has_value());
        // With several bad fields the same one must be named in every round. When count and
        // currentIndex are both wrong, count is reported even where currentIndex comes first in
        // the body.
        EXPECT_EQ(describeInboundFailure(result.error()), c.failure);
      }
    }
  }
}

TEST(InboundMessage, keepsEditorStateAnswersAsCompactJson) {
  struct Case {
    const char* payload;  // nullptr: no "payload" key
    std::string payloadJSON;
  };
  // A missing payload becomes {}, while an explicit null stays null. Scalars are kept as JSON too,
  // so a string retains its quotes.
  const Case cases[] = {
      {.payload = nullptr, .payloadJSON = "{}"},
      {.payload = "7", .payloadJSON = "7"},
      {.payload = R"("seven")", .payloadJSON = R"("seven")"},
      {.payload = "null", .payloadJSON = "null"},
      {.payload = R"({ "lines" : [1, 2.5, true] })", .payloadJSON = R"({"lines":[1,2.5,true]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload ? c.payload : "(none)");
    std::string body = R"({"type":"editorStateResult","requestId":"12","kind":"lineSnapshot")";
    // The payload is spliced in with its spaces, so the compact form expected of the last case has
    // to come from the decoder.
    if (c.payload) body += std::string(R"(,"payload":)") + c.payload;
    body += "}";
    const auto result = InboundMessage::decodeText(body);
    ASSERT_TRUE(result.has_value()) << describeInboundFailure(result.error());
    EXPECT_EQ(*result,
              (InboundMessage{EditorStateResultPayload{.requestId = "12",
                                                       .kind = EditorStateKind::lineSnapshot,
                                                       .payloadJSON = c.payloadJSON}}));
  }
}

TEST(InboundMessage, readsLoneSurrogatesAsReplacementCharacters) {
  struct Case {
    const char* title;  // the JSON string's contents
    kf::Text expected;
  };
  // Raw literals leave the escapes for the JSON parser to read. A surrogate without its partner
  // becomes U+FFFD and reading goes on after it: in D800 D800 DE00 the first stands alone, and the
  // other two pair up as U+10200. In the case with a doubled backslash, the escape is the
  // backslash itself and the letters after it are plain text, so nothing is replaced.
  const Case cases[] = {
      {.title = R"(a\ud800b)", .expected = u"a\uFFFDb"},
      {.title = R"(a\udc00)", .expected = u"a\uFFFD"},
      {.title = R"(\ud800\ud800\ude00)", .expected = u"\uFFFD\U00010200"},
      {.title = R"(\ud83d\ude00)", .expected = u"\U0001F600"},
      {.title = R"(\\ud800)", .expected = u"\\ud800"},
      {.title = R"(\ud800)", .expected = u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto result = InboundMessage::decodeText(
        std::string(R"({"type":"noteTitleChanged","title":")") + c.title + "\"}");
    ASSERT_TRUE(result.has_value()) << describeInboundFailure(result.error());
    EXPECT_EQ(result->get<NoteTitleChangedPayload>()->title, c.expected);
  }
}

TEST(InboundMessage, refusesBodiesThatAreNotJsonOrNestTooDeep) {
  // Both bodies put their arrays under an extra key that a painted record ignores, so depth alone
  // tells them apart: 600 levels must be refused and 100 accepted.
  const std::string deep =
      R"({"type":"painted","seq":1,"x":)" + std::string(600, '[') + std::string(600, ']') + "}";
  const std::string fine =
      R"({"type":"painted","seq":1,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  // Besides the deep body, these are an object without its closing brace and a string holding the
  // byte FF, which cannot occur in UTF-8.
  for (const std::string& body : {deep, std::string("{\"type\":\"painted\""),
                                  std::string("{\"type\":\"painted\",\"seq\":1,\"x\":\"\xff\"}")}) {
    // Cut short, as the deep body would put 1200 brackets into the log.
    SCOPED_TRACE(body.substr(0, 40));
    const auto result = InboundMessage::decodeText(body);
    ASSERT_FALSE(result.has_value());
    // The failure must come from parsing, not from the envelope or a record, even where the type
    // and seq are in order.
    EXPECT_TRUE(std::holds_alternative<kf::JsonError>(result.error()));
  }
  EXPECT_TRUE(InboundMessage::decodeText(fine).has_value());
}

TEST(InboundMessage, decodesOneValidBodyOfEveryKind) {
  const std::vector<std::string> bodies = testing::validBodies();
  for (size_t kind = 0; kind < bodies.size(); ++kind) {
    SCOPED_TRACE(bodies[kind]);
    const auto result = InboundMessage::decodeText(bodies[kind]);
    ASSERT_TRUE(result.has_value()) << describeInboundFailure(result.error());
    // The position in the list serves as the expected kind, so validBodies must follow the order
    // of InboundKind.
    EXPECT_EQ(result->kind(), static_cast<InboundKind>(kind));
  }
}

// Random records of every kind, written as the page would post them, decode to themselves.
TEST(InboundMessage, roundTripsRandomMessagesOfEveryKind) {
  testing::RandomRecords random(2024);
  // The index arrives as a type, so Record is known at compile time and if constexpr can choose
  // how to fill it.
  auto check = [&]<size_t I>(std::integral_constant<size_t, I>) {
    using Record = std::variant_alternative_t<I, InboundMessage::Payload>;
    for (int round = 0; round < 25; ++round) {
      InboundMessage message;
      if constexpr (std::is_same_v<Record, EditorStateResultPayload>) {
        // The payload is itself JSON text, which the decoder hands back in compact form. An
        // arbitrary string would not come back equal, so the writer makes one from a random number
        // and a random text.
        message.payload = EditorStateResultPayload{
            .requestId = kf::toUtf8(random.make<kf::Text>()),
            .kind = random.make<EditorStateKind>(),
            .payloadJSON =
                *kf::writeJson(kf::Json(kf::JsonObject{{"n", kf::Json(random.make<double>())},
                                                       {"s", kf::Json(random.make<kf::Text>())}}))};
      } else if constexpr (WireRecord<Record>) {
        message.payload = random.make<Record>();
      } else {
        // Alternatives that are not wire records keep their default value; what remains to check
        // is that the kind survives.
        message.payload = Record{};
      }
      const std::string body = *kf::writeJson(encodeInbound(message));
      SCOPED_TRACE(body);
      const auto decoded = InboundMessage::decodeText(body);
      // A failed ASSERT returns from the lambda only: the remaining rounds of this kind are
      // skipped, and the next kind is still checked.
      ASSERT_TRUE(decoded.has_value()) << describeInboundFailure(decoded.error());
      EXPECT_EQ(*decoded, message);
    }
  };
  // Calls check with 0, 1 and so on up to the last alternative, so a payload type added to the
  // variant is picked up by itself. The comma fold runs from left to right, which keeps the draws
  // from the shared generator in a fixed order.
  [&]<size_t... I>(std::index_sequence<I...>) { (check(std::integral_constant<size_t, I>()), ...); }
  (std::make_index_sequence<std::variant_size_v<InboundMessage::Payload>>());
}

}  // namespace
}  // namespace kestrow::editor
