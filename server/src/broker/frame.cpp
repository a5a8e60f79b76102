/*
 * Turns a byte stream into STOMP frames and frames back into bytes. feed() appends to buffer_, and
 * next() walks it by stage: a command line, header lines up to an empty one, then a body ended by
 * a NUL. Stage and position survive between calls, so a frame may arrive in pieces, and a caller
 * repeats next() until NeedMore to drain several that came together. The first error is kept and
 * ends the parser for good.
 */
#include "frame.h"

#include <charconv>

namespace ternova::service::broker {

namespace {

// Shared by the parser and serialize(), so both directions agree on which frames carry escapes.
bool escapes_headers(std::string_view command, Version version) {
  return version != Version::v1_0 && command != "CONNECT" && command != "CONNECTED";
}

// Turns a\cb into a:b. An unknown escape such as \t refuses the whole text instead of passing
// through.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'c':
        out.push_back(':');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

void append_escaped(std::string& out, std::string_view text, Version version) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case ':':
        out += "\\c";
        break;
      case '\r':
        // 1.1 has no escape for CR; there it stays a plain octet of the value.
        if (version == Version::v1_2)
          out += "\\r";
        else
          out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
}

// 1.0 has no escaping at all: a line break inside a value would end the header early.
void append_plain(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
}

}  // namespace

std::string_view version_text(Version version) {
  switch (version) {
    case Version::v1_0:
      return "1.0";
    case Version::v1_1:
      return "1.1";
    case Version::v1_2:
      return "1.2";
  }
  return "1.2";
}

const std::string* Frame::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

FrameParser::FrameParser(FrameLimits limits) : limits_(limits) {}

void FrameParser::feed(std::string_view bytes) {
  if (error_) return;
  // Consumed bytes are dropped here rather than in next(), so draining many small frames costs one
  // erase.
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    // scan_from_ is an index into buffer_ and has to move with it: with pos_ 10 and scan_from_ 14
    // it becomes 4. A value left behind by an earlier frame lies at or below pos_ and becomes 0
    // instead of wrapping around.
    scan_from_ = scan_from_ > pos_ ? scan_from_ - pos_ : 0;
    pos_ = 0;
  }
  buffer_.append(bytes);
}

// Leaves buffer_ and pos_ alone, since the next frame may already be buffered.
void FrameParser::reset_frame() {
  frame_ = Frame{};
  frame_bytes_ = 0;
  content_length_.reset();
  stage_ = Stage::command;
}

std::optional<ParseError> FrameParser::take_header_line(std::string_view line) {
  if (frame_.headers.size() == limits_.max_headers) {
    return ParseError{"too many headers (at most " + std::to_string(limits_.max_headers) + ")"};
  }
  // The first colon separates, so a:b:c gives the name a and the value b:c. Splitting comes before
  // unescaping; otherwise an escaped colon in a name would be taken for the separator. An empty
  // value is accepted, an empty name is not.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return ParseError{"malformed header line"};
  }
  const auto name = line.substr(0, colon);
  const auto value = line.substr(colon + 1);
  if (escapes_headers(frame_.command, version_)) {
    auto decoded_name = unescape(name);
    auto decoded_value = unescape(value);
    if (!decoded_name || !decoded_value) return ParseError{"invalid escape sequence in header"};
    frame_.headers.emplace_back(std::move(*decoded_name), std::move(*decoded_value));
  } else {
    frame_.headers.emplace_back(std::string(name), std::string(value));
  }
  return std::nullopt;
}

ParseResult FrameParser::next() {
  const auto fail = [this](std::string message) -> ParseResult {
    error_ = ParseError{std::move(message)};
    return *error_;
  };
  const auto too_large = [this, &fail]() {
    return fail("frame too large (at most " + std::to_string(limits_.max_frame_bytes) + " bytes)");
  };
  if (error_) return *error_;

  for (;;) {
    const std::size_t size = buffer_.size();
    if (stage_ == Stage::body) {
      if (content_length_) {
        const std::size_t length = *content_length_;
        // The extra byte is the terminating NUL: a content-length of 5 waits for 6 bytes. NULs
        // inside the counted body are plain data.
        if (size - pos_ < length + 1) return NeedMore{};
        if (buffer_[pos_ + length] != '\0')
          return fail("frame body longer than its content-length");
        frame_.body.assign(buffer_, pos_, length);
        pos_ += length + 1;
      } else {
        const auto nul = buffer_.find('\0', scan_from_);
        if (nul == std::string::npos) {
          // The next call searches only the bytes that arrive later, not the whole body again.
          scan_from_ = size;
          // Checked while still waiting, so a body that never ends cannot grow the buffer without
          // limit; the 1 stands for the NUL to come.
          if (frame_bytes_ + (size - pos_) + 1 > limits_.max_frame_bytes) return too_large();
          return NeedMore{};
        }
        if (frame_bytes_ + (nul - pos_) + 1 > limits_.max_frame_bytes) return too_large();
        frame_.body.assign(buffer_, pos_, nul - pos_);
        pos_ = nul + 1;
      }
      Frame done = std::move(frame_);
      reset_frame();
      return done;
    }

    if (stage_ == Stage::command) {
      // Line feeds (optionally after a carriage return) between frames are heart-beats.
      while (pos_ < size && (buffer_[pos_] == '\n' || buffer_[pos_] == '\r')) {
        if (buffer_[pos_] == '\n') {
          ++pos_;
          continue;
        }
        // A carriage return at the end of the buffer cannot be judged yet. It stays unconsumed,
        // and the next call sees it together with what follows.
        if (pos_ + 1 == size) return NeedMore{};
        if (buffer_[pos_ + 1] != '\n') return fail("carriage return without line feed");
        pos_ += 2;
      }
    }

    const auto newline = buffer_.find('\n', pos_);
    if (newline == std::string::npos) {
      // An unfinished line is not consumed, but its bytes already count towards the limit.
      if (frame_bytes_ + (size - pos_) > limits_.max_frame_bytes) return too_large();
      return NeedMore{};
    }
    const std::size_t line_bytes = newline + 1 - pos_;
    if (frame_bytes_ + line_bytes > limits_.max_frame_bytes) return too_large();
    // A view into buffer_, valid because buffer_ changes only in feed(). Dropping a trailing
    // carriage return lets both line endings through.
    std::string_view line(buffer_.data() + pos_, newline - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    frame_bytes_ += line_bytes;
    pos_ = newline + 1;

    if (stage_ == Stage::command) {
      // Not empty here, since the loop above has skipped blank lines.
      frame_.command.assign(line);
      stage_ = Stage::headers;
      continue;
    }
    if (!line.empty()) {
      if (auto error = take_header_line(line)) return fail(std::move(error->message));
      continue;
    }

    stage_ = Stage::body;
    scan_from_ = pos_;
    if (const auto* length_text = frame_.header("content-length")) {
      std::size_t length = 0;
      const auto* first = length_text->data();
      const auto* last = first + length_text->size();
      const auto [end, ec] = std::from_chars(first, last, length);
      // A number too big for size_t is reported as too large; an empty value, -5 or 12x is
      // invalid, because the whole text must be digits.
      if (ec == std::errc::result_out_of_range) return too_large();
      if (ec != std::errc{} || end != last) return fail("invalid content-length");
      if (length + 1 > limits_.max_frame_bytes - frame_bytes_) return too_large();
      content_length_ = length;
    }
  }
}

// Adds no content-length itself: for a body that contains a NUL the caller must have set that
// header, or FrameParser ends the body at the first NUL.
std::string serialize(const Frame& frame, Version version) {
  std::string out;
  out.reserve(frame.command.size() + frame.body.size() + 64 * (frame.headers.size() + 1));
  out += frame.command;
  out.push_back('\n');
  const bool escape = escapes_headers(frame.command, version);
  for (const auto& [name, value] : frame.headers) {
    if (version == Version::v1_0) {
      append_plain(out, name);
      out.push_back(':');
      append_plain(out, value);
    } else if (escape) {
      append_escaped(out, name, version);
      out.push_back(':');
      append_escaped(out, value, version);
    } else {
      // CONNECT and CONNECTED go out raw, matching the parser, which does not unescape them.
      out += name;
      out.push_back(':');
      out += value;
    }
    out.push_back('\n');
  }
  // The empty line ends the headers and is needed even when there are none.
  out.push_back('\n');
  out += frame.body;
  out.push_back('\0');
  return out;
}

}  // namespace ternova::service::broker
