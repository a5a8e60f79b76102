#pragma once

#include <string_view>

namespace ternova::shell::host {

// Installed at document start in the top frame of app-origin pages. The per-launch secret
// lives only in this closure: frames of other origins inside the page can reach the message
// handler too, but cannot produce a call the shell accepts. `__SECRET__` is replaced at start.
inline constexpr std::string_view kBridgeShim = R"js((() => {
  const secret = '__SECRET__';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ternovaBridge;
  if (!handler) return;
  const send = handler.postMessage.bind(handler);
  const pending = new Map();
  let nextId = 1;
  const settle = (key, id, ok, value) => {
    if (key !== secret) return;
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value); else call.reject(value);
  };
  // The options argument is accepted for the contract's sake; no command uses it.
  const invoke = (command, args = {}, _options = undefined) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      send({ secret, id, command: String(command), args: args ?? {} });
    } catch (error) {
      pending.delete(id);
      reject(String((error && error.message) || error));
    }
  });
  Object.defineProperty(window, '__ternovaSettle', { value: settle });
  Object.defineProperty(window, 'isDesktopShell', { value: true, enumerable: true });
  Object.defineProperty(window, 'desktopBridge', { value: Object.freeze({ invoke }), enumerable: true });
})();)js";

}  // namespace ternova::shell::host
