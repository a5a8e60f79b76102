/*
 * Loads the service's long-lived keys from disk and creates the missing ones. Both loaders try
 * read_file() first; failing that they generate a key, store it through write_private_file() and
 * return it, so the next start reads the same one back.
 */
#include "auth/keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ternova::service::auth {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Written to a temporary name and renamed, so a crash never leaves half a key behind.
void write_private_file(const std::filesystem::path& file, const std::string& content) {
  auto temporary = file;
  temporary += ".tmp";
  // O_TRUNC clears what an interrupted earlier attempt left under the temporary name.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temporary.string());
  // A short write counts as failure, and fsync comes before the rename so the final name does not
  // point at unwritten data.
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + temporary.string());
  std::filesystem::rename(temporary, file);
}

}  // namespace

std::string load_or_create_secret(const std::filesystem::path& file) {
  // A file of any other length is replaced by a new secret.
  if (auto existing = read_file(file); existing && existing->size() == 32) return *existing;
  auto secret = crypto::random_bytes(32);
  write_private_file(file, secret);
  return secret;
}

crypto::Pkey load_or_create_rsa_key(const std::filesystem::path& file) {
  if (auto existing = read_file(file)) {
    if (auto key = crypto::private_key_from_pem(*existing)) return key;
    // Unlike the secret, a file that holds no usable PEM is left as it is.
    throw std::runtime_error("unreadable identity key " + file.string());
  }
  auto key = crypto::generate_rsa_key();
  write_private_file(file, crypto::private_key_pem(key.get()));
  return key;
}

}  // namespace ternova::service::auth
