/*
 * Checks the encoding and PKCE helpers of the sign-in flow with fixed pairs of input and output,
 * without a server or a browser. Only the random tokens have no fixed answer; they are tested by
 * length, alphabet and the absence of repeats. Two query readers are covered with different
 * strictness: decode_form keeps a broken escape as text, while redirect_query rejects the whole
 * target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "oauth/encoding.h"
#include "oauth/pkce.h"

namespace ternova::shell::oauth {
namespace {

// Padding with = is refused as well. An empty text passes, so callers check the length separately.
bool is_base64url(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
  // Text is escaped byte by byte with uppercase hex, so one Vietnamese letter can become three
  // escapes. The last input needs its explicit length, because the NUL byte would otherwise end it
  // at once.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"openid email profile", "openid%20email%20profile"},
      {"http://127.0.0.1:5173", "http%3A%2F%2F127.0.0.1%3A5173"},
      {"a+b/c?d=e&f#g%", "a%2Bb%2Fc%3Fd%3De%26f%23g%25"},
      {"Tiếng Việt", "Ti%E1%BA%BFng%20Vi%E1%BB%87t"},
      {std::string("\x00\xff", 2), "%00%FF"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(url_encode(text), encoded) << text;
}

TEST(Base64Url, UsesUrlAlphabetWithoutPadding) {
  // The inputs cover each remainder of the length by 3: one byte gives 2 characters, two give 3
  // and three give 4. The bytes FB FF split into 62, 63 and 60, which are -, _ and 8, so they
  // reach both characters that differ from plain Base64.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "-_8"},
      {"\xff\xff\xfe", "___-"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(base64url_encode(bytes), encoded) << encoded;
}

TEST(RandomToken, StateAndVerifierHaveTheirLengthsAndAlphabet) {
  for (const auto& [bytes, length] : {std::pair{16, 22}, std::pair{64, 86}}) {
    std::set<std::string> seen;
    for (int draw = 0; draw < 20; ++draw) {
      const Result<std::string> token = random_token(bytes);
      ASSERT_TRUE(token.ok());
      EXPECT_EQ(token.value().size(), static_cast<std::size_t>(length));
      EXPECT_TRUE(is_base64url(token.value())) << token.value();
      seen.insert(token.value());
    }
    // With at least 128 random bits per token, a repeat within 20 draws points to a broken source
    // and not to chance.
    EXPECT_EQ(seen.size(), 20u) << "random tokens repeat";
  }
}

TEST(CodeChallenge, IsBase64UrlOfSha256OfTheVerifier) {
  // Known pair from RFC 7636, appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(DecodeForm, DecodesEscapesAndLetTheLastValueWin) {
  // A name without = gets an empty value, and the empty piece between the two & adds no field,
  // which leaves a, b, flag, e and bad.
  const auto fields = decode_form("a=1&b=x+y%2Bz&a=2&flag&&e=%3Cb%3E&bad=%FF%zz");
  EXPECT_EQ(fields.at("a"), "2");
  EXPECT_EQ(fields.at("b"), "x y+z");
  EXPECT_EQ(fields.at("flag"), "");
  EXPECT_EQ(fields.at("e"), "<b>");
  EXPECT_EQ(fields.at("bad"), "\xEF\xBF\xBD%zz");  // invalid UTF-8 replaced, stray % kept
  EXPECT_EQ(fields.size(), 5u);
}

// The query comes back still encoded, without path and fragment; a target with no query is valid
// and gives an empty one. A broken or cut-off escape, a control byte, or a start other than / or ?
// is an error.
TEST(RedirectQuery, AcceptsOriginFormTargetsAndRejectsBrokenOnes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/?code=1&state=2", "code=1&state=2"},
      {"/callback?code=1#frag", "code=1"},
      {"/", ""},
      {"/favicon.ico", ""},
      {"?x=1", "x=1"},
      {"/?code=%zz", std::nullopt},
      {"/?code=%4", std::nullopt},
      {"*", std::nullopt},
      {"@evil.example/?code=1", std::nullopt},
      {"/?code=\x7f", std::nullopt},
  };
  for (const auto& [target, query] : cases) {
    const Result<std::string> parsed = redirect_query(target);
    // Has to stop the test on a mismatch, since the branches below read the value or the error
    // according to what the row expects.
    ASSERT_EQ(parsed.ok(), query.has_value()) << target;
    if (query) {
      EXPECT_EQ(parsed.value(), *query) << target;
    } else {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(ToValidUtf8, ReplacesOnlyInvalidSequences) {
  EXPECT_EQ(to_valid_utf8("Đăng nhập"), "Đăng nhập");
  // Each invalid byte gets its own replacement, so C0 AF becomes two. The literal is split because
  // a b directly after \xAF would be read as another hex digit.
  EXPECT_EQ(to_valid_utf8("a\xC0\xAF"
                          "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");                                                                    // overlong
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x90\xB6"), "\xF0\x9F\x90\xB6");
  EXPECT_EQ(to_valid_utf8("x\xE1\xBA"), "x\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

}  // namespace
}  // namespace ternova::shell::oauth
