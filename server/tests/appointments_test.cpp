// The appointment book over HTTP against the seeded demo clinics: status changes, the clinic's
// hours, the list's filters, clinic isolation, editing rules, the owner's-app stand-in and the
// live topic; plus the pure rules (hours, risk) on their own.
#include "api/appointment_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "auth/jwt.h"
#include "seed/appointments.h"
#include "seed/demo.h"
#include "store/appointments.h"
#include "store/services.h"
#include "store/time.h"
#include "test_client.h"
#include "text.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kBase = "/api/v1/appointments";
constexpr std::int64_t kDay = 86400;
// The clinics' clock is a fixed seven hours ahead of UTC. It is added to Unix seconds before they
// are split into days and taken off again to get back to UTC.
constexpr std::int64_t kUtc7 = 7 * 3600;

// Unix seconds of hh:mm clinic time on the first day at least `min_days` ahead that is the
// ISO weekday `weekday` (Monday 1 … Sunday 7).
std::int64_t clinic_time(int weekday, int hour, int minute, int min_days = 2) {
  // Counts whole clinic days since 1970-01-01, which was a Thursday: day 0 gives (0 + 3) % 7 + 1 =
  // 4. The search for the weekday adds at most six days, so with the default the result lies 2 to
  // 8 days ahead. 09:00 clinic time comes back as 02:00 UTC.
  std::int64_t day = (jwt::unix_now() + kUtc7) / kDay + min_days;
  while ((day + 3) % 7 + 1 != weekday) ++day;
  return day * kDay + (hour * 60 + minute) * 60 - kUtc7;
}

std::string iso(std::int64_t seconds) { return store::iso_from_unix(seconds); }

// Shared setting of the HTTP tests. GoogleTest builds a new fixture, and with it a new
// TestService, for each test, so changes made by one test do not rest in another's members.
// Requests go through call; action narrows it to one appointment, while book, request and list add
// the usual bodies and checks.
class AppointmentsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    reception_ = s_.sign_in("letan@demo.test")["accessToken"].get<std::string>();
    second_owner_ = s_.sign_in("hoang.lan@demo.test")["accessToken"].get<std::string>();
    // Keeps the active services in the order the repository lists them. The tests address them by
    // index in this vector, and the price is remembered from before a test changes the table by
    // SQL.
    for (const auto& s : store::ServiceRepository(db()).list_for(kClinic1)) {
      if (s.settings && s.settings->is_active) services_.push_back({*s.provider_service_id, s.settings->price});
    }
    // Has to follow the sign-ins, because call falls back to the first owner's token; the pets
    // below in turn need the customer's id in their path.
    auto customer = call(verb::post, "/api/v1/provider/customers",
                         {{"fullName", "Khách Kiểm Thử"}, {"phone", "0977000111"}, {"email", "kiemthu@example.vn"}});
    customer_ = customer.json()["id"];
    for (const char* name : {"Bơ Thử", "Mướp Thử"}) {
      auto pet = call(verb::post, "/api/v1/provider/customers/" + customer_ + "/pets",
                      {{"name", name}, {"species", "CAT"}, {"gender", "FEMALE"}, {"weightKg", 4}});
      pets_.push_back(pet.json()["id"]);
    }
  }

  store::Database& db() { return s_.service().context().db; }

  // An empty token stands for the first clinic's owner. A null body sends neither text nor a
  // Content-Type, whereas Json::object() sends "{}"; the tests use both forms on purpose, since
  // some actions must work without a body.
  HttpResult call(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& token = "", const std::string& clinic = kClinic1) {
    auto headers = bearer(token.empty() ? owner_ : token, clinic);
    std::string text;
    if (!body.is_null()) {
      headers.emplace_back("Content-Type", "application/json");
      text = body.dump();
    }
    return http_request(s_.port(), method, target, text, headers);
  }
  // An empty name addresses the appointment itself, which is the general edit; otherwise the name
  // is the last part of the path, such as cancel or complete.
  HttpResult action(const std::string& id, const std::string& name, const Json& body = nullptr,
                    const std::string& token = "") {
    return call(verb::patch, kBase + "/" + id + (name.empty() ? "" : "/" + name), body, token);
  }

  // A staff booking (CONFIRMED) of the test customer's first pet.
  Json book(std::int64_t at, int pet = 0, std::vector<std::size_t> service_indexes = {0}) {
    // The order of the indexes is kept in the request, and the receipt tests depend on it. The
    // status check below is an EXPECT because GoogleTest's ASSERT macros return without a value
    // and so cannot stand in a function that returns one.
    Json ids = Json::array();
    for (auto i : service_indexes) ids.push_back(services_[i].id);
    auto answer = call(verb::post, kBase,
                       {{"customerId", customer_},
                        {"petId", pets_[static_cast<std::size_t>(pet)]},
                        {"serviceIds", ids},
                        {"requestedAt", iso(at)},
                        {"confirmedAt", iso(at)},
                        {"providerNote", ""}});
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json();
  }
  // An owner's request through the stand-in (PENDING).
  HttpResult request(std::int64_t at, const Json& note = nullptr) {
    // Returns the raw answer instead of checking it, so that callers can also try times the clinic
    // must refuse. It always asks for the first pet and the first service.
    return s_.post_json("/dev/owner/appointments", {{"customerId", customer_},
                                                    {"providerId", kClinic1},
                                                    {"petId", pets_[0]},
                                                    {"serviceIds", {services_[0].id}},
                                                    {"appointmentTime", iso(at)},
                                                    {"note", note}});
  }
  // Insists on 200, so queries that are meant to be refused go through call instead.
  Json list(const std::string& query) {
    auto answer = call(verb::get, kBase + query);
    EXPECT_EQ(answer.status, 200u) << answer.body;
    return answer.json();
  }

  // A service as the clinic offers it: the id is the clinic's own provider_service_id, the one
  // bookings send in serviceIds, not the id of the catalogue entry.
  struct Offered {
    std::string id;
    std::int64_t price;
  };
  TestService s_;
  std::string owner_, reception_, second_owner_;
  std::vector<Offered> services_;
  std::string customer_;
  std::vector<std::string> pets_;
};

// Calls the rule directly, without a server, and repeats the same cases with the process set to
// UTC, to a zone behind it and to one 14 hours ahead. A rule that leaned on the machine's local
// time would shift hours or weekdays in at least one of them.
TEST(BookingTime, FollowsTheClinicWallClockWhateverTheMachineZone) {
  auto hours = [](const char* open, const char* close, const char* lunch_start, const char* lunch_end) {
    // Null has to become an empty optional here, as building a std::string from a null pointer is
    // undefined.
    auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    return store::WorkingDay{1, false, opt(open), opt(close), opt(lunch_start), opt(lunch_end)};
  };
  // The lunch end carries seconds while the expected message says 13:00, so the rule must accept
  // both forms and show hours and minutes. Monday and Sunday are the only days listed.
  const std::vector<store::WorkingDay> week{hours("08:00", "17:00", "12:00", "13:00:00"),
                                            {7, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  const std::vector<store::WorkingDay> monday_without_hours{hours(nullptr, "17:00", nullptr, nullptr)};
  const std::string lunch = "Phòng khám nghỉ trưa từ 12:00 đến 13:00, vui lòng chọn giờ khác";
  const std::string outside = "Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (08:00 - 17:00)";
  const std::int64_t now = jwt::unix_now();
  // The cases sit on the edges of the day. Opening at 08:00 and closing at 17:00 both count as
  // open, one minute outside either does not. Lunch includes its start and excludes its end, so
  // 12:00 is refused and 13:00 accepted. A day without an opening time has no limits, and a null
  // schedule stands for a clinic that has set no hours.
  struct Case {
    std::int64_t at;
    const std::vector<store::WorkingDay>* schedule;
    std::string expected;  // empty: accepted
  } cases[] = {
      {clinic_time(1, 7, 59), &week, outside},
      {clinic_time(1, 8, 0), &week, ""},
      {clinic_time(1, 11, 59), &week, ""},
      {clinic_time(1, 12, 0), &week, lunch},
      {clinic_time(1, 12, 59), &week, lunch},
      {clinic_time(1, 13, 0), &week, ""},
      {clinic_time(1, 17, 0), &week, ""},
      {clinic_time(1, 17, 1), &week, outside},
      {clinic_time(7, 10, 0), &week, "Phòng khám đóng cửa vào Chủ Nhật, vui lòng chọn ngày khác"},
      {clinic_time(3, 23, 0), &week, ""},  // a day the schedule lacks is open
      {clinic_time(1, 6, 0), &monday_without_hours, ""},
      {now - 2 * kDay, &week, "Ngày hẹn không được là ngày trong quá khứ"},
      {now + 10 * kDay, nullptr, ""},
  };
  const std::vector<store::WorkingDay> empty;
  // All zones share the one now read above, so the cases cannot drift while the loop runs.
  auto check_all = [&](const char* zone) {
    for (const auto& c : cases) {
      auto problem = api::booking_time_problem(c.at, now, c.schedule ? *c.schedule : empty);
      EXPECT_EQ(problem.value_or(""), c.expected) << zone << " at " << iso(c.at);
    }
    // Earlier today (clinic time) is the hour's message, not the day's.
    std::int64_t clinic_midnight = (now + kUtc7) / kDay * kDay - kUtc7;
    // Left out during the first hour of the clinic's day, when a minute past midnight would be too
    // close to now or still ahead of it. Midnight is found by rounding in clinic time: 20:00Z is
    // 03:00 there, so the day began at 17:00Z. The schedule is empty, which leaves the check on
    // past times as the one that can object.
    if (now - clinic_midnight > 3600) {
      EXPECT_EQ(api::booking_time_problem(clinic_midnight + 60, now, empty).value_or(""),
                "Giờ hẹn đã qua, vui lòng chọn giờ khác")
          << zone;
    }
  };
  const char* saved = std::getenv("TZ");
  // Copied before the loop because setenv may invalidate the pointer getenv returned; after it,
  // the pointer is merely compared with null.
  std::string saved_zone = saved ? saved : "";
  for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
    setenv("TZ", zone, 1);
    // Changing the variable alone does not make the C library read the zone again; tzset does.
    tzset();
    check_all(zone);
  }
  // An unset TZ and an empty one mean different things, so the variable is removed again if it was
  // not there before. Later tests in the same process then see the zone they started with.
  if (saved) setenv("TZ", saved_zone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Each note must give a level and a summary, even when there is no note at all. Matching has to
// ignore case and tone marks yet respect whole words: "ơi" folds to letters close to those of a
// sign, and "Nonno" contains one, but neither may raise the level.
TEST(RiskRule, ReadsTheOwnersNoteWordByWordWithoutToneMarks) {
  struct Case {
    std::optional<std::string> note;
    const char* level;
  } cases[] = {
      {"Bé KHÓ THỞ từ tối qua", "RED"},
      {"be kho tho, tho gap", "RED"},           // typed without marks
      {"Nghi ngộ độc, bé co giật", "RED"},
      {"Bé bỏ ăn 2 ngày và hơi sốt", "YELLOW"},
      {"Tiêu chảy nhẹ", "YELLOW"},
      {"Bác sĩ ơi, tiêm phòng giúp em", "GREEN"},  // "ơi" is not "ói"
      {"Cắt tỉa lông cho bé", "GREEN"},
      {"Bé tên Nonno", "GREEN"},  // a word only containing a sign is not the sign
      {std::nullopt, "GREEN"},
  };
  for (const auto& c : cases) {
    auto risk = api::assess_owner_note(c.note);
    EXPECT_EQ(risk.level, c.level) << c.note.value_or("(none)");
    EXPECT_FALSE(risk.summary.empty());
  }
  // With two signs in one note, both are named, with their tone marks and joined by a comma.
  EXPECT_NE(api::assess_owner_note("Bé khó thở và co giật").summary.find("khó thở, co giật"), std::string::npos);
}

// Tries six actions from six statuses, 36 pairs, each on a booking of its own so that no pair
// inherits the result of another. The bookings share one time and pet, so the clinic must accept
// overlapping ones.
TEST_F(AppointmentsApi, TransitionsFollowTheTableAndRefuseTheRestWith409) {
  const std::int64_t at = clinic_time(2, 9, 0);
  // Bring a fresh booking into each status through the API itself.
  auto in_status = [&](const std::string& status) {
    // A staff booking starts out CONFIRMED, from where it can be completed, cancelled or marked a
    // no-show. DECLINED can be reached from PENDING alone, so that one and PENDING itself begin as
    // an owner's request.
    std::string id = status == "CONFIRMED" || status == "COMPLETED" || status == "CANCELLED" || status == "NO_SHOW"
                         ? book(at)["id"].get<std::string>()
                         : request(at).json()["id"].get<std::string>();
    std::map<std::string, std::string> via{{"COMPLETED", "complete"},
                                           {"CANCELLED", "cancel"},
                                           {"NO_SHOW", "no-show"},
                                           {"DECLINED", "decline"}};
    // PENDING and CONFIRMED have no entry, as the new booking already has that status. The lookup
    // is guarded by count because operator[] on a map would insert an empty action name, and the
    // request would then go to the general edit.
    if (via.count(status)) {
      EXPECT_EQ(action(id, via[status], Json::object()).status, 200u) << status;
    }
    EXPECT_EQ(call(verb::get, kBase + "/" + id).json()["status"], status);
    return id;
  };
  // The empty action is the general edit setting a status with a reason. It may bring back a
  // completed, declined or missed visit and may also set PENDING on a pending one, but CANCELLED
  // is in none of the allowed sets and is therefore final here. An empty reason is enough to
  // decline.
  struct Case {
    const char* action;
    Json body;
    std::set<std::string> allowed_from;
    const char* to;
  } cases[] = {
      {"confirm", Json::object(), {"PENDING"}, "CONFIRMED"},
      {"decline", {{"reason", ""}}, {"PENDING"}, "DECLINED"},
      {"cancel", {{"reason", "Bác sĩ bận đột xuất"}}, {"PENDING", "CONFIRMED"}, "CANCELLED"},
      {"complete", nullptr, {"CONFIRMED"}, "COMPLETED"},
      {"no-show", nullptr, {"CONFIRMED"}, "NO_SHOW"},
      {"",
       {{"status", "PENDING"}, {"reason", "Sửa nhầm trạng thái"}},
       {"PENDING", "CONFIRMED", "COMPLETED", "DECLINED", "NO_SHOW"},
       "PENDING"},
  };
  for (const auto& c : cases) {
    for (const char* from : {"PENDING", "CONFIRMED", "COMPLETED", "CANCELLED", "DECLINED", "NO_SHOW"}) {
      auto id = in_status(from);
      auto answer = action(id, c.action, c.body);
      bool allowed = c.allowed_from.count(from) > 0;
      EXPECT_EQ(answer.status, allowed ? 200u : 409u) << c.action << " from " << from << ": " << answer.body;
      // The status is read back with a separate request, so a refused action that had still
      // changed the stored row would be noticed, as would an accepted one that had not been saved.
      EXPECT_EQ(call(verb::get, kBase + "/" + id).json()["status"], allowed ? c.to : from)
          << c.action << " from " << from;
    }
  }
  auto cancelled = in_status("CANCELLED");
  EXPECT_EQ(action(cancelled, "confirm", Json::object()).json()["message"], "Không thể xác nhận lịch hẹn đã huỷ.");
  EXPECT_EQ(action("no-such-id", "confirm", Json::object()).status, 404u);
}

// Repeats the hours check through the API, with the hours the demo clinic is seeded with: 08:00 to
// 18:00 and lunch from 12:00 to 13:30. The accepted 13:30 and 18:00 are the edges, the end of
// lunch and closing time. A null message means that the booking is expected to succeed.
TEST_F(AppointmentsApi, BookingTimesAreCheckedAgainstTheClinicHours) {
  struct Case {
    std::int64_t at;
    unsigned status;
    const char* message;
  } cases[] = {
      {clinic_time(1, 9, 30), 201, nullptr},
      {clinic_time(1, 13, 30), 201, nullptr},
      {clinic_time(1, 18, 0), 201, nullptr},
      {clinic_time(1, 12, 45), 400, "Phòng khám nghỉ trưa từ 12:00 đến 13:30, vui lòng chọn giờ khác"},
      {clinic_time(1, 18, 30), 400, "Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (08:00 - 18:00)"},
      {clinic_time(7, 9, 0), 400, "Phòng khám đóng cửa vào Chủ Nhật, vui lòng chọn ngày khác"},
      {jwt::unix_now() - 3 * kDay, 400, "Ngày hẹn không được là ngày trong quá khứ"},
  };
  for (const auto& c : cases) {
    Json body = {{"customerId", customer_},        {"petId", pets_[0]},        {"serviceIds", {services_[0].id}},
                 {"requestedAt", iso(c.at)},       {"confirmedAt", iso(c.at)}};
    auto answer = call(verb::post, kBase, body);
    EXPECT_EQ(answer.status, c.status) << iso(c.at) << ": " << answer.body;
    if (c.message) {
      EXPECT_EQ(answer.json()["message"], c.message) << iso(c.at);
    }
    // The same moment is also sent as an owner's request, which must meet the same rule as a
    // booking by staff. Here the status alone is compared, not the message.
    auto owners = request(c.at);
    EXPECT_EQ(owners.status, c.status) << "owner's request at " << iso(c.at) << ": " << owners.body;
  }

  // Rescheduling is checked too; an unchanged time is not, even once it has passed.
  auto id = book(clinic_time(1, 9, 0))["id"].get<std::string>();
  auto moved = action(id, "", {{"requestedAt", iso(clinic_time(1, 12, 30))}, {"confirmedAt", iso(clinic_time(1, 12, 30))}});
  EXPECT_EQ(moved.status, 400u) << moved.body;
  auto past = iso(jwt::unix_now() - 5 * kDay);
  // Written by SQL because the API itself refuses a booking in the past. The next request sends
  // back exactly the same text, so the time counts as unchanged and the note can be saved.
  db().execute("UPDATE appointments SET requested_at = ?, confirmed_at = ? WHERE id = ?", {past, past, id});
  auto kept = action(id, "", {{"requestedAt", past}, {"confirmedAt", past}, {"providerNote", "Đã đến sớm"}});
  EXPECT_EQ(kept.status, 200u) << kept.body;
  EXPECT_EQ(kept.json()["providerNote"], "Đã đến sớm");
  // Completion does not wait for the booked time.
  auto early = book(clinic_time(1, 16, 0, 10))["id"].get<std::string>();
  // Booked at least ten days ahead and completed at once.
  EXPECT_EQ(action(early, "complete").status, 200u);
}

TEST_F(AppointmentsApi, ListFiltersPagesAndKeepsToTheClinic) {
  // Five bookings half an hour apart run from 09:00 to 11:00 and so end before lunch. The pets
  // alternate by i % 2, which gives the second pet those with i = 1 and 3.
  const std::int64_t monday = clinic_time(1, 9, 0, 3);
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(book(monday + i * 1800, i % 2)["id"]);
  action(ids[1], "cancel", {{"reason", "x"}});
  // Tuesday at 10:00, later than the five others, which makes it the first of the list when the
  // newest come first. With it the customer has six appointments.
  auto requested = request(monday + kDay + 3600, "Bé bị tiêu chảy").json();
  EXPECT_EQ(requested["aiRiskLevel"], "YELLOW");

  const std::string mine = "?customerId=" + customer_;
  EXPECT_EQ(list(mine)["totalElements"], 6);
  EXPECT_EQ(list(mine + "&petId=" + pets_[1])["totalElements"], 2);
  EXPECT_EQ(list(mine + "&status=CANCELLED")["items"][0]["id"], ids[1]);
  EXPECT_EQ(list(mine + "&status=PENDING")["totalElements"], 1);
  // Both ends of the range are included; the calendar's day asks for 00:00 to 23:59:59.999.
  auto day_start = iso(monday - 9 * 3600), day_end = iso(monday + 15 * 3600 - 1);
  // The range is the clinic's Monday in UTC terms: 9 hours before 09:00 is midnight, and 15 hours
  // after it less a second is 23:59:59. Tuesday's request falls outside, which leaves five.
  EXPECT_EQ(list(mine + "&dateFrom=" + day_start + "&dateTo=" + day_end)["totalElements"], 5);
  // A range whose two ends are the same moment still finds the booking at 11:00, so neither end
  // may be exclusive.
  EXPECT_EQ(list(mine + "&dateFrom=" + iso(monday + 4 * 1800) + "&dateTo=" + iso(monday + 4 * 1800))["totalElements"], 1);
  EXPECT_EQ(list("?search=M%C6%B0%E1%BB%9Bp%20Th%E1%BB%AD&customerId=" + customer_)["totalElements"], 2);
  // There is no customerId here, so the count also relies on the demo data holding no other match
  // for these words.
  EXPECT_EQ(list("?search=kiem%20thu")["totalElements"], 6) << "owner's name without tone marks";

  // Newest first, pages without overlap, the total on every page; a search pages the same way.
  std::vector<std::string> seen;
  for (int page = 0; page < 3; ++page) {
    auto answer = list(mine + "&size=2&page=" + std::to_string(page));
    EXPECT_EQ(answer["totalElements"], 6);
    for (const auto& item : answer["items"]) seen.push_back(item["id"]);
  }
  EXPECT_EQ(seen.front(), requested["id"]);
  // Three pages of two with six different ids: nothing is repeated and nothing is left out.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 6u);
  std::vector<std::string> searched;
  for (int page = 0; page < 3; ++page) {
    auto answer = list("?search=kiem%20thu&size=2&page=" + std::to_string(page));
    for (const auto& item : answer["items"]) searched.push_back(item["id"]);
  }
  // Compares the order as well as the content, so a search must sort exactly like the plain list.
  EXPECT_EQ(searched, seen);

  // Tied to a medical record through the record's visit.
  db().execute(
      "INSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, created_at, updated_at) "
      "VALUES ('rec-1', ?, ?, 'Khám', '2026-01-01T00:00:00Z', 'x', 'x')",
      {kClinic1, pets_[0]});
  db().execute(
      "INSERT INTO record_visits (id, record_id, appointment_id, visit_date, title, created_at) "
      "VALUES ('visit-1', 'rec-1', ?, '2026-01-01T00:00:00Z', 'Khám', 'x')",
      {ids[0]});
  auto tied = list("?medicalRecordId=rec-1");
  // An ASSERT, since the next check reads the first item and would have none to read from an empty
  // list.
  ASSERT_EQ(tied["totalElements"], 1);
  EXPECT_EQ(tied["items"][0]["medicalRecordId"], "rec-1");

  // An unknown status, a text that is no date, a negative page, a size of zero and one that is no
  // number are refused rather than replaced by defaults.
  for (const char* bad : {"?status=LATE", "?dateFrom=yesterday", "?page=-1", "?size=0", "?size=ten"}) {
    EXPECT_EQ(call(verb::get, kBase + bad).status, 400u) << bad;
  }
  auto big = list("?size=5000");
  // The demo clinic may have fewer than 500 appointments, in which case all of them come back;
  // hence the smaller of the two numbers.
  EXPECT_EQ(big["items"].size(), std::min<std::size_t>(500, big["totalElements"].get<std::size_t>()))
      << "size is capped, not refused";
  EXPECT_EQ(list("?size=500&customerId=" + customer_)["totalElements"], 6);
}

TEST_F(AppointmentsApi, AnotherClinicsAppointmentsAreNotFound) {
  auto id = book(clinic_time(2, 10, 0))["id"].get<std::string>();
  // The second clinic's owner asks in the name of their own clinic, so the membership check passes
  // and the 404 comes from the search for the appointment. It is the same answer an id that does
  // not exist gets.
  auto theirs = [&](verb method, const std::string& path, const Json& body = nullptr) {
    return call(method, kBase + "/" + id + path, body, second_owner_, kClinic2).status;
  };
  EXPECT_EQ(theirs(verb::get, ""), 404u);
  EXPECT_EQ(theirs(verb::get, "/receipt"), 404u);
  EXPECT_EQ(theirs(verb::patch, "/cancel", {{"reason", ""}}), 404u);
  EXPECT_EQ(theirs(verb::patch, "", {{"providerNote", "x"}}), 404u);
  EXPECT_EQ(call(verb::get, kBase + "?customerId=" + customer_, nullptr, second_owner_, kClinic2).json()["totalElements"], 0);
  // Naming the first clinic instead fails one step earlier, at the membership, and gives 403.
  EXPECT_EQ(call(verb::get, kBase + "/" + id, nullptr, second_owner_, kClinic1).status, 403u);

  // Bookings and staff from the other clinic are refused too.
  auto other_pet = call(verb::post, kBase,
                        {{"customerId", customer_}, {"petId", pets_[0]}, {"serviceIds", {services_[0].id}},
                         {"requestedAt", iso(clinic_time(2, 10, 0))}},
                        second_owner_, kClinic2);
  // Customer, pet and service all belong to the first clinic, so this proves that the booking is
  // refused but not which of the three is noticed first.
  EXPECT_EQ(other_pet.status, 400u);
  const std::string second_owner_id = s_.sign_in("hoang.lan@demo.test")["user"]["id"];
  EXPECT_EQ(action(id, "assign-staff", {{"staffUserId", second_owner_id}}).status, 400u);
  const std::string vet_id = s_.sign_in("vet@demo.test")["user"]["id"];
  auto assigned = action(id, "assign-staff", {{"staffUserId", vet_id}});
  EXPECT_EQ(assigned.json()["assignedStaffId"], vet_id);
  // An explicit null takes the assignment away. Leaving the field out is an error instead, which
  // the test of wrong bodies covers.
  EXPECT_EQ(action(id, "assign-staff", {{"staffUserId", nullptr}}).json()["assignedStaffId"], nullptr);
}

// Walks one booking through its prices before and after payment. While it is open, the
// receptionist may adjust the price if a reason is given. Once it is completed, changes to
// services, status, time or price belong to the owner and need a reason, while the note stays open
// to the receptionist.
TEST_F(AppointmentsApi, EditingAPaidAppointmentIsTheOwnersAndNeedsAReason) {
  const auto at = clinic_time(3, 9, 0);
  auto id = book(at, 0, {0, 1})["id"].get<std::string>();
  const auto total = services_[0].price + services_[1].price;

  // A new adjustment needs a reason from anyone; removing it does not.
  EXPECT_EQ(action(id, "", {{"priceAdjustmentAmount", -25000}}, reception_).json()["message"],
            "Vui lòng nhập lý do thay đổi");
  auto discounted = action(id, "", {{"priceAdjustmentAmount", -25000}, {"reason", "Giảm 10%"}}, reception_).json();
  EXPECT_EQ(discounted["priceAdjustmentAmount"], -25000);
  EXPECT_EQ(discounted["priceAdjustmentReason"], "Giảm 10%");
  // Sent without a reason on purpose: repeating the stored amount changes nothing, so none is
  // asked for.
  auto unchanged = action(id, "", {{"priceAdjustmentAmount", -25000}, {"providerNote", "ghi chú"}}, reception_);
  EXPECT_EQ(unchanged.status, 200u) << "the same amount is no change";
  // Zero is stored as no adjustment at all, so the amount and its reason both come back as null.
  auto cleared = action(id, "", {{"priceAdjustmentAmount", 0}}, reception_).json();
  EXPECT_EQ(cleared["priceAdjustmentAmount"], nullptr);
  EXPECT_EQ(cleared["priceAdjustmentReason"], nullptr);

  ASSERT_EQ(action(id, "complete", {{"items", Json::array()}}).status, 200u);
  // The cases run in this order on the same appointment, and an accepted one changes what the next
  // one meets. A receptionist is refused with 403 for the role, the owner with 400 for the missing
  // reason, and a reason of blanks counts as missing. The accepted change of date lands at 21:00
  // forty days earlier, so neither the clinic's hours nor the ban on past dates applies to it.
  struct Case {
    Json body;
    const std::string* token;
    unsigned status;
  } cases[] = {
      {{{"serviceIds", {services_[0].id}}}, &reception_, 403},
      {{{"status", "CONFIRMED"}, {"reason", "nhầm"}}, &reception_, 403},
      // The note stays open to all; the popup sends the time back unchanged with it.
      {{{"providerNote", "Đã thanh toán"}, {"requestedAt", iso(at)}, {"confirmedAt", iso(at)}}, &reception_, 200},
      // Moving a paid visit moves its revenue to another month.
      {{{"confirmedAt", iso(at + 30 * kDay)}}, &reception_, 403},
      {{{"requestedAt", iso(at + 30 * kDay)}}, &reception_, 403},
      {{{"confirmedAt", iso(at + 30 * kDay)}}, &owner_, 400},
      // The owner corrects when it took place, even to a closed hour in the past.
      {{{"confirmedAt", iso(at - 40 * kDay + 3600 * 12)}, {"reason", "Ghi sai ngày khám"}}, &owner_, 200},
      {{{"serviceIds", {services_[1].id, services_[0].id}}}, &reception_, 200},  // same set, other order
      {{{"serviceIds", {services_[0].id}}}, &owner_, 400},
      {{{"priceAdjustmentAmount", 50000}, {"reason", "  "}}, &owner_, 400},
      {{{"priceAdjustmentAmount", 50000}, {"reason", "Phụ thu cân nặng"}}, &owner_, 200},
  };
  for (const auto& c : cases) {
    auto answer = action(id, "", c.body, *c.token);
    EXPECT_EQ(answer.status, c.status) << c.body.dump() << ": " << answer.body;
  }
  auto receipt = call(verb::get, kBase + "/" + id + "/receipt").json();
  // The receipt shows the corrected time from the cases above.
  EXPECT_EQ(receipt["visitDate"], iso(at - 40 * kDay + 3600 * 12));
  // Two services and the surcharge. An ASSERT, as the checks below read the items by index.
  ASSERT_EQ(receipt["items"].size(), 3u);
  // In the order the services were last saved.
  EXPECT_EQ(receipt["items"][0]["price"], services_[1].price);
  // The receptionist's request in the cases above sent the same two services the other way round;
  // it was accepted as no change of services, yet its order was saved.
  EXPECT_EQ(receipt["items"][1]["price"], services_[0].price);
  // A positive adjustment is a surcharge line with its reason in the name; a negative one further
  // down is a discount. The outer parentheses keep the macro from splitting its arguments at the
  // commas inside the braces.
  EXPECT_EQ(receipt["items"][2], (Json{{"name", "Phụ thu — Phụ thu cân nặng"}, {"price", 50000}}));
  EXPECT_EQ(receipt["total"], total + 50000);
  auto discounted_receipt = action(id, "", {{"priceAdjustmentAmount", -20000}, {"reason", "Khách quen"}}, owner_);
  ASSERT_EQ(discounted_receipt.status, 200u) << discounted_receipt.body;
  receipt = call(verb::get, kBase + "/" + id + "/receipt").json();
  EXPECT_EQ(receipt["items"][2], (Json{{"name", "Giảm giá — Khách quen"}, {"price", -20000}}));
  // The new adjustment replaces the earlier one: total - 20000, with nothing left of the 50000.
  EXPECT_EQ(receipt["total"], total - 20000);
  EXPECT_EQ(receipt["clinicName"], "Phòng khám Thú y Ánh Dương");
  EXPECT_EQ(receipt["petName"], "Bơ Thử");

  // A deactivated service stays on the booking at its booked price.
  db().execute("UPDATE provider_services SET is_active = 0, price = 1 WHERE id = ?", {services_[1].id});
  auto kept = action(id, "", {{"serviceIds", {services_[0].id, services_[1].id}}, {"providerNote", "x"}}).json();
  // This request lists the services in their first order again, so the inactive one is now at
  // index 1.
  EXPECT_EQ(kept["services"][1]["price"], services_[1].price);
  auto other = book(clinic_time(3, 10, 0))["id"].get<std::string>();
  EXPECT_EQ(action(other, "", {{"serviceIds", {services_[1].id}}}).status, 400u) << "not bookable anew";
  // This booking is still CONFIRMED; a receipt is given for a completed visit.
  EXPECT_EQ(call(verb::get, kBase + "/" + other + "/receipt").status, 409u);
}

TEST_F(AppointmentsApi, ADiscountNeverTakesTheBillBelowZero) {
  // Two services, the dearer first, so dropping it leaves less than the discount on it.
  const std::size_t dear = services_[0].price >= services_[1].price ? 0 : 1, cheap = 1 - dear;
  // The test needs two different prices. If the demo services cost the same, dropping either would
  // leave exactly the discount and the refusal below could not be shown.
  ASSERT_GT(services_[dear].price, services_[cheap].price);
  const auto both = services_[dear].price + services_[cheap].price;
  auto booked = [&] { return book(clinic_time(3, 9, 0), 0, {dear, cheap})["id"].get<std::string>(); };
  auto completed = [&] {
    auto id = booked();
    EXPECT_EQ(action(id, "complete").status, 200u);
    return id;
  };
  const std::string why = "Khách quen";
  // The appointment is a function rather than an id, so each case makes its own booking and the
  // discount of one does not count against the next. A discount equal to the bill is allowed and
  // brings it to zero; one đồng more is refused, for a receptionist and an owner, before and after
  // payment.
  struct Case {
    const char* what;
    std::function<std::string()> appointment;
    Json body;
    const std::string* token;
    unsigned status;
  } cases[] = {
      {"a discount of the whole bill", booked, {{"priceAdjustmentAmount", -both}, {"reason", why}}, &reception_, 200},
      {"a discount beyond the bill", booked, {{"priceAdjustmentAmount", -both - 1}, {"reason", why}}, &reception_, 400},
      {"a discount of a billion", booked, {{"priceAdjustmentAmount", -1'000'000'000}, {"reason", why}}, &owner_, 400},
      {"completing with it", booked,
       {{"priceAdjustmentAmount", -both - 1}, {"reason", why}, {"status", "COMPLETED"}}, &owner_, 400},
      {"the owner on a paid visit", completed, {{"priceAdjustmentAmount", -both - 1}, {"reason", why}}, &owner_, 400},
      {"the owner within the bill", completed, {{"priceAdjustmentAmount", -both}, {"reason", why}}, &owner_, 200},
  };
  for (const auto& c : cases) {
    auto id = c.appointment();
    auto answer = action(id, "", c.body, *c.token);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    // The message names the total that was exceeded in the Vietnamese grouping, so a bill of
    // 350000 would read 350.000đ.
    if (c.status == 400) {
      EXPECT_EQ(answer.json()["message"], "Giảm giá (priceAdjustmentAmount) không được lớn hơn tổng tiền dịch vụ (" +
                                              text::grouped_digits(both) + "đ).")
          << c.what;
    }
  }

  // Removing the service the discount was given on leaves too little to take it from.
  auto id = booked();
  // The discount equals the dearer service, which leaves the price of the cheaper one to pay. That
  // is valid while both services are on the booking.
  ASSERT_EQ(action(id, "", {{"priceAdjustmentAmount", -services_[dear].price}, {"reason", why}}).status, 200u);
  // Without the dearer service the bill would be the cheaper price less the dearer one, which is
  // negative. The edit is refused and the booking keeps both services.
  auto dropped = action(id, "", {{"serviceIds", {services_[cheap].id}}});
  EXPECT_EQ(dropped.status, 400u) << dropped.body;
  EXPECT_EQ(call(verb::get, kBase + "/" + id).json()["services"].size(), 2u);

  // A bill that went below zero before this rule cannot be completed as it is.
  db().execute("UPDATE appointments SET price_adjustment_amount = ? WHERE id = ?", {-both - 1, id});
  auto refused = action(id, "complete");
  EXPECT_EQ(refused.status, 400u) << refused.body;
  // The refusal leaves the visit open, so the discount can still be corrected before it is
  // completed.
  EXPECT_EQ(call(verb::get, kBase + "/" + id).json()["status"], "CONFIRMED");
}

TEST_F(AppointmentsApi, BodiesOfTheWrongShapeAnswer400NamingTheField) {
  auto id = book(clinic_time(4, 9, 0))["id"].get<std::string>();
  const Json good = {{"customerId", customer_},
                     {"petId", pets_[0]},
                     {"serviceIds", {services_[0].id}},
                     {"requestedAt", iso(clinic_time(4, 10, 0))}};
  // Copies a valid booking and replaces one field, so the refusal can be traced to that field
  // alone.
  auto with = [&](const char* key, Json value) {
    Json body = good;
    body[key] = std::move(value);
    return body;
  };
  // An empty target creates a booking, the others change the existing one. The long texts are one
  // character over their limits, 1000 for a note and 500 for a reason. The amount 1.5 must be
  // refused rather than cut to a whole number, and {} for assign-staff fails because the field is
  // missing, not null.
  struct Case {
    std::string target;
    Json body;
    const char* field;
  } cases[] = {
      {"", with("customerId", 42), "customerId"},
      {"", with("petId", Json::array()), "petId"},
      {"", with("serviceIds", "abc"), "serviceIds"},
      {"", with("serviceIds", {1, 2}), "serviceIds"},
      {"", with("requestedAt", 1767225600), "requestedAt"},
      {"", with("requestedAt", "31/12/2026 09:00"), "requestedAt"},
      {"", with("providerNote", std::string(1001, 'a')), "providerNote"},
      {"", with("petId", "other-pet"), "petId"},
      {"/" + id, {{"status", "LATE"}}, "status"},
      {"/" + id, {{"priceAdjustmentAmount", "50000"}}, "priceAdjustmentAmount"},
      {"/" + id, {{"priceAdjustmentAmount", 1.5}}, "priceAdjustmentAmount"},
      {"/" + id, {{"reason", std::string(501, 'x')}, {"priceAdjustmentAmount", 1000}}, "reason"},
      {"/" + id + "/cancel", {{"reason", false}}, "reason"},
      {"/" + id + "/confirm", {{"confirmedAt", {{"at", 1}}}}, "confirmedAt"},
      {"/" + id + "/complete", {{"items", "all"}}, "items"},
      {"/" + id + "/complete", {{"items", {{{"inventoryItemId", "x"}, {"quantity", 0}}}}}, "items"},
      {"/" + id + "/assign-staff", {{"staffUserId", 7}}, "staffUserId"},
      {"/" + id + "/assign-staff", Json::object(), "staffUserId"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.target.empty() ? verb::post : verb::patch, kBase + c.target, c.body);
    EXPECT_EQ(answer.status, 400u) << c.target << " " << c.body.dump().substr(0, 80) << ": " << answer.body;
    // The message has to contain the name of the field, so a refusal for some other cause does not
    // pass.
    EXPECT_NE(answer.json()["message"].get<std::string>().find(c.field), std::string::npos) << answer.body;
  }
  auto json_headers = bearer(owner_, kClinic1);
  json_headers.emplace_back("Content-Type", "application/json");
  // Sent with http_request directly, because call writes its body from a Json value and could not
  // send a broken one.
  auto not_json = http_request(s_.port(), verb::patch, kBase + "/" + id, "{", json_headers);
  EXPECT_EQ(not_json.status, 400u);
  // A supply the clinic does not stock refuses the completion as a whole.
  EXPECT_EQ(action(id, "complete", {{"items", {{{"inventoryItemId", "x"}, {"quantity", 2}}}}}).status, 404u);
  EXPECT_EQ(call(verb::get, kBase + "/" + id).json()["status"], "CONFIRMED");
}

// Checks the shape in which a request reaches the clinic: waiting, without a confirmed time, and
// with the level taken from the owner's note.
TEST_F(AppointmentsApi, OwnersRequestsArrivePendingWithRiskAndNoShowsAreCounted) {
  auto answer = request(clinic_time(5, 15, 0), "Bé khó thở, chảy máu mũi");
  ASSERT_EQ(answer.status, 201u) << answer.body;
  auto booking = answer.json();
  EXPECT_EQ(booking["status"], "PENDING");
  EXPECT_EQ(booking["confirmedAt"], nullptr);
  EXPECT_EQ(booking["aiRiskLevel"], "RED");
  EXPECT_EQ(booking["customerNote"], "Bé khó thở, chảy máu mũi");
  EXPECT_EQ(booking["customer"]["id"], customer_);
  EXPECT_EQ(booking["pet"]["name"], "Bơ Thử");
  EXPECT_EQ(booking["services"][0]["id"], services_[0].id);
  EXPECT_EQ(booking["services"][0]["price"], services_[0].price);
  EXPECT_EQ(booking["customer"]["noShowCount"], 0);
  // These must be present even when their value is null; contains is true for a null field and
  // false for an absent one.
  for (const char* key : {"id", "requestedAt", "providerNote", "priceAdjustmentAmount", "priceAdjustmentReason",
                          "assignedStaffId", "recordRequested", "medicalRecordId", "attachments", "aiSummary",
                          "commitmentAccepted", "commitmentAcceptedAt", "service"}) {
    EXPECT_TRUE(booking.contains(key)) << key;
  }

  auto missed = book(clinic_time(5, 9, 0))["id"].get<std::string>();
  ASSERT_EQ(action(missed, "no-show").status, 200u);
  // The count belongs to the customer, not to the booking: missing one visit shows on the other,
  // which is why the earlier request is read again.
  EXPECT_EQ(call(verb::get, kBase + "/" + booking["id"].get<std::string>()).json()["customer"]["noShowCount"], 1);

  // The stand-in exists only in development mode.
  TempDir dir;
  ServiceConfig config;
  // Port 0 lets the system choose a free one, which is read back with port() once the service has
  // started.
  config.port = 0;
  config.data_dir = dir.path();
  Service plain(config);
  plain.start();
  EXPECT_EQ(http_request(plain.port(), verb::post, "/dev/owner/appointments", "{}").status, 404u);
  plain.stop();
  // Waits for the service to end before the temporary directory goes; being declared first, the
  // directory is removed last.
  plain.wait();
}

TEST_F(AppointmentsApi, EveryStoredChangeIsPublishedOnTheClinicTopic) {
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> published;
  auto& context = s_.service().context();
  // Kept both to pass messages on, so that the service still behaves as usual, and to be put back
  // at the end.
  auto forward = context.publish;
  // An owner's request is also news on the clinic's notifications topic, tested with that topic.
  context.publish = [&](std::string_view destination, std::string body) {
    if (!destination.starts_with("/topic/notifications-provider.")) {
      // Guards the list, since a message may be published on one of the server's threads while the
      // test reads it. The lock is released before the message is passed on.
      std::lock_guard lock(mutex);
      // The body is parsed before it is moved into forward below; the other way round there would
      // be nothing left to read.
      published.emplace_back(std::string(destination), Json::parse(body));
    }
    forward(destination, std::move(body));
  };
  auto count = [&] {
    std::lock_guard lock(mutex);
    return published.size();
  };

  auto id = request(clinic_time(2, 14, 0)).json()["id"].get<std::string>();
  // Counted directly after the answer, so the message must have been published by the time the
  // client gets its reply.
  ASSERT_EQ(count(), 1u);
  // Four changes after the first request make five messages. Taking away an assignment that was
  // never made is among them and still counts as a change.
  const std::vector<std::pair<std::string, Json>> changes{
      {"confirm", Json::object()}, {"assign-staff", {{"staffUserId", nullptr}}}, {"", {{"providerNote", "x"}}},
      {"complete", nullptr}};
  for (const auto& [name, body] : changes) ASSERT_EQ(action(id, name, body).status, 200u) << name;
  EXPECT_EQ(count(), 5u);
  EXPECT_EQ(action(id, "confirm", Json::object()).status, 409u);
  EXPECT_EQ(action(id, "", {{"status", "LATE"}}).status, 400u);
  EXPECT_EQ(count(), 5u) << "refused changes publish nothing";
  // Held while the list is read. The mutex is not recursive, so count must not be called from here
  // on.
  std::lock_guard lock(mutex);
  for (const auto& [destination, body] : published) {
    EXPECT_EQ(destination, "/topic/appointments-provider." + kClinic1);
    EXPECT_EQ(body["appointmentId"], id);
  }
  EXPECT_EQ(published.back().second["status"], "COMPLETED");
  // The replacement refers to locals of this test, so the original is put back before they go.
  context.publish = forward;
}

// Asks SQLite for its query plans instead of measuring time, so a change to a query or an index
// that leads back to reading whole tables fails here on any machine. The demo data is seeded first
// and is itself checked at the end.
TEST(AppointmentStore, RangeAndFilterQueriesUseTheClinicIndexes) {
  TempDir dir;
  store::Database db(dir.path() / "t.db");
  ASSERT_TRUE(seed::seed_demo(db));
  auto plan = [&](const std::string& where) {
    std::string detail;
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, which names the index a step uses.
    // The one parameter is the clinic's id, so a condition passed in must contain exactly one
    // placeholder.
    db.query("EXPLAIN QUERY PLAN SELECT a.id FROM appointments a WHERE " + where, {kClinic1},
             [&](const store::Row& row) { detail += row.text(3) + "\n"; });
    return detail;
  };
  EXPECT_NE(plan("a.provider_id = ? AND COALESCE(a.confirmed_at, a.requested_at) >= '2026' "
                 "AND COALESCE(a.confirmed_at, a.requested_at) <= '2027'")
                .find("appointments_provider_time"),
            std::string::npos);
  EXPECT_NE(plan("a.provider_id = ? AND a.status = 'PENDING' ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC")
                .find("appointments_provider_status_time"),
            std::string::npos);
  // A range's count, a page's pick and the report's figures are read from the index alone: a
  // table row per booking of a busy week (or six months) is what made them slow.
  auto covered = [&](const std::string& select, const std::string& where) {
    std::string detail;
    db.query("EXPLAIN QUERY PLAN SELECT " + select + " FROM appointments a WHERE " + where, {kClinic1},
             [&](const store::Row& row) { detail += row.text(3) + "\n"; });
    // SQLite writes COVERING INDEX when a step finds all its columns in the index and need not
    // fetch the table row. Adding a column to one of the selects below that the index does not
    // hold makes the check fail.
    return detail.find("COVERING INDEX") != std::string::npos;
  };
  const std::string week = "a.provider_id = ? AND COALESCE(a.confirmed_at, a.requested_at) >= '2026' "
                           "AND COALESCE(a.confirmed_at, a.requested_at) <= '2027'";
  EXPECT_TRUE(covered("COUNT(*)", week));
  // The rowid is part of each index entry, so selecting it costs no visit to the table; the id
  // used to settle equal times has to come from the index as well.
  EXPECT_TRUE(covered("a.rowid", week + " ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC, a.id LIMIT 200"));
  EXPECT_TRUE(covered("a.customer_id, unixepoch(COALESCE(a.confirmed_at, a.requested_at)), a.services_total, "
                      "a.price_adjustment_amount, a.stock_cost_milli",
                      "a.provider_id = ? AND a.status = 'COMPLETED' AND COALESCE(a.confirmed_at, a.requested_at) "
                      ">= '2026' AND COALESCE(a.confirmed_at, a.requested_at) < '2027'"));

  // The demo book spans the promised days in every status, with a full agenda on open days.
  std::set<std::string> statuses, levels;
  int adjusted = 0;
  store::AppointmentQuery everything;
  // Goes to the repository directly with more than the 500 the API would give, to see the whole
  // demo book in one page.
  everything.size = 1000;
  auto page = store::AppointmentRepository(db).list(kClinic1, everything);
  for (const auto& a : page.items) {
    statuses.insert(a.status);
    if (a.ai_risk_level) levels.insert(*a.ai_risk_level);
    // Adds 1 for each appointment that has an adjustment.
    adjusted += a.price_adjustment_amount.has_value();
  }
  EXPECT_EQ(statuses.size(), 6u);
  EXPECT_EQ(levels, (std::set<std::string>{"RED", "YELLOW", "GREEN"}));
  EXPECT_GT(adjusted, 3);
  EXPECT_GT(page.total, 150);
}

// The dashboard's ranking as the screen made it from the list's answer: one booking per name
// per appointment, unnamed services skipped, each name with the category it first came with,
// most booked first with ties in the order the names first appeared; five at most.
Json ranked_like_the_screen(const Json& items) {
  // The map sorts by name, so the order of first appearance is kept separately; the pair holds the
  // category and the count.
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::string, std::int64_t>> by_name;
  for (const auto& a : items) {
    std::set<std::string> seen;
    for (const auto& s : a["services"]) {
      auto name = s["name"].get<std::string>();
      // A name already in the set was counted for this appointment; the set starts empty again for
      // the next one.
      if (name.empty() || !seen.insert(name).second) continue;
      // Does nothing when the name is known, so the category of the first meeting stays, and one
      // that is null becomes an empty text.
      auto [it, first] = by_name.try_emplace(name, s["category"].is_string() ? s["category"].get<std::string>() : "", 0);
      if (first) order.push_back(name);
      it->second.second += 1;
    }
  }
  // Adds up all names, not just the five that are shown, so the shares shown can come to less than
  // 100.
  std::int64_t sum = 0;
  for (const auto& [name, entry] : by_name) sum += entry.second;
  // Has to be stable: names with equal counts keep the order in which they first appeared.
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string& a, const std::string& b) { return by_name[a].second > by_name[b].second; });
  Json out = Json::array();
  for (std::size_t i = 0; i < std::min<std::size_t>(order.size(), 5); ++i) {
    const auto& [category, count] = by_name[order[i]];
    // Rounds halves up: 2 of 3 is 66.67 and becomes 67, 1 of 3 becomes 33. With no services the
    // loop does not run, so there is no division by a sum of zero.
    auto share = std::floor(static_cast<double>(count) / static_cast<double>(sum) * 100 + 0.5);
    out.push_back({{"name", order[i]}, {"category", category}, {"count", count}, {"share", static_cast<std::int64_t>(share)}});
  }
  return out;
}

// Compares the server's ranking with one worked out from the list's own answer for the same query.
// The two must agree on which appointments count, how repeated names are treated and how ties are
// ordered.
TEST_F(AppointmentsApi, TopServicesRankTheSameAppointmentsAsTheListGives) {
  // Names booked twice in one appointment, under another category the second time, and unnamed
  // services, beside the demo book's own.
  db().execute(
      "INSERT INTO appointment_services (appointment_id, position, name, price, category) "
      "SELECT a.id, 15, s.name, 0, 'OTHER' FROM appointments a JOIN appointment_services s "
      "ON s.appointment_id = a.id AND s.position = 0 WHERE a.provider_id = ? AND a.rowid % 3 = 0",
      {kClinic1});
  db().execute(
      "INSERT INTO appointment_services (appointment_id, position, name, price, category) "
      "SELECT id, 16, '', 0, NULL FROM appointments WHERE provider_id = ? AND rowid % 4 = 0",
      {kClinic1});
  // The category is set for even rows and missing for odd ones, so the result depends on which
  // appointment the ranking meets first. Positions 15, 16 and 17 keep the added rows apart where
  // one appointment gets several, as one with rowid 60 does.
  db().execute(
      "INSERT INTO appointment_services (appointment_id, position, name, price, category) "
      "SELECT id, 17, 'Cắt móng', 0, CASE WHEN rowid % 2 = 0 THEN 'GROOMING' ELSE NULL END "
      "FROM appointments WHERE provider_id = ? AND rowid % 5 = 0",
      {kClinic1});
  auto now = jwt::unix_now();
  auto range = [&](std::int64_t from_days, std::int64_t to_days, int size) {
    return "?dateFrom=" + iso(now + from_days * kDay) + "&dateTo=" + iso(now + to_days * kDay) +
           "&size=" + std::to_string(size);
  };
  // Sizes 7 and 1 cut the list short, which shows that the ranking covers the same page as the
  // list and not the whole range. The last range lies more than a year ahead, where both sides may
  // well be empty.
  for (const auto& query : {std::string("?size=500"), range(-30, 1, 500), range(-7, 1, 200), range(-1, 1, 100),
                            range(-30, 30, 7), range(-30, 30, 1), range(400, 500, 100)}) {
    auto answer = call(verb::get, kBase + "/top-services" + query);
    ASSERT_EQ(answer.status, 200u) << answer.body;
    EXPECT_EQ(answer.json()["items"], ranked_like_the_screen(list(query)["items"])) << query;
  }
  // If the list were empty, the comparisons above would hold without proving anything.
  EXPECT_FALSE(list("?size=500")["items"].empty());

  // Services A and B in one booking and A alone in another: A 2 (67 %), B 1 (33 %).
  auto both = book(clinic_time(2, 10, 0, 60), 0, {0, 1});
  book(clinic_time(3, 10, 0, 60), 1, {0});
  // The two bookings fall 60 to 66 days ahead, well inside days 55 to 75. The expected size of 2
  // also needs the demo book to have nothing there.
  auto ranked = call(verb::get, kBase + "/top-services" + range(55, 75, 100)).json()["items"];
  ASSERT_EQ(ranked.size(), 2u) << ranked;
  EXPECT_EQ(ranked[0]["name"], both["services"][0]["name"]);
  EXPECT_EQ(ranked[0]["count"], 2);
  EXPECT_EQ(ranked[0]["share"], 67);
  EXPECT_EQ(ranked[1]["count"], 1);
  EXPECT_EQ(ranked[1]["share"], 33);
  EXPECT_EQ(call(verb::get, kBase + "/top-services?size=5", nullptr, second_owner_, kClinic1).status, 403u)
      << "another clinic's owner";
}

// A completion and its use of stock succeed or fail together. First more is asked for than there
// is, then the same booking is completed with an amount that fits.
TEST_F(AppointmentsApi, CompletionTakesTheSuppliesUsedFromStockOrNothingAtAll) {
  auto item = call(verb::post, "/api/v1/inventory/items", {{"name", "Bông gạc thử"}, {"unit", "gói"}});
  ASSERT_EQ(item.status, 201u) << item.body;
  auto item_id = item.json()["id"].get<std::string>();
  auto batch = call(verb::post, "/api/v1/inventory/items/" + item_id + "/batches",
                    {{"newSupplierName", "Nhà cung cấp thử"}, {"quantityReceived", 3}, {"costPricePerUnit", 5000}});
  ASSERT_EQ(batch.status, 201u) << batch.body;
  auto on_hand = [&] {
    for (const auto& i : call(verb::get, "/api/v1/inventory/items").json()) {
      if (i["id"] == item_id) return i["quantityOnHand"].get<double>();
    }
    // Minus one means that the item is not listed at all, which could otherwise be taken for an
    // empty stock.
    return -1.0;
  };

  auto short_one = book(clinic_time(4, 9, 0))["id"].get<std::string>();
  // Asks for 4 where 3 are in stock. The visit must stay CONFIRMED and all 3 must remain, rather
  // than being used up as far as they go.
  auto refused = action(short_one, "complete", {{"items", {{{"inventoryItemId", item_id}, {"quantity", 4}}}}});
  EXPECT_EQ(refused.status, 409u) << refused.body;
  EXPECT_EQ(call(verb::get, kBase + "/" + short_one).json()["status"], "CONFIRMED");
  EXPECT_EQ(on_hand(), 3.0);

  auto done = action(short_one, "complete", {{"items", {{{"inventoryItemId", item_id}, {"quantity", 2.5}}}}});
  ASSERT_EQ(done.status, 200u) << done.body;
  EXPECT_EQ(done.json()["status"], "COMPLETED");
  // 3 less 2.5. Halves are exact in binary, so comparing the doubles directly is sound.
  EXPECT_EQ(on_hand(), 0.5);
  auto usages = call(verb::get, "/api/v1/inventory/usages?appointmentId=" + short_one).json();
  ASSERT_EQ(usages.size(), 1u);
  EXPECT_EQ(usages[0]["itemName"], "Bông gạc thử");
  EXPECT_EQ(usages[0]["quantity"], 2.5);
}

TEST_F(AppointmentsApi, AVisitsSuppliesLeaveStockOnceHoweverOftenItIsReopened) {
  auto item_id = call(verb::post, "/api/v1/inventory/items", {{"name", "Kim tiêm thử"}, {"unit", "cái"}})
                     .json()["id"]
                     .get<std::string>();
  // The ASSERT inside leaves the lambda, not the test; it is allowed there because the lambda
  // returns nothing.
  auto received = [&](int quantity, int cost) {
    auto batch = call(verb::post, "/api/v1/inventory/items/" + item_id + "/batches",
                      {{"newSupplierName", "Nhà cung cấp thử"}, {"quantityReceived", quantity}, {"costPricePerUnit", cost}});
    ASSERT_EQ(batch.status, 201u) << batch.body;
  };
  // Two batches, so a visit's supplies come from both and must go back to each.
  received(4, 1000);
  // Supplies are taken from the first batch before the second. Using 6 empties the batch of 4 and
  // takes 2 of the other 6, leaving 0 and 4, at a cost of 4 × 1000 + 2 × 3000 = 10000.
  received(6, 3000);
  auto remaining = [&] {
    // A multiset, so the order in which the batches are listed does not matter and two equal
    // remainders are both kept.
    std::multiset<double> left;
    for (const auto& b : call(verb::get, "/api/v1/inventory/items/" + item_id + "/batches").json()) {
      left.insert(b["quantityRemaining"].get<double>());
    }
    return left;
  };
  auto report_cost = [&] {
    return call(verb::get, "/api/v1/provider/reports/summary").json()["totalCost"].get<std::int64_t>();
  };
  auto usages = [&](const std::string& id) {
    return call(verb::get, "/api/v1/inventory/usages?appointmentId=" + id).json().size();
  };
  auto id = book(clinic_time(2, 9, 0))["id"].get<std::string>();
  // The visit happened now, inside the report's current month.
  auto now = iso(jwt::unix_now());
  db().execute("UPDATE appointments SET requested_at = ?, confirmed_at = ? WHERE id = ?", {now, now, id});
  // The report covers the whole clinic, so the steps compare differences from this value. It is
  // read after the visit was moved to now and before any completion.
  const auto cost_before = report_cost();
  const Json used = {{"items", {{{"inventoryItemId", item_id}, {"quantity", 6}}}}};

  // The steps build on one another with the same appointment. Leaving COMPLETED, whether for
  // CONFIRMED or for PENDING, must return the supplies to the batches they came from, remove the
  // usage and take the cost out of the report. One usage is expected although two batches were
  // drawn on.
  struct Step {
    const char* what;
    std::function<HttpResult()> act;
    std::multiset<double> remaining;
    std::size_t usages;
    std::int64_t cost;  // added to the report by this visit
  } steps[] = {
      {"completed", [&] { return action(id, "complete", used); }, {0, 4}, 1, 4 * 1000 + 2 * 3000},
      {"re-opened", [&] { return action(id, "", {{"status", "CONFIRMED"}, {"reason", "Nhập nhầm vật tư"}}); },
       {4, 6}, 0, 0},
      {"completed again", [&] { return action(id, "complete", used); }, {0, 4}, 1, 4 * 1000 + 2 * 3000},
      {"put back to pending", [&] { return action(id, "", {{"status", "PENDING"}, {"reason", "Khách đổi lịch"}}); },
       {4, 6}, 0, 0},
      {"confirmed and completed once more", [&] {
         EXPECT_EQ(action(id, "", {{"status", "CONFIRMED"}}).status, 200u);
         // Going from PENDING to CONFIRMED needs no reason. The loop checks the completion's
         // answer, so the confirmation is checked on its own above.
         return action(id, "complete", used);
       },
       {0, 4}, 1, 4 * 1000 + 2 * 3000},
  };
  for (const auto& step : steps) {
    auto answer = step.act();
    ASSERT_EQ(answer.status, 200u) << step.what << ": " << answer.body;
    EXPECT_EQ(remaining(), step.remaining) << step.what;
    EXPECT_EQ(usages(id), step.usages) << step.what;
    EXPECT_EQ(report_cost() - cost_before, step.cost) << step.what;
  }
}

// Follows the receipt from stock to total. Its lines come in a fixed order: services, supplies
// that are sold, and last the adjustment.
TEST_F(AppointmentsApi, TheReceiptChargesServicesSuppliesSoldAndTheAdjustment) {
  // Creates an item with plenty of stock and returns the entry that a completion expects for it,
  // so the amounts used stand beside the prices below.
  auto stocked = [&](const Json& fields, double quantity) {
    auto item = call(verb::post, "/api/v1/inventory/items", fields);
    EXPECT_EQ(item.status, 201u) << item.body;
    auto item_id = item.json()["id"].get<std::string>();
    auto batch = call(verb::post, "/api/v1/inventory/items/" + item_id + "/batches",
                      {{"newSupplierName", "Nhà cung cấp thử"}, {"quantityReceived", 100}, {"costPricePerUnit", 1000}});
    EXPECT_EQ(batch.status, 201u) << batch.body;
    return Json{{"inventoryItemId", item_id}, {"quantity", quantity}};
  };
  Json used = Json::array({
      stocked({{"name", "Amoxicillin 250mg"}, {"unit", "viên"}, {"sellingPrice", 8000}}, 10),
      stocked({{"name", "Bơm tiêm 5ml"}, {"unit", "cái"}, {"sellingPrice", 3500}}, 2),
      stocked({{"name", "Dung dịch sát khuẩn"}, {"unit", "ml"}, {"sellingPrice", 1001}}, 2.5),
      stocked({{"name", "Găng tay"}, {"unit", "đôi"}}, 1),  // not sold: part of the service
  });
  auto id = book(clinic_time(5, 9, 0))["id"].get<std::string>();
  // The discount is given while the visit is still open; it must survive the completion and appear
  // on the receipt.
  ASSERT_EQ(action(id, "", {{"priceAdjustmentAmount", -10000}, {"reason", "Khách quen"}}).status, 200u);
  auto done = action(id, "complete", {{"items", used}});
  ASSERT_EQ(done.status, 200u) << done.body;

  auto receipt = call(verb::get, kBase + "/" + id + "/receipt").json();
  // 10 × 8000 is 80000 and 2 × 3500 is 7000, while 2.5 × 1001 is 2502.5 and is rounded up to 2503.
  // The quantity is written with a decimal comma. The gloves have no selling price and get no
  // line, though they were used.
  Json expected = Json::array({
      {{"name", call(verb::get, kBase + "/" + id).json()["services"][0]["name"]}, {"price", services_[0].price}},
      {{"name", "Amoxicillin 250mg × 10 viên"}, {"price", 80000}},
      {{"name", "Bơm tiêm 5ml × 2 cái"}, {"price", 7000}},
      {{"name", "Dung dịch sát khuẩn × 2,5 ml"}, {"price", 2503}},
      {{"name", "Giảm giá — Khách quen"}, {"price", -10000}},
  });
  EXPECT_EQ(receipt["items"], expected);
  EXPECT_EQ(receipt["total"], services_[0].price + 80000 + 7000 + 2503 - 10000);
  // The pet was created with the code CAT; the receipt shows the Vietnamese label.
  EXPECT_EQ(receipt["petSpecies"], "Mèo");
}

TEST(SpeciesLabel, NamesTheListedSpeciesInVietnameseAndKeepsATypedOne) {
  EXPECT_EQ(api::species_label("DOG"), "Chó");
  EXPECT_EQ(api::species_label("OTHER"), "Khác");
  EXPECT_EQ(api::species_label("Nhím"), "Nhím");
}

// Quantities are in thousandths of a unit, so the charge is the product divided by 1000 with
// halves rounded up: 1 × 500 gives 1, 1 × 499 gives 0. The last case is refused although its final
// charge would fit in 64 bits, because the product before the division does not.
TEST(SupplyCharge, RoundsToTheDongAndRefusesWhatCannotBeHeld) {
  struct Case {
    std::int64_t quantity_milli, unit_price;
    std::optional<std::int64_t> charge;
  } cases[] = {
      {10'000, 8000, 80000},
      {2'500, 1001, 2503},  // 2.502,5 rounds up
      {1, 499, 0},
      {1, 500, 1},
      {1'000'000'000'000, 1'000'000'000'000, std::nullopt},
      {999, INT64_MAX / 2, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::supply_charge(c.quantity_milli, c.unit_price), c.charge) << c.quantity_milli << " × " << c.unit_price;
  }
}

// The reminders list reads no visits: completing one fulfils the pet's active reminder of its kind.
TEST_F(AppointmentsApi, CompletingAVisitFulfilsThePetsReminderOfItsKind) {
  // Starts as an index that cannot exist, which the ASSERT below takes to mean that no vaccination
  // was found.
  std::size_t vaccine = services_.size();
  const auto catalogue = store::ServiceRepository(db()).list_for(kClinic1);
  // Counts active services by the same rule as SetUp, so offered is the position in services_
  // while i is the position in the catalogue. If the two conditions differed, the index would
  // point to another service.
  for (std::size_t i = 0, offered = 0; i < catalogue.size(); ++i) {
    if (!catalogue[i].settings || !catalogue[i].settings->is_active) continue;
    if (catalogue[i].entry.category == "VACCINE") vaccine = offered;
    ++offered;
  }
  ASSERT_LT(vaccine, services_.size()) << "the demo clinic offers a vaccination";
  // Makes a reminder for the first pet, the one that is booked below, due three days from now.
  auto reminder = [&](const char* type) {
    auto made = call(verb::post, "/api/v1/reminders",
                     {{"petId", pets_[0]}, {"type", type}, {"title", "Nhắc"}, {"dueDate", iso(jwt::unix_now() + 3 * kDay)}});
    EXPECT_EQ(made.status, 201u) << made.body;
    return made.json()["id"].get<std::string>();
  };
  auto due = reminder("VACCINE");
  // A reminder of another kind for the same pet, to show that completing the visit leaves it
  // alone.
  auto other = reminder("GROOMING");
  auto id = book(clinic_time(2, 9, 0), 0, {vaccine})["id"].get<std::string>();
  ASSERT_EQ(action(id, "complete").status, 200u);
  std::map<std::string, std::string> status;
  auto listed = call(verb::get, "/api/v1/reminders?size=100").json();
  for (const auto& item : listed["items"]) {
    status[item["id"].get<std::string>()] = item["status"].get<std::string>();
  }
  // A reminder missing from the list would read as an empty text here and fail the check, so both
  // must be on the first page of 100.
  EXPECT_EQ(status[due], "DONE");
  EXPECT_EQ(status[other], "ACTIVE");
}

}  // namespace
}  // namespace ternova::service::testing
