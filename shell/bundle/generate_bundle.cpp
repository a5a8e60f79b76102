// Build-time generator: turns the portal's build output into a C++ table of Brotli streams.
// Usage: ternova-bundle-gen <portal build dir> <output .cpp>
// The output is rewritten only when the portal's files changed, so an unchanged portal costs
// no recompression and no recompilation.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = BROTLI_MAX_QUALITY;
constexpr int kWindow = BROTLI_MAX_WINDOW_BITS;

struct Input {
  std::string key;
  std::string bytes;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}

// Fingerprint of the inputs (keys, sizes and bytes), written as the generated file's first line.
std::string fingerprint(const std::vector<Input>& inputs) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  const auto feed = [&](const std::string& text) {
    const std::string size = std::to_string(text.size()) + ":";
    EVP_DigestUpdate(context, size.data(), size.size());
    EVP_DigestUpdate(context, text.data(), text.size());
  };
  const std::string version = std::to_string(kQuality) + "/" + std::to_string(kWindow);
  feed(version);
  for (const Input& input : inputs) {
    feed(input.key);
    feed(input.bytes);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  return "// portal fingerprint " + to_hex(digest, length);
}

std::string compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindow, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Three-digit octal escapes never run into the next character, unlike hex escapes.
void write_literal(std::ostream& out, const std::string& bytes) {
  constexpr std::size_t kLine = 96;
  out << "    \"";
  std::size_t column = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out << c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out << escape;
    }
    if (++column == kLine) {
      out << "\"\n    \"";
      column = 0;
    }
  }
  out << "\"";
}

std::string generate(const std::string& header, const std::vector<Input>& inputs) {
  std::ostringstream out;
  out << header << "\n// Generated at build time from the portal's build output. Do not edit.\n"
      << "#include \"bundle.h\"\n\n#include <array>\n\nnamespace ternova::shell::bundle "
         "{\nnamespace {\n\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string compressed = compress(inputs[i].bytes);
    out << "// " << inputs[i].key << "\nconstexpr char kData" << i << "[] =\n";
    write_literal(out, compressed);
    out << ";\nconstexpr std::size_t kSize" << i << " = " << compressed.size() << ";\n\n";
  }
  out << "constexpr std::array<Entry, " << inputs.size() << "> kEntries{{\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    out << "    {\"" << inputs[i].key << "\", {kData" << i << ", kSize" << i << "}, "
        << inputs[i].bytes.size() << "},\n";
  }
  out << "}};\n\nconstexpr Table kTable{kEntries};\n\n}  // namespace\n\n"
      << "const Table& embedded() { return kTable; }\n\n}  // namespace ternova::shell::bundle\n";
  return out.str();
}

bool key_is_plain(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && c != '"' && c != '\\' && c != '?' && byte != 0x7F;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ternova-bundle-gen <portal build dir> <output .cpp>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path output = argv[2];
  try {
    if (!fs::is_regular_file(root / "index.html")) {
      std::cerr << "ternova-bundle-gen: no portal build at " << root.string()
                << " (index.html missing); build the portal first (make portal)\n";
      return 1;
    }
    std::vector<Input> inputs;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      std::string key = "/" + fs::relative(item.path(), root).generic_string();
      if (!key_is_plain(key))
        throw std::runtime_error("unsupported file name in portal build: " + key);
      inputs.push_back({std::move(key), read_file(item.path())});
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.key < b.key; });

    const std::string header = fingerprint(inputs);
    if (fs::exists(output)) {
      std::ifstream existing(output);
      std::string first_line;
      std::getline(existing, first_line);
      if (first_line == header) return 0;
    }
    const std::string text = generate(header, inputs);
    const fs::path temporary = output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
    std::cout << "ternova-bundle-gen: " << inputs.size() << " entries from " << root.string()
              << "\n";
  } catch (const std::exception& error) {
    std::cerr << "ternova-bundle-gen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
