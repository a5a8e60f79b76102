// Reminders that ask owners to bring a pet back on a due date, the log of every send, the
// clinic's figures, and reminders proposed from the pets' completed visits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/page.h"

namespace ternova::service::store {

// A reminder's state keeps when it left ACTIVE, so the figures of a week ago can be counted
// again as they stood then. Channels are a JSON list in the order the clinic chose them.
inline constexpr const char* kRemindersSchema = R"sql(
CREATE TABLE reminders (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  pet_id TEXT NOT NULL REFERENCES pets(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  note TEXT,
  due_date TEXT NOT NULL,
  channels TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('ACTIVE', 'DONE', 'CANCELLED')),
  sent_notification_at TEXT,
  owner_approved_at TEXT,
  created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  done_at TEXT,
  cancelled_at TEXT
);
CREATE INDEX reminders_provider_due ON reminders (provider_id, due_date);
CREATE INDEX reminders_provider_status_due ON reminders (provider_id, status, due_date);
CREATE INDEX reminders_provider_type_due ON reminders (provider_id, type, due_date);
CREATE INDEX reminders_pet_type ON reminders (pet_id, type, status);
CREATE TABLE reminder_send_logs (
  id TEXT PRIMARY KEY,
  reminder_id TEXT NOT NULL REFERENCES reminders(id) ON DELETE CASCADE,
  channel TEXT NOT NULL,
  status TEXT NOT NULL,
  status_label TEXT NOT NULL,
  source_label TEXT NOT NULL,
  sent_at TEXT,
  content TEXT,
  sent_by TEXT REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX reminder_send_logs_reminder ON reminder_send_logs (reminder_id, sent_at);
CREATE INDEX appointments_provider_completed ON appointments (provider_id, completed_at)
  WHERE status = 'COMPLETED';
)sql";

inline constexpr std::int64_t kResendCooldownHours = 24;
inline constexpr std::int64_t kDueSoonDays = 7;
// Suggestions reach this far ahead of their due date and this far past it.
inline constexpr std::int64_t kSuggestAheadDays = 30;
inline constexpr std::int64_t kSuggestOverdueDays = 60;

// The reminder types, in the order the clinic is offered them first.
const std::vector<std::string>& reminder_types();
// "Tiêm vaccine" for VACCINE…; the value itself for an unknown type.
std::string reminder_type_label(const std::string& type);
const std::vector<std::string>& reminder_channels();
std::string reminder_channel_label(const std::string& channel);
// Days between a visit of this type and the next one; nothing for types no visit starts.
std::optional<std::int64_t> revisit_interval_days(const std::string& type);

struct SendLog {
  std::string id;
  std::string channel;
  std::string status;
  std::string status_label;
  std::string source_label;
  std::optional<std::string> sent_at;
  std::optional<std::string> content;
};

struct Reminder {
  std::string id;
  std::string pet_id;
  std::string pet_name;
  std::string pet_species;
  std::optional<std::string> pet_avatar_url;
  std::string customer_id;
  std::string customer_name;
  std::string type;
  std::string title;
  std::optional<std::string> note;
  std::string due_date;
  std::vector<std::string> channels;
  std::string status;
  std::optional<std::string> sent_notification_at;
  bool owner_approved = false;
  std::string created_at;
  std::vector<SendLog> send_logs;  // filled for a single reminder
};

struct NewReminder {
  std::string pet_id;
  std::string type;
  std::string title;
  std::string due_date;
  std::vector<std::string> channels;  // PUSH first
  std::optional<std::string> note;
};

struct ReminderEdit {
  std::string title;
  std::string due_date;
  std::optional<std::string> note;
};

struct ReminderQuery {
  std::optional<std::string> type, status, date_from, date_to;
  std::string search;
  std::int64_t page = 0;
  std::int64_t size = 10;
};

// One figure now and as it stood a week earlier.
struct Figure {
  std::int64_t now = 0;
  std::int64_t week_ago = 0;
};

struct Breakdown {
  std::string key;
  std::int64_t count = 0;
};

struct ReminderFigures {
  Figure total, due_soon, overdue, done_this_week;
  std::vector<Breakdown> by_type;     // every reminder, in the order of reminder_types()
  std::vector<Breakdown> by_channel;  // reminders choosing each channel
};

struct Suggestion {
  std::string pet_id;
  std::string type;
  std::string pet_name;
  std::string pet_species;
  std::optional<std::string> pet_avatar_url;
  std::string customer_name;
  std::string last_visit_date;
  std::optional<std::string> last_title;
  std::string suggested_due_date;
  std::int64_t days_until_due = 0;
};

// Why a change is refused, in Vietnamese for the desk; nothing was changed.
struct ReminderRefusal {
  unsigned status;  // 404 or 409
  std::string message;
};

// Whether a send may go out now (Unix seconds); the first reason that stops it, else nothing.
std::optional<std::string> send_refusal(const Reminder& reminder, std::int64_t now);

class ReminderRepository {
 public:
  // Days, weeks and due dates are those of the clinic's wall clock, `clinic_utc_offset` seconds
  // ahead of UTC.
  ReminderRepository(Database& db, std::int64_t clinic_utc_offset) : db_(db), utc_offset_(clinic_utc_offset) {}

  Page<Reminder> list(const std::string& provider_id, const ReminderQuery& query);
  // With its send logs, oldest first.
  std::optional<Reminder> find(const std::string& provider_id, const std::string& id);
  // Nothing when the pet is not one of the clinic's.
  std::optional<std::string> create(const std::string& provider_id, const NewReminder& reminder,
                                    const std::string& user_id);
  std::optional<ReminderRefusal> edit(const std::string& provider_id, const std::string& id,
                                      const ReminderEdit& edit);
  std::optional<ReminderRefusal> cancel(const std::string& provider_id, const std::string& id);
  // Sends on every chosen channel now and logs one line for each. This service reaches no
  // outside gateway, so each line says what would have happened instead of claiming delivery.
  std::optional<ReminderRefusal> send(const std::string& provider_id, const std::string& id,
                                      const std::string& user_id, std::int64_t now);
  // The owner confirmed it in the app.
  std::optional<ReminderRefusal> approve(const std::string& provider_id, const std::string& id);

  ReminderFigures figures(const std::string& provider_id, std::int64_t now);
  // Pets whose next vaccination, deworming or check-up falls due soon or fell due lately, judged
  // by their latest completed visit of that kind, without an active reminder of that kind.
  std::vector<Suggestion> suggestions(const std::string& provider_id, std::int64_t now);

  // Adds a log line as it is (the sends above, and demo data).
  void add_log(const std::string& reminder_id, const SendLog& log, const std::string& user_id = "");

 private:
  // A completed visit of the reminder's kind after it was made fulfils it.
  void settle(const std::string& provider_id);
  std::vector<Reminder> select(const std::string& where, std::vector<Value> params, const std::string& tail);

  Database& db_;
  std::int64_t utc_offset_;
};

}  // namespace ternova::service::store
