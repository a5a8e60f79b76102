// Runs the real shell for the end-to-end sign-in test: once the start page has loaded it
// presses "Đăng nhập bằng Google", waits until the portal holds a session (or gives up after
// a bound) and prints what the page ended with as one line "result <json>".
// Usage: google_oauth_e2e_launch <data root>
#include <iostream>
#include <string>

#include "startup.h"

namespace {

constexpr const char* kSignInScript = R"js(
const giveUpAt = Date.now() + 90000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Toasts come and go; keep every text that appears so a failure can be told.
const seen = [];
new MutationObserver((changes) => {
  for (const change of changes) {
    for (const node of change.addedNodes) {
      const text = (node.innerText || node.textContent || '').trim();
      if (text) seen.push(text.slice(0, 300));
    }
  }
}).observe(document.body, { childList: true, subtree: true });
const signInButton = () => [...document.querySelectorAll('button')]
  .find((button) => button.textContent.includes('Đăng nhập bằng Google'));
let button;
while (!(button = signInButton())) {
  if (Date.now() > giveUpAt) return { error: 'no sign-in button', href: location.href };
  await pause(100);
}
button.click();
while (!localStorage.getItem('auth_token')) {
  if (Date.now() > giveUpAt) return { error: 'no session', href: location.href, seen };
  await pause(200);
}
return {
  signedIn: true,
  user: JSON.parse(localStorage.getItem('auth_user') || 'null'),
  href: location.href,
};
)js";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ternova::shell::RunOptions options;
  options.data_root = argv[1];
  bool started = false;
  options.on_load_finished = [&](ternova::shell::host::Window& window) {
    if (started) return;
    started = true;
    window.evaluate(kSignInScript, [&window](std::optional<std::string> result) {
      std::cout << "result " << result.value_or("null") << std::endl;
      window.close();
    });
  };
  return ternova::shell::run(options);
}
