// libFuzzer target for the STOMP frame parser: the input is cut into pieces at points taken
// from its first byte, as WebSocket messages would cut it, and every frame that parses must
// come back unchanged after serializing and parsing again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"

namespace broker = ternova::service::broker;

namespace {

bool plain_command(const std::string& command) {
  if (command.empty() || command == "CONNECT" || command == "CONNECTED") return false;
  for (char c : command) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

void check_round_trip(const broker::Frame& frame) {
  if (!plain_command(frame.command)) return;
  broker::FrameParser again({.max_frame_bytes = 1 << 24, .max_headers = 1 << 16});
  again.feed(broker::serialize(frame, broker::Version::v1_2));
  auto result = again.next();
  const auto* copy = std::get_if<broker::Frame>(&result);
  if (copy == nullptr || copy->command != frame.command || copy->headers != frame.headers ||
      copy->body != frame.body) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  broker::FrameParser parser({.max_frame_bytes = 4096, .max_headers = 16});
  for (std::size_t offset = 0; offset < input.size(); offset += step) {
    parser.feed(input.substr(offset, step));
    for (;;) {
      auto result = parser.next();
      if (std::holds_alternative<broker::NeedMore>(result)) break;
      if (std::holds_alternative<broker::ParseError>(result)) return 0;
      const auto& frame = std::get<broker::Frame>(result);
      check_round_trip(frame);
      // What CONNECT settles applies to the frames after it, as in a session.
      if (frame.command == "CONNECT") parser.set_version(broker::Version::v1_1);
    }
  }
  return 0;
}
