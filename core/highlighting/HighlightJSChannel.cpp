/*
 * Moves length-prefixed messages across a file descriptor under one absolute deadline. Writing
 * checks the limits, encodes the whole message into one buffer and sends it; reading takes the
 * count, then each length and its bytes. Both directions loop over poll and partial transfers, and
 * all steps of a message share the deadline. After a failure part-way, the stream may stand in the
 * middle of a message.
 */
#include "core/highlighting/HighlightJSChannel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow::highlighting {

namespace {

using Clock = std::chrono::steady_clock;

// Low byte first, whatever the machine's byte order: 300 (0x012C) becomes 2C 01 00 00.
void appendUint32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

uint32_t readUint32(const char* bytes) {
  uint32_t value = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Waits until `fd` is ready for `events` or the deadline passes.
ChannelStatus waitReady(int fd, short events, ChannelDeadline deadline) {
  while (true) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so that 0.3 ms left still waits 1 ms; rounded down it would be 0 and count as
      // timed out too early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return ChannelStatus::timedOut;
      timeout = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
    }
    pollfd descriptor{.fd = fd, .events = events, .revents = 0};
    const int ready = ::poll(&descriptor, 1, timeout);
    // A hang-up or socket error also counts as ready; the send or read that follows reports it.
    if (ready > 0) return ChannelStatus::ok;
    if (ready == 0) continue;  // the loop re-checks the deadline
    if (errno != EINTR) return ChannelStatus::closed;
  }
}

ChannelStatus writeAll(int fd, const std::string& bytes, ChannelDeadline deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (const auto status = waitReady(fd, POLLOUT, deadline); status != ChannelStatus::ok) {
      return status;
    }
    // MSG_DONTWAIT makes a full buffer give EAGAIN, which leads back to poll and its deadline,
    // where a blocking send could outlast it.
    ssize_t written =
        ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A descriptor that is no socket, such as a pipe, takes a plain write.
    if (written < 0 && errno == ENOTSOCK) {
      written = ::write(fd, bytes.data() + done, bytes.size() - done);
    }
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return ChannelStatus::closed;
    }
    done += static_cast<size_t>(written);
  }
  return ChannelStatus::ok;
}

// A count of 0 returns ok without touching `fd`, which is how an empty field is read.
ChannelStatus readExactly(int fd, char* into, size_t count, ChannelDeadline deadline) {
  size_t done = 0;
  while (done < count) {
    if (const auto status = waitReady(fd, POLLIN, deadline); status != ChannelStatus::ok) {
      return status;
    }
    const ssize_t got = ::read(fd, into + done, count - done);
    if (got == 0) return ChannelStatus::closed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return ChannelStatus::closed;
    }
    done += static_cast<size_t>(got);
  }
  return ChannelStatus::ok;
}

}  // namespace

std::string encodeChannelMessage(const ChannelMessage& message) {
  // The count plus a length per field: {"ok"} takes 4 + 4 + 2 = 10 bytes.
  size_t size = 4;
  for (const auto& field : message) size += 4 + field.size();
  std::string out;
  out.reserve(size);
  appendUint32(out, static_cast<uint32_t>(message.size()));
  for (const auto& field : message) {
    appendUint32(out, static_cast<uint32_t>(field.size()));
    out += field;
  }
  return out;
}

ChannelStatus writeChannelMessage(int fd, const ChannelMessage& message, ChannelDeadline deadline) {
  // Checked before the first byte goes out, so a refused message leaves the stream untouched.
  if (message.size() > channelMaximumFields) return ChannelStatus::malformed;
  for (const auto& field : message) {
    if (field.size() > channelMaximumFieldBytes) return ChannelStatus::malformed;
  }
  return writeAll(fd, encodeChannelMessage(message), deadline);
}

ChannelRead readChannelMessage(int fd, ChannelDeadline deadline) {
  char header[4];
  if (const auto status = readExactly(fd, header, 4, deadline); status != ChannelStatus::ok) {
    return {.status = status};
  }
  const uint32_t count = readUint32(header);
  if (count > channelMaximumFields) return {.status = ChannelStatus::malformed};
  ChannelRead result{.status = ChannelStatus::ok};
  result.message.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (const auto status = readExactly(fd, header, 4, deadline); status != ChannelStatus::ok) {
      return {.status = status};
    }
    const uint32_t length = readUint32(header);
    // Checked before the allocation, since the length comes from the peer.
    if (length > channelMaximumFieldBytes) return {.status = ChannelStatus::malformed};
    std::string field(length, '\0');
    if (const auto status = readExactly(fd, field.data(), length, deadline);
        status != ChannelStatus::ok) {
      return {.status = status};
    }
    result.message.push_back(std::move(field));
  }
  return result;
}

}  // namespace kestrow::highlighting
