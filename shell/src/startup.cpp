/*
 * Builds the application context, then a worker pool, then a registry of the permitted commands,
 * and gives the web-view host the settings that tie them together. The page's asset requests are
 * answered from the context's bundle table, while its calls go to the registry, which was built on
 * the pool. The settings refer to the registry without owning it, so it has to outlive the host's
 * run; run() sees to that by keeping both as locals. Start-up failures end the process through
 * fatal().
 */
#include "startup.h"

#include <glib.h>
#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "worker_pool.h"

namespace ternova::shell {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::size_t kWorkerThreads = 4;
constexpr int kFailureStatus = 101;

// std::exit flushes and destroys static objects but does not unwind the stack, so the locals of
// run() are not destroyed on this path.
[[noreturn]] void fatal(const std::string& message) {
  std::cerr << "ternova: " << message << std::endl;
  std::exit(kFailureStatus);
}

host::SchemeReply serve(const bundle::Table& table, std::string_view path) {
  auto asset = bundle::lookup(table, path);
  if (!asset) return {404, "text/plain", "Không tìm thấy tệp này trong Ternova."};
  return {200, std::move(asset->content_type), std::move(asset->bytes)};
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

// The new thread writes into `job` on this stack frame. Joining before the job is read keeps the
// frame alive for the thread and makes its writes visible here.
AppContext build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  const bool created = pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             pthread_setname_np(pthread_self(), "ternova-context");
                             auto& job = *static_cast<ContextJob*>(data);
                             // An exception must not leave a pthread start routine, so its text is
                             // carried back in the job and reported after the join.
                             try {
                               job.context = build_context(job.error);
                             } catch (const std::exception& error) {
                               job.error = error.what();
                             }
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("creating the generated application context failed: " + job.error);
  return std::move(*job.context);
}

}  // namespace

host::HostSettings host_settings(const AppContext& context, const CommandRegistry& registry,
                                 const RunOptions& options) {
  const std::filesystem::path root =
      options.data_root.empty() ? std::filesystem::path(g_get_user_data_dir()) : options.data_root;
  host::HostSettings settings;
  settings.app_identifier = context.identifier;
  settings.app_name = context.product_name;
  settings.app_version = context.version;
  settings.app_scheme = std::string(kAppScheme);
  settings.app_host = std::string(kAppHost);
  settings.start_url = context.start_url;
  settings.window = context.window;
  settings.page_window = context.page_window;
  settings.data_dir = root / context.identifier / "webview";
  settings.cache_dir = root / context.identifier / "webview-cache";
  // Captures its own copy of the bundle pointer, so serving does not depend on the caller's
  // context object staying alive.
  settings.serve = [table = context.bundle](std::string_view path) { return serve(*table, path); };
  settings.invoke = [&registry](host::Invocation call) { registry.dispatch(std::move(call)); };
  settings.on_page_ready = options.on_load_finished;
  return settings;
}

int run(const RunOptions& options) {
  const AppContext context = build_context_on_own_thread();

  WorkerPool pool(kWorkerThreads);
  auto commands = application_commands();
  // Commands the context does not permit are removed before the registry is built, so the registry
  // never holds them.
  std::erase_if(commands, [&](const auto& entry) {
    return !context.permitted_commands.contains(entry.first);
  });
  const CommandRegistry registry(std::move(commands), pool);

  if (auto error = host::run(host_settings(context, registry, options))) {
    fatal("running the application failed: " + *error + "\n" +
          std::string(host::runtime_missing_notice()));
  }
  return 0;
}

}  // namespace ternova::shell
