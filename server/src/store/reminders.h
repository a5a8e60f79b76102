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

// Delivery bookkeeping, so that no process sends a reminder twice on one channel: a line is
// PENDING while one process delivers it (until `claimed_until`), then SENT, FAILED or SKIPPED;
// a FAILED line with `retry` is tried again by the next pass. `last_send_at` is when the latest
// send was made, whatever became of its lines; reminders sent before this bookkeeping count as
// sent then. An index holds the reminders awaiting their automatic send (kAwaitingAutoSend).
std::string reminder_delivery_schema();

// A reminder awaits its automatic send while it is active, not approved, and has not been sent
// since that send came due, seven days before its due date. A query repeats these terms to use
// the index.
inline constexpr const char* kAwaitingAutoSend =
    "status = 'ACTIVE' AND owner_approved_at IS NULL AND (last_send_at IS NULL OR "
    "last_send_at < strftime('%Y-%m-%dT%H:%M:%SZ', due_date, '-7 days'))";

// Reminders count as due soon, and go out by themselves, this many days before their due date.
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

inline constexpr const char* kAutoSource = "AUTO";
inline constexpr const char* kManualSource = "MANUAL";

struct SendLog {
  std::string id;
  std::string channel;
  std::string status;  // SENT, SKIPPED, FAILED, PENDING…
  std::string status_label;
  std::string source_label;
  std::optional<std::string> sent_at;
  std::optional<std::string> content;
  std::string source = kManualSource;  // AUTO or MANUAL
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
  std::vector<Breakdown> by_channel;  // reminders that reached their owner on each channel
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

// What one send needs of a reminder, its owner and its clinic.
struct SendTarget {
  Reminder reminder;
  std::string provider_id;
  std::string clinic_name;
  std::optional<std::string> clinic_phone;
  std::optional<std::string> email, phone;  // the customer's
  bool has_app = false;                     // the customer uses the owner's app
  std::optional<std::string> last_send_at;
  bool sending = false;  // a line of it is being delivered
};

// A line as a send writes it. A PENDING line is delivered after the send's transaction by the
// process that wrote it; `sent_at` is the send's time.
struct NewSendLine {
  std::string id;
  std::string channel;
  std::string status;
  std::string status_label;
  std::optional<std::string> content;
};

// One send as it is written: its lines, and what triggered it.
struct NewSend {
  std::string reminder_id;
  std::string source_label;
  std::vector<NewSendLine> lines;
};

// A PENDING line claimed for delivery by this process.
struct ClaimedLine {
  std::string id;
  std::string reminder_id;
  std::string provider_id;
  std::string channel;
  std::int64_t attempts = 0;  // this delivery included
};

// What became of a claimed line.
struct LineOutcome {
  std::string id;
  std::string status;  // SENT, FAILED or SKIPPED
  std::string status_label;
  bool retry = false;  // FAILED, to be tried again by the next pass
};

// Why a change is refused, in Vietnamese for the desk; nothing was changed.
struct ReminderRefusal {
  unsigned status;  // 404 or 409
  std::string message;
};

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
  // Delivery, in the transactions of reminders/sender.cpp. Reminders awaiting their automatic
  // send due at `due_by` or earlier, after (`after_due`, `after_id`) in due order: a walk of the
  // index that holds only those, read beside the writer.
  std::vector<std::pair<std::string, std::string>> awaiting_auto_send(const std::string& due_by,
                                                                      const std::string& after_due,
                                                                      const std::string& after_id, std::int64_t limit);
  // As they stand, without settling them: read beside the writer, then claimed.
  std::vector<SendTarget> read_targets(const std::vector<std::string>& ids);
  // After settling them against completed visits.
  std::vector<SendTarget> send_targets(const std::vector<std::string>& ids);
  std::optional<SendTarget> send_target(const std::string& provider_id, const std::string& id);
  // Of reminders read earlier, those that still await their automatic send due by `due_by`
  // once settled, with no line being delivered: whatever staff or another process did since
  // shows here, inside the transaction that then records their sends.
  std::vector<std::string> claim_auto_sends(const std::vector<std::string>& ids, const std::string& due_by);
  // Writes the sends' lines, stops the retries of earlier sends, and marks each reminder sent at
  // `sent_at` (and delivered, when a line is SENT). PENDING lines are held until `claimed_until`.
  void record_sends(const std::vector<NewSend>& sends, const std::string& source, const std::string& user_id,
                    const std::string& sent_at, const std::string& claimed_until);
  // FAILED lines to retry, last tried before `tried_before`, of reminders still awaiting the
  // owner; claimed until `claimed_until`.
  std::vector<ClaimedLine> claim_retries(const std::string& claimed_until, const std::string& tried_before,
                                         std::int64_t limit);
  // Outcomes of claimed lines, each applied only while the line is still PENDING.
  void record_outcomes(const std::vector<LineOutcome>& outcomes, const std::string& at);
  // PENDING lines whose process stopped holding them: nobody knows whether they went out, so
  // they are marked FAILED with `label` and never retried. The number of lines.
  std::int64_t abandon_stale(const std::string& now, const std::string& label);
  // The owner confirmed it in the app.
  std::optional<ReminderRefusal> approve(const std::string& provider_id, const std::string& id);

  ReminderFigures figures(const std::string& provider_id, std::int64_t now);
  // Pets whose next vaccination, deworming or check-up falls due soon or fell due lately, judged
  // by their latest completed visit of that kind, without an active reminder of that kind.
  std::vector<Suggestion> suggestions(const std::string& provider_id, std::int64_t now);

  // A completed visit of a reminder's kind after it was made fulfils it. Completing a visit
  // settles the pet's reminders; reading or sending one reminder settles it, and a clinic whose
  // visits were written another way (seeded) is settled as a whole once.
  void settle_pet(const std::string& pet_id);
  void settle_clinic(const std::string& provider_id);

  // Adds a log line as it is (demo data).
  void add_log(const std::string& reminder_id, const SendLog& log, const std::string& user_id = "");

 private:
  // The reminders listed (a JSON list of ids), settled as settle_pet does.
  void settle_listed(const std::string& id_list);
  void settle_where(const std::string& condition, const Value& param);
  std::vector<Reminder> select(const std::string& where, std::vector<Value> params, const std::string& tail);

  Database& db_;
  std::int64_t utc_offset_;
};

}  // namespace ternova::service::store
