// Serving the largest bundle entry (resolve, decompress, type) against a raw Brotli decode of
// the same stored bytes. Prints the median of each and their ratio.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bundle.h"

namespace bundle = ternova::shell::bundle;

namespace {

// Times each run separately and returns the element at size / 2 after sorting, so a few slow runs
// do not shift the figure. It needs at least one run; for 40 samples it takes index 20, the upper
// of the two middle ones.
template <typename Work>
double median_us(Work&& work, int runs) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    samples.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  const auto& table = bundle::embedded();
  if (table.entries().empty()) {
    std::printf("no embedded bundle in this build\n");
    return 0;
  }
  const auto largest =
      std::max_element(table.entries().begin(), table.entries().end(),
                       [](const auto& a, const auto& b) { return a.plain_size < b.plain_size; });
  const bundle::Entry& entry = *largest;
  const std::string path(entry.key);
  // Both workloads add their output size here and the final line reads it, so the decoding has a
  // visible result and cannot be optimised away.
  std::size_t sink = 0;

  const auto served = [&] {
    const auto asset = bundle::lookup(table, path);
    sink += asset ? asset->bytes.size() : 0;
  };
  const auto raw = [&] {
    // The output string is allocated inside the timed work, so its cost is part of the raw figure.
    std::string plain(entry.plain_size, '\0');
    // Goes in as the capacity of the output and comes back as the number of bytes decoded.
    std::size_t size = plain.size();
    BrotliDecoderDecompress(entry.compressed.size(),
                            reinterpret_cast<const std::uint8_t*>(entry.compressed.data()), &size,
                            reinterpret_cast<std::uint8_t*>(plain.data()));
    sink += size;
  };
  // Untimed warm-up, so first-use costs such as cold caches stay out of the samples.
  for (int i = 0; i < 5; ++i) {
    served();
    raw();
  }
  constexpr int kRuns = 201;
  // Interleaved rounds so that both see the same machine load.
  std::vector<double> served_rounds;
  std::vector<double> raw_rounds;
  for (int round = 0; round < 5; ++round) {
    // 201 / 5 is 40 in integer division, so each side gets 40 samples a round, 200 in all.
    served_rounds.push_back(median_us(served, kRuns / 5));
    raw_rounds.push_back(median_us(raw, kRuns / 5));
  }
  std::sort(served_rounds.begin(), served_rounds.end());
  std::sort(raw_rounds.begin(), raw_rounds.end());
  // The median of the five round medians, at index 2.
  const double served_us = served_rounds[served_rounds.size() / 2];
  const double raw_us = raw_rounds[raw_rounds.size() / 2];
  std::printf("largest entry %s: %zu bytes, %zu stored\n", path.c_str(), entry.plain_size,
              entry.compressed.size());
  std::printf("lookup+decode median %.1f us, raw Brotli decode median %.1f us\n", served_us,
              raw_us);
  std::printf("ratio lookup/raw %.3f (goal <= 1.2)%s\n", served_us / raw_us,
              sink == 0 ? " (nothing decoded)" : "");
  return 0;
}
