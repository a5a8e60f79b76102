/*
 * Pins down how STOMP frames are read from and written to bytes. Most tests push text through
 * parse, which feeds a parser piece by piece and gathers frames until the input ends or an error
 * stops it, then compare the result with a table of cases. The limits and the protocol version are
 * set before the first byte goes in. The serializer is checked both by parsing its output again
 * and against exact bytes.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ternova::service::broker {
namespace {

using namespace std::string_literals;

// Frames completed before an error are kept beside it. With no error set, the parser consumed
// every piece and ended up asking for more.
struct Parsed {
  std::vector<Frame> frames;
  std::optional<std::string> error;
};

// Feeds the pieces one after another, collecting everything the parser yields.
Parsed parse(const std::vector<std::string>& pieces, FrameLimits limits = {},
             Version version = Version::v1_2) {
  FrameParser parser(limits);
  parser.set_version(version);
  Parsed out;
  for (const auto& piece : pieces) {
    parser.feed(piece);
    // One piece can complete several frames, so the parser is drained until it needs more bytes
    // before the next piece goes in.
    for (;;) {
      auto result = parser.next();
      if (std::holds_alternative<NeedMore>(result)) break;
      if (auto* error = std::get_if<ParseError>(&result)) {
        out.error = error->message;
        return out;
      }
      out.frames.push_back(std::get<Frame>(std::move(result)));
    }
  }
  return out;
}

std::vector<std::string> bytewise(const std::string& text) {
  std::vector<std::string> out;
  // Builds a string of one character from a count and a char, which also works for the NUL that
  // ends a frame.
  for (char c : text) out.emplace_back(1, c);
  return out;
}

TEST(FrameParser, SameFramesHoweverTheBytesArrive) {
  // The s suffix keeps the embedded NULs, where a plain C string would end at the first. The last
  // body is five bytes, a NUL b LF c, so only content-length tells the inner NUL from the one that
  // ends the frame.
  const std::string stream =
      "\n\r\nCONNECT\naccept-version:1.2\nheart-beat:10000,10000\n\n\0"s
      "\nSUBSCRIBE\r\nid:sub-0\r\ndestination:/topic/x\r\n\r\n\0"s
      "\n\n"
      "SEND\ndestination:/q\ncontent-length:5\n\na\0b\nc\0"s;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases{
      {"batched in one message", {stream}},
      {"split byte by byte", bytewise(stream)},
      {"split inside the CRLF and the content-length body",
       {stream.substr(0, 60), stream.substr(60, 1), stream.substr(61, 51), stream.substr(112)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.pieces);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    // Fatal on a mismatch, because the checks below index all three frames.
    ASSERT_EQ(parsed.frames.size(), 3u);
    EXPECT_EQ(parsed.frames[0].command, "CONNECT");
    EXPECT_EQ(*parsed.frames[0].header("heart-beat"), "10000,10000");
    EXPECT_EQ(parsed.frames[1].command, "SUBSCRIBE");
    EXPECT_EQ(*parsed.frames[1].header("id"), "sub-0");
    EXPECT_EQ(*parsed.frames[1].header("destination"), "/topic/x");
    EXPECT_EQ(parsed.frames[2].body, "a\0b\nc"s);
  }
}

TEST(FrameParser, HeaderEscapesDependOnVersionAndCommand) {
  struct Case {
    Version version;
    std::string frame;
    std::string expected_value;
  };
  const std::vector<Case> cases{
      {Version::v1_2, "SUBSCRIBE\nk:a\\cb\\nc\\\\d\\re\n\n\0"s, "a:b\nc\\d\re"},
      {Version::v1_1, "SUBSCRIBE\nk:a\\cb\\\\\n\n\0"s, "a:b\\"},
      {Version::v1_0, "SUBSCRIBE\nk:a\\cb\n\n\0"s, "a\\cb"},
      {Version::v1_2, "CONNECT\nk:Bearer a\\b:c\n\n\0"s, "Bearer a\\b:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto parsed = parse({c.frame}, {}, c.version);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    ASSERT_EQ(parsed.frames.size(), 1u);
    EXPECT_EQ(*parsed.frames[0].header("k"), c.expected_value);
  }
}

TEST(FrameParser, FirstOfRepeatedHeadersWins) {
  const auto parsed = parse({"MESSAGE\nfoo:World\nfoo:Hello\n\n\0"s});
  ASSERT_EQ(parsed.frames.size(), 1u);
  EXPECT_EQ(*parsed.frames[0].header("foo"), "World");
}

TEST(FrameParser, RejectsMalformedAndOversizeFrames) {
  const FrameLimits limits{.max_frame_bytes = 64, .max_headers = 3};
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    const char* error_part;
  };
  // The split cases stay under 64 bytes with their first piece and pass it with the second: 40
  // then 80 bytes for the command line, 46 then 86 for the body. A content-length of 1000 fails
  // before any body arrives, and one too big for an integer counts as too large rather than as not
  // a number.
  const std::vector<Case> cases{
      {"undefined escape", {"SEND\nk:\\t\n\n\0"s}, "escape"},
      {"escape cut at the end", {"SEND\nk:a\\\n\n\0"s}, "escape"},
      {"header without colon", {"SEND\nnocolon\n\n\0"s}, "malformed"},
      {"empty header name", {"SEND\n:v\n\n\0"s}, "malformed"},
      {"lone carriage return between frames", {"\rSEND\n\n\0"s}, "carriage return"},
      {"content-length not a number", {"SEND\ncontent-length:5x\n\nabcde\0"s}, "content-length"},
      {"negative content-length", {"SEND\ncontent-length:-1\n\n\0"s}, "content-length"},
      {"body longer than content-length", {"SEND\ncontent-length:2\n\nabc\0"s}, "content-length"},
      {"content-length past the limit", {"SEND\ncontent-length:1000\n\n"s}, "too large"},
      {"content-length overflowing",
       {"SEND\ncontent-length:99999999999999999999999\n\n"s},
       "too large"},
      {"endless command line", {std::string(40, 'A'), std::string(40, 'A')}, "too large"},
      {"endless body without NUL",
       {"SEND\n\n"s + std::string(40, 'x'), std::string(40, 'x')},
       "too large"},
      {"too many headers", {"SEND\na:1\nb:2\nc:3\nd:4\n\n\0"s}, "too many headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.pieces, limits);
    ASSERT_TRUE(parsed.error);
    // Matches only a part of the message, so the wording around it may change.
    EXPECT_NE(parsed.error->find(c.error_part), std::string::npos) << *parsed.error;
  }
}

TEST(FrameParser, FrameExactlyAtTheLimitPassesAndErrorsStick) {
  // Six bytes for the command and blank line, 57 of body and the closing NUL: the limit counts the
  // terminator too.
  const std::string frame = "SEND\n\n"s + std::string(57, 'x') + "\0"s;  // 64 bytes in all
  ASSERT_EQ(frame.size(), 64u);
  EXPECT_EQ(parse({frame}, {.max_frame_bytes = 64}).frames.size(), 1u);
  EXPECT_TRUE(parse({frame}, {.max_frame_bytes = 63}).error);

  FrameParser parser;
  parser.feed("SEND\n\\bad\n\n\0"s);
  // A valid frame after the bad one must not revive the parser, since the stream's framing is lost
  // once a frame is malformed.
  parser.feed("SEND\n\n\0"s);
  EXPECT_TRUE(std::holds_alternative<ParseError>(parser.next()));
  EXPECT_TRUE(std::holds_alternative<ParseError>(parser.next()));
}

TEST(FrameSerializer, RoundTripsThroughTheParser) {
  // Holds a colon, a line break and a backslash, the characters that need escaping, and a NUL in
  // the body that content-length has to cover.
  const Frame message{
      "MESSAGE",
      {{"destination", "/topic/a:b"}, {"note", "line\nbreak\\back"}, {"content-length", "3"}},
      "a\0b"s};
  for (const auto version : {Version::v1_1, Version::v1_2}) {
    const auto parsed = parse({serialize(message, version)}, {}, version);
    ASSERT_EQ(parsed.frames.size(), 1u);
    EXPECT_EQ(parsed.frames[0].headers, message.headers);
    EXPECT_EQ(parsed.frames[0].body, message.body);
  }
  EXPECT_EQ(
      serialize(message, Version::v1_2),
      "MESSAGE\ndestination:/topic/a\\cb\nnote:line\\nbreak\\\\back\ncontent-length:3\n\na\0b\0"s);
  // CONNECTED is never escaped; 1.0 cannot escape, so line breaks become spaces there.
  EXPECT_EQ(serialize(Frame{"CONNECTED", {{"server", "a:b"}}, {}}, Version::v1_2),
            "CONNECTED\nserver:a:b\n\n\0"s);
  // The colon stays as it is at 1.0, since a reader splits a header at its first colon.
  EXPECT_EQ(serialize(Frame{"ERROR", {{"message", "a\nb:c"}}, {}}, Version::v1_0),
            "ERROR\nmessage:a b:c\n\n\0"s);
}

}  // namespace
}  // namespace ternova::service::broker
