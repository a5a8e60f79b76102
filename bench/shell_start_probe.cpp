// The real shell, started as the product starts, reporting when its start page is painted.
// Usage: shell_start_probe <data root> <launch stamp, ns since the epoch>
#include "lib.h"
#include "shell_probe.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* launch = argv[2];
  ternova::shell::RunOptions options;
  options.data_root = argv[1];
  bool measured = false;
  options.on_page_ready = [&](ternova::shell::host::Window& window) {
    if (measured) return;
    measured = true;
    window.evaluate(ternova::bench::kAfterFirstPaint,
                    [&window, launch](std::optional<std::string>) {
                      ternova::bench::report(launch);
                      window.close();
                    });
  };
  return ternova::shell::run(options);
}
