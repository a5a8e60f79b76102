/*
 * Looks up a page's command by name and runs its work on the worker pool, so that blocking work
 * stays off the calling thread. An unknown name is rejected at once; otherwise the worker settles
 * the reply.
 */
#include "command_registry.h"

#include <exception>

namespace ternova::shell {

CommandRegistry::CommandRegistry(Commands commands, WorkerPool& pool)
    : commands_(std::move(commands)), pool_(pool) {}

void CommandRegistry::dispatch(host::Invocation call) const {
  const auto found = commands_.find(call.command);
  if (found == commands_.end()) {
    call.reply->reject(unknown_command_text(call.command));
    return;
  }
  // Work, name and reply are copied, so the task needs nothing from the registry or the call after
  // dispatch() returns.
  pool_.submit([command = found->second, name = call.command, reply = call.reply] {
    // An exception from the work becomes a rejection; otherwise the page's promise would stay
    // pending.
    try {
      CommandOutcome outcome = command();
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

std::string unknown_command_text(std::string_view command) {
  return "Lệnh \"" + std::string(command) + "\" không được hỗ trợ.";
}

std::string task_failure_text(std::string_view command, std::string_view reason) {
  return "Tác vụ \"" + std::string(command) + "\" thất bại: " + std::string(reason);
}

}  // namespace ternova::shell
