#pragma once

#include <string_view>

namespace ternova::shell::oauth {

/// The public root certificates (PEM) copied into the program when it was built.
std::string_view embedded_root_certificates();

}  // namespace ternova::shell::oauth
