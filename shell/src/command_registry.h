#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/host.h"
#include "worker_pool.h"

namespace ternova::shell {

/// What a command yields: its answer text, or the error text the page shows.
struct CommandOutcome {
  bool ok = false;
  std::string text;
};

/// A command the page may call: blocking work that yields a text or an error text.
using Command = std::function<CommandOutcome()>;
using Commands = std::map<std::string, Command, std::less<>>;

/// Maps command names to their work and runs it on the pool.
class CommandRegistry {
 public:
  CommandRegistry(Commands commands, WorkerPool& pool);

  /// Called on the window thread; returns at once. Unknown commands are refused without work.
  void dispatch(host::Invocation call) const;

 private:
  Commands commands_;
  WorkerPool& pool_;
};

/// Text the page gets for a command the shell does not know.
std::string unknown_command_text(std::string_view command);
/// Text the page gets when a command's work ends abnormally.
std::string task_failure_text(std::string_view command, std::string_view reason);

}  // namespace ternova::shell
