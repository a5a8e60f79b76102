// WebKitGTK 4.1 + GTK 3 backend of the web-view host. The bridge protocol is shell/src/bridge's;
// this file carries its messages, runs its scripts and owns the windows.
#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <set>
#include <utility>

#include "bridge.h"
#include "host/host.h"

namespace ternova::shell::host {

namespace {

using shell::Bridge;
using shell::BridgePage;
using shell::random_secret;

constexpr const char* kHandlerName = "ternovaBridge";
// How the page script reaches the shell: WebKit's script message handler of that name.
constexpr std::string_view kPostMessage =
    "(() => { const handlers = window.webkit && window.webkit.messageHandlers;"
    " const handler = handlers && handlers.ternovaBridge;"
    " return handler && ((text) => handler.postMessage(text)); })()";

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

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriRef = std::unique_ptr<GUri, GUriUnref>;

std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  const GUriRef parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  std::string origin = std::string(g_uri_get_scheme(parsed.get())) + "://";
  if (const char* host = g_uri_get_host(parsed.get())) origin += host;
  if (const int port = g_uri_get_port(parsed.get()); port != -1) {
    origin += ":" + std::to_string(port);
  }
  return origin;
}

std::string host_of(const char* uri) {
  const GUriRef parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  const char* host = g_uri_get_host(parsed.get());
  return host != nullptr ? host : "";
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

void post_to_window_thread(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
}

// What the app origin's handler needs; owned by the web context it is registered with.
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

// The page counts as ready once its document is parsed and its deferred and module scripts
// have run; the load event may wait much longer on third-party scripts.
constexpr const char* kAwaitParsed =
    "if (document.readyState === 'loading') {"
    "  await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve,"
    "    { once: true }));"
    "}"
    "return true;";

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

class ShellWindow;

// One run of the host: the settings, the shared web context (one profile for every window)
// and the windows open now. It outlives every window: run() closes them before it ends.
class Application {
 public:
  Application(const HostSettings& settings, GRef<WebKitWebContext> context)
      : settings_(settings),
        context_(std::move(context)),
        trusted_origin_(origin_of(settings.start_url.c_str())) {}

  [[nodiscard]] const HostSettings& settings() const { return settings_; }
  [[nodiscard]] WebKitWebContext* context() const { return context_.get(); }
  [[nodiscard]] const std::string& trusted_origin() const { return trusted_origin_; }

  void opened(ShellWindow* window) { windows_.insert(window); }
  void closed(ShellWindow* window) { windows_.erase(window); }
  void close_all();

 private:
  const HostSettings& settings_;
  GRef<WebKitWebContext> context_;
  std::string trusted_origin_;
  std::set<ShellWindow*> windows_;
};

// One top-level window with its web view and its end of the bridge. Owned by its GTK window:
// deleted when the window is destroyed, through the destroy notifier of its "destroy" handler.
class ShellWindow final : public Window, public BridgePage {
 public:
  enum class Kind { main, page };

  // The main window has no related view; a page window shares the web process of the view
  // that asked for it. Nothing, and the error text, when a part cannot be created.
  static ShellWindow* open(Application& app, Kind kind, WebKitWebView* related, std::string& error);

  [[nodiscard]] WebKitWebView* view() const { return view_.get(); }
  void show();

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
                std::function<void(std::optional<std::string>)> done) override;
  void close() override { gtk_widget_destroy(GTK_WIDGET(window_)); }

  [[nodiscard]] std::string top_origin() const override {
    return origin_of(webkit_web_view_get_uri(view_.get()));
  }
  void run_script(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

 private:
  ShellWindow(Application& app, Kind kind, std::shared_ptr<Bridge> bridge)
      : app_(app),
        kind_(kind),
        settings_(kind == Kind::main ? app.settings().window : app.settings().page_window),
        bridge_(std::move(bridge)) {}
  ~ShellWindow() override;

  bool build(WebKitWebView* related, std::string& error);
  void connect_view_signals();
  void open_in_browser(const char* uri) const;
  [[nodiscard]] bool trusted(const char* uri) const {
    return origin_of(uri) == app_.trusted_origin();
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_parsed(GObject* source, GAsyncResult* result, gpointer data);
  static void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self);
  static void on_page_close(WebKitWebView*, gpointer self);
  static void on_destroyed(GtkWidget*, gpointer self);

  Application& app_;
  const Kind kind_;
  const WindowSettings& settings_;
  const std::shared_ptr<Bridge> bridge_;
  GRef<WebKitUserContentManager> content_;
  GRef<WebKitWebView> view_;
  GtkWindow* window_ = nullptr;
};

// Held by a page-ready check in flight: the bridge tells whether the window and the document
// that were checked are still there when the answer comes.
struct ReadyCheck {
  std::shared_ptr<Bridge> bridge;
  std::uint64_t document;
  ShellWindow* window;
  std::function<void(Window&)> on_page_ready;
};

ShellWindow* ShellWindow::open(Application& app, Kind kind, WebKitWebView* related,
                               std::string& error) {
  const auto secret = random_secret();
  if (!secret) {
    error = "không tạo được khoá phiên cho cầu nối trang";
    return nullptr;
  }
  auto bridge = std::make_shared<Bridge>(*secret, app.trusted_origin(), app.settings().invoke,
                                         post_to_window_thread);
  auto* window = new ShellWindow(app, kind, std::move(bridge));
  if (!window->build(related, error)) {
    delete window;
    return nullptr;
  }
  return window;
}

bool ShellWindow::build(WebKitWebView* related, std::string& error) {
  const HostSettings& host = app_.settings();
  content_.reset(webkit_user_content_manager_new());
  g_signal_connect(content_.get(),
                   (std::string("script-message-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), kHandlerName);
  std::string script = bridge_->page_script(kPostMessage);
  const std::string allowed = app_.trusted_origin() + "/*";
  const std::array<const gchar*, 2> allow_list{allowed.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);
  OPENSSL_cleanse(script.data(), script.size());

  // A page window is related to the view that asked for it, as WebKit requires of the view a
  // new-window request gets; it shares that view's settings but has its own bridge.
  gpointer made = related == nullptr
                      ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.context(),
                                     "user-content-manager", content_.get(), nullptr)
                      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                     webkit_web_view_get_settings(related), "user-content-manager",
                                     content_.get(), nullptr);
  if (made == nullptr) {
    error = "không tạo được web view";
    return false;
  }
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(made)));
  if (related == nullptr) {
    // Every new window is decided by the shell (page window, system browser or nothing), so
    // the page's own window.open calls after an await are not lost to the pop-up blocker.
    WebKitSettings* view_settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings, TRUE);
    if (!host.app_name.empty()) {
      webkit_settings_set_user_agent_with_application_details(view_settings, host.app_name.c_str(),
                                                              host.app_version.c_str());
    }
  }

  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_widget == nullptr) {
    error = "không tạo được cửa sổ";
    return false;
  }
  window_ = GTK_WINDOW(window_widget);
  gtk_widget_set_name(window_widget, settings_.label.c_str());
  gtk_window_set_title(window_, settings_.title.c_str());
  gtk_window_set_default_size(window_, settings_.inner_size.width, settings_.inner_size.height);
  gtk_widget_set_size_request(GTK_WIDGET(view_.get()), settings_.min_inner_size.width,
                              settings_.min_inner_size.height);
  gtk_window_set_resizable(window_, settings_.resizable);
  gtk_window_set_decorated(window_, settings_.decorations);
  if (!settings_.icon.pixels.empty()) {
    const RgbaImage& icon = settings_.icon;
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                    icon.width, icon.height, icon.width * 4,
                                                    nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_.get()));

  bridge_->attach(*this);
  app_.opened(this);
  connect_view_signals();
  g_signal_connect_data(
      window_, "destroy", G_CALLBACK(on_destroyed), this,
      [](gpointer self, GClosure*) { delete static_cast<ShellWindow*>(self); }, G_CONNECT_DEFAULT);
  return true;
}

void ShellWindow::connect_view_signals() {
  WebKitWebView* view = view_.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
  if (kind_ == Kind::page) {
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), this);
    g_signal_connect(view, "close", G_CALLBACK(on_page_close), this);
  }
  if (settings_.shell_takes_file_drops) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  }
}

ShellWindow::~ShellWindow() {
  bridge_->detach();
  app_.closed(this);
  // WebKit may keep the view and the content manager a while longer; neither may call back
  // into a window that is gone.
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void ShellWindow::show() {
  if (settings_.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (settings_.focused) {
    gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  }
}

void ShellWindow::evaluate(const std::string& body,
                           std::function<void(std::optional<std::string>)> done) {
  auto callback =
      std::make_unique<std::function<void(std::optional<std::string>)>>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view_.get(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
      nullptr,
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
        (*done)(json ? std::optional<std::string>(json.get()) : std::optional<std::string>("null"));
      },
      callback.release());
}

void ShellWindow::open_in_browser(const char* uri) const {
  if (uri == nullptr || !opens_in_browser(uri)) return;
  if (app_.settings().open_external) {
    app_.settings().open_external(uri);
  } else {
    launch_default_browser(uri, window_);
  }
}

void ShellWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer self) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(message)) return;
  const GText text(jsc_value_to_string(message));
  static_cast<ShellWindow*>(self)->bridge_->receive(text.get());
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  const auto& window = *static_cast<ShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The app's own pages go on to "create" and open in a page window; pages of other sites
    // asked for in a new window open in the user's browser.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (window.trusted(uri)) return FALSE;
    window.open_in_browser(uri);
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
    if (window.trusted(uri)) return FALSE;
    window.open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A page of another site that the main frame could not reach at all (no response) goes to the
// browser too, and no error page replaces the app's page.
gboolean ShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                     gpointer self) {
  const auto& window = *static_cast<ShellWindow*>(self);
  if (window.trusted(uri)) return FALSE;
  const bool stopped_by_shell = g_error_matches(
      error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  const bool cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  if (!stopped_by_shell && !cancelled) window.open_in_browser(uri);
  return TRUE;
}

// window.open() asks for a new web view: the app's own pages get a page window, other sites
// go to the browser and get no view.
GtkWidget* ShellWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                  gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!window.trusted(uri)) {
    window.open_in_browser(uri);
    return nullptr;
  }
  std::string error;
  ShellWindow* opened = open(window.app_, Kind::page, view, error);
  if (opened == nullptr) {
    g_printerr("ternova: không mở được cửa sổ mới: %s\n", error.c_str());
    return nullptr;
  }
  opened->show();
  return GTK_WIDGET(opened->view());
}

void ShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const std::uint64_t document = window.bridge_->new_document();
  const auto& on_page_ready = window.app_.settings().on_page_ready;
  if (!on_page_ready || !window.trusted(webkit_web_view_get_uri(view))) return;
  auto check =
      std::make_unique<ReadyCheck>(ReadyCheck{window.bridge_, document, &window, on_page_ready});
  webkit_web_view_call_async_javascript_function(view, kAwaitParsed, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_parsed, check.release());
}

void ShellWindow::on_parsed(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<ReadyCheck> check(static_cast<ReadyCheck*>(data));
  GError* error = nullptr;
  GRef<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error));
  if (!value) {
    g_error_free(error);
    return;
  }
  if (!check->bridge->shows(check->document)) return;
  check->on_page_ready(*check->window);
}

void ShellWindow::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(window.window_,
                       title != nullptr && *title != '\0' ? title : window.settings_.title.c_str());
}

// WebKit's own handler runs next and hands the notification to the desktop's notification
// service; a click on it reaches the page, which cannot raise its window itself.
gboolean ShellWindow::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                           gpointer self) {
  GtkWindow* window = static_cast<ShellWindow*>(self)->window_;
  g_signal_connect_object(notification, "clicked",
                          G_CALLBACK(+[](WebKitNotification*, gpointer shown) {
                            gtk_window_present(GTK_WINDOW(shown));
                          }),
                          window, G_CONNECT_DEFAULT);
  return FALSE;
}

void ShellWindow::on_page_close(WebKitWebView*, gpointer self) {
  static_cast<ShellWindow*>(self)->close();
}

void ShellWindow::on_destroyed(GtkWidget*, gpointer self) {
  if (static_cast<ShellWindow*>(self)->kind_ == Kind::main) gtk_main_quit();
}

// Decided before each web process starts: the app's own origin may notify without asking, and
// no other origin is ever granted (WebKit denies requests nobody answers).
void allow_app_notifications(WebKitWebContext* context, gpointer origin) {
  WebKitSecurityOrigin* allowed =
      webkit_security_origin_new_for_uri(static_cast<std::string*>(origin)->c_str());
  GList* list = g_list_append(nullptr, allowed);
  webkit_web_context_initialize_notification_permissions(context, list, nullptr);
  g_list_free(list);
  webkit_security_origin_unref(allowed);
}

void Application::close_all() {
  // Each window leaves the set as it is destroyed.
  while (!windows_.empty()) (*windows_.begin())->close();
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
  webkit_web_context_register_uri_scheme(
      context.get(), settings.app_scheme.c_str(), on_scheme_request,
      new SchemeContext{settings.app_host, settings.serve},
      [](gpointer data) { delete static_cast<SchemeContext*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, settings.app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              settings.app_scheme.c_str());

  g_signal_connect_data(
      context.get(), "initialize-notification-permissions", G_CALLBACK(allow_app_notifications),
      new std::string(origin_of(settings.start_url.c_str())),
      [](gpointer origin, GClosure*) { delete static_cast<std::string*>(origin); },
      G_CONNECT_DEFAULT);

  Application app(settings, std::move(context));
  std::string error;
  ShellWindow* main = ShellWindow::open(app, ShellWindow::Kind::main, nullptr, error);
  if (main == nullptr) return error;
  webkit_web_view_load_uri(main->view(), settings.start_url.c_str());
  main->show();
  gtk_main();
  app.close_all();
  return std::nullopt;
}

}  // namespace ternova::shell::host
