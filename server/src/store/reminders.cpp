/*
 * Keeps the reminders clinics set for pets: creates, lists and edits them, logs their sends and
 * counts them for the figures. Reminders start ACTIVE and become DONE through the settle methods,
 * which look for a completed visit of the same kind; find, and so edit, cancel and approve,
 * settles first, as do the methods that pick what to send. A send writes log lines through
 * record_sends, PENDING ones with a claim time; record_outcomes closes these, claim_retries
 * reopens those marked for retry, and abandon_stale fails those whose claim ran out. Suggestions
 * work the other way round, from past visits to reminders not yet made.
 */
#include "store/reminders.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "auth/crypto.h"
#include "store/time.h"
#include "text.h"

namespace ternova::service::store {

namespace {

// Seconds in a day; day numbers below are Unix seconds divided by this, after adding the clinics'
// UTC offset.
constexpr std::int64_t kDay = 86400;

// Pairs the value stored in the database with the label people read.
struct Named {
  const char* value;
  const char* label;
};

// The order matters: reminder_types hands the values out in it, and figures lists its breakdown by
// type in it.
constexpr Named kTypes[] = {{"VACCINE", "Tiêm vaccine"},  {"CHECKUP", "Khám định kỳ"},   {"DEWORM", "Tẩy giun"},
                            {"GROOMING", "Grooming"},     {"OTHER", "Khác"},              {"MEDICINE", "Nhắc uống thuốc"},
                            {"FEEDING", "Nhắc cho ăn"}};
constexpr Named kChannels[] = {{"PUSH", "Thông báo đẩy"}, {"EMAIL", "Email"}, {"SMS", "SMS"}, {"ZALO", "Zalo"}};

// A value missing from the table is returned as its own label, so a row holding an unknown type
// still shows something.
std::string label_of(const Named* begin, const Named* end, const std::string& value) {
  auto it = std::find_if(begin, end, [&](const Named& n) { return value == n.value; });
  return it == end ? value : it->label;
}

// The reminder kind a visit's service stands for: deworming is known by its name (the service
// catalogue has no category for it), the rest by the service's category.
constexpr const char* kVisitKind =
    "(CASE WHEN s.name LIKE '%giun%' OR s.name LIKE '%deworm%' THEN 'DEWORM' "
    "WHEN s.category IN ('VACCINE', 'CHECKUP', 'GROOMING') THEN s.category END)";

// reminder_from reads these sixteen columns by position, 0 to 15, and kTargetColumns continues
// from 16. A column added here shifts the indexes in both readers.
constexpr const char* kFields =
    "SELECT r.id, r.pet_id, p.name, p.species, p.avatar_url, c.id, c.full_name, r.type, r.title, r.note, "
    "r.due_date, r.channels, r.status, r.sent_notification_at, r.owner_approved_at IS NOT NULL, r.created_at";
constexpr const char* kJoins = " FROM reminders r JOIN pets p ON p.id = r.pet_id JOIN customers c ON c.id = p.customer_id";

const std::string kColumns = std::string(kFields) + kJoins;

// The fields of a reminder (reminder_from), then those of a send (target_from).
const std::string kTargetColumns =
    std::string(kFields) +
    ", r.provider_id, pr.name, pr.phone, c.email, c.phone, c.status <> 'UNCLAIMED', r.last_send_at, "
    "EXISTS (SELECT 1 FROM reminder_send_logs l WHERE l.reminder_id = r.id AND l.status = 'PENDING')" +
    kJoins + " JOIN providers pr ON pr.id = r.provider_id";

// Active reminders first, the nearest due first; then the others, the latest due first.
constexpr const char* kOrder =
    " ORDER BY r.status <> 'ACTIVE', CASE WHEN r.status = 'ACTIVE' THEN r.due_date END, r.due_date DESC, r.id";

// Expects a row that starts with kFields; whatever follows column 15 is left to the caller, which
// is how target_from reuses it.
Reminder reminder_from(const Row& row) {
  Reminder r;
  r.id = row.text(0);
  r.pet_id = row.text(1);
  r.pet_name = row.text(2);
  r.pet_species = row.text(3);
  r.pet_avatar_url = row.optional_text(4);
  r.customer_id = row.text(5);
  r.customer_name = row.text(6);
  r.type = row.text(7);
  r.title = row.text(8);
  r.note = row.optional_text(9);
  r.due_date = row.text(10);
  // Parsing with exceptions off turns malformed text into a discarded value, which is not an
  // array, so the reminder is read with no channels instead of failing the whole query.
  auto channels = nlohmann::json::parse(row.text(11), nullptr, false);
  if (channels.is_array()) {
    for (const auto& c : channels) {
      if (c.is_string()) r.channels.push_back(c.get<std::string>());
    }
  }
  r.status = row.text(12);
  r.sent_notification_at = row.optional_text(13);
  r.owner_approved = row.integer(14) != 0;
  r.created_at = row.text(15);
  return r;
}

// Takes a row selected with kTargetColumns: the reminder first, then the clinic, the owner's
// contacts and the state of its sends.
SendTarget target_from(const Row& row) {
  SendTarget t;
  t.reminder = reminder_from(row);
  t.provider_id = row.text(16);
  t.clinic_name = row.text(17);
  t.clinic_phone = row.optional_text(18);
  // An empty text counts as no address, so a sender needs to test the optional alone.
  auto present = [](std::optional<std::string> text) { return text && !text->empty() ? text : std::nullopt; };
  t.email = present(row.optional_text(19));
  t.phone = present(row.optional_text(20));
  t.has_app = row.integer(21) != 0;
  t.last_send_at = row.optional_text(22);
  // True while a log line of the reminder is still PENDING; record_outcomes or abandon_stale ends
  // that state.
  t.sending = row.integer(23) != 0;
  return t;
}

// Rounds down for negative values too, where plain division rounds towards zero: -1 / 86400 is 0
// with remainder -1, so the result is -1, the day before. Expects b to be positive.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

// Built from kTypes on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::vector<std::string>& reminder_types() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const auto& t : kTypes) out.emplace_back(t.value);
    return out;
  }();
  return types;
}

std::string reminder_type_label(const std::string& type) {
  return label_of(std::begin(kTypes), std::end(kTypes), type);
}

const std::vector<std::string>& reminder_channels() {
  static const std::vector<std::string> channels = [] {
    std::vector<std::string> out;
    for (const auto& c : kChannels) out.emplace_back(c.value);
    return out;
  }();
  return channels;
}

std::string reminder_channel_label(const std::string& channel) {
  return label_of(std::begin(kChannels), std::end(kChannels), channel);
}

// Days from a visit to the next one of its kind. Types without a fixed interval give nullopt and
// bring no suggestion. The look-back in suggestions relies on 365 being the longest, so a longer
// interval here has to be raised there as well.
std::optional<std::int64_t> revisit_interval_days(const std::string& type) {
  if (type == "VACCINE") return 365;
  if (type == "DEWORM") return 90;
  if (type == "CHECKUP") return 180;
  return std::nullopt;
}

// Send times and sources of existing rows are filled in from what the old columns tell. The last
// index is partial and takes its condition from kAwaitingAutoSend, the same text the queries use:
// SQLite uses a partial index only when the query's condition implies the index's, so the two must
// not drift apart.
std::string reminder_delivery_schema() {
  return std::string(R"sql(
ALTER TABLE reminders ADD COLUMN last_send_at TEXT;
UPDATE reminders SET last_send_at = sent_notification_at;
ALTER TABLE reminder_send_logs ADD COLUMN source TEXT NOT NULL DEFAULT 'MANUAL';
ALTER TABLE reminder_send_logs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE reminder_send_logs ADD COLUMN claimed_until TEXT;
ALTER TABLE reminder_send_logs ADD COLUMN retry INTEGER NOT NULL DEFAULT 0;
UPDATE reminder_send_logs SET source = 'AUTO' WHERE source_label LIKE 'Tự động%';
CREATE INDEX reminder_send_logs_pending ON reminder_send_logs (claimed_until) WHERE status = 'PENDING';
CREATE INDEX reminder_send_logs_retry ON reminder_send_logs (reminder_id) WHERE retry = 1;
CREATE INDEX reminders_awaiting_auto_send ON reminders (due_date, id) WHERE )sql") +
         kAwaitingAutoSend + ";\n";
}

// Joins the pieces as plain text, so `where` and `tail` must begin with a space when not empty,
// and `params` must follow the order of the placeholders through both.
std::vector<Reminder> ReminderRepository::select(const std::string& where, std::vector<Value> params,
                                                 const std::string& tail) {
  std::vector<Reminder> out;
  db_.query(std::string(kColumns) + where + tail, params, [&](const Row& row) { out.push_back(reminder_from(row)); });
  return out;
}

// The conditions given to settle_where use ?2, as ?1 there is the current time.
void ReminderRepository::settle_pet(const std::string& pet_id) { settle_where("pet_id = ?2", pet_id); }

void ReminderRepository::settle_clinic(const std::string& provider_id) {
  settle_where("provider_id = ?2", provider_id);
}

// Takes a JSON array as text, so a list of whatever length is one bound value.
void ReminderRepository::settle_listed(const std::string& id_list) {
  settle_where("id IN (SELECT value FROM json_each(?2))", id_list);
}

// Marks active reminders DONE when the same clinic completed a visit of the same kind for the pet
// after the reminder was made. kVisitKind yields only DEWORM, VACCINE, CHECKUP and GROOMING, so
// the other types are not settled here. Running it again changes nothing for reminders already
// settled. `condition` becomes part of the SQL, so it must be fixed text with its value passed in
// `param`.
void ReminderRepository::settle_where(const std::string& condition, const Value& param) {
  // A pet's own visits are few; the clinic's completed ones since the reminder was made are many
  // (the unary plus keeps the planner off the clinic's indexes).
  const std::string visit =
      std::string("FROM appointments a JOIN appointment_services s ON s.appointment_id = a.id "
                  "WHERE +a.provider_id = reminders.provider_id AND a.pet_id = reminders.pet_id "
                  "AND a.status = 'COMPLETED' AND a.completed_at >= reminders.created_at AND a.completed_at <= ?1 "
                  "AND ") +
      kVisitKind + " = reminders.type";
  // The visit text serves twice: once to test that a visit exists, once to date it. done_at is the
  // earliest match, so visits completed 4 and 9 days after the reminder was made give day 4,
  // however late this runs.
  db_.execute("UPDATE reminders SET status = 'DONE', done_at = (SELECT MIN(a.completed_at) " + visit +
                  "), updated_at = ?1 WHERE " + condition + " AND status = 'ACTIVE' AND EXISTS (SELECT 1 " + visit +
                  ")",
              {iso_now(), param});
}

// Reads the statuses as they are stored, without settling. The filters build one condition used
// for both the total and the page, so the two agree on what counts.
Page<Reminder> ReminderRepository::list(const std::string& provider_id, const ReminderQuery& query) {
  std::string where = " WHERE r.provider_id = ?";
  std::vector<Value> params{provider_id};
  // An absent filter adds neither its condition nor its value, which keeps placeholders and
  // parameters in step.
  auto add = [&](const char* condition, const std::optional<std::string>& value) {
    if (!value) return;
    where += condition;
    params.emplace_back(*value);
  };
  add(" AND r.type = ?", query.type);
  add(" AND r.status = ?", query.status);
  add(" AND r.due_date >= ?", query.date_from);
  add(" AND r.due_date <= ?", query.date_to);
  if (!query.search.empty()) {
    where += " AND (c.name_key LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\')";
    // The customer's name is matched on its folded key and the pet's name on the text as typed, so
    // the two patterns differ and their order must follow the condition.
    params.emplace_back(like_pattern(text::fold_search_text(query.search)));
    params.emplace_back(like_pattern(query.search));
  }
  Page<Reminder> page;
  db_.query("SELECT COUNT(*) FROM reminders r JOIN pets p ON p.id = r.pet_id JOIN customers c ON c.id = p.customer_id" +
                where,
            params, [&](const Row& row) { page.total = row.integer(0); });
  // Added only after the count has run, because the count has no placeholders for them. Pages
  // start at 0: page 2 of size 10 skips 20 rows.
  params.emplace_back(query.size);
  params.emplace_back(query.page * query.size);
  page.items = select(where, params, std::string(kOrder) + " LIMIT ? OFFSET ?");
  return page;
}

// Settles the reminder before reading it, so this look-up may write. A reminder of another clinic
// gives nullopt, just like an unknown id.
std::optional<Reminder> ReminderRepository::find(const std::string& provider_id, const std::string& id) {
  settle_listed(json_list({id}));
  auto found = select(" WHERE r.provider_id = ? AND r.id = ?", {provider_id, id}, "");
  if (found.empty()) return std::nullopt;
  auto reminder = std::move(found.front());
  // SQLite sorts NULL first, so lines without a sending time lead; lines of one batch share their
  // time and keep the order they were written in through rowid.
  db_.query(
      "SELECT id, channel, status, status_label, source_label, sent_at, content, source FROM reminder_send_logs "
      "WHERE reminder_id = ? ORDER BY sent_at, rowid",
      {id}, [&](const Row& row) {
        reminder.send_logs.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                                      row.optional_text(5), row.optional_text(6), row.text(7)});
      });
  return reminder;
}

// The pet must belong to a customer of this clinic; otherwise nothing is written and the result is
// nullopt. The check and the insert share a transaction, so the pet cannot change hands between
// them.
std::optional<std::string> ReminderRepository::create(const std::string& provider_id, const NewReminder& n,
                                                      const std::string& user_id) {
  return db_.transaction([&]() -> std::optional<std::string> {
    bool ours = false;
    db_.query("SELECT 1 FROM pets p JOIN customers c ON c.id = p.customer_id WHERE p.id = ? AND c.provider_id = ?",
              {n.pet_id, provider_id}, [&](const Row&) { ours = true; });
    if (!ours) return std::nullopt;
    auto id = crypto::random_uuid();
    auto now = iso_now();
    // An empty user id is stored as NULL: the reminder then names no creator.
    db_.execute(
        "INSERT INTO reminders (id, provider_id, pet_id, type, title, note, due_date, channels, status, created_by, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'ACTIVE', ?, ?, ?)",
        {id, provider_id, n.pet_id, n.type, n.title, optional(n.note), n.due_date, json_list(n.channels),
         user_id.empty() ? Value(nullptr) : Value(user_id), now, now});
    return id;
  });
}

namespace {

// One answer for unknown ids and for reminders of other clinics, since find does not tell them
// apart.
const ReminderRefusal kNotFound{404, "Không tìm thấy nhắc lịch."};

}  // namespace

// Returns nullopt on success. Because find settles first, a reminder whose visit has just been
// completed is already DONE here and gets the 409 rather than a new due date.
std::optional<ReminderRefusal> ReminderRepository::edit(const std::string& provider_id, const std::string& id,
                                                        const ReminderEdit& edit) {
  return db_.transaction([&]() -> std::optional<ReminderRefusal> {
    auto reminder = find(provider_id, id);
    if (!reminder) return kNotFound;
    if (reminder->status != "ACTIVE") return ReminderRefusal{409, "Chỉ sửa được nhắc lịch đang hoạt động."};
    db_.execute("UPDATE reminders SET title = ?, due_date = ?, note = ?, updated_at = ? WHERE id = ?",
                {edit.title, edit.due_date, optional(edit.note), iso_now(), id});
    return std::nullopt;
  });
}

std::optional<ReminderRefusal> ReminderRepository::cancel(const std::string& provider_id, const std::string& id) {
  return db_.transaction([&]() -> std::optional<ReminderRefusal> {
    auto reminder = find(provider_id, id);
    if (!reminder) return kNotFound;
    if (reminder->status != "ACTIVE") return ReminderRefusal{409, "Chỉ huỷ được nhắc lịch đang hoạt động."};
    auto now = iso_now();
    // figures works out past states from cancelled_at, not from the status, so the two have to be
    // set together.
    db_.execute("UPDATE reminders SET status = 'CANCELLED', cancelled_at = ?, updated_at = ? WHERE id = ?",
                {now, now, id});
    return std::nullopt;
  });
}

std::optional<ReminderRefusal> ReminderRepository::approve(const std::string& provider_id, const std::string& id) {
  return db_.transaction([&]() -> std::optional<ReminderRefusal> {
    auto reminder = find(provider_id, id);
    if (!reminder) return kNotFound;
    if (reminder->status != "ACTIVE") return ReminderRefusal{409, "Chỉ duyệt được nhắc lịch đang hoạt động."};
    auto now = iso_now();
    // COALESCE keeps the time of the first approval; approving again succeeds and moves only
    // updated_at.
    db_.execute(
        "UPDATE reminders SET owner_approved_at = COALESCE(owner_approved_at, ?), updated_at = ? WHERE id = ?",
        {now, now, id});
    return std::nullopt;
  });
}

// Pages by position rather than by offset: the caller passes the due date and id of the last row
// it got. After day 5 with id b come day 5 with id c, then day 6 with id a. Reminders that leave
// the set between two calls therefore do not make later ones get skipped.
std::vector<std::pair<std::string, std::string>> ReminderRepository::awaiting_auto_send(
    const std::string& due_by, const std::string& after_due, const std::string& after_id, std::int64_t limit) {
  std::vector<std::pair<std::string, std::string>> out;
  db_.query(std::string("SELECT due_date, id FROM reminders WHERE ") + kAwaitingAutoSend +
                " AND due_date <= ? AND (due_date, id) > (?, ?) ORDER BY due_date, id LIMIT ?",
            {due_by, after_due, after_id, limit}, [&](const Row& row) { out.emplace_back(row.text(0), row.text(1)); });
  return out;
}

// The result is ordered by due date, not by `ids`, and unknown ids are simply missing, so match
// the targets by their id rather than by position.
std::vector<SendTarget> ReminderRepository::read_targets(const std::vector<std::string>& ids) {
  std::vector<SendTarget> out;
  db_.query(kTargetColumns + " WHERE r.id IN (SELECT value FROM json_each(?)) ORDER BY r.due_date, r.id",
            {json_list(ids)}, [&](const Row& row) { out.push_back(target_from(row)); });
  return out;
}

// Settles first, so a reminder already met by a visit comes back with status DONE and not as one
// still to send.
std::vector<SendTarget> ReminderRepository::send_targets(const std::vector<std::string>& ids) {
  settle_listed(json_list(ids));
  return read_targets(ids);
}

// send_targets takes ids of every clinic, so the clinic is compared here, after the read.
std::optional<SendTarget> ReminderRepository::send_target(const std::string& provider_id, const std::string& id) {
  auto found = send_targets({id});
  if (found.empty() || found.front().provider_id != provider_id) return std::nullopt;
  return std::move(found.front());
}

// Settles the reminders and returns those still due, but writes no claim itself: the PENDING lines
// from record_sends are what hold a reminder back next time. No other pass may come between the
// two calls, or both would get the same ids.
std::vector<std::string> ReminderRepository::claim_auto_sends(const std::vector<std::string>& ids,
                                                              const std::string& due_by) {
  const auto list = json_list(ids);
  settle_listed(list);
  std::vector<std::string> out;
  // The listed ids lead (CROSS JOIN keeps them outside), so each is one look-up by key rather
  // than a walk of every reminder awaiting its send.
  db_.query(std::string("SELECT r.id FROM json_each(?1) j CROSS JOIN reminders r ON r.id = j.value WHERE ") +
                kAwaitingAutoSend +
                " AND r.due_date <= ?2 AND NOT EXISTS (SELECT 1 FROM reminder_send_logs l "
                "WHERE l.reminder_id = r.id AND l.status = 'PENDING')",
            {list, due_by}, [&](const Row& row) { out.push_back(row.text(0)); });
  return out;
}

// Opens no transaction of its own, so a caller that needs the three statements to stand or fall
// together must hold one.
void ReminderRepository::record_sends(const std::vector<NewSend>& sends, const std::string& source,
                                      const std::string& user_id, const std::string& sent_at,
                                      const std::string& claimed_until) {
  if (sends.empty()) return;
  // The whole batch in three statements: a pass writes thousands of lines at a time.
  nlohmann::json lines = nlohmann::json::array();
  std::vector<std::string> ids, delivered;
  for (const auto& send : sends) {
    ids.push_back(send.reminder_id);
    bool reached = false;
    for (const auto& line : send.lines) {
      // One delivered channel is enough: a send with EMAIL as SENT and SMS as FAILED counts as
      // having reached the owner.
      reached = reached || line.status == "SENT";
      // The insert below reads these nine values by position, 0 to 8. A skipped line starts with 0
      // attempts and the others with 1; the last value tells whether the line gets a claim time.
      lines.push_back({line.id, send.reminder_id, line.channel, line.status, line.status_label, send.source_label,
                       line.content ? nlohmann::json(*line.content) : nlohmann::json(nullptr),
                       line.status == "SKIPPED" ? 0 : 1, line.status == "PENDING"});
    }
    if (reached) delivered.push_back(send.reminder_id);
  }
  db_.execute(
      "INSERT INTO reminder_send_logs (id, reminder_id, channel, status, status_label, source_label, sent_at, "
      "content, sent_by, source, attempts, claimed_until) "
      "SELECT value->>0, value->>1, value->>2, value->>3, value->>4, value->>5, ?2, value->>6, ?3, ?4, value->>7, "
      "CASE WHEN value->>8 THEN ?5 END FROM json_each(?1)",
      {lines.dump(), sent_at, user_id.empty() ? Value(nullptr) : Value(user_id), source, claimed_until});
  const auto listed = json_list(ids);
  // A new send takes the place of older lines still waiting for a retry, so the owner does not get
  // both. The lines just inserted have retry 0 by default and are not affected.
  db_.execute(
      "UPDATE reminder_send_logs SET retry = 0 WHERE retry = 1 AND reminder_id IN (SELECT value FROM json_each(?))",
      {listed});
  // last_send_at moves for every reminder in the batch, even one whose lines were all skipped;
  // sent_notification_at moves only for those with a SENT line.
  db_.execute(
      "UPDATE reminders SET last_send_at = ?1, sent_notification_at = CASE WHEN id IN (SELECT value FROM "
      "json_each(?2)) THEN ?1 ELSE sent_notification_at END, updated_at = ?1 "
      "WHERE id IN (SELECT value FROM json_each(?3))",
      {sent_at, json_list(delivered), listed});
}

// Picks and marks the lines in a single statement, so two passes cannot take the same one.
// RETURNING gives the values after the update: a line tried once before comes back with attempts
// 2. Lines of reminders no longer active, or already approved by the owner, are passed over.
std::vector<ClaimedLine> ReminderRepository::claim_retries(const std::string& claimed_until,
                                                          const std::string& tried_before, std::int64_t limit) {
  std::vector<ClaimedLine> out;
  db_.query(
      "UPDATE reminder_send_logs SET status = 'PENDING', claimed_until = ?1, retry = 0, attempts = attempts + 1 "
      "WHERE id IN (SELECT l.id FROM reminder_send_logs l JOIN reminders r ON r.id = l.reminder_id "
      "WHERE l.retry = 1 AND l.sent_at < ?2 AND r.status = 'ACTIVE' AND r.owner_approved_at IS NULL LIMIT ?3) "
      "RETURNING id, reminder_id, (SELECT provider_id FROM reminders WHERE id = reminder_id), channel, attempts",
      {claimed_until, tried_before, limit}, [&](const Row& row) {
        out.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)});
      });
  return out;
}

// Changes only lines still PENDING. An outcome that arrives after abandon_stale has failed its
// line is dropped and does not touch the reminder either, as RETURNING lists changed lines only.
void ReminderRepository::record_outcomes(const std::vector<LineOutcome>& outcomes, const std::string& at) {
  if (outcomes.empty()) return;
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& o : outcomes) listed.push_back({o.id, o.status, o.status_label, o.retry ? 1 : 0});
  std::vector<std::string> reached;
  db_.query(
      "UPDATE reminder_send_logs SET status = j.value->>1, status_label = j.value->>2, sent_at = ?2, "
      "claimed_until = NULL, retry = j.value->>3 FROM json_each(?1) j "
      "WHERE reminder_send_logs.id = j.value->>0 AND reminder_send_logs.status = 'PENDING' "
      "RETURNING reminder_id, status",
      {listed.dump(), at}, [&](const Row& row) {
        if (row.text(1) == "SENT") reached.push_back(row.text(0));
      });
  if (reached.empty()) return;
  // SQLite's two-argument MAX gives NULL if either side is NULL, hence the COALESCE. It also keeps
  // a later time already stored when an earlier outcome is written last.
  db_.execute(
      "UPDATE reminders SET sent_notification_at = MAX(COALESCE(sent_notification_at, ''), ?1), updated_at = ?1 "
      "WHERE id IN (SELECT value FROM json_each(?2))",
      {at, json_list(reached)});
}

// A line whose claim ran out is failed with retry 0, so claim_retries will not pick it up. The
// count is read inside the transaction, before another statement can replace it.
std::int64_t ReminderRepository::abandon_stale(const std::string& now, const std::string& label) {
  return db_.transaction([&] {
    db_.execute(
        "UPDATE reminder_send_logs SET status = 'FAILED', status_label = ?, claimed_until = NULL, retry = 0 "
        "WHERE status = 'PENDING' AND claimed_until < ?",
        {label, now});
    return static_cast<std::int64_t>(db_.changes());
  });
}

// Writes the log line alone: the reminder's own send times stay as they are. A line that comes
// without an id is given a new one.
void ReminderRepository::add_log(const std::string& reminder_id, const SendLog& log, const std::string& user_id) {
  db_.execute(
      "INSERT INTO reminder_send_logs (id, reminder_id, channel, status, status_label, source_label, sent_at, "
      "content, sent_by, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {log.id.empty() ? crypto::random_uuid() : log.id, reminder_id, log.channel, log.status, log.status_label,
       log.source_label, optional(log.sent_at), optional(log.content),
       user_id.empty() ? Value(nullptr) : Value(user_id), log.source});
}

ReminderFigures ReminderRepository::figures(const std::string& provider_id, std::int64_t now) {
  ReminderFigures f;
  // Each figure is counted at `now` and again at the same moment a week earlier, from the
  // times reminders were made, done and cancelled.
  for (int week = 0; week < 2; ++week) {
    const std::int64_t at = now - week * 7 * kDay;
    // Adding the offset first gives the local day: with 7 hours, 18:00 UTC is already 01:00 of the
    // next day. For the Monday below, local day 10, a Sunday, gives 10 + 3 = 13, which is 6 past a
    // multiple of 7, so the week began on day 4.
    const std::int64_t local_day = floor_div(at + utc_offset_, kDay);
    // Weeks start on Monday; day 0 of the Unix calendar was a Thursday.
    const std::int64_t monday = local_day - (local_day + 3 - floor_div(local_day + 3, 7) * 7);
    const auto at_iso = iso_from_unix(at);
    const auto soon_iso = iso_from_unix(at + kDueSoonDays * kDay);
    // Local midnight of that Monday, turned back into UTC to compare with the stored times.
    const auto week_start_iso = iso_from_unix(monday * kDay - utc_offset_);
    // The status column knows only the present, so the state at `at` is rebuilt from the times: a
    // reminder done 3 days ago is not active now but was a week ago. SUM over no rows is NULL,
    // which COALESCE turns into 0 for a clinic without reminders.
    db_.query(
        "SELECT COUNT(*), "
        "COALESCE(SUM(active AND due_date >= ?1 AND due_date < ?2), 0), "
        "COALESCE(SUM(active AND due_date < ?1), 0), "
        "COALESCE(SUM(done_at >= ?3 AND done_at <= ?1), 0) "
        "FROM (SELECT due_date, done_at, (done_at IS NULL OR done_at > ?1) AND "
        "(cancelled_at IS NULL OR cancelled_at > ?1) AS active FROM reminders "
        "WHERE provider_id = ?4 AND created_at <= ?1)",
        {at_iso, soon_iso, week_start_iso, provider_id}, [&](const Row& row) {
          // Picks which member of each figure this round fills, so both rounds share one query.
          auto slot = week == 0 ? &Figure::now : &Figure::week_ago;
          f.total.*slot = row.integer(0);
          f.due_soon.*slot = row.integer(1);
          f.overdue.*slot = row.integer(2);
          f.done_this_week.*slot = row.integer(3);
        });
  }

  // by_type counts reminders of every status. by_channel counts a reminder once for each channel
  // that delivered it: two SENT lines by EMAIL and one by SMS add 1 to each channel.
  std::map<std::string, std::int64_t> by_type, by_channel;
  db_.query("SELECT type, COUNT(*) FROM reminders WHERE provider_id = ? GROUP BY type", {provider_id},
            [&](const Row& row) { by_type[row.text(0)] = row.integer(1); });
  // A clinic has far fewer send lines than reminders, so the lines lead the join (CROSS JOIN
  // keeps the planner from walking every reminder of the clinic to look for its lines).
  db_.query("SELECT l.channel, COUNT(DISTINCT l.reminder_id) FROM reminder_send_logs l "
            "CROSS JOIN reminders r ON r.id = l.reminder_id WHERE r.provider_id = ? AND l.status = 'SENT' "
            "GROUP BY l.channel",
            {provider_id}, [&](const Row& row) { by_channel[row.text(0)] = row.integer(1); });
  // Known values in their fixed order, then whatever else the table holds.
  auto ordered = [](std::map<std::string, std::int64_t>& counts, const std::vector<std::string>& known) {
    std::vector<Breakdown> out;
    for (const auto& key : known) {
      if (auto it = counts.find(key); it != counts.end()) {
        out.push_back({key, it->second});
        // Taking the known keys out leaves only the unknown ones for the loop below, so none is
        // listed twice. Known keys without rows are left out rather than shown as 0.
        counts.erase(it);
      }
    }
    for (const auto& [key, count] : counts) out.push_back({key, count});
    return out;
  };
  f.by_type = ordered(by_type, reminder_types());
  f.by_channel = ordered(by_channel, reminder_channels());
  return f;
}

// Proposes the next visit from each pet's latest completed one of a kind, unless an active
// reminder of that kind already exists. Visits whose service has no kind, and grooming, are
// filtered out by the query.
std::vector<Suggestion> ReminderRepository::suggestions(const std::string& provider_id, std::int64_t now) {
  std::vector<Suggestion> out;
  const std::int64_t today = floor_div(now + utc_offset_, kDay);
  // No interval is longer than a year, so older visits cannot bring anything into the window.
  const auto oldest = iso_from_unix(now - (365 + kSuggestOverdueDays + 1) * kDay);
  // SQLite fills the bare columns of a MAX() group from the row holding the maximum: the
  // service name is that of the latest visit.
  db_.query(
      std::string("SELECT v.pet_id, v.kind, v.last_at, v.last_title, p.name, p.species, p.avatar_url, c.full_name "
                  "FROM (SELECT a.pet_id, ") +
          kVisitKind +
          " AS kind, MAX(a.completed_at) AS last_at, s.name AS last_title "
          "FROM appointments a JOIN appointment_services s ON s.appointment_id = a.id "
          "WHERE a.provider_id = ?1 AND a.status = 'COMPLETED' AND a.completed_at >= ?2 "
          "GROUP BY a.pet_id, kind) v "
          "JOIN pets p ON p.id = v.pet_id JOIN customers c ON c.id = p.customer_id "
          "WHERE v.kind IN ('VACCINE', 'DEWORM', 'CHECKUP') AND NOT EXISTS (SELECT 1 FROM reminders r "
          "WHERE r.pet_id = v.pet_id AND r.type = v.kind AND r.status = 'ACTIVE')",
      {provider_id, oldest}, [&](const Row& row) {
        auto type = row.text(1);
        auto last = parse_iso_instant(row.text(2));
        auto interval = revisit_interval_days(type);
        // A completion time that cannot be parsed drops the row instead of failing the whole list.
        if (!last || !interval) return;
        // Counted in local days, so the hour of the visit does not matter: deworming on day 100 is
        // due on day 190, and on day 185 that is 5 days ahead. An overdue visit gives a negative
        // number.
        const std::int64_t due_day = floor_div(*last + utc_offset_, kDay) + *interval;
        const std::int64_t days = due_day - today;
        if (days > kSuggestAheadDays || days < -kSuggestOverdueDays) return;
        Suggestion s;
        s.pet_id = row.text(0);
        s.type = type;
        s.last_visit_date = row.text(2);
        s.last_title = row.optional_text(3);
        s.pet_name = row.text(4);
        s.pet_species = row.text(5);
        s.pet_avatar_url = row.optional_text(6);
        s.customer_name = row.text(7);
        // Due in the morning of the day, as a date the clinic picks in its calendar is.
        s.suggested_due_date = iso_from_unix(due_day * kDay + 9 * 3600 - utc_offset_);
        s.days_until_due = days;
        out.push_back(std::move(s));
      });
  // The most overdue come first, as their day counts are the lowest; equal days are ordered by the
  // pet's name.
  std::sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
    return a.days_until_due != b.days_until_due ? a.days_until_due < b.days_until_due : a.pet_name < b.pet_name;
  });
  return out;
}

}  // namespace ternova::service::store
