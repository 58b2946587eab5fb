/*
 * Turns the JSON bodies posted by the page into typed messages, and back again. Decoding checks
 * the envelope first, then uses the kind as an index into a table with one decoder per alternative
 * of the payload variant; most of those read their fields through the record codec, while the
 * state answer is read by hand. When starting from text, lone surrogate escapes are mended before
 * parsing. Failures come back as values of one variant that covers envelope, field and write
 * errors.
 */
#include "app/editor/bridge/InboundMessage.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/editor/bridge/RecordCodec.h"

namespace kestrow::editor {
namespace {

using DecodeResult = kf::Expected<InboundMessage, InboundFailure>;

kf::Unexpected<InboundFailure> fail(InboundFailure failure) {
  return kf::unexpected(std::move(failure));
}

InboundDecodeError unknownType(std::string name) {
  return {.code = InboundDecodeError::Code::unknownType, .typeName = std::move(name)};
}

InboundDecodeError missingType() { return {.code = InboundDecodeError::Code::missingType}; }

// The identifier is checked before the kind, so a body that lacks both reports `missingType`. The
// answer's payload is not interpreted here, only written back to JSON text for whoever asked.
DecodeResult decodeStateResult(const kf::JsonObject& body) {
  const kf::Json* requestId = body.find("requestId");
  if (requestId == nullptr || !requestId->isString()) return fail(missingType());
  const kf::Json* kindName = body.find("kind");
  if (kindName == nullptr || !kindName->isString()) return fail(unknownType("<missing>"));
  const std::optional<EditorStateKind> kind = enumFromRaw<EditorStateKind>(*kindName->ifString());
  if (!kind) return fail(unknownType(*kindName->ifString()));

  std::string payloadJSON = "{}";
  if (const kf::Json* payload = body.find("payload")) {
    auto written = kf::writeJson(*payload);
    if (!written) return fail(written.error());
    payloadJSON = std::move(*written);
  }
  return InboundMessage{EditorStateResultPayload{
      .requestId = *requestId->ifString(), .kind = *kind, .payloadJSON = std::move(payloadJSON)}};
}

template <size_t I>
DecodeResult decodeKind(const kf::Json& body) {
  using Record = std::variant_alternative_t<I, InboundMessage::Payload>;
  if constexpr (std::is_same_v<Record, EditorStateResultPayload>) {
    // The dereference relies on `decode` having rejected bodies that are not objects before it
    // calls a decoder.
    return decodeStateResult(*body.ifObject());
  } else if constexpr (WireRecord<Record>) {
    // The kind's name leads the path, so a failure reads "textChanged.toChar: …".
    auto record = decodeRecord<Record>(body, std::string(rawValue(static_cast<InboundKind>(I))));
    if (!record) return fail(std::move(record.error()));
    return InboundMessage{std::move(*record)};
  } else {
    // A kind without fields is complete once its type is known; other members in the body are
    // ignored.
    return InboundMessage{Record{}};
  }
}

template <size_t... I>
constexpr auto makeDecoders(std::index_sequence<I...>) {
  return std::array{&decodeKind<I>...};
}

constexpr auto decoders =
    makeDecoders(std::make_index_sequence<std::variant_size_v<InboundMessage::Payload>>());

std::optional<uint16_t> escapedUnitAt(std::string_view json, size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  uint16_t unit = 0;
  const char* first = json.data() + at + 2;
  auto [end, error] = std::from_chars(first, first + 4, unit, 16);
  // from_chars stops quietly at the first character that is not a hex digit, so "12G4" would pass
  // as 0x12 without the check of `end`.
  if (error != std::errc() || end != first + 4) return std::nullopt;
  return unit;
}

bool isHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string InboundDecodeError::describe() const {
  switch (code) {
    case Code::unknownType:
      return "unknownType(\"" + typeName + "\")";
    case Code::bodyNotDictionary:
      return "bodyNotDictionary";
    case Code::missingType:
      return "missingType";
  }
  return "missingType";
}

std::string describeInboundFailure(const InboundFailure& failure) {
  if (const auto* envelope = std::get_if<InboundDecodeError>(&failure)) return envelope->describe();
  if (const auto* field = std::get_if<kf::JsonError>(&failure)) return field->describe();
  // The two checks above leave just this alternative, so std::get cannot throw for a failure that
  // holds a value.
  switch (std::get<kf::JsonWriteError>(failure)) {
    case kf::JsonWriteError::nonFiniteNumber:
      return "payload has no JSON form: a number is not finite";
    case kf::JsonWriteError::invalidUtf8:
      return "payload has no JSON form: a text is not UTF-8";
  }
  return "payload has no JSON form";
}

DecodeResult InboundMessage::decode(const kf::Json& body) {
  const kf::JsonObject* object = body.ifObject();
  if (object == nullptr)
    return fail(InboundDecodeError{InboundDecodeError::Code::bodyNotDictionary});
  const kf::Json* type = object->find("type");
  // An empty object ends here too, as `missingType`.
  if (type == nullptr || !type->isString()) return fail(missingType());
  const std::optional<InboundKind> kind = enumFromRaw<InboundKind>(*type->ifString());
  if (!kind) return fail(unknownType(*type->ifString()));
  return decoders[static_cast<size_t>(*kind)](body);
}

DecodeResult InboundMessage::decodeText(std::string_view bodyJson) {
  // Only a body with an escape is copied to be mended: the page's JSON escapes nothing but
  // control characters and lone surrogates, so a typed or pasted text is read where it lies.
  std::optional<std::string> mended;
  if (bodyJson.find("\\u") != std::string_view::npos) {
    mended = replaceLoneSurrogateEscapes(bodyJson);
  }
  // The parser may read from `mended`, so that string has to live until the parse is over.
  auto parsed = kf::parseJson(mended ? std::string_view(*mended) : bodyJson);
  if (!parsed) return fail(std::move(parsed.error()));
  return decode(*parsed);
}

std::string replaceLoneSurrogateEscapes(std::string_view json) {
  if (json.find("\\u") == std::string_view::npos) return std::string(json);
  std::string out;
  out.reserve(json.size());
  size_t at = 0;
  while (at < json.size()) {
    // A backslash that is the very last byte is copied as it is, and the parser is left to judge
    // it.
    if (json[at] != '\\' || at + 1 >= json.size()) {
      out += json[at++];
      continue;
    }
    const std::optional<uint16_t> unit = escapedUnitAt(json, at);
    if (!unit) {
      // Any other escape (\\ included) is copied whole, so its second character is never
      // mistaken for the start of an escape.
      out.append(json.substr(at, 2));
      at += 2;
      continue;
    }
    if (isHighSurrogate(*unit)) {
      const std::optional<uint16_t> next = escapedUnitAt(json, at + 6);
      if (next && isLowSurrogate(*next)) {
        out.append(json.substr(at, 12));
        at += 12;
        continue;
      }
    }
    if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
      // The replacement is as long as the escape it stands for, so the output keeps the input's
      // length and fits the reserved room.
      out += "\\ufffd";
    } else {
      out.append(json.substr(at, 6));
    }
    at += 6;
  }
  return out;
}

kf::Json encodeInbound(const InboundMessage& message) {
  kf::JsonObject body;
  body.append("type", kf::Json(rawValue(message.kind())));
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, EditorStateResultPayload>) {
          body.append("requestId", kf::Json(record.requestId));
          body.append("kind", kf::Json(rawValue(record.kind)));
          auto payload = kf::parseJson(record.payloadJSON);
          // A `payloadJSON` that does not parse is written as an empty object, so decoding the
          // result gives "{}" and not the original text.
          body.append("payload", payload ? std::move(*payload) : kf::Json(kf::JsonObject()));
        } else if constexpr (WireRecord<Record>) {
          kf::Json fields = encodeRecord(record);
          // The fields are lifted out of the encoded record to stand beside "type", the flat form
          // that `decodeKind` reads from the same body.
          for (const kf::JsonMember& member : fields.ifObject()->members()) {
            body.append(member.key, member.value);
          }
        }
      },
      message.payload);
  return kf::Json(std::move(body));
}

}  // namespace kestrow::editor
