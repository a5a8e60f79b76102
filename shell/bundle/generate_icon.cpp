// Build-time generator: scales the application's PNG icon to the window icon (32 x 32 RGBA)
// and writes it as a C++ array.
// Usage: ternova-icon-gen <icon .png> <output .cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <iostream>

namespace {
constexpr int kSide = 32;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ternova-icon-gen <icon .png> <output .cpp>\n";
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* scaled = gdk_pixbuf_new_from_file_at_scale(argv[1], kSide, kSide, FALSE, &error);
  if (scaled == nullptr) {
    std::cerr << "ternova-icon-gen: " << argv[1] << ": " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
  g_object_unref(scaled);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);

  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated at build time from the application icon. Do not edit.\n"
      << "#include <array>\n#include <cstdint>\n\nnamespace ternova::shell {\n\n"
      << "extern const std::array<std::uint8_t, " << kSide * kSide * 4 << "> kWindowIconRgba;\n"
      << "const std::array<std::uint8_t, " << kSide * kSide * 4 << "> kWindowIconRgba{{\n";
  for (int y = 0; y < kSide; ++y) {
    out << "   ";
    for (int x = 0; x < kSide * 4; ++x)
      out << ' ' << static_cast<int>(pixels[y * stride + x]) << ',';
    out << '\n';
  }
  out << "}};\n\n}  // namespace ternova::shell\n";
  g_object_unref(rgba);
  if (!out) {
    std::cerr << "ternova-icon-gen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
