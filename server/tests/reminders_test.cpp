// Reminders over HTTP against a real SQLite file: the figures and their week-ago deltas, the
// state rules of sending, editing and cancelling, the send log, the filters, and the reminders
// proposed from completed visits. The second demo clinic starts without reminders or visits,
// so each test places exactly the rows it reasons about; its caller also works at the first
// clinic, whose reminders must stay apart.
#include "api/reminder_rules.h"

#include <gtest/gtest.h>

#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic = seed::kSecondClinicId;
const std::string kReminders = "/api/v1/reminders";
constexpr std::int64_t kDay = 86400;

// The clock is read on each call, so two calls with one offset can differ by a second. The tests
// keep their dates at least a day away from the limits they probe, which makes that harmless. A
// negative offset lies in the past.
std::string at(std::int64_t seconds_from_now) { return store::iso_from_unix(store::unix_now() + seconds_from_now); }

// Both rule functions take the present as an argument, so a fixed moment makes the remaining
// seconds exact and no server or database is needed.
TEST(ReminderSendRule, FirstReasonThatStopsASendWinsAndTheCooldownSaysWhenNext) {
  const std::int64_t now = 1'800'000'000;
  auto sent = [&](std::int64_t ago) { return std::optional(store::iso_from_unix(now - ago)); };
  struct Case {
    std::string status;
    bool approved;
    std::optional<std::string> sent_at;
    std::optional<std::string> refusal;
    std::optional<std::int64_t> next_in;  // seconds from now
  };
  // The wait is rounded up to whole hours: sent 23 h 10 min ago leaves 50 minutes, shown as 1
  // hour, and sent 60 seconds ago leaves 86,340 seconds, shown as 24. At exactly 24 hours the send
  // is free again. The later rows give a recent send to approved, done and cancelled reminders, so
  // their own reason must win over the cooldown, and DONE must win over approval.
  for (const auto& c : std::vector<Case>{
           {"ACTIVE", false, std::nullopt, std::nullopt, std::nullopt},
           {"ACTIVE", false, sent(23 * 3600 + 10 * 60), "Chờ thêm 1 giờ để gửi lại", 50 * 60},
           {"ACTIVE", false, sent(60), "Chờ thêm 24 giờ để gửi lại", 24 * 3600 - 60},
           {"ACTIVE", false, sent(24 * 3600), std::nullopt, std::nullopt},
           {"ACTIVE", true, std::nullopt, "Chủ nuôi đã duyệt — không cần gửi lại", std::nullopt},
           {"ACTIVE", true, sent(60), "Chủ nuôi đã duyệt — không cần gửi lại", std::nullopt},
           {"DONE", true, sent(60), "Nhắc lịch đã hoàn thành — không cần gửi nữa", std::nullopt},
           {"CANCELLED", false, sent(60), "Nhắc lịch đã huỷ — không thể gửi", std::nullopt},
       }) {
    store::Reminder r;
    r.status = c.status;
    r.owner_approved = c.approved;
    r.sent_notification_at = c.sent_at;
    EXPECT_EQ(api::send_refusal(r, now), c.refusal) << c.status << " " << c.sent_at.value_or("never");
    auto next = api::next_send_at(r, now);
    // The rule returns an absolute unix time, turned here into a distance from now. Two empty
    // optionals compare equal, so rows without a cooldown also check that no next time is offered.
    EXPECT_EQ(next ? std::optional(*next - now) : std::nullopt, c.next_in) << c.status << " " << c.sent_at.value_or("never");
  }
}

// GoogleTest builds a new fixture object for each test, so the service, the token and the id
// counter start afresh and no test sees rows placed by another.
class RemindersApi : public ::testing::Test {
 protected:
  void SetUp() override {
    token_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    for (const auto& pet : send(verb::get, "/api/v1/provider/pets").json()) {
      pets_.push_back(pet["id"].get<std::string>());
      // A null name is skipped, so both lists share an index only up to the first unnamed pet. The
      // search test pairs index 1 of one with index 1 of the other.
      if (pet["name"].is_string()) pet_names_.push_back(pet["name"].get<std::string>());
    }
    // The suggestions test reaches up to index 3. A fatal failure in SetUp keeps the test body
    // from running, so no test indexes past the end.
    ASSERT_GE(pets_.size(), 4u);
  }

  // A null body sends an empty request without a content type, as the reads, the cancel and the
  // send need; any other value goes out as JSON. The token stays the same while the clinic varies,
  // which is how tests ask for one clinic's data in the name of another.
  HttpResult send(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& clinic = kClinic) {
    auto headers = bearer(token_, clinic);
    if (body.is_null()) return http_request(s_.port(), method, target, "", headers);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s_.port(), method, target, body.dump(), headers);
  }
  // The defaults form a valid reminder and the given fields replace them key by key, so a
  // "channels" array replaces the default list instead of extending it. The status check is an
  // EXPECT because ASSERT macros cannot be used in a function that returns a value.
  Json create(const Json& fields) {
    Json body{{"petId", pets_[0]}, {"type", "VACCINE"}, {"title", "Tiêm vaccine dại"},
              {"dueDate", at(3 * kDay)}, {"channels", {"PUSH"}}};
    body.update(fields);
    auto answer = send(verb::post, kReminders, body);
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json();
  }
  // A reminder written straight into the store, as it stood after the given life.
  void place(const std::string& pet, const std::string& type, std::int64_t due, std::int64_t created,
             const std::string& status = "ACTIVE", std::optional<std::int64_t> closed = std::nullopt) {
    // A direct insert is needed for overdue rows, since the API refuses a due date in the past,
    // and for setting creation and closing times freely. The connection lives for this call and
    // opens the same file the server works on.
    store::Database db(s_.data_dir() / "ternova.db");
    // The closing time reaches just one column, picked by status below: done_at for DONE,
    // cancelled_at for CANCELLED. An ACTIVE row gets null in both.
    auto closed_at = closed ? store::Value(at(*closed)) : store::Value(nullptr);
    db.execute("INSERT INTO reminders (id, provider_id, pet_id, type, title, due_date, channels, status, created_at, "
               "updated_at, done_at, cancelled_at) VALUES (?, ?, ?, ?, 'x', ?, '[\"PUSH\"]', ?, ?, ?, ?, ?)",
               {"r" + std::to_string(placed_++), kClinic, pet, type, at(due), status, at(created), at(created),
                status == "DONE" ? closed_at : store::Value(nullptr),
                status == "CANCELLED" ? closed_at : store::Value(nullptr)});
  }
  // A completed visit of the pet whose one service has this name and category.
  void visit(const std::string& pet, const std::string& service, const std::string& category,
             std::int64_t completed) {
    store::Database db(s_.data_dir() / "ternova.db");
    auto id = "v" + std::to_string(placed_++);
    // The owner is read from the pet's own row, so the visit cannot name a customer who does not
    // own the pet. An unknown pet id would select nothing and insert no appointment. The booking
    // is requested and confirmed half an hour before it is completed.
    db.execute("INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, confirmed_at, "
               "completed_at, created_at, updated_at) SELECT ?, ?, customer_id, id, 'COMPLETED', ?, ?, ?, ?, ? "
               "FROM pets WHERE id = ?",
               {id, kClinic, at(completed - 1800), at(completed - 1800), at(completed), at(completed - 1800),
                at(completed), pet});
    // The service line carries its own name and category and no link to the clinic's price list,
    // so whatever matches visits to reminder types has these two texts to go by.
    db.execute("INSERT INTO appointment_services (appointment_id, position, name, price, category) "
               "VALUES (?, 0, ?, 100000, ?)",
               {id, service, category});
  }
  Json summary() { return send(verb::get, kReminders + "/summary").json(); }

  TestService s_;
  std::string token_;
  std::vector<std::string> pets_, pet_names_;
  // Shared by place() and visit(), which prefix it with "r" and "v", so ids stay unique within a
  // test however the calls are mixed.
  int placed_ = 0;
};

// Each row has a creation, due and closing time chosen so that its state now and its state seven
// days ago can be worked out separately. Moving one date can change several figures at once.
TEST_F(RemindersApi, SummaryCountsNowAndAWeekEarlier) {
  const auto& p = pets_[0];
  place(p, "VACCINE", 3 * kDay, -20 * kDay);                          // due soon now; a week ago 10 days out
  place(p, "CHECKUP", -2 * kDay, -20 * kDay);                         // overdue now; due soon a week ago
  place(p, "DEWORM", -10 * kDay, -30 * kDay);                         // overdue now and a week ago
  place(p, "OTHER", 30 * kDay, -1 * kDay);                            // made this week
  place(p, "VACCINE", -9 * kDay, -30 * kDay, "DONE", -1 * kDay);      // done lately: no longer overdue
  place(p, "GROOMING", 2 * kDay, -30 * kDay, "CANCELLED", -8 * kDay);  // cancelled before the week began
  auto s = summary();
  EXPECT_EQ(s["total"], 6);
  // Six now against five then is (6 - 5) / 5 = 20 %. Done and cancelled reminders stay in the
  // total.
  EXPECT_EQ(s["totalDeltaPercent"], 20.0) << "five reminders existed a week ago";
  // The vaccination due in 3 days counts; the grooming due in 2 does not, being cancelled. A week
  // ago the check-up was 5 days ahead, so one against one gives 0 %.
  EXPECT_EQ(s["dueSoon"], 1);
  EXPECT_EQ(s["dueSoonDeltaPercent"], 0.0) << "the check-up was the one due soon a week ago";
  // The check-up and the deworming are late now. Seven days ago the deworming was 3 days late and
  // the vaccination 2 days late, as it was closed only yesterday: two against two.
  EXPECT_EQ(s["overdue"], 2);
  EXPECT_EQ(s["overdueDeltaPercent"], 0.0) << "a week ago: the deworming and the vaccination not yet done";
  // With a base of zero there is no percentage to give, so the delta is null, which is distinct
  // from the 0.0 of an unchanged figure.
  EXPECT_EQ(s["doneThisWeekDeltaPercent"], nullptr) << "nothing was done the week before";
  EXPECT_EQ(s["resendCooldownHours"], 24);
  ASSERT_EQ(s["byType"].size(), 5u);
  // Two of six is 33.33 %, reported with one decimal. The done vaccination counts beside the
  // active one.
  EXPECT_EQ(s["byType"][0], (Json{{"key", "VACCINE"}, {"label", "Tiêm vaccine"}, {"count", 2}, {"percent", 33.3}}));
  EXPECT_EQ(s["byChannel"], Json::array()) << "no reminder has reached its owner yet";

  auto empty = send(verb::get, kReminders + "/summary", nullptr, seed::kFirstClinicId).json();
  EXPECT_NE(empty["total"], 6) << "figures are the caller's clinic's own";
}

TEST_F(RemindersApi, CreateTakesTheClinicsPetsAndChecksEveryField) {
  // PUSH is added although the request leaves it out, the second ZALO is dropped, and the others
  // keep the order of the request. A note of blanks is stored as null, and the title loses its
  // outer spaces.
  auto made = create({{"channels", {"ZALO", "EMAIL", "ZALO"}}, {"note", "  "}, {"title", "  Tiêm dại  "}});
  EXPECT_EQ(made["channels"], (Json{"PUSH", "ZALO", "EMAIL"})) << "push first, each channel once";
  EXPECT_EQ(made["title"], "Tiêm dại");
  EXPECT_EQ(made["note"], nullptr);
  EXPECT_EQ(made["status"], "ACTIVE");
  EXPECT_EQ(made["ownerApproved"], false);
  EXPECT_EQ(made["sendLogs"], Json::array());
  EXPECT_EQ(made["canSend"], true);
  EXPECT_EQ(made["sendBlockedReason"], nullptr);
  EXPECT_EQ(made["nextSendAt"], nullptr);

  // The loop keeps the last pet of the first clinic; any of them would do. The caller may work
  // with it there, so the 404 below comes from the pet not belonging to the clinic named in the
  // request.
  std::string other_clinics_pet;
  for (const auto& pet : send(verb::get, "/api/v1/provider/pets", nullptr, seed::kFirstClinicId).json()) {
    other_clinics_pet = pet["id"];
  }
  struct Case {
    Json fields;
    unsigned status;
    std::string message;
  };
  // Each case spoils one field of an otherwise valid body, so the message can be traced to that
  // field. The lengths 201 and 1001 are one past their limits, and "channels[1]" points at the
  // offending element by its zero-based index.
  for (const auto& c : std::vector<Case>{
           {{{"petId", other_clinics_pet}}, 404, "Không tìm thấy thú cưng của phòng khám."},
           {{{"petId", ""}}, 400, "Vui lòng chọn thú cưng"},
           {{{"type", "BATH"}}, 400, "Loại nhắc không hợp lệ (trường \"type\")."},
           {{{"title", "   "}}, 400, "Vui lòng nhập nội dung nhắc"},
           {{{"title", std::string(201, 'a')}}, 400, "Nội dung nhắc quá dài, tối đa 200 ký tự (trường \"title\")."},
           {{{"note", std::string(1001, 'a')}}, 400, "Ghi chú quá dài, tối đa 1000 ký tự (trường \"note\")."},
           {{{"dueDate", at(-2 * kDay)}}, 400, "Ngày đến hạn không được trước ngày hiện tại"},
           {{{"dueDate", "mai"}}, 400, "Ngày đến hạn không hợp lệ (trường \"dueDate\")."},
           {{{"channels", {"PUSH", "FAX"}}}, 400, "Kênh gửi không hợp lệ (trường \"channels[1]\")."},
       }) {
    Json body{{"petId", pets_[0]}, {"type", "VACCINE"}, {"title", "t"}, {"dueDate", at(kDay)}};
    body.update(c.fields);
    auto answer = send(verb::post, kReminders, body);
    EXPECT_EQ(answer.status, c.status) << c.fields.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.fields.dump();
  }
  EXPECT_EQ(send(verb::get, kReminders).json()["totalElements"], 1) << "refused reminders leave nothing behind";
}

TEST_F(RemindersApi, SendLogsEachChannelAndStateRulesRefuseWithReasons) {
  auto id = create({{"channels", {"PUSH", "EMAIL", "SMS"}}})["id"].get<std::string>();
  auto path = kReminders + "/" + id;
  // The owner's status is set directly so that the send does not depend on what the seed gave this
  // customer.
  store::Database(s_.data_dir() / "ternova.db")
      .execute("UPDATE customers SET status = 'ACTIVE' WHERE id = (SELECT customer_id FROM pets WHERE id = ?)",
               {pets_[0]});

  auto sent = send(verb::post, path + "/send");
  ASSERT_EQ(sent.status, 200u) << sent.body;
  auto logs = sent.json()["sendLogs"];
  ASSERT_EQ(logs.size(), 3u);
  // The logs come back in the order of the reminder's channels. The delivery status itself is not
  // pinned; it only has to have a readable label.
  for (std::size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(logs[i]["channel"], (Json{"PUSH", "EMAIL", "SMS"})[i]);
    EXPECT_FALSE(logs[i]["statusLabel"].get<std::string>().empty());
    EXPECT_EQ(logs[i]["source"], "MANUAL");
    EXPECT_EQ(logs[i]["sourceLabel"], "Nhân viên gửi thủ công");
    EXPECT_FALSE(logs[i]["sentAt"].is_null());
  }
  EXPECT_FALSE(sent.json()["sentNotificationAt"].is_null());
  // The answers carry the rule's verdict, in the list as in the single reminder.
  auto listed = send(verb::get, kReminders).json()["items"][0];
  for (const auto& answer : {sent.json(), listed}) {
    EXPECT_EQ(answer["canSend"], false);
    EXPECT_EQ(answer["sendBlockedReason"], "Chờ thêm 24 giờ để gửi lại");
    // The next time is counted from the recorded send, not from the moment of the answer, so the
    // equality is exact even if the clock moves on between requests.
    EXPECT_EQ(store::parse_iso_instant(answer["nextSendAt"].get<std::string>()),
              *store::parse_iso_instant(answer["sentNotificationAt"].get<std::string>()) + 24 * 3600);
  }

  auto again = send(verb::post, path + "/send");
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.json()["message"], "Chờ thêm 24 giờ để gửi lại");
  EXPECT_EQ(send(verb::get, path).json()["sendLogs"].size(), 3u) << "a refused send logs nothing";

  // The reminder is still cooling down here, yet the edit is accepted: the cooldown holds back
  // sending, not editing.
  auto edited = send(verb::patch, path, {{"title", " Mũi 2 "}, {"dueDate", at(5 * kDay)}, {"note", "ghi chú"}});
  ASSERT_EQ(edited.status, 200u) << edited.body;
  EXPECT_EQ(edited.json()["title"], "Mũi 2");
  EXPECT_EQ(edited.json()["note"], "ghi chú");
  EXPECT_EQ(send(verb::patch, path, {{"title", "x"}, {"dueDate", at(5 * kDay)}, {"note", ""}}).json()["note"], nullptr)
      << "an empty note clears it";

  auto cancelled = send(verb::patch, path + "/cancel");
  ASSERT_EQ(cancelled.status, 200u);
  EXPECT_EQ(cancelled.json()["canSend"], false);
  // The last send is still minutes old at most, so the cancelled state has to take precedence over
  // the cooldown message seen above.
  EXPECT_EQ(cancelled.json()["sendBlockedReason"], "Nhắc lịch đã huỷ — không thể gửi");
  EXPECT_EQ(cancelled.json()["nextSendAt"], nullptr) << "a cancelled reminder is never sent again";
  struct Refused {
    verb method;
    std::string target;
    Json body;
    std::string message;
  };
  // The edit carries a valid title and due date, which leaves the reminder's state as the one
  // ground for refusing it.
  for (const auto& c : std::vector<Refused>{
           {verb::patch, path + "/cancel", nullptr, "Chỉ huỷ được nhắc lịch đang hoạt động."},
           {verb::post, path + "/send", nullptr, "Nhắc lịch đã huỷ — không thể gửi"},
           {verb::patch, path, {{"title", "x"}, {"dueDate", at(kDay)}}, "Chỉ sửa được nhắc lịch đang hoạt động."},
       }) {
    auto answer = send(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, 409u) << c.target;
    EXPECT_EQ(answer.json()["message"], c.message);
  }
  EXPECT_EQ(send(verb::get, path, nullptr, seed::kFirstClinicId).status, 404u) << "another clinic's reminder";
  EXPECT_EQ(send(verb::post, kReminders + "/nope/send").status, 404u);
}

TEST_F(RemindersApi, ACompletedVisitOfItsKindFulfilsAnActiveReminder) {
  auto vaccine = create({{"type", "VACCINE"}})["id"].get<std::string>();
  auto deworm = create({{"type", "DEWORM"}, {"title", "Tẩy giun"}})["id"].get<std::string>();
  auto grooming = create({{"type", "GROOMING"}, {"title", "Tắm"}})["id"].get<std::string>();
  visit(pets_[0], "Tiêm phòng dại", "VACCINE", 0);
  // The category says OTHER, so this visit can match the deworming reminder only by its service
  // name, and does so despite the capital G and the extra words.
  visit(pets_[0], "Tẩy Giun định kỳ", "OTHER", 0);
  visit(pets_[1], "Tắm vệ sinh", "GROOMING", 0);  // another pet
  // The visits went straight into the database, so no API call completed them; the reminders must
  // still read as done. The bookings were requested before the reminders existed, so it is the
  // completion time that counts.
  EXPECT_EQ(send(verb::get, kReminders + "/" + vaccine).json()["status"], "DONE");
  EXPECT_EQ(send(verb::get, kReminders + "/" + deworm).json()["status"], "DONE");
  EXPECT_EQ(send(verb::get, kReminders + "/" + grooming).json()["status"], "ACTIVE");
  EXPECT_EQ(summary()["doneThisWeek"], 2);
}

TEST_F(RemindersApi, ListFiltersBySearchTypeStatusAndDueRange) {
  create({{"petId", pets_[0]}, {"type", "VACCINE"}, {"dueDate", at(2 * kDay)}});
  create({{"petId", pets_[1]}, {"type", "CHECKUP"}, {"dueDate", at(10 * kDay)}});
  auto cancelled = create({{"petId", pets_[2]}, {"type", "CHECKUP"}, {"dueDate", at(20 * kDay)}});
  send(verb::patch, kReminders + "/" + cancelled["id"].get<std::string>() + "/cancel");
  struct Case {
    std::string query;
    std::int64_t total;
  };
  // The reminders fall due in 2, 10 and 20 days. From day 5 on there are two, up to day 5 one, and
  // between 5 and 15 one. Without a status filter the cancelled one is included, and the total
  // ignores paging, hence 3 for a page of one item.
  for (const auto& c : std::vector<Case>{
           {"", 3},
           {"type=CHECKUP", 2},
           {"status=CANCELLED", 1},
           {"type=CHECKUP&status=ACTIVE", 1},
           {"dateFrom=" + at(5 * kDay), 2},
           {"dateTo=" + at(5 * kDay), 1},
           {"dateFrom=" + at(5 * kDay) + "&dateTo=" + at(15 * kDay), 1},
           {"size=1&page=2", 3},
       }) {
    auto page = send(verb::get, kReminders + "?" + c.query).json();
    EXPECT_EQ(page["totalElements"], c.total) << c.query;
  }
  // Pages count from zero, so page 2 with one item each holds the third and last reminder.
  EXPECT_EQ(send(verb::get, kReminders + "?size=1&page=2").json()["items"][0]["status"], "CANCELLED")
      << "active reminders come first";
  // The name is encoded because it may hold spaces or Vietnamese letters. Other reminders may
  // match the same text, so the test looks for the expected pet instead of an exact count.
  auto by_pet = send(verb::get, kReminders + "?search=" + http::url_encode(pet_names_[1])).json();
  bool found = false;
  for (const auto& item : by_pet["items"]) found = found || item["petId"] == pets_[1];
  EXPECT_TRUE(found) << by_pet.dump();
  EXPECT_EQ(send(verb::get, kReminders + "?search=khongcoai").json()["totalElements"], 0);
  EXPECT_EQ(send(verb::get, kReminders + "?dateFrom=yesterday").status, 400u);
  EXPECT_EQ(send(verb::get, kReminders + "?search=" + std::string(101, 'a')).status, 400u);
}

// The expected days imply the intervals: a vaccination returns after 365 days (350 ago leaves 15),
// a deworming after 90 (140 ago is 50 late) and a check-up after 180 (250 ago is 70 late).
TEST_F(RemindersApi, SuggestionsComeFromTheLatestCompletedVisitOfEachKind) {
  visit(pets_[0], "Tiêm phòng dại", "VACCINE", -350 * kDay);  // due in 15 days
  visit(pets_[0], "Tẩy giun", "OTHER", -140 * kDay);          // overdue 50 days
  visit(pets_[1], "Khám tổng quát", "CHECKUP", -250 * kDay);  // overdue 70 days: too late
  visit(pets_[1], "Tiêm phòng dại", "VACCINE", -300 * kDay);  // due in 65 days: too early
  // Alone, this visit would be 5 days overdue and so proposed. The one 20 days ago moves the next
  // date 345 days ahead, outside the range, so this pet must yield nothing.
  visit(pets_[2], "Tiêm phòng dại", "VACCINE", -370 * kDay);
  visit(pets_[2], "Tiêm 7 bệnh", "VACCINE", -20 * kDay);  // the latest visit decides
  // One day overdue, so this check-up would be proposed if the active reminder created below did
  // not cover the same pet and type.
  visit(pets_[3], "Khám tổng quát", "CHECKUP", -181 * kDay);
  visit(pets_[3], "Tắm vệ sinh", "GROOMING", -360 * kDay);  // grooming is not proposed
  create({{"petId", pets_[3]}, {"type", "CHECKUP"}});        // an active reminder already asks

  auto list = send(verb::get, kReminders + "/suggestions").json();
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["type"], "DEWORM") << "the most overdue first";
  EXPECT_EQ(list[0]["typeLabel"], "Tẩy giun");
  EXPECT_EQ(list[0]["daysUntilDue"], -50);
  EXPECT_EQ(list[0]["overdue"], true);
  EXPECT_EQ(list[0]["lastTitle"], "Tẩy giun");
  EXPECT_EQ(list[1]["type"], "VACCINE");
  EXPECT_EQ(list[1]["petId"], pets_[0]);
  EXPECT_EQ(list[1]["daysUntilDue"], 15);
  EXPECT_EQ(list[1]["overdue"], false);
  // Position 11 skips the date and the "T" of the ISO text, leaving the time of day. The clinic's
  // clock is seven hours ahead of UTC, so 09:00 there is 02:00Z.
  EXPECT_EQ(list[1]["suggestedDueDate"].get<std::string>().substr(11), "02:00:00Z") << "09:00 on the clinic's clock";
}

}  // namespace
}  // namespace ternova::service::testing
