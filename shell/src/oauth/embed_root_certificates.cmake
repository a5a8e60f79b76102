# Run at build time (cmake -P): writes a C++ source holding the PEM file INPUT as bytes,
# so the program carries its own copy of the public root certificates.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "Root certificate bundle not found: ${INPUT}")
endif()
file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "Root certificate bundle is empty: ${INPUT}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} at build time.
#include \"oauth/ca_bundle.h\"

namespace ternova::shell::oauth {
namespace {
const unsigned char kRootCertificates[] = {
${bytes}
};
}  // namespace

std::string_view embedded_root_certificates() {
  return {reinterpret_cast<const char*>(kRootCertificates), sizeof kRootCertificates};
}

}  // namespace ternova::shell::oauth
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
