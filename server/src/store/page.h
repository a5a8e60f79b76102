// One page of a longer list and the length of the whole list.
#pragma once

#include <cstdint>
#include <vector>

namespace ternova::service::store {

template <typename T>
struct Page {
  std::vector<T> items;
  std::int64_t total = 0;
};

}  // namespace ternova::service::store
