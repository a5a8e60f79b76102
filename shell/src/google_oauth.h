#pragma once

#include <string>

namespace ternova::shell {

/// What one sign-in attempt yields: the Google ID token, or the error text the page shows.
struct LoginOutcome {
  bool ok = false;
  std::string text;
};

/// Runs one whole Google sign-in through the system browser. Blocks (up to three minutes);
/// call it only from a worker thread. Attempts running at the same time share nothing.
LoginOutcome google_login();

}  // namespace ternova::shell
