#pragma once

// The page-to-shell bridge, the same for every web view: the page script that gives the page
// `desktopBridge.invoke`, the checks a call must pass, and the way its promise is settled.
// A backend only carries messages in and scripts out (see BridgePage).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace ternova::shell {

/// The web view a bridge serves, as the bridge sees it. Called on the window thread only.
class BridgePage {
 public:
  virtual ~BridgePage() = default;
  /// Origin ("scheme://host[:port]") of the document now shown in the top frame.
  [[nodiscard]] virtual std::string top_origin() const = 0;
  /// Runs a script in that document without waiting for it.
  virtual void run_script(const std::string& script) = 0;
};

/// Runs a task on the window thread; callable from any thread.
using PostToWindowThread = std::function<void(std::function<void()>)>;

/// A fresh per-launch secret (64 hexadecimal digits); nothing when no random bytes are to be had.
std::optional<std::string> random_secret();

/// One web view's end of the bridge. Lives as long as the replies that may still settle its
/// calls, so it is shared with them; the window detaches it when it goes.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  Bridge(std::string secret, std::string trusted_origin,
         std::function<void(host::Invocation)> invoke, PostToWindowThread post);

  /// The script to run at document start in the top frame of trusted pages. `post_message` is
  /// a script expression giving the platform's function that carries one text to the shell,
  /// or nothing where the page cannot reach it.
  [[nodiscard]] std::string page_script(std::string_view post_message) const;

  /// The page the bridge serves from now on, until detach().
  void attach(BridgePage& page);
  void detach();

  /// A new document was committed in the top frame: replies to calls of the former one are
  /// dropped from now on. Returns the new document's number.
  std::uint64_t new_document();
  /// True while the given document is the one shown and the page is attached.
  [[nodiscard]] bool shows(std::uint64_t document) const;

  /// One text message from the page, on the window thread. A message that is not a call with
  /// the right secret from a trusted top document is ignored without an answer.
  void receive(std::string_view message);

 private:
  class PageReply;
  void deliver(std::uint64_t document, double id, bool ok, const std::string& text);

  const std::string secret_;
  const std::string trusted_origin_;
  const std::function<void(host::Invocation)> invoke_;
  const PostToWindowThread post_;
  // Read and changed on the window thread only.
  BridgePage* page_ = nullptr;
  std::uint64_t document_ = 0;
};

}  // namespace ternova::shell
