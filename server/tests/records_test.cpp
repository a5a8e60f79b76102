// Medical records over HTTP against the seeded demo clinics: writing and appending visits,
// the filtered list, amending a visit with its kept versions, photos and the clinic boundary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "seed/demo.h"
#include "store/database.h"
#include "store/records.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kRecords = "/api/v1/provider/medical-records";
// The first demo customer of the first clinic and their first pet.
const std::string kCustomer = "c0570000-0000-4000-8000-000000000000";
const std::string kPet = "7e7a0000-0000-4000-8000-000000000000";
const std::string kOtherPet = "7e7a0000-0000-4000-8000-000000000001";
// A PNG signature and the start of a header chunk, enough to be taken for a photo without being a
// readable image. The explicit length of 16 keeps the zero bytes, 8 + 4 + 4; tests for larger
// photos reuse those 16 bytes and add their own filler.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x01');

// Requests go out with the demo owner's token. That user also works at the second clinic, so a
// test of the clinic boundary changes just the clinic argument, and a refusal is about the record
// and not about the sign-in. What the API does not show, such as kept versions, is read from the
// database file.
class RecordsApi : public ::testing::Test {
 protected:
  void SetUp() override { owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>(); }

  // A null body is sent as an empty one without a content type; anything else goes out as JSON.
  HttpResult send(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& clinic = kClinic1) {
    auto headers = bearer(owner_, clinic);
    if (body.is_null()) return http_request(s_.port(), method, target, "", headers);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s_.port(), method, target, body.dump(), headers);
  }
  // Works for the first clinic. A wrong status is noted with the answer's text, but the answer is
  // still parsed and returned, so the test goes on.
  Json ok(verb method, const std::string& target, const Json& body = nullptr,
          unsigned status = 200) {
    auto answer = send(method, target, body);
    EXPECT_EQ(answer.status, status) << target << " " << answer.body;
    return answer.json();
  }
  // Returns the new visit, not the record: id names the visit and recordId the record that holds
  // it.
  Json create(Json body) { return ok(verb::post, kRecords, body, 201); }
  // Declares a PNG named x.png whatever the data is, so a refusal for the wrong type must come
  // from the bytes. The raw result is returned because many callers expect a refusal.
  HttpResult upload(const std::string& visit_id, const std::string& data,
                    const std::string& clinic = kClinic1) {
    auto headers = bearer(owner_, clinic);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=b0undary");
    return http_request(s_.port(), verb::post, kRecords + "/" + visit_id + "/attachments",
                        multipart_body("b0undary", "x.png", "image/png", data), headers);
  }
  // Who changed the visit, why, and what it held before, oldest first.
  std::vector<std::tuple<std::string, std::string, Json>> versions(const std::string& visit_id) {
    // A second connection to the file the running service uses, so it sees what the service has
    // committed.
    store::Database db(s_.data_dir() / "ternova.db");
    std::vector<std::tuple<std::string, std::string, Json>> out;
    // rowid settles the order of versions saved at the same instant. A missing reason comes back
    // as an empty string.
    db.query(R"sql(SELECT changed_by, COALESCE(reason, ''), content FROM record_visit_versions
                 WHERE visit_id = ? ORDER BY changed_at, rowid)sql",
             {visit_id}, [&](const store::Row& row) {
               out.emplace_back(row.text(0), row.text(1), Json::parse(row.text(2)));
             });
    return out;
  }

  // A complete, valid body that tests copy and then change. The date carries an offset, the notes
  // hold a line break and leading blanks, and the extra pair of braces around the medication and
  // the supply makes each a list of one object instead of a bare object.
  static Json first_exam() {
    return {{"petId", kPet},
            {"appointmentId", nullptr},
            {"type", "CHECKUP"},
            {"title", "Viêm da dị ứng"},
            {"visitDate", "2026-03-02T09:30:00.000+07:00"},
            {"subjective", "Ngứa nhiều\n  về đêm"},
            {"objective", "Da đỏ vùng bụng"},
            {"assessment", "Viêm da"},
            {"plan", "Kháng sinh 7 ngày"},
            {"weightKg", 4.5},
            {"medications",
             {{{"name", "Amoxicillin"},
               {"dosage", "1 viên"},
               {"timesOfDay", {"08:00", "19:00"}},
               {"durationDays", 7},
               {"unitPrice", 5000},
               {"quantity", 14}}}},
            {"supplies",
             {{{"itemName", "Sữa tắm Dr.Pet"}, {"itemId", "inv-1"}, {"category", "GROOMING"}}}}};
  }

  TestService s_;
  std::string owner_;
};

TEST_F(RecordsApi, WritesARecordAppendsAVisitAndReadsThemBack) {
  auto first = create(first_exam());
  const std::string record_id = first["recordId"];
  // 09:30 at +07:00 is 02:30 in UTC, the form in which answers give the date.
  EXPECT_EQ(first["visitDate"], "2026-03-02T02:30:00Z");
  EXPECT_EQ(first["medications"][0]["durationDays"], 7);
  // No start date was sent, so the seven days run from the visit itself: 2 March to 9 March, at
  // the same time of day.
  EXPECT_EQ(first["medications"][0]["endDate"], "2026-03-09T02:30:00Z");

  // linkToRecordId adds a visit to the existing record instead of opening one. An empty type is
  // accepted here, while a new record without a type is refused.
  auto second = create({{"petId", kPet},
                        {"linkToRecordId", record_id},
                        {"type", ""},
                        {"title", "Tái khám"},
                        {"visitDate", "2026-03-09T02:00:00Z"},
                        {"plan", "Ngưng thuốc"}});
  EXPECT_EQ(second["recordId"], record_id);

  auto record = ok(verb::get, kRecords + "/" + record_id);
  EXPECT_EQ(record["providerId"], kClinic1);
  EXPECT_EQ(record["petId"], kPet);
  EXPECT_EQ(record["recordType"], "CHECKUP");
  EXPECT_EQ(record["title"], "Viêm da dị ứng") << "the record keeps its first diagnosis";
  EXPECT_FALSE(record["customerName"].is_null());
  EXPECT_EQ(record["vetName"], "Nguyễn Minh Anh");
  ASSERT_EQ(record["visits"].size(), 2u);
  // Visits come oldest first within a record, the reverse of the record list.
  const auto& oldest = record["visits"][0];
  EXPECT_EQ(oldest["id"], first["id"]);
  EXPECT_EQ(oldest["subjective"], "Ngứa nhiều\n  về đêm") << "notes are kept as typed";
  EXPECT_EQ(oldest["careInstructions"], nullptr);
  EXPECT_EQ(oldest["medications"][0]["timesOfDay"], Json({"08:00", "19:00"}));
  EXPECT_EQ(oldest["medications"][0]["unitPrice"], 5000);
  EXPECT_EQ(oldest["supplies"][0]["itemId"], "inv-1");
  EXPECT_EQ(record["visits"][1]["plan"], "Ngưng thuốc");

  auto of_pet = ok(verb::get, "/api/v1/provider/pets/" + kPet + "/medical-records");
  ASSERT_EQ(of_pet.size(), 1u);
  // One record in the pet's list stands for both visits.
  EXPECT_EQ(of_pet[0]["linkedVisitCount"], 2);

  // The examination's weight becomes the pet's current weight and a point of its history.
  auto customer = ok(verb::get, "/api/v1/provider/customers/" + kCustomer);
  EXPECT_EQ(customer["pets"][0]["weightKg"], 4.5);
  store::Database db(s_.data_dir() / "ternova.db");
  // The second visit gave no weight, so exactly one point of 4.5 kg must exist; a second would
  // mean the append repeated the first one's weight.
  int weights = 0;
  db.query("SELECT COUNT(*) FROM pet_weights WHERE pet_id = ? AND weight_kg = 4.5", {kPet},
           [&](const store::Row& row) { weights = static_cast<int>(row.integer(0)); });
  EXPECT_EQ(weights, 1);
}

TEST_F(RecordsApi, ListFiltersByDatesCustomerAndPetAndPages) {
  // Two of the dates lie on either side of midnight in Vietnam: 16:59:59 UTC is still 3 March
  // there, and 17:00:00 UTC is already 4 March.
  for (const auto& [pet, date] : std::vector<std::pair<std::string, std::string>>{
           {kPet, "2026-03-01T00:00:00Z"},
           {kPet, "2026-03-03T16:59:59Z"},
           {kPet, "2026-03-03T17:00:00Z"},
           {kOtherPet, "2026-03-02T00:00:00Z"}}) {
    auto body = first_exam();
    body["petId"] = pet;
    body["visitDate"] = date;
    create(body);
  }
  struct Case {
    std::string query;
    int total;
  };
  // 1 to 3 March in Vietnam: 28 Feb 17:00 UTC to 3 March 16:59:59.999 UTC.
  const std::string march = "dateFrom=2026-02-28T17:00:00.000Z&dateTo=2026-03-03T16:59:59.999Z";
  // Both pets belong to the customer, hence 4 in total. The March range drops the record at 17:00
  // UTC, which leaves 3 for the customer and 2 for the first pet. The last case gives a day
  // without a time; the other pet's visit on 2 March lies before it.
  for (const auto& c : std::vector<Case>{{"petId=" + kPet, 3},
                                         {"customerId=" + kCustomer, 4},
                                         {"customerId=" + kCustomer + "&" + march, 3},
                                         {"petId=" + kPet + "&" + march, 2},
                                         {"petId=" + kOtherPet + "&dateFrom=2026-03-03", 0}}) {
    auto page = ok(verb::get, kRecords + "?" + c.query);
    EXPECT_EQ(page["totalElements"], c.total) << c.query;
  }
  // Pages count from 0, so page 1 of size 2 holds the third and oldest of the pet's records.
  auto page = ok(verb::get, kRecords + "?petId=" + kPet + "&page=1&size=2");
  ASSERT_EQ(page["items"].size(), 1u);
  EXPECT_EQ(page["items"][0]["visitDate"], "2026-03-01T00:00:00Z") << "newest first";
  EXPECT_EQ(page["items"][0]["customerPhone"].is_string(), true);

  EXPECT_EQ(send(verb::get, kRecords + "?dateFrom=hôm-qua").status, 400u);
  auto foreign = send(verb::get, kRecords + "?petId=" + kPet, nullptr, kClinic2);
  EXPECT_EQ(foreign.json()["totalElements"], 0) << "another clinic does not see these records";

  // A record another clinic wrote for this clinic's pet is listed here too, with or without dates.
  const auto before = ok(verb::get, kRecords)["totalElements"].get<int>();
  {
    store::Database db(s_.data_dir() / "ternova.db");
    db.execute(R"sql(INSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, created_at, updated_at)
                   VALUES ('elsewhere', ?, ?, 'Khám ở nơi khác', '2026-03-02T03:00:00Z', 'x', 'x'))sql",
               {kClinic2, kPet});
  }
  // The pet goes from 3 to 4. The March range now has its three visits from above and the inserted
  // one of 2 March, and the list without a filter grows by one.
  for (const auto& c : std::vector<Case>{{"petId=" + kPet, 4}, {march, 4}, {"", before + 1}}) {
    EXPECT_EQ(ok(verb::get, kRecords + "?" + c.query)["totalElements"], c.total) << c.query;
  }
}

// Pages are cut from the clinic's own records and those other clinics wrote for its pets taken
// together: newest first, ties by id, each record once, whichever way the list reads them.
TEST_F(RecordsApi, PagesInterleaveOwnAndOtherClinicsRecordsNewestFirstWithTiesById) {
  // A pet of the second clinic. Its record was neither written by the first clinic nor concerns
  // one of that clinic's pets, so it must stay out although its date ties with three that belong.
  std::string strangers_pet;
  {
    store::Database db(s_.data_dir() / "ternova.db");
    db.query("SELECT p.id FROM pets p JOIN customers c ON c.id = p.customer_id WHERE c.provider_id = ? LIMIT 1",
             {kClinic2}, [&](const store::Row& row) { strangers_pet = row.text(0); });
    // Three listed records share one instant and are inserted out of id order, so the order of
    // insertion cannot pass for the sorted one.
    for (const auto& [id, clinic, pet, date] : std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"r-own-d", kClinic1, kPet, "2031-05-02T03:00:00Z"},
             {"r-else-c", kClinic2, kPet, "2031-05-02T03:00:00Z"},
             {"r-own-b", kClinic1, kPet, "2031-05-02T03:00:00Z"},
             {"r-own-a", kClinic1, kPet, "2031-05-01T00:00:00Z"},
             {"r-else-e", kClinic2, kPet, "2031-05-03T00:00:00Z"},
             {"r-own-f", kClinic1, kPet, "2031-04-30T00:00:00Z"},
             {"r-stranger", kClinic2, strangers_pet, "2031-05-02T03:00:00Z"}}) {
      db.execute(R"sql(INSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, created_at, updated_at)
                     VALUES (?, ?, ?, 'Khám', ?, 'x', 'x'))sql",
                 {id, clinic, pet, date});
    }
  }
  // 3 May comes first, then the three ties of 2 May by rising id (r-else-c, r-own-b, r-own-d),
  // then 1 May and 30 April.
  const std::vector<std::string> newest_first{"r-else-e", "r-else-c", "r-own-b", "r-own-d", "r-own-a", "r-own-f"};
  // The range begins exactly at the date of r-own-f, so the lower bound has to be inclusive for
  // six records to be found.
  const std::string may = "dateFrom=2031-04-30T00:00:00Z&dateTo=2031-05-31T00:00:00Z";
  // The clinic, the pet and the customer filter must all lead to the same six records in the same
  // order.
  for (const auto& filter : {may, "petId=" + kPet + "&" + may, "customerId=" + kCustomer + "&" + may}) {
    std::vector<std::string> walked;
    // Six records fill three pages of two, and the fourth must come back empty. The first page
    // break falls inside the tied group, between r-else-c and r-own-b, where an unstable order
    // would repeat or lose a record.
    for (int page = 0; page < 4; ++page) {
      auto answer = ok(verb::get, kRecords + "?" + filter + "&size=2&page=" + std::to_string(page));
      EXPECT_EQ(answer["totalElements"], 6) << filter;
      for (const auto& item : answer["items"]) walked.push_back(item["id"]);
    }
    EXPECT_EQ(walked, newest_first) << filter;
  }
  // The second page holds r-own-b and r-own-d, both written by the first clinic.
  auto page = ok(verb::get, kRecords + "?" + may + "&size=2&page=1");
  EXPECT_EQ(page["items"][0]["providerId"], kClinic1);
  EXPECT_EQ(page["items"][0]["customerName"], page["items"][1]["customerName"]) << "each row meets its pet's owner";
  EXPECT_FALSE(page["items"][0]["customerName"].is_null());
}

TEST_F(RecordsApi, AmendingExistingLinesNeedsAReasonAndKeepsTheOldVersion) {
  auto visit = create(first_exam());
  const std::string id = visit["id"];
  const std::string path = kRecords + "/" + id;
  auto med = visit["medications"][0];
  auto supply = visit["supplies"][0];
  // The visit as it was created, with its lines sent back under their ids. The cases below change
  // one list at a time, starting from this.
  Json base = {{"title", "Viêm da dị ứng"},          {"visitDate", visit["visitDate"]},
               {"subjective", "Ngứa nhiều\n  về đêm"}, {"objective", "Da đỏ vùng bụng"},
               {"assessment", "Viêm da"},              {"plan", "Kháng sinh 7 ngày"},
               {"careInstructions", ""},               {"medications", {med}},
               {"supplies", {supply}}};
  // Keeps the line's id, which is what makes this a change to an existing line rather than a new
  // one.
  auto changed_dose = med;
  changed_dose["dosage"] = "1/2 viên";

  struct Case {
    const char* what;
    Json medications, supplies;
    bool needs_reason;
  };
  // The order counts. The first case is accepted and saved, so from then on the visit holds two
  // medications and one kept version, and both numbers are checked below.
  for (const auto& c : std::vector<Case>{
           {"a new line", {med, {{"name", "Men tiêu hoá"}}}, {supply}, false},
           {"changed dosage", {changed_dose}, {supply}, true},
           {"removed supply", {med}, Json::array(), true}}) {
    auto body = base;
    body["medications"] = c.medications;
    body["supplies"] = c.supplies;
    auto refused = send(verb::patch, path, body);
    if (c.needs_reason) {
      EXPECT_EQ(refused.status, 400u) << c.what;
      EXPECT_EQ(refused.json()["message"],
                "Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn");
    } else {
      EXPECT_EQ(refused.status, 200u) << c.what << refused.body;
    }
  }

  // The line added by the accepted case is there, and the two refused bodies changed nothing after
  // it.
  auto now = ok(verb::get, kRecords + "/" + visit["recordId"].get<std::string>())["visits"][0];
  ASSERT_EQ(now["medications"].size(), 2u);
  auto body = base;
  body["medications"] = {changed_dose};  // also drops the line added above
  body["supplies"] = Json::array();
  // The blanks around the reason are trimmed before it is kept, as the check on the version shows.
  body["reason"] = "  Kê nhầm liều  ";
  auto amended = ok(verb::patch, path, body);
  ASSERT_EQ(amended["medications"].size(), 1u);
  // The line keeps its id and start date through a change of dosage, so it is amended in place and
  // not replaced by a new one.
  EXPECT_EQ(amended["medications"][0]["id"], med["id"]);
  EXPECT_EQ(amended["medications"][0]["dosage"], "1/2 viên");
  EXPECT_EQ(amended["medications"][0]["startDate"], med["startDate"]);
  EXPECT_TRUE(amended["supplies"].empty());
  // An empty text sent for the care instructions reads back as null, the same as when none were
  // given.
  EXPECT_EQ(amended["careInstructions"], nullptr);

  auto kept = versions(id);
  ASSERT_EQ(kept.size(), 2u) << "the refused attempts left nothing behind";
  // A version holds the visit as it was before the change. This one still has both medications,
  // the old dosage and the supply that the amendment removed.
  const auto& [who, why, before] = kept[1];
  EXPECT_FALSE(who.empty());
  EXPECT_EQ(why, "Kê nhầm liều");
  EXPECT_EQ(before["medications"].size(), 2u);
  EXPECT_EQ(before["medications"][0]["dosage"], "1 viên");
  EXPECT_EQ(before["supplies"][0]["itemName"], "Sữa tắm Dr.Pet");

  // A line of another visit cannot be slipped into this one.
  auto other = create(first_exam());
  // The body still carries its reason and otherwise matches what was just accepted, so the foreign
  // line id is what gets it refused.
  body["medications"] = {other["medications"][0]};
  auto stolen = send(verb::patch, path, body);
  EXPECT_EQ(stolen.status, 400u);
  // The message names the list and the index, which leads the reader to the offending line.
  EXPECT_NE(stolen.json()["message"].get<std::string>().find("medications[0].id"),
            std::string::npos);
}

TEST_F(RecordsApi, RefusesBadBodiesNamingTheField) {
  struct Case {
    const char* field;
    Json value;
    const char* message_part;
  };
  // Each case spoils one field of an otherwise valid body. Several values sit just past a limit,
  // such as 201 characters for a title or 1,000,001 for a quantity. The times fail once for a
  // missing leading zero and once for a repeat. A price of 1e9 with a quantity of 11 makes a line
  // total of 11,000,000,000 and is reported under the price.
  for (const auto& c : std::vector<Case>{
           {"title", 5, "\"title\""},
           {"title", std::string(201, 'a'), "\"title\""},
           {"plan", std::string(10001, 'a'), "\"plan\""},
           {"visitDate", "mai", "\"visitDate\""},
           {"type", "SURGERY", "Loại khám"},
           {"weightKg", "4,5", "\"weightKg\""},
           {"weightKg", -1, "\"weightKg\""},
           {"medications", Json::object(), "\"medications\""},
           {"medications", {{{"name", ""}}}, "\"medications[0].name\""},
           {"medications", {{{"name", "A"}, {"timesOfDay", {"08:00", "8:00"}}}},
            "\"medications[0].timesOfDay\""},
           {"medications", {{{"name", "A"}, {"timesOfDay", {"08:00", "08:00"}}}},
            "\"medications[0].timesOfDay\""},
           {"medications", {{{"name", "A"}, {"durationDays", 1.5}}}, "\"medications[0].durationDays\""},
           {"medications", {{{"name", "A"}, {"quantity", 0}}}, "\"medications[0].quantity\""},
           {"supplies", {"x"}, "\"supplies[0]\""},
           {"supplies", {{{"itemName", "A"}, {"unitPrice", "50.000"}}}, "\"supplies[0].unitPrice\""},
           {"supplies", {{{"itemName", "A"}, {"unitPrice", 1'000'000'001}}}, "\"supplies[0].unitPrice\""},
           {"supplies", {{{"itemName", "A"}, {"quantity", 1'000'001}}}, "\"supplies[0].quantity\""},
           {"medications", {{{"name", "A"}, {"unitPrice", 1e9}, {"quantity", 11}}}, "\"medications[0].unitPrice\""},
           {"appointmentId", "khong-co", "Lịch hẹn"}}) {
    // Built anew for each case, so one bad value does not carry over into the next.
    auto body = first_exam();
    body[c.field] = c.value;
    auto answer = send(verb::post, kRecords, body);
    EXPECT_EQ(answer.status, 400u) << c.field << " " << c.value.dump();
    EXPECT_NE(answer.json()["message"].get<std::string>().find(c.message_part), std::string::npos)
        << answer.body;
  }
  auto no_title = first_exam();
  // A title of blanks counts as missing and gets the prompt to enter one.
  no_title["title"] = "   ";
  EXPECT_EQ(send(verb::post, kRecords, no_title).json()["message"], "Vui lòng nhập tiêu đề");
  auto no_type = first_exam();
  no_type.erase("type");
  EXPECT_EQ(send(verb::post, kRecords, no_type).json()["message"], "Vui lòng chọn loại khám");
  store::Database db(s_.data_dir() / "ternova.db");
  // Starts at -1, so a query that delivered no row could not pass for a count of zero.
  int records = -1;
  db.query("SELECT COUNT(*) FROM medical_records WHERE pet_id = ?", {kPet},
           [&](const store::Row& row) { records = static_cast<int>(row.integer(0)); });
  EXPECT_EQ(records, 0) << "a refused body writes nothing";
}

TEST_F(RecordsApi, AnotherClinicNeitherReadsNorChangesNorAppends) {
  auto visit = create(first_exam());
  const std::string id = visit["id"], record = visit["recordId"];
  // The second clinic gets 404, the same answer as for an id that does not exist.
  EXPECT_EQ(send(verb::get, kRecords + "/" + record, nullptr, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::patch, kRecords + "/" + id, {{"plan", "x"}}, kClinic2).status, 404u);
  EXPECT_EQ(upload(id, kPng, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::delete_, kRecords + "/" + id + "/attachments/x", nullptr, kClinic2).status,
            404u);
  auto append = first_exam();
  append["linkToRecordId"] = record;
  EXPECT_EQ(send(verb::post, kRecords, append, kClinic2).status, 404u);
  // Back at the first clinic the record is found, so the answer changes to 400: the pet in the
  // body is not the one the record belongs to.
  append["petId"] = kOtherPet;
  EXPECT_EQ(send(verb::post, kRecords, append).status, 400u) << "a record of another pet";
  EXPECT_EQ(send(verb::get, kRecords + "/" + id).status, 404u) << "a visit id is not a record";
}

TEST_F(RecordsApi, PhotosAreAddedToAVisitAndRemovedWithTheVersionKept) {
  auto visit = create(first_exam());
  const std::string id = visit["id"];
  auto added = upload(id, kPng);
  ASSERT_EQ(added.status, 201u) << added.body;
  const std::string photo = added.json()["id"];
  auto record = ok(verb::get, kRecords + "/" + visit["recordId"].get<std::string>());
  ASSERT_EQ(record["attachments"].size(), 1u);
  // The same photo is listed on the record and on the visit it was added to.
  EXPECT_EQ(record["visits"][0]["attachments"][0]["id"], photo);
  auto url = record["attachments"][0]["fileUrl"].get<std::string>();
  // fileUrl is absolute. The test client wants a path, so the public address in front is cut off.
  EXPECT_EQ(s_.get(url.substr(s_.service().public_url().size())).body, kPng);

  // The upload is declared as image/png, yet the bytes decide: 415.
  EXPECT_EQ(upload(id, "not an image").status, 415u);
  // One byte over 16 MiB. The filler has no image signature either, so 413 instead of 415 shows
  // that the size is judged first.
  EXPECT_EQ(upload(id, std::string(16 * 1024 * 1024 + 1, '\x01')).status, 413u);
  EXPECT_EQ(upload(id, kPng.substr(0, 16) + std::string(15 * 1024 * 1024, '\x01')).status, 201u)
      << "a photo just over the screen's limit still fits the route";

  const std::string target = kRecords + "/" + id + "/attachments/" + photo;
  EXPECT_EQ(send(verb::delete_, target).status, 204u);
  // The first request already removed the photo, so the second finds nothing to delete.
  EXPECT_EQ(send(verb::delete_, target).status, 404u);
  auto kept = versions(id);
  // Adding photos keeps no version; the one here comes from the deletion. It lists two
  // attachments, the small photo and the 15 MiB one, because it holds the visit as it was before.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::get<2>(kept[0])["attachments"].size(), 2u);
}

TEST_F(RecordsApi, ADeletedPhotoIsGoneFromDiskFromTheQuotaAndFromTheVersions) {
  auto visit = create(first_exam());
  const std::string id = visit["id"];
  // 16 + 614,400 = 614,416 bytes. One fits the quota of 1,048,576 set below, while two would need
  // 1,228,832.
  const auto photo = kPng.substr(0, 16) + std::string(600 * 1024, '\x01');
  s_.service().context().upload_quota_bytes = 1024 * 1024;
  auto first = upload(id, photo);
  ASSERT_EQ(first.status, 201u) << first.body;
  // The photo itself is within the size limit, as the same bytes were just accepted; this 413
  // comes from the quota.
  EXPECT_EQ(upload(id, photo).status, 413u);
  const auto path = first.json()["fileUrl"].get<std::string>().substr(s_.service().public_url().size());
  ASSERT_EQ(s_.get(path).status, 200u);

  const std::string photo_id = first.json()["id"];
  ASSERT_EQ(send(verb::delete_, kRecords + "/" + id + "/attachments/" + photo_id).status, 204u);
  EXPECT_EQ(s_.get(path).status, 404u);
  // A 404 from the route does not prove that the bytes are gone, so the file is looked for as
  // well. The path under /files/ matches the one below the files folder in the data directory.
  EXPECT_FALSE(std::filesystem::exists(s_.data_dir() / "files" / path.substr(std::string("/files/").size())));
  auto kept = versions(id);
  ASSERT_EQ(kept.size(), 1u);
  // The kept version remembers that a photo was there but no longer points to it: the id stays,
  // the address is null and the entry is marked deleted.
  EXPECT_EQ(std::get<2>(kept[0])["attachments"][0],
            (Json{{"id", photo_id}, {"fileUrl", nullptr}, {"deleted", true}}));

  // Delete and upload again, round after round: only the photo kept is on disk, and counted.
  for (int round = 0; round < 3; ++round) {
    // Fits only if the deletion before it gave its space back. Otherwise the first round would
    // already stand at 1,228,832 bytes and be refused.
    auto again = upload(id, photo);
    ASSERT_EQ(again.status, 201u) << "round " << round << ": " << again.body;
    ASSERT_EQ(send(verb::delete_, kRecords + "/" + id + "/attachments/" + again.json()["id"].get<std::string>())
                  .status,
              204u);
  }
  EXPECT_EQ(upload(id, photo).status, 201u);
  std::size_t on_disk = 0;
  for (const auto& file : std::filesystem::directory_iterator(s_.data_dir() / "files" / "records")) {
    on_disk += static_cast<std::size_t>(file.file_size());
  }
  // Exactly one photo's size: nothing remains of the four that were deleted.
  EXPECT_EQ(on_disk, photo.size());
}

TEST_F(RecordsApi, UploadsArrivingTogetherStayWithinTheQuota) {
  const std::string id = create(first_exam())["id"];
  // 16 + 153,600 = 153,616 bytes, small enough that several uploads fit and large enough that ten
  // do not.
  const auto photo = kPng.substr(0, 16) + std::string(150 * 1024, '\x01');
  const std::int64_t quota = 1024 * 1024;
  s_.service().context().upload_quota_bytes = quota;
  std::vector<std::thread> senders;
  // Counted from ten threads at once, hence atomic.
  std::atomic<int> stored = 0;
  for (int i = 0; i < 10; ++i) {
    senders.emplace_back([&] {
      if (upload(id, photo).status == 201) ++stored;
    });
  }
  // The threads use locals by reference, and the count is final only once they have finished, so
  // they are joined before anything is checked.
  for (auto& sender : senders) sender.join();
  // 1,048,576 / 153,616 rounds down to 6. More would mean that two uploads both counted the same
  // free space; fewer would mean that one was refused while there was still room.
  EXPECT_EQ(stored.load(), quota / static_cast<std::int64_t>(photo.size()));
  std::int64_t on_disk = 0;
  for (const auto& file : std::filesystem::directory_iterator(s_.data_dir() / "files" / "records")) {
    on_disk += static_cast<std::int64_t>(file.file_size());
  }
  // Six photos take 921,696 bytes. The files are measured too, because a correct count of answers
  // says nothing about leftovers of refused uploads.
  EXPECT_LE(on_disk, quota);
}

// A folder on a small tmpfs of its own, so a test fills a disk without touching the machine's.
// Mounting needs root (as in CI); elsewhere the test says it was skipped.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes)
      : mounted_(::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0) {}
  // Runs before dir_ is destroyed, so the temporary folder is a plain one again when it is cleaned
  // up. MNT_DETACH lets the unmount go through even if a file there is still open.
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Takes every byte still free; false when the disk could not be filled.
  bool fill() {
    struct statvfs free_space {};
    if (::statvfs(path().c_str(), &free_space) != 0) return false;
    int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT, 0644);
    // fallocate reserves real blocks, whereas merely setting a length would leave a sparse file
    // that takes no space. The amount is free blocks times block size: 1,000 blocks of 4,096 bytes
    // make 4,096,000.
    bool filled = fd >= 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(free_space.f_bavail * free_space.f_frsize)) == 0;
    if (fd >= 0) ::close(fd);
    // Measures again, because the test depends on no block being left and not just on the
    // reservation having succeeded.
    return filled && ::statvfs(path().c_str(), &free_space) == 0 && free_space.f_bavail == 0;
  }
  void free() { std::filesystem::remove(filler()); }

 private:
  std::filesystem::path filler() const { return path() / "filler"; }
  // Declared before mounted_ because members are initialised in this order, and the mount needs
  // the folder to exist.
  TempDir dir_;
  bool mounted_;
};

TEST(FullDisk, WritesAnswer507AndReadsGoOnUntilSpaceIsFreed) {
  // Created before the service and so destroyed after it: the service closes its files before the
  // disk goes away.
  SmallDisk disk(64 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  // Puts the whole data directory, database and photos alike, on the small disk.
  TestService s(std::nullopt, [&](ServiceConfig& config) { config.data_dir = disk.path() / "data"; });
  const auto headers = bearer(s.sign_in("owner@demo.test")["accessToken"], kClinic1);
  auto write_exam = [&] {
    return s.post_json(kRecords,
                       {{"petId", kPet}, {"type", "CHECKUP"}, {"title", "Khám"}, {"visitDate", "2026-03-02T09:30:00Z"}},
                       headers);
  };
  auto photo = [&](const std::string& visit_id) {
    auto with_type = headers;
    with_type.emplace_back("Content-Type", "multipart/form-data; boundary=b0undary");
    return http_request(s.port(), verb::post, kRecords + "/" + visit_id + "/attachments",
                        multipart_body("b0undary", "x.png", "image/png", kPng), with_type);
  };
  auto written = write_exam();
  ASSERT_EQ(written.status, 201u) << written.body;
  const std::string visit_id = written.json()["id"];
  const std::string record = kRecords + "/" + written.json()["recordId"].get<std::string>();

  // An empty write-ahead log, so the next write needs new room on the disk.
  s.service().context().db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  // Must succeed, or the writes below would find room and the test would prove nothing.
  ASSERT_TRUE(disk.fill());
  std::ostringstream log;
  // Collects what is written to std::cerr during the two refused writes. The old buffer is put
  // back before the checks, so their output is not swallowed and std::cerr does not outlive its
  // use of log.
  auto* console = std::cerr.rdbuf(log.rdbuf());
  auto refused_exam = write_exam();
  auto refused_photo = photo(visit_id);
  std::cerr.rdbuf(console);
  const std::string out_of_storage =
      "Máy chủ đã hết dung lượng lưu trữ nên chưa lưu được thay đổi. Vui lòng báo người quản trị giải phóng dung "
      "lượng rồi thử lại.";
  // The database write and the photo upload reach the limit by different routes but must give the
  // same status and message.
  for (const auto* refused : {&refused_exam, &refused_photo}) {
    EXPECT_EQ(refused->status, 507u) << refused->body;
    EXPECT_EQ(refused->json()["message"], out_of_storage);
  }
  EXPECT_NE(log.str().find("disk is full"), std::string::npos) << log.str();
  // SQLite may roll a transaction back by itself when the disk is full. A further ROLLBACK then
  // fails with this text, so its absence shows that the service copes with that case.
  EXPECT_EQ(log.str().find("cannot rollback"), std::string::npos) << log.str();
  auto read = s.get(record, headers);
  EXPECT_EQ(read.status, 200u) << read.body;
  // Still one visit: the refused exam left no trace in the record that was written before.
  EXPECT_EQ(read.json()["visits"].size(), 1u);

  disk.free();
  // The same service goes on writing without a restart once there is room.
  EXPECT_EQ(write_exam().status, 201u);
  EXPECT_EQ(photo(visit_id).status, 201u);
}

// The editor shows a missing quantity as 1, a missing price as empty and keeps no stock item
// ids: sending a line back as it was shown is no change and keeps the line's item.
TEST_F(RecordsApi, ALineSentBackAsTheEditorShowedItIsUnchanged) {
  auto exam = first_exam();
  // The stored line has no quantity, and sending it back with 1 below must count as the same line.
  exam["medications"][0].erase("quantity");
  // A price of 0 takes the place of a missing one: the line goes back without a price and must
  // still match.
  exam["supplies"][0]["unitPrice"] = 0;
  auto visit = create(exam);
  auto med = visit["medications"][0];
  med["quantity"] = 1;
  auto supply = visit["supplies"][0];
  supply.erase("itemId");
  supply.erase("unitPrice");
  // No reason is given, so a 200 already proves that both lines were taken as unchanged. Fields
  // left out of the body are allowed in a change.
  auto amended = ok(verb::patch, kRecords + "/" + visit["id"].get<std::string>(),
                    {{"medications", {med}}, {"supplies", {supply}}});
  EXPECT_EQ(amended["supplies"][0]["itemId"], "inv-1");

  // A new name under the same line id is a real change, so this request has to give a reason.
  supply["itemName"] = "Sữa tắm khác";
  auto renamed = send(verb::patch, kRecords + "/" + visit["id"].get<std::string>(),
                      {{"supplies", {supply}}, {"reason", "Đổi loại"}});
  ASSERT_EQ(renamed.status, 200u) << renamed.body;
  EXPECT_TRUE(renamed.json()["supplies"][0]["itemId"].is_null())
      << "a renamed line no longer names the stock item";
}

TEST_F(RecordsApi, ARecordWithoutVisitsIsChangedAsItsOwnVisit) {
  const std::string id = "0ld0000-0000-4000-8000-000000000001";
  {
    store::Database db(s_.data_dir() / "ternova.db");
    // Written through the repository because a record made over HTTP starts with a visit. Here the
    // notes sit on the record's own row and no visit exists beside it.
    store::RecordHead head;
    head.own.id = id;
    head.own.visit_date = "2025-01-05T02:00:00Z";
    head.own.title = "Khám cũ";
    head.provider_id = kClinic1;
    head.pet_id = kPet;
    head.record_type = "CHECKUP";
    store::RecordRepository(db).create_record(head, head.own.visit_date);
    // Adds the notes directly to the record's row, which gives the change below something to keep
    // and something to replace.
    db.execute("UPDATE medical_records SET subjective = ?, plan = ? WHERE id = ?",
               {std::string("Biếng ăn"), std::string("Theo dõi"), id});
  }
  // The clinic boundary must also hold when the id in the path names a record instead of a visit.
  EXPECT_EQ(send(verb::patch, kRecords + "/" + id, {{"plan", "x"}}, kClinic2).status, 404u);

  // The record's id takes the place of a visit id here, and the answer carries the same id back.
  auto changed = ok(verb::patch, kRecords + "/" + id, {{"plan", "Tái khám sau 1 tuần"}});
  EXPECT_EQ(changed["id"], id);
  auto record = ok(verb::get, kRecords + "/" + id);
  // The record reads as if it had one visit, with the record's own id.
  ASSERT_EQ(record["visits"].size(), 1u);
  EXPECT_EQ(record["visits"][0]["id"], id);
  // The change sent just the plan, so the older note has to come through untouched.
  EXPECT_EQ(record["visits"][0]["subjective"], "Biếng ăn");
  EXPECT_EQ(record["visits"][0]["plan"], "Tái khám sau 1 tuần");
  auto kept = versions(id);
  ASSERT_EQ(kept.size(), 1u);
  // The old plan is kept as a version under that shared id, just as for an ordinary visit.
  EXPECT_EQ(std::get<2>(kept[0])["plan"], "Theo dõi");
  // Photos can be added under the same id as well.
  EXPECT_EQ(upload(id, kPng).status, 201u);
}

}  // namespace
}  // namespace ternova::service::testing
