/*
 * Splits a protocol-buffer message into its top-level fields so that tests can check the encoded
 * bytes directly. protoFields does the parsing, and the other helpers filter its result by field
 * number. Nested messages are not parsed: they stay raw in bytes, and a test descends by passing
 * those bytes to a helper again.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"

namespace kestrow::clipboard::testing {

// One top-level field of a protocol-buffer message, as the tests look at it.
struct ProtoField {
  uint64_t number = 0;
  uint64_t wireType = 0;
  uint64_t varint = 0;  // wire type 0
  std::string bytes;    // wire types 1, 2 and 5: the value's bytes
};

// The message's fields in order, read with the clipboard reader's own primitives.
inline std::vector<ProtoField> protoFields(std::string_view message) {
  std::vector<ProtoField> fields;
  size_t at = 0;
  while (at < message.size()) {
    // The reader reports where the next value starts, so at moves only by what was consumed. A key
    // that can't be read records a test failure and returns the fields gathered so far.
    auto key = NotesClipboardReader::readVarint(message, at);
    if (!key) {
      ADD_FAILURE() << key.error().description();
      return fields;
    }
    // A key packs both values: 26 gives field number 3 (26 / 8) and wire type 2 (26 % 8).
    ProtoField field{.number = key->value / 8, .wireType = key->value % 8};
    at = key->next;
    if (field.wireType == 0) {
      auto value = NotesClipboardReader::readVarint(message, at);
      field.varint = value->value;
      at = value->next;
    } else if (field.wireType == 2) {
      auto value = NotesClipboardReader::readLengthDelimited(message, at);
      field.bytes = std::string(value->bytes);
      at = value->next;
    } else {
      const size_t width = field.wireType == 1 ? 8 : 4;
      field.bytes = std::string(message.substr(at, width));
      at += width;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

inline std::vector<uint64_t> fieldNumbers(std::string_view message) {
  std::vector<uint64_t> numbers;
  for (const auto& field : protoFields(message)) numbers.push_back(field.number);
  return numbers;
}

inline std::vector<ProtoField> fieldsNumbered(std::string_view message, uint64_t number) {
  std::vector<ProtoField> out;
  for (auto& field : protoFields(message)) {
    if (field.number == number) out.push_back(std::move(field));
  }
  return out;
}

inline ProtoField onlyField(std::string_view message, uint64_t number) {
  auto fields = fieldsNumbered(message, number);
  // A missing or repeated field fails the test without stopping it. The caller then gets an empty
  // field or the first match, so nested calls can go on.
  EXPECT_EQ(fields.size(), 1U) << "field " << number;
  return fields.empty() ? ProtoField{} : fields.front();
}

}  // namespace kestrow::clipboard::testing
