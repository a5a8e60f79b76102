// Numbered schema changes, applied in order at start. Append new ones; never edit old ones.
#pragma once

#include <span>

namespace ternova::service::store {

struct Migration {
  int version;
  const char* sql;
};

std::span<const Migration> migrations();

}  // namespace ternova::service::store
