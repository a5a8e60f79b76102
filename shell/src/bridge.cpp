/*
 * Carries calls from a page's script to the shell and brings the answers back as scripts.
 * receive() checks origin, secret and message shape, then passes on an Invocation whose PageReply
 * remembers the document number and the call id. Settling that reply posts a task to the window
 * thread, where deliver() drops it if the page has been detached, replaced by a new document or
 * moved to another origin. No lock guards the page pointer or the document number, so that thread
 * hop is what keeps replies from workers in order with navigation.
 */
#include "bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

namespace ternova::shell {

namespace {

// Installed at document start in the top frame of trusted pages. The per-launch secret lives
// only in this closure: frames of other origins inside the page may reach the platform's
// message channel too, but cannot produce a call the shell accepts.
constexpr std::string_view kPageScript = R"js((() => {
  const secret = '__SECRET__';
  const send = (__POST_MESSAGE__);
  if (typeof send !== 'function') return;
  const stringify = JSON.stringify.bind(JSON);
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
      send(stringify({ secret, id, command: String(command), args: args ?? {} }));
    } catch (error) {
      pending.delete(id);
      reject(String((error && error.message) || error));
    }
  });
  Object.defineProperty(window, '__ternovaSettle', { value: settle });
  Object.defineProperty(window, 'isDesktopShell', { value: true, enumerable: true });
  Object.defineProperty(window, 'desktopBridge', { value: Object.freeze({ invoke }), enumerable: true });
})();)js";

// The placeholder must occur in the text: otherwise find() gives npos and replace() throws
// std::out_of_range. The value goes in as it is, so it has to be valid script at that spot.
void replace_once(std::string& text, std::string_view placeholder, std::string_view value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

// Texts from commands may carry bytes that are not UTF-8 (system error texts, say): they
// become U+FFFD instead of breaking the script.
std::string json_string(std::string_view text) {
  // dump() adds the quotes and escapes, so a quote or line break in a command's answer stays
  // inside the script argument.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool same_secret(const std::string& given, const std::string& expected) {
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not tell where the contents differ.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The pointer leads into the given object and is valid only as long as that object. Null means the
// key is absent; a key holding JSON null still gives a pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> random_secret() {
  std::array<unsigned char, 32> bytes{};
  // RAND_bytes reports success as 1 only; any other result must not lead to a predictable secret.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  std::string hex;
  for (const unsigned char b : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first: the byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  // A plain memset before the array goes out of scope could be optimised away; this call is not.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return hex;
}

// Settles one page promise from any thread; only the first call counts, and it is carried
// to the window thread, where the bridge decides whether the asking document is still there.
class Bridge::PageReply final : public host::Reply {
 public:
  PageReply(std::shared_ptr<Bridge> bridge, std::uint64_t document, double id)
      : bridge_(std::move(bridge)), document_(document), id_(id) {}
  void resolve(std::string text) override { settle(true, std::move(text)); }
  void reject(std::string text) override { settle(false, std::move(text)); }

 private:
  void settle(bool ok, std::string text) {
    // test_and_set() returns the former value, so the first caller sees false and goes on, even
    // when two threads settle at once.
    if (settled_.test_and_set()) return;
    // The task holds its own copies and a share of the bridge, because this reply may be gone
    // before the window thread runs it.
    bridge_->post_([bridge = bridge_, document = document_, id = id_, ok, text = std::move(text)] {
      bridge->deliver(document, id, ok, text);
    });
  }

  std::shared_ptr<Bridge> bridge_;
  std::uint64_t document_;
  double id_;
  std::atomic_flag settled_ = ATOMIC_FLAG_INIT;
};

Bridge::Bridge(std::string secret, std::string trusted_origin,
               std::function<void(host::Invocation)> invoke, PostToWindowThread post)
    : secret_(std::move(secret)),
      trusted_origin_(std::move(trusted_origin)),
      invoke_(std::move(invoke)),
      post_(std::move(post)) {}

std::string Bridge::page_script(std::string_view post_message) const {
  std::string script(kPageScript);
  replace_once(script, "__SECRET__", secret_);
  replace_once(script, "__POST_MESSAGE__", post_message);
  return script;
}

void Bridge::attach(BridgePage& page) { page_ = &page; }

void Bridge::detach() { page_ = nullptr; }

// Has to run before the new document's first call is received: a call stamped with the former
// number loses its answer. Numbers start at 1.
std::uint64_t Bridge::new_document() { return ++document_; }

bool Bridge::shows(std::uint64_t document) const {
  return page_ != nullptr && document == document_;
}

void Bridge::receive(std::string_view message) {
  // Calls count only while the top-level document is a trusted one.
  if (page_ == nullptr || page_->top_origin() != trusted_origin_) return;
  // With exceptions turned off, malformed text gives a discarded value, which the is_object() test
  // below refuses.
  const nlohmann::json call = nlohmann::json::parse(message, nullptr, false);
  if (!call.is_object()) return;
  const auto* secret = member(call, "secret");
  if (secret == nullptr || !secret->is_string() ||
      !same_secret(secret->get_ref<const std::string&>(), secret_)) {
    return;
  }
  const auto* id = member(call, "id");
  const auto* command = member(call, "command");
  if (id == nullptr || !id->is_number() || command == nullptr || !command->is_string()) return;
  const double call_id = id->get<double>();
  // deliver() prints the id as digits, which infinity and NaN do not have.
  if (!std::isfinite(call_id)) return;
  const auto* args = member(call, "args");
  // Absent arguments, or a value such as [1], become "{}", so the invocation carries a JSON object
  // in every case.
  std::string args_json = args != nullptr && args->is_object() ? args->dump() : "{}";
  // shared_from_this() requires the bridge to be owned by a shared_ptr already. The document
  // number is fixed here, at the time of the call.
  invoke_(host::Invocation{command->get<std::string>(), std::move(args_json),
                           std::make_shared<PageReply>(shared_from_this(), document_, call_id)});
}

void Bridge::deliver(std::uint64_t document, double id, bool ok, const std::string& text) {
  // Both conditions may have changed while the command ran. shows() comes first because it also
  // rules out a null page_.
  if (!shows(document) || page_->top_origin() != trusted_origin_) return;
  std::array<char, 32> number{};
  // Writes the id without fraction or exponent: 12.0 becomes "12", which the page reads as the
  // number its map uses as key.
  std::snprintf(number.data(), number.size(), "%.0f", id);
  // The leading test makes the script do nothing in a document where the page script installed no
  // settle function.
  page_->run_script("window.__ternovaSettle && window.__ternovaSettle(" + json_string(secret_) +
                    "," + number.data() + "," + (ok ? "true" : "false") + "," + json_string(text) +
                    ");");
}

}  // namespace ternova::shell
