// WebKitGTK 4.1 + GTK 3 backend of the web-view host.
#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "bridge_shim.js.h"
#include "host.h"

namespace ternova::shell::host {

namespace {

constexpr const char* kHandlerName = "ternovaBridge";

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFreeText {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeText>;

std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin = std::string(g_uri_get_scheme(parsed)) + "://";
  if (const char* host = g_uri_get_host(parsed)) origin += host;
  if (const int port = g_uri_get_port(parsed); port != -1) origin += ":" + std::to_string(port);
  g_uri_unref(parsed);
  return origin;
}

std::string host_of(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string host = g_uri_get_host(parsed) != nullptr ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  return host;
}

// Only web addresses go to the system browser; other schemes (about:, data:, file:) are
// dropped rather than handed to whatever program claims them.
bool opens_in_browser(const char* uri) {
  const GText scheme(g_uri_parse_scheme(uri));
  if (!scheme) return false;
  const std::string_view name = scheme.get();
  return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

// A link that cannot be opened is told to the user beside the app's window, which stays usable.
void launch_default_browser(const std::string& uri, GtkWindow* parent) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return;
  g_printerr("ternova: không mở được liên kết trong trình duyệt: %s\n", error->message);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_CLOSE, "Không mở được liên kết trong trình duyệt.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s\n\n%s", uri.c_str(),
                                           error->message);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  g_error_free(error);
}

// Texts from commands may carry bytes that are not UTF-8 (system error texts, say): they
// become U+FFFD instead of breaking the script.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> random_secret() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  std::string hex;
  for (const unsigned char b : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return hex;
}

// State shared between the window thread and replies settled from worker threads. The view
// pointer and the page count are read and changed only on the window thread.
struct BridgeState {
  WebKitWebView* view = nullptr;
  std::string secret;
  std::string trusted_origin;
  std::function<void(Invocation)> invoke;
  // Counts documents loaded in the main frame: call ids start again in every new document,
  // so a reply is delivered only to the document that made the call.
  std::uint64_t page = 0;
};

struct SettleJob {
  std::shared_ptr<BridgeState> state;
  std::uint64_t page;
  double id;
  bool ok;
  std::string text;
};

void deliver(const SettleJob& job) {
  WebKitWebView* view = job.state->view;
  if (view == nullptr || job.page != job.state->page) return;
  if (origin_of(webkit_web_view_get_uri(view)) != job.state->trusted_origin) return;
  std::array<char, 32> id{};
  std::snprintf(id.data(), id.size(), "%.0f", job.id);
  const std::string script = "window.__ternovaSettle && window.__ternovaSettle(" +
                             json_string(job.state->secret) + "," + id.data() + "," +
                             (job.ok ? "true" : "false") + "," + json_string(job.text) + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

class PageReply final : public Reply {
 public:
  PageReply(std::shared_ptr<BridgeState> state, double id)
      : state_(std::move(state)), page_(state_->page), id_(id) {}
  void resolve(std::string text) override { settle(true, std::move(text)); }
  void reject(std::string text) override { settle(false, std::move(text)); }

 private:
  void settle(bool ok, std::string text) {
    if (settled_.test_and_set()) return;
    auto job = std::make_unique<SettleJob>(SettleJob{state_, page_, id_, ok, std::move(text)});
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          deliver(*static_cast<SettleJob*>(data));
          return G_SOURCE_REMOVE;
        },
        job.release(),
        [](gpointer data) { std::unique_ptr<SettleJob>(static_cast<SettleJob*>(data)); });
  }

  std::shared_ptr<BridgeState> state_;
  std::uint64_t page_;
  double id_;
  std::atomic_flag settled_ = ATOMIC_FLAG_INIT;
};

GRef<JSCValue> property(JSCValue* object, const char* name) {
  return GRef<JSCValue>(jsc_value_object_get_property(object, name));
}

std::optional<std::string> text_of(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  const GText text(jsc_value_to_string(value));
  return std::string(text.get());
}

bool same_secret(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& state = *static_cast<std::shared_ptr<BridgeState>*>(data);
  if (state->view == nullptr) return;
  // Calls count only while the top-level page is the app's own.
  if (origin_of(webkit_web_view_get_uri(state->view)) != state->trusted_origin) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  const auto secret = text_of(property(message, "secret").get());
  if (!secret || !same_secret(*secret, state->secret)) return;
  const auto id = property(message, "id");
  const auto command = text_of(property(message, "command").get());
  if (!jsc_value_is_number(id.get()) || !command) return;
  const double call_id = jsc_value_to_double(id.get());
  if (!std::isfinite(call_id)) return;
  std::string args = "{}";
  if (const auto value = property(message, "args"); jsc_value_is_object(value.get())) {
    const GText json(jsc_value_to_json(value.get(), 0));
    if (json) args = json.get();
  }
  state->invoke(Invocation{*command, std::move(args), std::make_shared<PageReply>(state, call_id)});
}

struct SchemeContext {
  std::string app_host;
  std::function<SchemeReply(std::string_view)> serve;
};

void finish(WebKitURISchemeRequest* request, SchemeReply reply) {
  auto body = std::make_unique<std::string>(std::move(reply.body));
  const gsize size = body->size();
  const gconstpointer bytes_data = body->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_data, size,
      [](gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); },
      body.release());
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<SchemeContext*>(data);
  if (host_of(webkit_uri_scheme_request_get_uri(request)) != context.app_host) {
    finish(request, {404, "text/plain", "Không tìm thấy"});
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  finish(request, context.serve(path != nullptr ? path : ""));
}

class GtkHostWindow;

struct ViewContext {
  std::string trusted_origin;
  std::shared_ptr<BridgeState> bridge;
  GtkHostWindow* window = nullptr;
  GtkWindow* gtk_window = nullptr;
  std::function<void(Window&)> on_page_ready;
  std::function<void(const std::string&)> open_external;

  void open_in_browser(const char* uri) const {
    if (uri == nullptr || !opens_in_browser(uri)) return;
    if (open_external) {
      open_external(uri);
    } else {
      launch_default_browser(uri, gtk_window);
    }
  }
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& context = *static_cast<ViewContext*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The shell has one window: pages of other sites asked for in a new window open in the
    // user's browser, and nothing opens a second shell window.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (origin_of(uri) != context.trusted_origin) context.open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Navigation decisions do not say which frame navigates, responses do: a page of another
    // site never replaces the app's page, while frames inside the page may show other sites.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (origin_of(uri) == context.trusted_origin) return FALSE;
    context.open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A page of another site that the main frame could not reach at all (no response) goes to the
// browser too, and no error page replaces the app's page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  const auto& context = *static_cast<ViewContext*>(data);
  if (origin_of(uri) == context.trusted_origin) return FALSE;
  const bool stopped_by_shell = g_error_matches(
      error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  const bool cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  if (!stopped_by_shell && !cancelled) context.open_in_browser(uri);
  return TRUE;
}

// window.open() asks for a new web view instead of a new-window decision; the answer is the
// same: other sites go to the browser, and no second view is created.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const auto& context = *static_cast<ViewContext*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (origin_of(uri) != context.trusted_origin) context.open_in_browser(uri);
  return nullptr;
}

class GtkHostWindow final : public Window {
 public:
  GtkHostWindow(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

  [[nodiscard]] std::string title() const override {
    const char* title = gtk_window_get_title(window_);
    return title != nullptr ? title : "";
  }
  [[nodiscard]] Size inner_size() const override {
    Size size;
    gtk_window_get_size(window_, &size.width, &size.height);
    return size;
  }
  [[nodiscard]] Size min_inner_size() const override {
    GtkRequisition minimum{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window_), &minimum, nullptr);
    return {minimum.width, minimum.height};
  }
  void evaluate(const std::string& body,
                std::function<void(std::optional<std::string>)> done) override {
    auto callback =
        std::make_unique<std::function<void(std::optional<std::string>)>>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
              static_cast<std::function<void(std::optional<std::string>)>*>(data));
          GError* error = nullptr;
          GRef<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error));
          if (!value) {
            g_error_free(error);
            (*done)(std::nullopt);
            return;
          }
          const GText json(jsc_value_to_json(value.get(), 0));
          (*done)(json ? std::optional<std::string>(json.get())
                       : std::optional<std::string>("null"));
        },
        callback.release());
  }
  void close() override { gtk_widget_destroy(GTK_WIDGET(window_)); }

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
};

// The page counts as ready once its document is parsed and its deferred and module scripts
// have run; the load event may wait much longer on third-party scripts.
constexpr const char* kAwaitParsed =
    "if (document.readyState === 'loading') {"
    "  await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve,"
    "    { once: true }));"
    "}"
    "return true;";

struct ReadyCheck {
  std::shared_ptr<BridgeState> bridge;
  std::uint64_t page;
  ViewContext* context;
};

void on_parsed(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<ReadyCheck> check(static_cast<ReadyCheck*>(data));
  GError* error = nullptr;
  GRef<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error));
  if (!value) {
    g_error_free(error);
    return;
  }
  // The view is gone once the window closed, and with it the context this check points to.
  if (check->bridge->view == nullptr || check->page != check->bridge->page) return;
  check->context->on_page_ready(*check->context->window);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& context = *static_cast<ViewContext*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  ++context.bridge->page;
  if (!context.on_page_ready ||
      origin_of(webkit_web_view_get_uri(view)) != context.trusted_origin) {
    return;
  }
  auto check =
      std::make_unique<ReadyCheck>(ReadyCheck{context.bridge, context.bridge->page, &context});
  webkit_web_view_call_async_javascript_function(view, kAwaitParsed, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_parsed, check.release());
}

// Drags the page starts itself stay the page's business; files coming from anywhere else
// (other programs or other windows) are the shell's.
bool is_external_file_drag(GtkWidget* view, GdkDragContext* drag) {
  GtkWidget* source = gtk_drag_get_source_widget(drag);
  if (source != nullptr && gtk_widget_get_toplevel(source) == gtk_widget_get_toplevel(view))
    return false;
  for (GList* target = gdk_drag_context_list_targets(drag); target != nullptr;
       target = target->next) {
    const GText name(gdk_atom_name(GDK_POINTER_TO_ATOM(target->data)));
    if (name && std::string_view(name.get()) == "text/uri-list") return true;
  }
  return false;
}

// Connected before the web view's own handlers: returning TRUE stops the drag from reaching
// the page, so drop areas inside it never see files dragged in from outside.
gboolean on_drag_motion(GtkWidget* view, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_external_file_drag(view, drag)) return FALSE;
  gdk_drag_status(drag, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_external_file_drag(view, drag)) return FALSE;
  gtk_drag_finish(drag, TRUE, FALSE, time);
  return TRUE;
}

}  // namespace

std::string_view runtime_missing_notice() {
  return "Ternova cần màn hình đồ hoạ và bộ hiển thị web WebKitGTK 4.1. Nếu máy chưa có bộ hiển "
         "thị web, "
         "hãy cài nó cho cả máy; bản cài riêng cho một tài khoản người dùng khác không dùng được.";
}

std::optional<std::string> run(const HostSettings& settings) {
  if (!settings.app_identifier.empty()) g_set_prgname(settings.app_identifier.c_str());
  if (!settings.app_name.empty()) g_set_application_name(settings.app_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return "không mở được màn hình (display) để tạo cửa sổ";
  const auto secret = random_secret();
  if (!secret) return "không tạo được khoá phiên cho cầu nối trang";

  const std::string data_dir = settings.data_dir.string();
  const std::string cache_dir = settings.cache_dir.string();
  GRef<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GRef<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context) return "không tạo được ngữ cảnh web view";
  const std::string cookies = (settings.data_dir / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context.get()),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  SchemeContext scheme{settings.app_host, settings.serve};
  webkit_web_context_register_uri_scheme(context.get(), settings.app_scheme.c_str(),
                                         on_scheme_request, &scheme, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, settings.app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              settings.app_scheme.c_str());

  const std::string trusted_origin = origin_of(settings.start_url.c_str());
  auto bridge =
      std::make_shared<BridgeState>(BridgeState{nullptr, *secret, trusted_origin, settings.invoke});

  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  g_signal_connect(content.get(), (std::string("script-message-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_script_message), &bridge);
  webkit_user_content_manager_register_script_message_handler(content.get(), kHandlerName);
  std::string shim(kBridgeShim);
  shim.replace(shim.find("__SECRET__"), std::string_view("__SECRET__").size(), *secret);
  const std::string allowed = trusted_origin + "/*";
  const std::array<const gchar*, 2> allow_list{allowed.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  OPENSSL_cleanse(shim.data(), shim.size());

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), nullptr));
  if (view == nullptr) return "không tạo được web view";
  // Every new window is decided by the shell (system browser or nothing), so the page's own
  // window.open calls after an await are not lost to the pop-up blocker.
  WebKitSettings* view_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, TRUE);
  if (!settings.app_name.empty()) {
    webkit_settings_set_user_agent_with_application_details(
        view_settings, settings.app_name.c_str(), settings.app_version.c_str());
  }
  bridge->view = view;

  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_widget == nullptr) return "không tạo được cửa sổ";
  GtkWindow* window = GTK_WINDOW(window_widget);
  const WindowSettings& ws = settings.window;
  gtk_widget_set_name(window_widget, ws.label.c_str());
  gtk_window_set_title(window, ws.title.c_str());
  gtk_window_set_default_size(window, ws.inner_size.width, ws.inner_size.height);
  gtk_widget_set_size_request(GTK_WIDGET(view), ws.min_inner_size.width, ws.min_inner_size.height);
  gtk_window_set_resizable(window, ws.resizable);
  gtk_window_set_decorated(window, ws.decorations);
  if (!ws.icon.pixels.empty()) {
    GRef<GdkPixbuf> icon(gdk_pixbuf_new_from_data(ws.icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE,
                                                  8, ws.icon.width, ws.icon.height,
                                                  ws.icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window, icon.get());
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  GtkHostWindow host_window(window, view);
  ViewContext view_context{
      trusted_origin, bridge, &host_window, window, settings.on_page_ready, settings.open_external};
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &view_context);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &view_context);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &view_context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &view_context);
  if (ws.shell_takes_file_drops) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<BridgeState*>(data)->view = nullptr;
                     gtk_main_quit();
                   }),
                   bridge.get());

  webkit_web_view_load_uri(view, settings.start_url.c_str());
  if (ws.visible) gtk_widget_show_all(window_widget);
  if (ws.focused) {
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  gtk_main();
  // The content manager may outlive this call inside WebKit; it must not call back into it.
  g_signal_handlers_disconnect_by_data(content.get(), &bridge);
  return std::nullopt;
}

}  // namespace ternova::shell::host
