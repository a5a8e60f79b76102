// The shell, started as the product starts, reporting when its start page is painted.
// Usage: shell_start_probe portal|one-line <data root> <launch stamp, ns since the epoch>
//   portal    the product's own run with the embedded portal
//   one-line  the shell's host set up exactly as the product's, serving the bare view's
//             one-line page instead, to tell the shell's own cost from the portal's weight
#include <string_view>

#include "shell_probe.h"
#include "startup.h"

namespace shell = ternova::shell;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string_view mode = argv[1];
  const char* launch = argv[3];
  shell::RunOptions options;
  options.data_root = argv[2];
  bool measured = false;
  options.on_load_finished = [&](shell::host::Window& window) {
    if (measured) return;
    measured = true;
    window.evaluate(ternova::bench::after_first_paint(launch),
                    [&window, launch](std::optional<std::string> breakdown) {
                      ternova::bench::report(launch, ternova::bench::unquoted(breakdown.value_or("")));
                      window.close();
                    });
  };
  if (mode == "portal") return shell::run(options);

  std::string error;
  const auto context = shell::build_context(error);
  if (!context) return 1;
  shell::WorkerPool pool(1);
  const shell::CommandRegistry registry(shell::application_commands(), pool);
  auto settings = shell::host_settings(*context, registry, options);
  settings.serve = [](std::string_view) {
    return shell::host::SchemeReply{200, "text/html", ternova::bench::kOneLinePage};
  };
  return shell::host::run(settings) ? 1 : 0;
}
