/*
 * Checks how request paths map to entries of a bundle table, and which content type and bytes come
 * back. Two tests read the table from bundle::embedded(); the second of them also walks the
 * directory named by TERNOVA_TEST_PORTAL_DIR, so both must come from the same portal build. The
 * other two use inputs made in the test: byte samples given straight to content_type, and tiny
 * tables that drive lookup into its empty result.
 */
#include "bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bundle = ternova::shell::bundle;

namespace {

// Binary mode and stream-buffer iterators keep every byte, whitespace included. A file that cannot
// be opened yields an empty string rather than an error, so it shows up as a mismatch at the
// comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Bundle, ResolvesRequestPathsOfTheRealBundle) {
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  // Paths with no entry of their own expect /index.html instead of an empty result. "/robots" is
  // one of them: the .txt entry is not guessed from the bare name. Percent escapes are decoded
  // before matching, with either case of hex digit, so %2D and %2d both give "-".
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/login", "/login/index.html", "text/html"},
      {"/login/", "/login/index.html", "text/html"},
      // Only one trailing slash is removed.
      {"/login//", "/index.html", "text/html"},
      {"/records/new", "/records/new/index.html", "text/html"},
      {"/records/3f2a9c/edit", "/index.html", "text/html"},
      {"/customers/17", "/index.html", "text/html"},
      {"/robots", "/index.html", "text/html"},
      {"/robots.txt", "/robots.txt", "text/plain"},
      {"/user%2Dsettings", "/user-settings/index.html", "text/html"},
      {"/user%2dsettings/", "/user-settings/index.html", "text/html"},
      {"/%FF%FE", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/404.html", "/404.html", "text/html"},
      {"/200.html", "/200.html", "text/html"},
      {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"/favicon.png", "/favicon.png", "image/png"},
      {"/login-pets.png", "/login-pets.png", "image/png"},
      {"/firebase-messaging-sw.js", "/firebase-messaging-sw.js", "text/javascript"},
      {"/../../etc/passwd", "/index.html", "text/html"},
  };
  const auto& table = bundle::embedded();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("request \"") + c.request + "\"");
    const auto asset = bundle::lookup(table, c.request);
    // Stops the test at the first unresolved row, because the next lines dereference the result.
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.type);
  }
  // Dereferenced without a check here and below: the loop has already asserted that both paths
  // resolve, so their rows must stay in the table.
  const auto robots = bundle::lookup(table, "/robots.txt");
  EXPECT_NE(robots->bytes.find("Disallow: /"), std::string::npos);
  const auto not_found_page = bundle::lookup(table, "/404.html");
  EXPECT_NE(not_found_page->bytes.find("<title>Ternova</title>"), std::string::npos);
}

// Every stored entry decompresses to exactly the file the portal build wrote, and is typed
// by its kind.
TEST(Bundle, EntriesMatchThePortalBuildAndAreTypedByKind) {
  const std::filesystem::path portal = TERNOVA_TEST_PORTAL_DIR;
  const auto& table = bundle::embedded();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(portal)) {
    if (item.is_regular_file()) ++files;
  }
  // The loop below goes only from entries to files; the equal count is what exposes a portal file
  // that was not embedded.
  EXPECT_EQ(table.entries().size(), files);

  // Matching is by suffix, so order does not matter: a name ending in .woff2 does not end in
  // .woff. A new kind of file in the portal needs a row here.
  const std::pair<const char*, const char*> kinds[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "application/font-woff"},
      {".woff", "application/font-woff"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
  };
  for (const auto& entry : table.entries()) {
    const std::string key(entry.key);
    SCOPED_TRACE(key);
    const auto asset = bundle::lookup(table, key);
    ASSERT_TRUE(asset.has_value());
    // A stored key used as a request must find itself, not the /index.html fallback.
    EXPECT_EQ(asset->key, key);
    // The leading slash is dropped because joining a path with an absolute one discards the left
    // side, which would lose the portal directory.
    EXPECT_EQ(asset->bytes, read_file(portal / key.substr(1)));
    bool known = false;
    for (const auto& [extension, type] : kinds) {
      if (key.ends_with(extension)) {
        EXPECT_EQ(asset->content_type, type);
        known = true;
        break;
      }
    }
    EXPECT_TRUE(known) << "no expected type for this kind of file";
  }
}

TEST(Bundle, ContentTypeLooksAtLeadingBytesBeforeTheExtension) {
  using namespace std::string_literals;
  struct Case {
    const char* path;
    // Held as std::string with "s" literals because samples contain zero bytes: "wOF2\x00\x01"s
    // keeps all six, while a C string would end after four.
    std::string bytes;
    const char* type;
  };
  // Where the two disagree, the bytes win: icon bytes under a .png name are typed as an icon, and
  // HTML after a byte order mark and spaces beats .js.
  const Case cases[] = {
      {"/a.bin", "\x89PNG\r\n\x1A\n...."s, "image/png"},
      {"/icon.png", "\x00\x00\x01\x00\x01\x00"s, "image/vnd.microsoft.icon"},
      {"/f.woff2", "wOF2\x00\x01"s, "application/font-woff"},
      {"/f.woff", "wOFF\x00\x01"s, "application/font-woff"},
      {"/page.js", "\xEF\xBB\xBF  <!DOCTYPE html><html>"s, "text/html"},
      {"/page", "<html lang=vi>"s, "text/html"},
      // An SVG is never sniffed, whatever it starts with.
      {"/logo.svg", "\x89PNG\r\n\x1A\n"s, "image/svg+xml"},
      {"/LOGO.SVG", "<svg/>"s, "image/svg+xml"},
      // Plain text falls back to the extension.
      {"/notes.txt", "<p>hello</p>"s, "text/plain"},
      {"/main.mjs", "export {}"s, "text/javascript"},
      {"/theme.less", "a{}"s, "text/css"},
      {"/theme.styl", "a"s, "text/css"},
      {"/data.json", "{}"s, "application/json"},
      {"/table.csv", "a,b"s, "text/csv"},
      {"/blob.bin", "xyz"s, "application/octet-stream"},
      {"/no-extension", "xyz"s, "application/octet-stream"},
      {"/archive.v1/file", "xyz"s, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(bundle::content_type(c.path, c.bytes), c.type);
  }
}

TEST(Bundle, DamagedEntryIsNotServed) {
  const bundle::Entry damaged[] = {{"/index.html", "not a brotli stream", 64}};
  const bundle::Table table{damaged};
  // "/" leads to the /index.html entry, whose bytes do not decode, so the lookup must come back
  // empty instead of passing on the stored bytes.
  EXPECT_FALSE(bundle::lookup(table, "/").has_value());
  // With no entries, the /index.html fallback is missing too.
  const bundle::Table empty{std::span<const bundle::Entry>{}};
  EXPECT_FALSE(bundle::lookup(empty, "/login").has_value());
}

}  // namespace
