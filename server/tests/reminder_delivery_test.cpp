// Reminders going out for real: on each channel (a real SMTP receiver, the owner's-app inbox,
// the text-message outbox), by hand and by the dispatcher's passes, with the sending rules, and
// never twice on one channel across restarts, a second service on the same database, and a
// service killed while it delivers. The second demo clinic starts without reminders; each test
// places the rows it reasons about in one data folder that several services open in turn.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "api/appointment_rules.h"
#include "seed/demo.h"
#include "smtp_receiver.h"
#include "store/reminders.h"
#include "store/time.h"
#include "test_client.h"

// Drives the real service through a fixture that shares one data folder and one database
// connection of its own. A test sets a customer's contact details, places reminder rows, starts
// one or more services and then triggers sending through a pass, the dispatcher or the HTTP route.
// Results are read back where they land: send log rows, captured mail, the app inbox and outbox
// files. SetUp has to start a service first, because that creates and seeds the database the
// fixture then edits. Time is simulated by writing timestamps relative to now into rows instead of
// waiting.
extern char** environ;

namespace ternova::service::testing {
namespace {

using namespace std::chrono_literals;

const std::string kClinic = seed::kSecondClinicId;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

// Turns an offset into a stored ISO timestamp. A negative offset lies in the past, so at(-60) is a
// minute ago.
std::string at(std::int64_t seconds_from_now) { return store::iso_from_unix(store::unix_now() + seconds_from_now); }

struct Line {
  std::string channel, status, label, source;
};

// Holds the shared folder, the direct database connection and the helpers that place rows and read
// results. Services are created by the tests themselves, so one test can stop a service and open
// the same data with another.
class ReminderDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned service is discarded, so it is destroyed at the end of this statement. The rows
    // below are therefore edited with no service running.
    start();  // seeds the data folder
    // Ordering by id keeps index n on the same pet in every run. Each entry pairs the pet with its
    // customer, so contact(n) and place(n) speak of the same owner.
    db().query("SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id "
               "WHERE c.provider_id = ? ORDER BY p.id",
               {kClinic}, [&](const store::Row& row) { pets_.push_back({row.text(0), row.text(1)}); });
    ASSERT_GE(pets_.size(), 4u);
    // The first clinic's demo reminders would go out with every pass; they are not what these
    // tests count.
    db().execute("UPDATE reminders SET status = 'CANCELLED' WHERE provider_id <> ?", {kClinic});
    db().query("SELECT name, phone FROM providers WHERE id = ?", {kClinic}, [&](const store::Row& row) {
      clinic_name_ = row.text(0);
      clinic_phone_ = row.text(1);
    });
  }

  // A service on the shared data folder; without `adjust`, one that sends only when asked.
  std::unique_ptr<TestService> start(const std::function<void(ServiceConfig&)>& adjust = {}) {
    // The data folder is set before adjust runs, so a test's own settings are applied last.
    return std::make_unique<TestService>(std::nullopt, [&](ServiceConfig& config) {
      config.data_dir = data_.path();
      if (adjust) adjust(config);
    });
  }
  // Opens on first use and is then reused. The connection sits beside those of the running
  // services, so the tests read what has been committed to the file and not a service's memory.
  store::Database& db() {
    if (!db_) db_ = std::make_unique<store::Database>(data_.path() / "ternova.db");
    return *db_;
  }
  const std::filesystem::path& outbox() const { return outbox_; }

  // The customer of pet `n` as the test needs them; their id.
  std::string contact(std::size_t n, std::optional<std::string> email, std::optional<std::string> phone,
                      bool has_app) {
    // Overwrites the three columns together, so nothing of the seeded contact details survives a
    // call. The status is what decides whether PUSH can reach the owner: UNCLAIMED ends in a
    // skipped line.
    db().execute("UPDATE customers SET email = ?, phone = ?, status = ? WHERE id = ?",
                 {store::optional(email), store::optional(phone), has_app ? "ACTIVE" : "UNCLAIMED",
                  pets_[n].second});
    return pets_[n].second;
  }
  // Defaults describe a reminder that a pass should send: active, due in three days, not approved,
  // not sent before, PUSH only. A test names just the fields that differ. A negative due means
  // overdue.
  struct Placed {
    std::int64_t due = 3 * kDay;
    std::vector<std::string> channels{"PUSH"};
    std::string status = "ACTIVE";
    bool approved = false;
    std::optional<std::int64_t> sent_ago = std::nullopt;  // a send that reached the owner, that long ago
  };
  // Inserts the row directly, bypassing the service's own rules, so states such as a past send can
  // be set up at will. Ids count up as rd0, rd1 and so on, and the two-service test finds its
  // inbox rows by that prefix. sent_ago fills both the notification time and the last send time,
  // as a send that reached the owner would.
  std::string place(std::size_t n, const Placed& p) {
    auto id = "rd" + std::to_string(placed_++);
    auto sent = p.sent_ago ? store::Value(at(-*p.sent_ago)) : store::Value(nullptr);
    db().execute(
        "INSERT INTO reminders (id, provider_id, pet_id, type, title, due_date, channels, status, "
        "sent_notification_at, last_send_at, owner_approved_at, created_at, updated_at) "
        "VALUES (?, ?, ?, 'VACCINE', 'Tiêm vaccine dại mũi 2', ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, kClinic, pets_[n].first, at(p.due), store::json_list(p.channels), p.status, sent, sent,
         p.approved ? store::Value(at(-kDay)) : store::Value(nullptr), at(-20 * kDay), at(-20 * kDay)});
    return id;
  }
  // Reads the send log in insertion order, so an index follows the order of the channels: for
  // PUSH, EMAIL, SMS the e-mail line is [1].
  std::vector<Line> lines(const std::string& id) {
    std::vector<Line> out;
    db().query("SELECT channel, status, status_label, source FROM reminder_send_logs WHERE reminder_id = ? "
               "ORDER BY rowid",
               {id}, [&](const store::Row& row) { out.push_back({row.text(0), row.text(1), row.text(2), row.text(3)}); });
    return out;
  }
  // Shortens the log to strings such as "PUSH SENT", so one comparison checks the channels, their
  // order, their outcome and that there are no extra lines.
  std::vector<std::string> statuses(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& line : lines(id)) out.push_back(line.channel + " " + line.status);
    return out;
  }
  // Picks messages by the envelope recipient recorded in the X-RcptTo line. The match is on a
  // substring, so test addresses must not be prefixes of one another.
  static std::vector<std::string> addressed_to(const SmtpReceiver& receiver, const std::string& address) {
    std::vector<std::string> out;
    for (const auto& m : receiver.messages()) {
      if (m.find("X-RcptTo: " + address) != std::string::npos) out.push_back(m);
    }
    return out;
  }
  Json inbox(TestService& s, const std::string& customer) {
    return s.get("/dev/owner/inbox?customerId=" + customer).json();
  }
  Json reminder(TestService& s, const std::string& id) {
    auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    return s.get("/api/v1/reminders/" + id, bearer(token, kClinic)).json();
  }
  // Returns the whole HTTP result and not just its body, because tests tell an accepted send (200)
  // from a refused one (409) by status.
  HttpResult send_by_hand(TestService& s, const std::string& id) {
    auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    return http_request(s.port(), verb::post, "/api/v1/reminders/" + id + "/send", "", bearer(token, kClinic));
  }
  // Runs one pass in the calling thread, without the dispatcher's timer, and returns its counts.
  // The stop flag stays false, so the pass is not asked to end early.
  static reminders::PassReport pass(TestService& s) {
    std::atomic<bool> stop{false};
    return s.service().reminder_sender().run_pass(stop);
  }

  // Declaration order matters here. outbox_ is computed from data_, and members are destroyed in
  // reverse, so the database connection closes before the folder object goes away.
  TempDir data_;
  std::filesystem::path outbox_ = data_.path() / "outbox";
  std::unique_ptr<store::Database> db_;
  std::vector<std::pair<std::string, std::string>> pets_;  // pet, customer
  std::string clinic_name_, clinic_phone_;
  int placed_ = 0;
};

// Relies on the dispatcher's own pass at start-up rather than on pass(), then repeats the start on
// the same data to show that the log, not the process, remembers what went out.
TEST_F(ReminderDelivery, ADueReminderGoesOutOnEveryChannelAtStartUpAndNeverAgain) {
  SmtpReceiver receiver;
  ASSERT_TRUE(receiver.running()) << "python3-aiosmtpd did not start";
  const std::string email = "chu.nuoi.an@khach.test";
  auto customer = contact(0, email, "0901 234 567", true);
  auto id = place(0, {.channels = {"PUSH", "EMAIL", "SMS", "ZALO"}});
  auto sending = [&](ServiceConfig& config) {
    config.smtp = smtp_to(receiver.url());
    // An hour is far longer than the test runs, so the start-up pass is the one timed pass to
    // expect.
    config.reminder_interval = 1h;
  };
  // Messages show the due day in clinic time, seven hours ahead of UTC. A reminder due at 20:00
  // UTC falls at 03:00 on the next clinic day, so formatting the UTC date directly would be off by
  // one.
  const auto due = store::iso_from_unix(*store::parse_iso_instant(at(3 * kDay)) + 7 * kHour);
  // Rearranges the ISO text into day/month/year: the day starts at position 8, the month at 5 and
  // the year at 0.
  const auto due_day = due.substr(8, 2) + "/" + due.substr(5, 2) + "/" + due.substr(0, 4);
  {
    auto s = start(sending);
    ASSERT_TRUE(s->service().reminder_dispatcher().wait_for(1, 30s)) << "no pass at start-up";

    auto mail = addressed_to(receiver, email);
    ASSERT_EQ(mail.size(), 1u);
    auto body = decoded_body(mail[0]);
    for (const auto& part : {std::string("Tiêm vaccine dại mũi 2"), std::string("Ngày đến hạn: ") + due_day,
                             clinic_name_, clinic_phone_}) {
      EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
    }

    auto received = inbox(*s, customer);
    ASSERT_EQ(received.size(), 1u) << received.dump();
    EXPECT_EQ(received[0]["type"], "REMINDER");
    EXPECT_EQ(received[0]["reminderId"], id);
    EXPECT_NE(received[0]["body"].get<std::string>().find(due_day), std::string::npos) << received[0].dump();
    EXPECT_FALSE(received[0]["receivedAt"].get<std::string>().empty());

    auto r = reminder(*s, id);
    ASSERT_EQ(r["sendLogs"].size(), 4u) << r.dump();
    for (const auto& log : r["sendLogs"]) {
      EXPECT_EQ(log["status"], "SENT") << log.dump();
      EXPECT_EQ(log["statusLabel"], "Đã gửi");
      EXPECT_EQ(log["source"], "AUTO");
      EXPECT_EQ(log["sourceLabel"], "Tự động (7 ngày trước hạn)");
    }
    EXPECT_FALSE(r["sentNotificationAt"].is_null());
    auto texts = SmtpReceiver::files_in(outbox());
    int sms = 0, zalo = 0;
    for (const auto& text : texts) {
      // Counts only texts for this customer's number, so other files in the outbox cannot change
      // the totals.
      if (text.find("0901 234 567") == std::string::npos) continue;
      sms += text.find("Kênh: SMS") != std::string::npos;
      zalo += text.find("Kênh: ZALO") != std::string::npos;
      EXPECT_NE(text.find(due_day), std::string::npos) << text;
    }
    EXPECT_EQ(sms, 1);
    EXPECT_EQ(zalo, 1);

    // Run by hand while the start-up pass's lines are already in the log, so a count of zero means
    // those lines kept the reminder out.
    EXPECT_EQ(pass(*s).reminders, 0) << "the next pass sends nothing";
  }
  auto again = start(sending);
  // Waiting for the new service's first pass is essential. Without it the checks below would hold
  // simply because nothing had run yet.
  ASSERT_TRUE(again->service().reminder_dispatcher().wait_for(1, 30s));
  EXPECT_EQ(addressed_to(receiver, email).size(), 1u) << "a restart sends nothing";
  EXPECT_EQ(inbox(*again, customer).size(), 1u);
  EXPECT_EQ(lines(id).size(), 4u);
}

// Sends two reminders with the same four channels, one to an owner with every contact and one to
// an owner with none. Both requests succeed; the difference shows in the lines and in
// sentNotificationAt.
TEST_F(ReminderDelivery, EachLineSaysWhatTheChannelDidAndOnlyDeliveryCountsAsSent) {
  SmtpReceiver receiver;
  ASSERT_TRUE(receiver.running()) << "python3-aiosmtpd did not start";
  contact(0, "du.lien.lac@khach.test", "0902 000 111", true);
  contact(1, std::nullopt, std::nullopt, false);
  const std::vector<std::string> all{"PUSH", "EMAIL", "SMS", "ZALO"};
  auto reachable = place(0, {.channels = all});
  auto unreachable = place(1, {.channels = all});
  auto s = start([&](ServiceConfig& config) { config.smtp = smtp_to(receiver.url()); });

  ASSERT_EQ(send_by_hand(*s, reachable).status, 200u);
  auto answer = send_by_hand(*s, unreachable);
  ASSERT_EQ(answer.status, 200u) << answer.body;
  EXPECT_TRUE(answer.json()["sentNotificationAt"].is_null()) << "nothing reached the owner";
  struct Expected {
    std::string channel, status, label;
  };
  for (const auto& [id, expected] : std::vector<std::pair<std::string, std::vector<Expected>>>{
           {reachable, {{"PUSH", "SENT", "Đã gửi"}, {"EMAIL", "SENT", "Đã gửi"}, {"SMS", "SENT", "Đã gửi"},
                        {"ZALO", "SENT", "Đã gửi"}}},
           {unreachable,
            {{"PUSH", "SKIPPED", "Khách chưa dùng ứng dụng"}, {"EMAIL", "SKIPPED", "Khách chưa có email"},
             {"SMS", "SKIPPED", "Khách chưa có số điện thoại"}, {"ZALO", "SKIPPED", "Khách chưa có số điện thoại"}}},
       }) {
    // Four lines are expected in both cases, since a channel that cannot be used still leaves a
    // line with its reason.
    auto got = lines(id);
    ASSERT_EQ(got.size(), expected.size()) << id;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].channel + " " + got[i].status + " " + got[i].label,
                expected[i].channel + " " + expected[i].status + " " + expected[i].label);
      EXPECT_EQ(got[i].source, "MANUAL");
    }
  }
  EXPECT_EQ(addressed_to(receiver, "du.lien.lac@khach.test").size(), 1u);
  // Covers both reminders. The unreachable one has no sentNotificationAt, yet its skipped lines
  // from the manual send are enough to keep the pass from trying it again.
  EXPECT_EQ(pass(*s).reminders, 0) << "reminders sent by hand this week are not sent again by themselves";
  EXPECT_EQ(send_by_hand(*s, unreachable).status, 200u) << "no cooldown after a send that reached nobody";

  auto token = s->sign_in("owner@demo.test")["accessToken"].get<std::string>();
  auto summary = s->get("/api/v1/reminders/summary", bearer(token, kClinic)).json();
  ASSERT_EQ(summary["byChannel"].size(), 4u) << summary.dump();
  EXPECT_EQ(summary["byChannel"][0]["key"], "PUSH");
  // Both reminders chose PUSH, but one of them was skipped, so counting chosen channels would give
  // 2 here.
  EXPECT_EQ(summary["byChannel"][0]["count"], 1) << "the reminder that reached its owner, not the one chosen";
}

// Starts the service with no SMTP settings. The mail is still written to the outbox, but the line
// must read SKIPPED because nobody received it.
TEST_F(ReminderDelivery, WithoutAMailServerTheEmailWaitsInTheOutboxAndIsNotCountedAsSent) {
  contact(0, "khong.may.chu@khach.test", std::nullopt, true);
  auto id = place(0, {.channels = {"PUSH", "EMAIL"}});
  auto s = start();
  ASSERT_EQ(send_by_hand(*s, id).status, 200u);
  auto got = lines(id);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].status, "SKIPPED");
  EXPECT_EQ(got[1].label, "Chưa cấu hình máy chủ email — thư chỉ được lưu trong thư mục outbox");
  bool kept = false;
  // Searches every outbox file for the recipient header, since the file names are not known to the
  // test.
  for (const auto& text : SmtpReceiver::files_in(outbox())) kept = kept || text.find("To: <khong.may.chu@khach.test>") != std::string::npos;
  EXPECT_TRUE(kept);
}

TEST_F(ReminderDelivery, AFailedChannelIsRetriedByTheNextPassesWithoutHoldingTheOthers) {
  contact(0, "may.chu.tat@khach.test", "0903 000 222", true);
  auto id = place(0, {.channels = {"PUSH", "EMAIL", "SMS"}});
  // No server is started on this port, so the e-mail cannot be delivered while PUSH and SMS are
  // unaffected.
  auto s = start([&](ServiceConfig& config) { config.smtp = smtp_to("smtp://127.0.0.1:" + std::to_string(free_port())); });
  ASSERT_EQ(pass(*s).reminders, 1);
  // SMS comes after the failed e-mail in the channel list and is still sent, which shows that one
  // failure does not end the delivery.
  EXPECT_EQ(statuses(id), (std::vector<std::string>{"PUSH SENT", "EMAIL FAILED", "SMS SENT"}));
  EXPECT_EQ(lines(id)[1].label, "Gửi thất bại — sẽ thử lại ở lượt sau");
  EXPECT_EQ(lines(id)[1].source, "AUTO");

  // Each later pass tries the failed line once more, up to three deliveries in all.
  auto a_minute_later = [&] { db().execute("UPDATE reminder_send_logs SET sent_at = ? WHERE reminder_id = ?", {at(-60), id}); };
  a_minute_later();
  EXPECT_EQ(pass(*s).retried, 1);
  EXPECT_EQ(lines(id)[1].label, "Gửi thất bại — sẽ thử lại ở lượt sau");
  a_minute_later();
  EXPECT_EQ(pass(*s).retried, 1);
  // This was the third delivery: one in the first pass and two retries. The label therefore drops
  // its promise of another attempt, and the status stays FAILED.
  EXPECT_EQ(lines(id)[1].label, "Gửi thất bại");
  a_minute_later();
  auto last = pass(*s);
  // The fourth pass must leave the line alone, and it must not treat the reminder as unsent and
  // start over either.
  EXPECT_EQ(last.retried, 0);
  EXPECT_EQ(last.reminders, 0);
  EXPECT_EQ(statuses(id), (std::vector<std::string>{"PUSH SENT", "EMAIL FAILED", "SMS SENT"})) << "one line per channel";
}

// Places one reminder for each sending rule and judges them all after a single pass. Most rows
// differ from a sendable reminder in one respect, so a failure points at the rule by its case
// name.
TEST_F(ReminderDelivery, APassSendsWhatIsDueThisWeekOrOverdueAndNeverSentAndNothingElse) {
  contact(0, std::nullopt, "0904 000 333", true);
  contact(1, std::nullopt, std::nullopt, false);
  struct Case {
    std::string name;
    std::size_t pet;
    Placed placed;
    // An empty value means that no log line may exist at all, not even a skipped one.
    std::optional<std::string> sent_as;  // the source label of the automatic send, if any
  };
  const std::string ahead = "Tự động (7 ngày trước hạn)", overdue = "Tự động (quá hạn, chưa từng gửi)";
  // The sent_ago cases are measured against the seven days before the due date. Overdue by 5 days
  // and sent 11 days ago means sent 6 days ahead, inside the week, so nothing more goes out. Due
  // in 6 days and sent 30 hours ago means sent 7 days 6 hours ahead, before the week, so it goes
  // out again. Due in 6 days 18 hours and sent 12 hours ago is also before the week, by 6 hours,
  // but the cooldown still holds it back.
  std::vector<Case> cases{
      {"due in three days", 0, {.due = 3 * kDay}, ahead},
      {"due in eight days", 0, {.due = 8 * kDay}, std::nullopt},
      {"overdue, never sent", 0, {.due = -5 * kDay}, overdue},
      {"overdue, sent in its week", 0, {.due = -5 * kDay, .sent_ago = 11 * kDay}, std::nullopt},
      {"due in three days, approved", 0, {.due = 3 * kDay, .approved = true}, std::nullopt},
      {"overdue, approved", 0, {.due = -1 * kDay, .approved = true}, std::nullopt},
      {"done", 0, {.due = 3 * kDay, .status = "DONE"}, std::nullopt},
      {"cancelled", 0, {.due = 3 * kDay, .status = "CANCELLED"}, std::nullopt},
      {"sent by hand before its week, cooldown over", 0, {.due = 6 * kDay, .sent_ago = 30 * kHour}, ahead},
      {"sent by hand before its week, within the cooldown", 0, {.due = 6 * kDay + 18 * kHour, .sent_ago = 12 * kHour},
       std::nullopt},
      {"sent by hand within its week", 0, {.due = 3 * kDay, .sent_ago = 2 * kDay}, std::nullopt},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(place(c.pet, c.placed));
  // Due tomorrow on PUSH alone, for an owner without the app. It qualifies for the pass but cannot
  // reach anyone, so it is checked apart from the table.
  auto unreachable = place(1, {.due = kDay});

  auto s = start();
  pass(*s);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto got = lines(ids[i]);
    if (!cases[i].sent_as) {
      EXPECT_TRUE(got.empty()) << cases[i].name;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << cases[i].name;
    EXPECT_EQ(got[0].status, "SENT") << cases[i].name;
    EXPECT_EQ(got[0].source, "AUTO") << cases[i].name;
    std::string label;
    // The label is queried separately because Line carries only the source code, and both
    // automatic reasons share the source AUTO.
    db().query("SELECT source_label FROM reminder_send_logs WHERE reminder_id = ?", {ids[i]},
               [&](const store::Row& row) { label = row.text(0); });
    EXPECT_EQ(label, *cases[i].sent_as) << cases[i].name;
  }
  EXPECT_EQ(statuses(unreachable), std::vector<std::string>{"PUSH SKIPPED"}) << "tried once, with its reason";
  pass(*s);
  EXPECT_EQ(lines(unreachable).size(), 1u) << "a send that reached nobody is not repeated by every pass";
  EXPECT_TRUE(reminder(*s, unreachable)["sentNotificationAt"].is_null());
}

// Two services run passes at the same time over the same rows. Totals alone could hide a duplicate
// balanced by a loss, so the lines of every reminder are checked as well.
TEST_F(ReminderDelivery, TwoServicesOnOneDatabaseSendEachReminderOnce) {
  contact(0, std::nullopt, "0905 000 444", true);
  contact(2, std::nullopt, "0905 000 555", true);
  // More than two transactions' worth, so that the two passes' batches interleave.
  const int count = static_cast<int>(2 * reminders::kPassBatch + 50);
  std::vector<std::string> ids;
  // One transaction around the inserts avoids a separate commit for each of the many rows.
  db().transaction([&] {
    // Alternates between two customers and spaces the due times one second apart, so the reminders
    // have distinct due times, all within the week.
    for (int i = 0; i < count; ++i) ids.push_back(place(i % 2 == 0 ? 0 : 2, {.due = kDay + i, .channels = {"PUSH", "SMS"}}));
  });
  auto a = start();
  auto b = start();
  // The second pass runs in its own thread while the first runs in this one. The join comes before
  // anything is counted.
  std::thread other([&] { pass(*b); });
  pass(*a);
  other.join();
  // Extra passes from both services give a duplicate another chance to appear before the counts
  // are taken.
  pass(*a);
  pass(*b);
  std::int64_t pushes = 0;
  // The prefix limits the count to reminders placed by this test, leaving out inbox rows that
  // belong to others.
  db().query("SELECT COUNT(*) FROM owner_inbox WHERE reminder_id LIKE 'rd%'", {},
             [&](const store::Row& row) { pushes = row.integer(0); });
  EXPECT_EQ(pushes, count);
  int texts = 0;
  for (const auto& text : SmtpReceiver::files_in(outbox())) texts += text.find("Kênh: SMS") != std::string::npos;
  EXPECT_EQ(texts, count);
  for (const auto& id : ids) ASSERT_EQ(statuses(id), (std::vector<std::string>{"PUSH SENT", "SMS SENT"})) << id;
}

// A pass reads a batch beside the writer and claims it afterwards: whatever changed a reminder in
// between is seen by the claim, so it is neither sent twice nor sent against the rules.
TEST_F(ReminderDelivery, AReminderChangedAfterAPassReadItIsNotClaimed) {
  const auto now = store::unix_now();
  // The claim gets the same week limit for every case: a reminder due in 2 days is inside it, one
  // moved to 20 days ahead is not.
  const auto due_by = store::iso_from_unix(now + 7 * kDay);
  struct Case {
    std::string name;
    // The placeholders are numbered so that a statement can use the same id or time several times.
    std::vector<std::string> change;  // statements on the reminder ?1, at ?2
    bool claimed;
    std::size_t pet = 0;
  };
  // Each change breaks one condition that held when the row was read. The row being delivered
  // elsewhere is held by a PENDING line whose claimed_until is ten minutes ahead. The visit case
  // adds a completed VACCINE appointment for the pet and uses pet 1, so that this visit cannot
  // also fulfil the reminders of pet 0 and make the other cases pass for the wrong reason.
  std::vector<Case> cases{
      {"untouched", {}, true},
      {"sent by hand", {"UPDATE reminders SET last_send_at = ?2, sent_notification_at = ?2 WHERE id = ?1"}, false},
      {"approved by the owner", {"UPDATE reminders SET owner_approved_at = ?2 WHERE id = ?1"}, false},
      {"cancelled", {"UPDATE reminders SET status = 'CANCELLED', cancelled_at = ?2 WHERE id = ?1"}, false},
      {"moved past the week",
       {"UPDATE reminders SET due_date = strftime('%Y-%m-%dT%H:%M:%SZ', ?2, '+20 days') WHERE id = ?1"},
       false},
      {"being delivered by another process",
       {"INSERT INTO reminder_send_logs (id, reminder_id, channel, status, status_label, source_label, sent_at, "
        "source, attempts, claimed_until) VALUES (?1 || '-sms', ?1, 'SMS', 'PENDING', 'Đang gửi', 'x', ?2, 'AUTO', "
        "1, strftime('%Y-%m-%dT%H:%M:%SZ', ?2, '+10 minutes'))"},
       false},
      {"fulfilled by a visit",
       {"INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, confirmed_at, "
        "completed_at, created_at, updated_at) SELECT ?1 || '-visit', r.provider_id, p.customer_id, p.id, "
        "'COMPLETED', ?2, ?2, ?2, ?2, ?2 FROM reminders r JOIN pets p ON p.id = r.pet_id WHERE r.id = ?1",
        "INSERT INTO appointment_services (appointment_id, position, name, price, category) "
        "SELECT id, 0, 'Tiêm phòng dại', 100000, 'VACCINE' FROM appointments WHERE id = ?1 || '-visit' "
        "AND completed_at = ?2"},
       false,
       1},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(place(c.pet, {.due = 2 * kDay}));
  store::ReminderRepository repo(db(), api::kClinicUtcOffsetSeconds);
  // Confirms that all the reminders could be read before the changes, so a missing claim later
  // comes from the change and not from bad test data.
  ASSERT_EQ(repo.read_targets(ids).size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (const auto& statement : cases[i].change) db().execute(statement, {ids[i], at(0)});
  }
  // Passes the full list of ids read earlier, as a pass with outdated knowledge would. The claim
  // itself must leave out the rows that no longer qualify.
  const auto claimed = db().transaction([&] { return repo.claim_auto_sends(ids, due_by); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool got = std::find(claimed.begin(), claimed.end(), ids[i]) != claimed.end();
    EXPECT_EQ(got, cases[i].claimed) << cases[i].name;
  }
}

// A mail server that takes the connection and never answers, so a delivery hangs until killed.
class SilentServer {
 public:
  // Binds to port 0 on loopback, so the system picks a free port and parallel runs do not collide.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Listening is enough for a client to connect, because the system completes the handshake for
    // queued connections. Since accept is not called, the client then waits for an SMTP greeting
    // that does not come.
    listen(fd_, 16);
    socklen_t length = sizeof address;
    // Reads back the port that the system chose, which url() needs.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd_); }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

// Runs the service as a separate process, because a kill inside this process would end the test
// too. The rule it checks is that a lost reminder is preferred to a duplicate when the outcome is
// unknown.
TEST_F(ReminderDelivery, AServiceKilledWhileDeliveringNeverSendsTheSameLineAgain) {
  const std::string email = "bi.ngat@khach.test";
  auto customer = contact(0, email, "0906 000 666", true);
  auto id = place(0, {.channels = {"PUSH", "EMAIL", "SMS"}});
  // Closes the fixture's connection before the other process starts. The next helper that calls
  // db() opens a new one.
  db_.reset();

  SilentServer silent;
  // The long interval leaves the start-up pass as the one that delivers, and the silent server
  // makes it hang at the e-mail.
  std::vector<std::string> args{TERNOVA_SERVICE_BINARY, "--port", "0", "--data", data_.path().string(),
                                "--seed", "demo", "--dev-identity", "--smtp-url", silent.url(),
                                "--smtp-from", "moi@phongkham.test", "--reminder-interval", "3600"};
  // The pointers refer to the strings in args, so args must stay alive and unchanged until the
  // spawn. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  std::vector<std::string> seen;
  // Polls the shared database until the three lines exist, which shows that the pass has claimed
  // its channels. If that takes over 30 seconds, the loop ends and the comparison below reports
  // what was seen.
  while (std::chrono::steady_clock::now() < deadline) {
    seen = statuses(id);
    if (seen.size() == 3) break;
    std::this_thread::sleep_for(50ms);
  }
  // SIGKILL cannot be caught, so the service has no chance to finish or tidy its lines. Waiting
  // for the process makes sure it is gone before another service opens the data.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(seen, (std::vector<std::string>{"PUSH SENT", "EMAIL PENDING", "SMS PENDING"}))
      << "killed while the e-mail was being handed over";

  SmtpReceiver receiver;
  ASSERT_TRUE(receiver.running()) << "python3-aiosmtpd did not start";
  auto sending = [&](ServiceConfig& config) { config.smtp = smtp_to(receiver.url()); };
  {
    auto s = start(sending);
    pass(*s);
    EXPECT_EQ(statuses(id), (std::vector<std::string>{"PUSH SENT", "EMAIL PENDING", "SMS PENDING"}))
        << "lines stay with the process that took them while it may still be delivering";
    // The manual route respects the same hold: while lines are still claimed, a person cannot
    // trigger a second delivery either.
    EXPECT_EQ(send_by_hand(*s, id).status, 409u);
  }
  // Its hold runs out.
  db().execute("UPDATE reminder_send_logs SET claimed_until = ? WHERE reminder_id = ?", {at(-60), id});
  auto s = start(sending);
  pass(*s);
  // Expired PENDING lines become FAILED without a new delivery. This applies to the SMS too, since
  // its line looks the same as one whose text had already been handed over.
  EXPECT_EQ(statuses(id), (std::vector<std::string>{"PUSH SENT", "EMAIL FAILED", "SMS FAILED"}));
  EXPECT_EQ(lines(id)[1].label,
            "Không rõ đã gửi được chưa (máy chủ dừng khi đang gửi) — không tự gửi lại để tránh gửi trùng");
  // Another pass checks that these FAILED lines are not picked up as ordinary failures, which
  // would be retried.
  pass(*s);
  EXPECT_TRUE(addressed_to(receiver, email).empty()) << "an e-mail that may have gone out is never sent again";
  for (const auto& text : SmtpReceiver::files_in(outbox())) EXPECT_EQ(text.find("0906 000 666"), std::string::npos);
  EXPECT_EQ(inbox(*s, customer).size(), 1u) << "the push went out with the send itself, once";
}

// Separates three answers: 400 when no customer is named, 404 for an unknown one, and an empty
// array for a known customer who has received nothing.
TEST_F(ReminderDelivery, TheAppInboxNamesItsCustomer) {
  auto s = start();
  EXPECT_EQ(s->get("/dev/owner/inbox").status, 400u);
  EXPECT_EQ(s->get("/dev/owner/inbox?customerId=khong-co").status, 404u);
  EXPECT_EQ(inbox(*s, pets_[0].second), Json::array());
}

}  // namespace
}  // namespace ternova::service::testing
