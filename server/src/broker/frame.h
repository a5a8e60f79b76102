#pragma once

// STOMP frames: an incremental parser for bytes as they arrive (frames may be split across
// or batched within WebSocket messages) and a serializer. Pure: no I/O, no clocks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ternova::service::broker {

enum class Version { v1_0, v1_1, v1_2 };

std::string_view version_text(Version version);

struct Frame {
  std::string command;
  // In arrival order; repeated names are kept, and header() answers the first, as STOMP
  // says the first occurrence wins.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

struct FrameLimits {
  // Command, headers, body and the terminating NUL of one frame.
  std::size_t max_frame_bytes = 64 * 1024;
  std::size_t max_headers = 32;
};

// The parser needs more bytes before it can say anything.
struct NeedMore {};

// The stream is unusable from here on: the connection has to be ended with an ERROR frame.
struct ParseError {
  std::string message;
};

using ParseResult = std::variant<NeedMore, Frame, ParseError>;

class FrameParser {
 public:
  explicit FrameParser(FrameLimits limits = {});

  // Header escaping applies from 1.1 on, never to CONNECT and CONNECTED frames. Changing
  // it affects frames not yet returned by next().
  void set_version(Version version) { version_ = version; }

  void feed(std::string_view bytes);

  // Returns the next complete frame, NeedMore, or the error that ended the stream (again on
  // every later call). End-of-line heart-beats between frames are consumed silently.
  ParseResult next();

 private:
  enum class Stage { command, headers, body };

  std::optional<ParseError> take_header_line(std::string_view line);
  void reset_frame();

  FrameLimits limits_;
  Version version_ = Version::v1_2;
  std::string buffer_;
  std::size_t pos_ = 0;          // first unconsumed byte of buffer_
  std::size_t frame_bytes_ = 0;  // bytes of the current frame consumed so far
  std::size_t scan_from_ = 0;    // where the search for the body's NUL goes on
  Stage stage_ = Stage::command;
  Frame frame_;
  std::optional<std::size_t> content_length_;
  std::optional<ParseError> error_;
};

// Encodes a frame for the given version: header escaping from 1.1 (except CONNECTED), the
// body as it is, then the NUL.
std::string serialize(const Frame& frame, Version version);

}  // namespace ternova::service::broker
