// Runs the real shell for the end-to-end receipt test. Once the start page has loaded, the page
// signs in over the reference service's API, books and completes a visit of its own, and opens
// that visit's receipt the way the appointment screen does (window.open on the app's origin).
// The receipt's window is watched until its title names the receipt; then its "Quay lại" is
// pressed and the launcher checks the window is gone while the main window still runs.
// Prints "setup <json>", "receipt-title <title>", "page-windows <n>" and "closed <true|false>".
// Usage: receipt_window_e2e_launch <data root>
#include <gtk/gtk.h>

#include <iostream>
#include <string>

#include "startup.h"

namespace {

constexpr const char* kSetupScript = R"js(
const api = 'http://127.0.0.1:8080';
const ask = async (method, path, body, token, clinic) => {
  const headers = { 'content-type': 'application/json' };
  if (token) Object.assign(headers, { authorization: `Bearer ${token}`, 'x-provider-id': clinic });
  const response = await fetch(api + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
};
try {
  const { credential } = await ask('POST', '/gsi/credential', { email: 'owner@demo.test', client_id: 'ternova-demo-web.apps.local' });
  const session = await ask('POST', '/api/v1/auth/google', { idToken: credential });
  const clinic = session.user.providers[0].providerId;
  const call = (method, path, body) => ask(method, path, body, session.accessToken, clinic);
  const stamp = String(Date.now() % 100000000).padStart(8, '0');
  const customer = await call('POST', '/api/v1/provider/customers', {
    fullName: `Khách Biên Nhận ${stamp}`, phone: `09${stamp}`, email: `bien.nhan.${stamp}@example.test`,
  });
  const pet = await call('POST', `/api/v1/provider/customers/${customer.id}/pets`, {
    name: `Bé ${stamp}`, species: 'DOG', gender: 'MALE', dob: '2022-01-01T00:00:00Z', weightKg: 8, sterilized: false,
  });
  const service = (await call('GET', '/api/v1/provider/services')).find((s) => s.configured && s.isActive && s.providerServiceId);
  // Next Wednesday 09:30 on the clinic's clock (UTC+7), inside the demo clinic's hours.
  const vietnam = new Date(Date.now() + 7 * 3600000);
  const day = new Date(Date.UTC(vietnam.getUTCFullYear(), vietnam.getUTCMonth(), vietnam.getUTCDate() + 1));
  day.setUTCDate(day.getUTCDate() + ((3 - (day.getUTCDay() || 7) + 7) % 7));
  const at = new Date(day.getTime() + (9 * 60 + 30 - 7 * 60) * 60000).toISOString();
  const booking = await call('POST', '/api/v1/appointments', {
    customerId: customer.id, petId: pet.id, serviceIds: [service.providerServiceId], requestedAt: at, confirmedAt: at, providerNote: '',
  });
  await call('PATCH', `/api/v1/appointments/${booking.id}/complete`, { items: [] });
  localStorage.setItem('auth_token', session.accessToken);
  localStorage.setItem('auth_refresh_token', session.refreshToken);
  localStorage.setItem('auth_user', JSON.stringify(session.user));
  localStorage.setItem('current_provider_id', clinic);
  window.open(`/appointments/${booking.id}/receipt`);
  return { code: booking.id.slice(0, 8).toUpperCase() };
} catch (error) {
  return { error: String(error) };
}
)js";

constexpr const char* kPressBack = R"js(
const back = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Quay lại');
back?.click();
return Boolean(back);
)js";

int visible_windows_named(const std::string& label) {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
        label == gtk_widget_get_name(GTK_WIDGET(item->data))) {
      ++count;
    }
  }
  g_list_free(windows);
  return count;
}

struct Watch {
  ternova::shell::host::Window* main = nullptr;
  ternova::shell::host::Window* receipt = nullptr;
  std::string expected_title;
  bool asked_to_close = false;
  int polls = 0;
};

// Polled every 100 ms; gives up after 60 s by closing the main window, which ends the run with
// whatever was printed so far for the test to judge.
gboolean poll(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const bool gave_up = ++watch.polls > 600;
  if (!gave_up && !watch.asked_to_close) {
    if (watch.receipt == nullptr || watch.expected_title.empty() ||
        watch.receipt->title() != watch.expected_title) {
      return G_SOURCE_CONTINUE;
    }
    std::cout << "receipt-title " << watch.receipt->title() << std::endl;
    std::cout << "page-windows " << visible_windows_named("page") << std::endl;
    watch.asked_to_close = true;
    watch.receipt->evaluate(kPressBack, [](std::optional<std::string>) {});
    return G_SOURCE_CONTINUE;
  }
  if (!gave_up && visible_windows_named("page") != 0) return G_SOURCE_CONTINUE;
  std::cout << "closed "
            << (visible_windows_named("page") == 0 && visible_windows_named("main") == 1 ? "true"
                                                                                         : "false")
            << std::endl;
  watch.main->close();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ternova::shell::RunOptions options;
  options.data_root = argv[1];
  Watch watch;
  options.on_load_finished = [&](ternova::shell::host::Window& window) {
    if (watch.main == nullptr) {
      watch.main = &window;
      window.evaluate(kSetupScript, [&watch](std::optional<std::string> result) {
        const std::string text = result.value_or("null");
        std::cout << "setup " << text << std::endl;
        const auto at = text.find("\"code\":\"");
        if (at != std::string::npos) {
          watch.expected_title = "Biên nhận " + text.substr(at + 8, 8);
        } else {
          watch.polls = 600;  // nothing was opened: end the run at the next poll
        }
      });
      g_timeout_add(100, poll, &watch);
    } else if (&window != watch.main && watch.receipt == nullptr) {
      watch.receipt = &window;
    }
  };
  return ternova::shell::run(options);
}
