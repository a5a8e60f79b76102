// Baseline for the start-up benchmark: a bare GTK window with a WebKitGTK view loading a
// one-line page from a custom scheme, nothing else.
// Usage: shell_bare_view <data root> <launch stamp, ns since the epoch>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell_probe.h"

namespace {

// Lives on main's stack and reaches both callbacks as a raw pointer, which holds because they run
// from gtk_main, before main returns.
struct Probe {
  const char* launch;
  GtkWidget* window;
  bool measured = false;
};

// Answers each request on the custom scheme with the same page, whatever path was asked for. The
// stream reads the literal in place without a copy or a free function, which works because the
// literal has static lifetime.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view page = ternova::bench::kOneLinePage;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  // Drops the reference held here; WebKit keeps its own for as long as it reads.
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gtk_init(nullptr, nullptr);
  const std::string root = argv[1];
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", (root + "/data").c_str(),
                                      "base-cache-directory", (root + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // This is what ends gtk_main, whether the user closes the window or the measurement destroys it.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  Probe probe{argv[2], window};
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     auto& probe = *static_cast<Probe*>(data);
                     // Committed means the content has begun to arrive, so the document may still
                     // be parsing. The flag keeps a later commit from starting a second
                     // measurement.
                     if (event != WEBKIT_LOAD_COMMITTED || probe.measured) return;
                     probe.measured = true;
                     // The two pieces form one async function body: the first waits for parsing,
                     // the second waits for two animation frames and returns the timings, so their
                     // order matters.
                     const std::string script = std::string(ternova::bench::kAfterParse) +
                                                ternova::bench::after_first_paint(probe.launch);
                     webkit_web_view_call_async_javascript_function(
                         view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer data) {
                           auto& probe = *static_cast<Probe*>(data);
                           std::string breakdown;
                           // A failed script gives null here. The result line is still printed,
                           // without a breakdown, and the window still closes, so the run does not
                           // hang.
                           if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                                   WEBKIT_WEB_VIEW(source), result, nullptr)) {
                             gchar* json = jsc_value_to_json(value, 0);
                             breakdown = ternova::bench::unquoted(json != nullptr ? json : "");
                             g_free(json);
                             g_object_unref(value);
                           }
                           ternova::bench::report(probe.launch, breakdown);
                           // Emits "destroy", which quits the main loop and lets main release its
                           // objects.
                           gtk_widget_destroy(probe.window);
                         },
                         &probe);
                   }),
                   &probe);
  webkit_web_view_load_uri(view, "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  g_object_unref(data);
  return 0;
}
