// Development builds load the portal from the development server and embed nothing.
#include "bundle.h"

namespace ternova::shell::bundle {

const Table& embedded() {
  static constexpr Table kEmpty{std::span<const Entry>{}};
  return kEmpty;
}

}  // namespace ternova::shell::bundle
