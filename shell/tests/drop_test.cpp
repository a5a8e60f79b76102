// Files dragged onto the window from elsewhere are taken by the shell: a real drag, driven
// through the X server's test extension from a second window holding a file, is accepted, and
// the page's drop area sees none of it. A click on the page's file input still opens the
// file chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "startup.h"

// X11 last: its macros (None, Status) would clash with the test framework's names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace shell = ternova::shell;
namespace host = ternova::shell::host;

namespace {

constexpr const char* kPage = R"html(<!doctype html><html><body style="margin:0">
<div id="zone" style="width:100vw;height:100vh"></div>
<input id="pick" type="file" style="position:absolute;left:500px;top:400px;width:100px;height:40px">
<script>
window.seen = [];
for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    if (!seen.includes(type)) seen.push(type);
  });
}
</script></body></html>)html";

struct Drag {
  GtkWidget* source_window = nullptr;
  host::Window* window = nullptr;
  bool ended = false;
  std::optional<GtkDragResult> failure;
  std::optional<std::string> seen;
  bool chooser_opened = false;
  bool gave_up = false;
  guint watchdog = 0;
  int step = 0;
};

void click(int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Waits for the file chooser the click on the page's input asks for, then ends the test.
gboolean look_for_chooser(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  if (drag.gave_up) return G_SOURCE_REMOVE;
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) chooser = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  if (chooser == nullptr) return G_SOURCE_CONTINUE;
  drag.chooser_opened = true;
  gtk_widget_destroy(chooser);
  gtk_widget_destroy(drag.source_window);
  g_source_remove(drag.watchdog);
  drag.window->close();
  return G_SOURCE_REMOVE;
}

void offer_file(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>("file:///tmp/ternova-dropped.txt"), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

gboolean note_failure(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer data) {
  static_cast<Drag*>(data)->failure = result;
  return FALSE;
}

void finish_drag(GtkWidget*, GdkDragContext*, gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  if (drag.gave_up) return;
  drag.ended = true;
  drag.window->evaluate("return seen;", [&drag](std::optional<std::string> seen) {
    drag.seen = seen;
    click(550, 420);
    g_timeout_add(50, look_for_chooser, &drag);
  });
}

// A small window of its own, stacked over the shell's top-left corner (it is mapped later),
// offering one file to drag. Everything stays inside the smallest Xvfb screen (640 x 480).
GtkWidget* file_source(Drag& drag) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uris, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(offer_file), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(note_failure), &drag);
  g_signal_connect(box, "drag-end", G_CALLBACK(finish_drag), &drag);
  gtk_widget_show_all(window);
  return window;
}

// Ends a drag that never finishes (a window stacked in the way, a lost event) so the test
// fails with its expectations instead of hanging until the runner kills it.
gboolean give_up(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  drag.gave_up = true;
  XTestFakeButtonEvent(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), 1, False, CurrentTime);
  gtk_widget_destroy(drag.source_window);
  drag.window->close();
  return G_SOURCE_REMOVE;
}

// Pointer path: press on the file, move across into the page, release over it.
gboolean next_pointer_step(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  if (drag.gave_up) return G_SOURCE_REMOVE;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int step = drag.step++;
  constexpr int kMoves = 24;
  constexpr int kFromX = 60, kFromY = 60, kToX = 420, kToY = 320;
  if (step == 0) {
    XTestFakeMotionEvent(display, -1, kFromX, kFromY, CurrentTime);
  } else if (step == 1) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
  } else if (step < 2 + kMoves) {
    const int k = step - 1;
    XTestFakeMotionEvent(display, -1, kFromX + k * (kToX - kFromX) / kMoves,
                         kFromY + k * (kToY - kFromY) / kMoves, CurrentTime);
  } else if (step < 2 + kMoves + 4) {
    XTestFakeMotionEvent(display, -1, kToX + (step % 2), kToY, CurrentTime);
  } else {
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return G_SOURCE_REMOVE;
  }
  XFlush(display);
  return G_SOURCE_CONTINUE;
}

TEST(Host, FilesDroppedOnTheWindowNeverReachThePageWhileFileInputsWork) {
  gchar* made = g_dir_make_tmp("ternova-drop-XXXXXX", nullptr);
  const std::filesystem::path data = made;
  g_free(made);

  Drag drag;
  host::HostSettings settings;
  settings.app_scheme = "app";
  settings.app_host = "localhost";
  settings.start_url = "app://localhost/index.html";
  settings.window = shell::main_window_settings();
  settings.data_dir = data / "data";
  settings.cache_dir = data / "cache";
  settings.serve = [](std::string_view) { return host::SchemeReply{200, "text/html", kPage}; };
  settings.on_page_ready = [&](host::Window& window) {
    if (drag.window != nullptr) return;
    drag.window = &window;
    drag.source_window = file_source(drag);
    g_timeout_add(40, next_pointer_step, &drag);
    drag.watchdog = g_timeout_add_seconds(30, give_up, &drag);
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  std::filesystem::remove_all(data);

  EXPECT_FALSE(drag.gave_up) << "the drag and the file chooser did not finish within 30 s";
  EXPECT_TRUE(drag.ended);
  EXPECT_FALSE(drag.failure.has_value())
      << "the drop was refused: " << static_cast<int>(*drag.failure);
  EXPECT_EQ(drag.seen, "[]");
  EXPECT_TRUE(drag.chooser_opened);
}

}  // namespace
