#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ternova::shell::bundle {

/// One stored file of the portal: its path within the bundle ("/index.html") and its bytes
/// as a single Brotli stream.
struct Entry {
  std::string_view key;
  std::string_view compressed;
  std::size_t plain_size;
};

/// An immutable table of entries sorted by key.
class Table {
 public:
  explicit constexpr Table(std::span<const Entry> entries) : entries_(entries) {}

  [[nodiscard]] const Entry* find(std::string_view key) const;
  [[nodiscard]] std::span<const Entry> entries() const { return entries_; }

 private:
  std::span<const Entry> entries_;
};

/// The table generated from the portal's build output and compiled into the executable.
const Table& embedded();

/// What the app origin answers for one request path.
struct Asset {
  std::string key;
  std::string content_type;
  std::string bytes;
};

/// Content type of a reply: leading signature first, then the extension of `path`.
std::string content_type(std::string_view path, std::string_view bytes);

/// Resolves, decompresses and types one request; nothing when no entry answers it.
std::optional<Asset> lookup(const Table& table, std::string_view request_path);

}  // namespace ternova::shell::bundle
