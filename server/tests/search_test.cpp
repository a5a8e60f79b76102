// The command box's search over HTTP against the seeded demo clinics: what each kind of query
// finds in each group, bookings from today on only, the clinic's own data only, and the caps.
#include <gtest/gtest.h>

#include "auth/jwt.h"
#include "seed/demo.h"
#include "store/database.h"
#include "store/services.h"
#include "store/time.h"
#include "test_client.h"
#include "text.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
constexpr std::int64_t kDay = 86400;

class SearchApi : public ::testing::Test {
 protected:
  void SetUp() override { owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>(); }

  HttpResult call(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& clinic = kClinic1) {
    auto headers = bearer(owner_, clinic);
    std::string text;
    if (!body.is_null()) {
      headers.emplace_back("Content-Type", "application/json");
      text = body.dump();
    }
    return http_request(s_.port(), method, target, text, headers);
  }
  // `query` URL-encoded.
  Json search(const std::string& query, const std::string& clinic = kClinic1) {
    auto answer = call(verb::get, "/api/v1/search?q=" + query, nullptr, clinic);
    EXPECT_EQ(answer.status, 200u) << query << ": " << answer.body;
    return answer.json();
  }
  static std::vector<std::string> texts(const Json& group, const char* member) {
    std::vector<std::string> out;
    for (const auto& hit : group) out.push_back(hit[member]);
    return out;
  }
  store::Database& db() { return s_.service().context().db; }

  TestService s_;
  std::string owner_;
};

// A record of the first demo pet written straight into the store (the triggers keep the search
// in step), its title changed afterwards; and one of the second clinic's with a neighbouring code.
const std::string kOwnRecord = "ab12cd34-0000-4000-8000-000000000001";
const std::string kOtherRecord = "ab12cd34-0000-4000-8000-000000000002";

void write_records(store::Database& db) {
  const char* insert =
      "INSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, created_at, updated_at) "
      "VALUES (?, ?, '7e7a0000-0000-4000-8000-000000000000', ?, '2026-03-02T02:30:00Z', '2026-03-02T02:30:00Z', "
      "'2026-03-02T02:30:00Z')";
  db.execute(insert, {kOwnRecord, kClinic1, "Gãy chân trước"});
  db.execute("UPDATE medical_records SET title = 'Sỏi thận' WHERE id = ?", {kOwnRecord});
  db.execute(insert, {kOtherRecord, kClinic2, "Sỏi thận"});
}

TEST_F(SearchApi, EachKindOfQueryFindsItsGroups) {
  write_records(db());
  auto phone = search("nguyen%20thi%20an")["customers"][0]["phone"].get<std::string>();

  struct Case {
    std::string query;  // URL-encoded
    std::vector<std::string> customers;
    std::vector<std::string> records;  // ids; unchecked when title_word is set
    std::string title_word;            // every record found has it in its folded title
    std::vector<std::string> stock;
  };
  for (const auto& c : std::vector<Case>{
           {"nguyen%20thi%20an", {"Nguyễn Thị An"}, {}, "", {}},
           {"NGUY%E1%BB%84N%20TH%E1%BB%8A%20AN", {"Nguyễn Thị An"}, {}, "", {}},
           {phone.substr(0, 4) + "." + phone.substr(4, 3) + "." + phone.substr(7), {"Nguyễn Thị An"}, {}, "", {}},
           {"%2B84%20" + phone.substr(1), {"Nguyễn Thị An"}, {}, "", {}},
           {"viem%20da", {}, {}, "viem da", {}},
           {"VI%C3%8AM%20TAI", {}, {}, "viem tai", {}},
           {"AB12CD34", {}, {kOwnRecord}, "", {}},
           {"ab12", {}, {kOwnRecord}, "", {}},
           {"ab1", {}, {}, "", {}},
           {"s%E1%BB%8Fi%20th%E1%BA%ADn", {}, {kOwnRecord}, "", {}},
           {"soi%20than", {}, {kOwnRecord}, "", {}},
           {"gay%20chan", {}, {}, "", {}},
           {"vaccine%20dai", {}, {}, "", {"Vaccine dại"}},
           {"gang%20tay", {}, {}, "", {"Găng tay y tế"}},
           {"%22%20OR%20*", {}, {}, "", {}},
           {"%25", {}, {}, "", {}},
           {"", {}, {}, "", {}},
       }) {
    auto found = search(c.query);
    EXPECT_EQ(texts(found["customers"], "fullName"), c.customers) << c.query;
    EXPECT_EQ(texts(found["stockItems"], "name"), c.stock) << c.query;
    if (c.title_word.empty()) {
      EXPECT_EQ(texts(found["records"], "id"), c.records) << c.query;
    } else {
      EXPECT_FALSE(found["records"].empty()) << c.query;
      for (const auto& r : found["records"])
        EXPECT_NE(text::fold_search_text(r["title"].get<std::string>()).find(c.title_word), std::string::npos)
            << c.query << ": " << r["title"];
    }
    // A customer's pets come with them; no customer, no pets.
    for (const auto& hit : found["pets"]) EXPECT_EQ(hit["customerName"], found["customers"][0]["fullName"]) << c.query;
    EXPECT_EQ(found["pets"].empty(), c.customers.empty()) << c.query;
  }
  EXPECT_EQ(search("09")["customers"].size(), 5u) << "a few of the clinic's sixty customers";
}

TEST_F(SearchApi, BookingsFromTodayOnSoonestFirstWithoutCancelledOnes) {
  auto customer = call(verb::post, "/api/v1/provider/customers",
                       {{"fullName", "Lò Văn Páo"}, {"phone", "0977000222"}, {"email", "pao@example.vn"}})
                      .json()["id"]
                      .get<std::string>();
  auto pet = call(verb::post, "/api/v1/provider/customers/" + customer + "/pets",
                  {{"name", "Mướp"}, {"species", "CAT"}, {"gender", "FEMALE"}})
                 .json()["id"]
                 .get<std::string>();
  std::string service;
  for (const auto& s : store::ServiceRepository(db()).list_for(kClinic1)) {
    if (s.settings && s.settings->is_active) service = *s.provider_service_id;
  }
  // Six bookings at 09:00 clinic time on the days the clinic opens, from three days ahead, and
  // their ids in time order.
  auto today = (jwt::unix_now() + 7 * 3600) / kDay;
  std::vector<std::string> ids;
  for (auto day = today + 3; ids.size() < 6; ++day) {
    if ((day + 3) % 7 + 1 == 7) continue;  // closed on Sundays
    auto at = store::iso_from_unix(day * kDay + 2 * 3600);
    auto booked = call(verb::post, "/api/v1/appointments",
                       {{"customerId", customer},
                        {"petId", pet},
                        {"serviceIds", {service}},
                        {"requestedAt", at},
                        {"confirmedAt", at}});
    ASSERT_EQ(booked.status, 201u) << booked.body;
    ids.push_back(booked.json()["id"]);
  }
  // The first is over (moved to yesterday), the second cancelled: the next four remain, and a
  // fifth would be the sixth booking.
  auto yesterday = store::iso_from_unix(today * kDay - kDay + 2 * 3600);
  db().execute("UPDATE appointments SET requested_at = ?, confirmed_at = ? WHERE id = ?", {yesterday, yesterday, ids[0]});
  ASSERT_EQ(call(verb::patch, "/api/v1/appointments/" + ids[1] + "/cancel", {{"reason", "Bận"}}).status, 200u);

  for (const char* query : {"lo%20van%20pao", "0977%20000%20222"}) {
    auto found = search(query);
    EXPECT_EQ(texts(found["appointments"], "id"), std::vector<std::string>(ids.begin() + 2, ids.end())) << query;
    for (const auto& a : found["appointments"]) {
      EXPECT_EQ(a["customerName"], "Lò Văn Páo");
      EXPECT_EQ(a["petName"], "Mướp");
      EXPECT_EQ(a["status"], "CONFIRMED");
    }
    EXPECT_EQ(texts(found["pets"], "name"), std::vector<std::string>{"Mướp"});
  }
}

TEST_F(SearchApi, FindsOnlyTheClinicsOwnAndRefusesWhatIsNotAQuery) {
  write_records(db());
  // The second clinic holds a customer with the first's name and phone, no records of the first
  // clinic's and no stock.
  auto second = search("nguyen%20thi%20an", kClinic2);
  ASSERT_EQ(second["customers"].size(), 1u);
  EXPECT_NE(second["customers"][0]["id"], search("nguyen%20thi%20an")["customers"][0]["id"]);
  EXPECT_EQ(texts(search("AB12CD34", kClinic2)["records"], "id"), std::vector<std::string>{kOtherRecord});
  EXPECT_TRUE(search("viem%20da", kClinic2)["records"].empty());
  EXPECT_TRUE(search("vaccine", kClinic2)["stockItems"].empty());

  auto long_query = call(verb::get, "/api/v1/search?q=" + std::string(101, 'a'));
  EXPECT_EQ(long_query.status, 400u);
  EXPECT_NE(long_query.json()["message"].get<std::string>().find("Từ khóa tìm kiếm"), std::string::npos);
  EXPECT_EQ(call(verb::get, "/api/v1/search?q=" + std::string(100, 'a')).status, 200u);
  EXPECT_EQ(http_request(s_.port(), verb::get, "/api/v1/search?q=an").status, 401u);
  EXPECT_EQ(http_request(s_.port(), verb::get, "/api/v1/search?q=an", "", bearer(owner_)).status, 403u);
}

}  // namespace
}  // namespace ternova::service::testing
