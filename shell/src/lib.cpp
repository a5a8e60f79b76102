/*
 * Brings the desktop shell up and keeps it running. A context is built on a thread of its own, the
 * commands it permits go into a registry, and the web-view host runs with both. From then on the
 * host asks for assets, which come from the bundle table, and passes on command calls, which the
 * registry queues on the worker pool; the task there settles the reply. The host callback refers
 * to the registry and the registry refers to the pool, so run() creates them in the order pool,
 * registry, host settings. Errors that prevent the run end the process through fatal().
 */
#include "lib.h"

#include <glib.h>
#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace ternova::shell {

// 32 x 32 pixels at 4 bytes each give 4096 bytes; the size set in main_window_settings() has to
// match.
extern const std::array<std::uint8_t, 32 * 32 * 4> kWindowIconRgba;

namespace {

// The message in build_context_on_own_thread() spells this size out as 8MiB, so change both
// together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::size_t kWorkerThreads = 4;
constexpr int kFailureStatus = 101;

// std::exit does not unwind the stack: locals of the callers, such as the pool in run(), are not
// destroyed.
[[noreturn]] void fatal(const std::string& message) {
  std::cerr << "ternova: " << message << std::endl;
  std::exit(kFailureStatus);
}

host::SchemeReply serve(const bundle::Table& table, std::string_view path) {
  auto asset = bundle::lookup(table, path);
  if (!asset) return {404, "text/plain", "Không tìm thấy tệp này trong Ternova."};
  return {200, std::move(asset->content_type), std::move(asset->bytes)};
}

// Needs no lock: the new thread writes it, and the starting thread reads it only after the join.
struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

// Uses pthreads directly because std::thread has no way to ask for a stack size.
AppContext build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  // The && keeps the thread from starting when the stack size is refused; both cases end in the
  // same message.
  const bool created = pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             pthread_setname_np(pthread_self(), "ternova-context");
                             auto& job = *static_cast<ContextJob*>(data);
                             // An exception leaving the thread function would terminate the
                             // process, so its text travels back in the job, with the context left
                             // empty.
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
  // The job lives on this stack frame, so the thread must have ended before it is read or goes out
  // of scope.
  pthread_join(thread, nullptr);
  if (!job.context) fatal("creating the generated application context failed: " + job.error);
  return std::move(*job.context);
}

}  // namespace

host::WindowSettings main_window_settings() {
  host::WindowSettings settings;
  settings.label = "main";
  settings.title = std::string(kProductName);
  settings.inner_size = {1280, 800};
  settings.min_inner_size = {1024, 640};
  settings.resizable = true;
  settings.decorations = true;
  settings.visible = true;
  settings.focused = true;
  settings.shell_takes_file_drops = true;
  settings.icon = {32, 32, kWindowIconRgba};
  return settings;
}

std::string start_url() {
#ifdef TERNOVA_DEV_SERVER
  return "http://localhost:3002/";
#else
  return std::string(kAppScheme) + "://" + std::string(kAppHost) + "/index.html";
#endif
}

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  for (std::size_t i = 0; i < threads; ++i) {
    // Each thread holds its own share of the queue and never touches the pool object, so a busy
    // one can come back to the queue after the pool is gone.
    threads_.emplace_back([queue = queue_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(queue->mutex);
          queue->ready.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
          // Tested before a task is taken, so a stop wins over work still queued.
          if (queue->stopping) return;
          task = std::move(queue->tasks.front());
          queue->tasks.pop_front();
        }
        // Runs without the lock, so other threads can take and submit work meanwhile. An exception
        // leaving the task would terminate the process; the tasks made by dispatch() catch theirs.
        task();
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    // Work not yet started is dropped; only tasks already running go on.
    queue_->tasks.clear();
  }
  queue_->ready.notify_all();
  // Destroying a std::thread that is still joinable would terminate the process.
  for (auto& thread : threads_) thread.detach();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
  }
  queue_->ready.notify_one();
}

CommandRegistry::CommandRegistry(std::map<std::string, Command, std::less<>> commands,
                                 WorkerPool& pool)
    : commands_(std::move(commands)), pool_(pool) {}

void CommandRegistry::dispatch(host::Invocation call) const {
  const auto found = commands_.find(call.command);
  if (found == commands_.end()) {
    call.reply->reject(unknown_command_text(call.command));
    return;
  }
  // Command, name and reply are copied into the task, since it may still run on a detached thread
  // when the registry no longer exists.
  pool_.submit([command = found->second, name = call.command, reply = call.reply] {
    try {
      LoginOutcome outcome = command();
      if (outcome.ok) {
        reply->resolve(std::move(outcome.text));
      } else {
        reply->reject(std::move(outcome.text));
      }
    } catch (const std::exception& error) {
      reply->reject(task_failure_text(name, error.what()));
    } catch (...) {
      reply->reject(task_failure_text(name, "lỗi không xác định"));
    }
  });
}

std::map<std::string, Command, std::less<>> application_commands() {
  return {{"google_login", google_login}};
}

std::string unknown_command_text(std::string_view command) {
  return "Lệnh \"" + std::string(command) + "\" không được hỗ trợ.";
}

std::string task_failure_text(std::string_view command, std::string_view reason) {
  return "Tác vụ \"" + std::string(command) + "\" thất bại: " + std::string(reason);
}

// The development build has no check that fails, so there the error text is never written.
std::optional<AppContext> build_context([[maybe_unused]] std::string& error) {
  AppContext context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kIdentifier);
  context.window = main_window_settings();
  context.bundle = &bundle::embedded();
  context.start_url = start_url();
  context.permitted_commands = {"google_login"};
#ifndef TERNOVA_DEV_SERVER
  // Found here, a missing start page stops the launch with a clear text; otherwise the window
  // would open on the 404 of serve(). The path must agree with the one in start_url().
  if (context.bundle->find("/index.html") == nullptr) {
    error = "the embedded bundle has no start page /index.html";
    return std::nullopt;
  }
#endif
  return context;
}

host::HostSettings host_settings(const AppContext& context, const CommandRegistry& registry,
                                 const RunOptions& options) {
  // With data_root /tmp/t the folders are /tmp/t, then the identifier, then webview or
  // webview-cache.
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
  settings.data_dir = root / context.identifier / "webview";
  settings.cache_dir = root / context.identifier / "webview-cache";
  settings.serve = [table = context.bundle](std::string_view path) { return serve(*table, path); };
  // Held by reference: the registry must outlive every use the host makes of these settings.
  settings.invoke = [&registry](host::Invocation call) { registry.dispatch(std::move(call)); };
  settings.on_page_ready = options.on_load_finished;
  return settings;
}

int run(const RunOptions& options) {
  const AppContext context = build_context_on_own_thread();

  WorkerPool pool(kWorkerThreads);
  auto commands = application_commands();
  // A command needs an entry in both application_commands() and permitted_commands. One removed
  // here is refused by dispatch() as unknown.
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
