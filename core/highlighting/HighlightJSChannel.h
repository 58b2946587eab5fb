#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::highlighting {

// The messages the highlight.js host and its worker process exchange over a socket. A message is
// a short list of byte strings (a command and its arguments, or a status and its results),
// written as a 32-bit little-endian field count followed by each field's 32-bit little-endian
// length and bytes.
using ChannelMessage = std::vector<std::string>;

enum class ChannelStatus {
  ok,
  // The deadline passed before the whole message was through.
  timedOut,
  // The peer closed its end (or the socket failed).
  closed,
  // The bytes read are no message: too many fields, or a field longer than the limit.
  malformed,
};

struct ChannelRead {
  ChannelStatus status = ChannelStatus::closed;
  ChannelMessage message;
};

// Absent: wait as long as it takes.
using ChannelDeadline = std::optional<std::chrono::steady_clock::time_point>;

inline constexpr size_t channelMaximumFields = 8;
inline constexpr size_t channelMaximumFieldBytes = size_t{256} << 20;

[[nodiscard]] std::string encodeChannelMessage(const ChannelMessage& message);

// Writes the whole message to `fd` (a socket; writing to a closed peer gives `closed`, never
// SIGPIPE).
[[nodiscard]] ChannelStatus writeChannelMessage(int fd, const ChannelMessage& message,
                                                ChannelDeadline deadline);

// Reads one whole message from `fd`.
[[nodiscard]] ChannelRead readChannelMessage(int fd, ChannelDeadline deadline);

}  // namespace kestrow::highlighting
