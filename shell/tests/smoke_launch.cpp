// Test harness: runs the real shell with a given data folder, reports what the window and the
// start page look like once it has loaded, stores a value in local storage and closes.
// Usage: shell_smoke_launch <data root> <value to store>
#include <iostream>
#include <string>

#include "startup.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string value = argv[2];
  ternova::shell::RunOptions options;
  options.data_root = argv[1];
  bool reported = false;
  options.on_load_finished = [&](ternova::shell::host::Window& window) {
    if (reported) return;
    reported = true;
    const auto size = window.inner_size();
    const auto minimum = window.min_inner_size();
    std::cout << "window " << window.title() << " " << size.width << "x" << size.height << " min "
              << minimum.width << "x" << minimum.height << std::endl;
    window.evaluate(
        "const stored = localStorage.getItem('ternova_smoke');"
        "localStorage.setItem('ternova_smoke', " +
            std::string("'") + value + "'" +
            ");"
            "return { stored, title: document.title, href: location.href,"
            " width: innerWidth, height: innerHeight, shell: window.isDesktopShell === true,"
            " agent: navigator.userAgent };",
        [&window](std::optional<std::string> page) {
          std::cout << "page " << page.value_or("failed") << std::endl;
          window.close();
        });
  };
  return ternova::shell::run(options);
}
