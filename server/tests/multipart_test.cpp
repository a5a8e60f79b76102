/*
 * Feeds find_form_file with whole request bodies and sniff_image with raw bytes, with no server
 * running. The first must cut the part named file out of a multipart body; the second must name an
 * image type from the data alone. Both signal refusal with an empty result, which the tables check
 * while printing the failing case.
 */
#include <gtest/gtest.h>

#include "http/multipart.h"

namespace ternova::service::http {
namespace {

TEST(Multipart, FindsTheFilePartAmongOthers) {
  // Text before the first delimiter, another field ahead of the file, a lower-case header name,
  // escaped quotes and a data line that lacks just the delimiter's final x must not mislead the
  // parser.
  const std::string body =
      "preamble\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--AaB03x\r\ncontent-disposition: form-data; filename=\"a \\\"b\\\".png\"; name=\"file\"\r\n"
      "Content-Type: image/png\r\n\r\nline1\r\n--AaB03 not yet\r\nline2\r\n--AaB03x--\r\n";
  auto file = find_form_file("multipart/form-data; boundary=\"AaB03x\"", body);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename, "a \"b\".png");
  EXPECT_EQ(file->content_type, "image/png");
  // The line break before the closing delimiter belongs to the delimiter, so the data ends at
  // line2.
  EXPECT_EQ(file->data, "line1\r\n--AaB03 not yet\r\nline2");
}

TEST(Multipart, RefusesWhatItCannotRead) {
  // Left unterminated on purpose: the first two cases close it properly, so their content type is
  // what gets them refused.
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\ndata";
  struct Case {
    const char* name;
    std::string content_type, body;
  } cases[] = {
      {"not multipart", "application/json", part + "\r\n--b--"},
      {"no boundary", "multipart/form-data", part + "\r\n--b--"},
      {"unterminated part", "multipart/form-data; boundary=b", part},
      {"headers never end", "multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=\"file\""},
      {"only other fields", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--b--\r\n"},
      {"empty body", "multipart/form-data; boundary=b", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(find_form_file(c.content_type, c.body)) << c.name;
}

TEST(Sniff, RecognisesImagesByLeadingBytesOnly) {
  struct Case {
    // A std::string with explicit lengths keeps the zero bytes of the RIFF entries: 4 + 4 + 8 =
    // 16.
    std::string data;
    const char* mime;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "image/png"},
      {"\xFF\xD8\xFF\xE0 jfif", "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\0\0\0WAVE", 12), nullptr},
      {"%PDF-1.4", nullptr},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr},
      {"\x89PN", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto type = sniff_image(c.data);
    if (c.mime) {
      ASSERT_TRUE(type) << c.mime;
      EXPECT_STREQ(type->mime, c.mime);
    } else {
      EXPECT_FALSE(type) << c.data;
    }
  }
}

}  // namespace
}  // namespace ternova::service::http
