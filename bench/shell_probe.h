#pragma once

// Shared by the start-up benchmark's two programs: time since the launch stamp the script
// passed in, and memory of this process and of its web-view helper processes.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace ternova::bench {

inline double ms_since(const char* launch_ns) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return static_cast<double>(now - std::strtoll(launch_ns, nullptr, 10)) / 1e6;
}

inline long status_kb(const std::string& pid, const std::string& field) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return 0;
}

inline long parent_of(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long parent = -1;
  std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent);
  return parent;
}

/// Prints one result line: paint time, this process's peak RSS and its children's RSS now, then
/// the page's own breakdown ("name value" pairs) when there is one.
inline void report(const char* launch_ns, const std::string& breakdown = {}) {
  const double paint = ms_since(launch_ns);
  long children = 0;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const std::string pid = entry->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (parent_of(pid) == getpid()) children += status_kb(pid, "VmRSS");
    }
    closedir(proc);
  }
  std::printf("paint_ms %.1f ui_peak_kb %ld children_rss_kb %ld %s\n", paint,
              status_kb("self", "VmHWM"), children, breakdown.c_str());
  std::fflush(stdout);
}

/// The page both start-up baselines show.
inline constexpr const char* kOneLinePage = "<!doctype html><p>Ternova</p>";

/// Resolves once the document is parsed (the shell's page-ready point, for the bare view).
inline constexpr const char* kAfterParse =
    "if (document.readyState === 'loading') {"
    "  await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve,"
    "    { once: true }));"
    "}";

/// Resolves after the page has been painted at least once with where the time went, as
/// "name ms" pairs counted from the launch stamp: the page's navigation start (everything before
/// the web process asks for the page), its HTML received, the portal's own marks (its scripts
/// fetched, parsed and run up to its entry; its app mounted), the document parsed, the first
/// paint with content as the engine timed it, and the frame the probe waited for; and how many
/// font faces the page had asked for by then. The app scheme reports no resource timings, hence
/// the marks. A page without a step shows "-".
inline std::string after_first_paint(const char* launch_ns) {
  return "const launch = " + std::to_string(std::strtoll(launch_ns, nullptr, 10) / 1'000'000) +
         ";"
         "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));"
         "const at = (t) => (t === undefined ? '-' : (performance.timeOrigin + t - launch).toFixed(1));"
         "const nav = performance.getEntriesByType('navigation')[0];"
         "const mark = (name) => performance.getEntriesByName(name)[0]?.startTime;"
         "const fonts = [...document.fonts].filter((face) => face.status !== 'unloaded').length;"
         "return ["
         "  ['navigation_ms', at(0)],"
         "  ['html_ms', at(nav?.responseEnd)],"
         "  ['entry_ms', at(mark('ternova:entry'))],"
         "  ['mounted_ms', at(mark('ternova:mounted'))],"
         "  ['parsed_ms', at(nav?.domContentLoadedEventEnd)],"
         "  ['contentful_ms', at(mark('first-contentful-paint'))],"
         "  ['painted_ms', at(performance.now())],"
         "  ['fonts', fonts],"
         "].map((pair) => pair.join(' ')).join(' ');";
}

/// The breakdown from the script's answer (a JSON string), unquoted.
inline std::string unquoted(const std::string& json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return {};
  return json.substr(1, json.size() - 2);
}

}  // namespace ternova::bench
