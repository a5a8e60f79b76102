// The customer register over HTTP against the seeded demo clinics: search, paging, clinic
// isolation, walk-in customers with their pets, notes, claim codes and the pets' histories.
#include "seed/customers.h"

#include <gtest/gtest.h>

#include <set>

#include "api/clinic_rules.h"
#include "auth/jwt.h"
#include "http/message.h"
#include "seed/demo.h"
#include "seed/scale.h"
#include "store/customers.h"
#include "store/staff.h"
#include "store/records.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// The request helpers below default to clinic 1. Clinic 2 is named where a test needs the same
// request answered for another clinic, or an id that clinic 1 must not reach.
const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kCustomers = "/api/v1/provider/customers";

// GoogleTest builds a new fixture object for each test, so each one talks to its own TestService.
// The tests rely on this: they create customers and change pets, yet others expect the exact
// seeded count.
class CustomersApi : public ::testing::Test {
 protected:
  // The tokens are fetched once per test and reused by the helpers. owner_ can work in both demo
  // clinics, while second_owner_ serves as the signed-in user whom clinic 1 refuses.
  void SetUp() override {
    owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    second_owner_ = s_.sign_in("hoang.lan@demo.test")["accessToken"].get<std::string>();
  }

  // The token stays the same and only the clinic changes, so a difference between two answers
  // comes from the clinic and not from the user.
  HttpResult get(const std::string& target, const std::string& clinic = kClinic1) {
    return s_.get(target, bearer(owner_, clinic));
  }
  HttpResult post(const std::string& target, const Json& body,
                  const std::string& clinic = kClinic1) {
    return s_.post_json(target, body, bearer(owner_, clinic));
  }
  // The headers are built by hand and sent through http_request. There is no clinic parameter:
  // each patch goes out as clinic 1, so an id taken from clinic 2 tests the isolation between
  // them.
  HttpResult patch(const std::string& target, const Json& body) {
    auto headers = bearer(owner_, kClinic1);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s_.port(), verb::patch, target, body.dump(), headers);
  }
  // The query must bring its own leading "?" and already be URL-encoded, because it is appended to
  // the path as it stands. A wrong status is recorded as a failure but does not stop the test; the
  // body is still parsed.
  Json list(const std::string& query, const std::string& clinic = kClinic1) {
    auto answer = get(kCustomers + query, clinic);
    EXPECT_EQ(answer.status, 200u) << answer.body;
    return answer.json();
  }
  // Keeps the order of the page, so comparing the result with a vector checks the sorting as well
  // as which customers were found.
  static std::vector<std::string> names(const Json& page) {
    std::vector<std::string> out;
    for (const auto& item : page["items"]) out.push_back(item["fullName"]);
    return out;
  }
  // Every walk-in made here gets the same email, so tests must tell them apart by name or phone.
  // The phone has to be new to clinic 1, since a repeated number is answered with 409 and not 201.
  Json create_walk_in(const std::string& name, const std::string& phone) {
    auto answer =
        post(kCustomers, {{"fullName", name}, {"phone", phone}, {"email", "khach.moi@example.vn"}});
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json();
  }

  TestService s_;
  std::string owner_, second_owner_;
};

// The plus sign, space, dash and dot are dropped and the country code stays: the result begins
// with 84 and is not rewritten to a leading 0.
TEST(CustomerPhone, OnlyTheDigitsCount) {
  EXPECT_EQ(store::phone_digits("+84 912-345.678"), "84912345678");
}

// A date without a time means midnight UTC, fractions of a second are dropped, and an offset is
// worked into the result: 10:30 at -0530 is 10:30 plus 5:30, so 16:00Z, and midnight at +07:00
// falls on the previous day at 17:00Z.
TEST(IsoInstants, NormaliseToUtcAndRefuseWhatIsNoRealInstant) {
  struct Case {
    const char* text;
    const char* stored;  // nullptr: refused
  };
  // The refused rows mark the edges. 1900 and 2100 are the first and last accepted years, 29
  // February needs a leap year, +15:00 is too large an offset, hour 24 is no hour, and a space
  // cannot stand in for the T. The year needs four digits, and 0999 has them but lies below the
  // range.
  for (const auto& c : std::vector<Case>{
           {"2024-01-30", "2024-01-30T00:00:00Z"},
           {"2024-01-30T00:00:00+07:00", "2024-01-29T17:00:00Z"},
           {"2024-01-29T17:00:00.123Z", "2024-01-29T17:00:00Z"},
           {"2024-01-29T10:30-0530", "2024-01-29T16:00:00Z"},
           {"2024-02-29", "2024-02-29T00:00:00Z"},
           {"1900-01-01", "1900-01-01T00:00:00Z"},
           {"2100-12-31T23:59:59Z", "2100-12-31T23:59:59Z"},
           {"2023-02-29", nullptr},
           {"999-06-15", nullptr},
           {"0999-06-15", nullptr},
           {"1899-12-31T23:59:59Z", nullptr},
           {"2101-01-01", nullptr},
           {"2024-01-30T00:00:00+99:99", nullptr},
           {"2024-01-30T00:00:00+15:00", nullptr},
           {"2024-01-30T24:00:00Z", nullptr},
           {"2024-01-30 00:00:00", nullptr},
           {"30/01/2024", nullptr},
       }) {
    auto stored = store::normalize_iso_instant(c.text);
    if (c.stored) {
      EXPECT_EQ(stored, std::optional<std::string>(c.stored)) << c.text;
    } else {
      EXPECT_EQ(stored, std::nullopt) << c.text;
    }
  }
}

// One table drives two validators, with the phone flag choosing which one judges the row. Spaces
// and dashes inside a number are accepted, seven digits are too few, and an email may have no dot
// at either end of its local part, no double dot and no domain without a dot.
TEST(ContactRules, MatchThePortalRules) {
  struct Case {
    const char* text;
    bool phone;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"0912345678", true, true},
                                         {" +84 912-345-678 ", true, true},
                                         {"1234567", true, false},
                                         {"0912x45678", true, false},
                                         {"lan.tran@example.vn", false, true},
                                         {"o'neil+pets@mail.example.com", false, true},
                                         {".lan@example.vn", false, false},
                                         {"lan..tran@example.vn", false, false},
                                         {"lan.@example.vn", false, false},
                                         {"lan@example", false, false}}) {
    // The text is trimmed before it is judged, as the second row with its outer spaces needs.
    std::string text = api::trimmed(c.text);
    EXPECT_EQ(c.phone ? api::valid_phone(text) : api::valid_email(text), c.valid) << c.text;
  }
}

// The exact totals hold because this test creates nothing: the seeded register is what it counts.
TEST_F(CustomersApi, SearchesNameWithoutAccentsOrPhoneDigitsWithinTheClinic) {
  auto all = list("");
  EXPECT_EQ(all["totalElements"], seed::kFirstClinicCustomers);

  // Clinic 2 holds a customer with the same name and phone; neither leaks into clinic 1.
  auto by_name = list("?search=nguyen%20thi%20an");
  EXPECT_EQ(names(by_name), std::vector<std::string>{"Nguyễn Thị An"});
  auto customer = by_name["items"][0];
  auto phone = customer["phone"].get<std::string>();
  // Puts encoded spaces into the stored number, so that 0912345678 would be searched as "0912 345
  // 678". The match must therefore compare digits and not the text as typed.
  auto spaced = phone.substr(0, 4) + "%20" + phone.substr(4, 3) + "%20" + phone.substr(7);
  EXPECT_EQ(names(list("?search=" + spaced)), std::vector<std::string>{"Nguyễn Thị An"});
  // The same number finds one customer in clinic 2 under another id: one person registered at two
  // clinics is two separate records.
  auto other = list("?search=" + phone, kClinic2);
  ASSERT_EQ(other["items"].size(), 1u);
  EXPECT_NE(other["items"][0]["id"], customer["id"]);

  // %25 decodes to a single percent sign. Taken as a wildcard it would match the whole register,
  // so a total of 0 shows that it is treated as plain text.
  EXPECT_EQ(list("?search=%25")["totalElements"], 0) << "LIKE wildcards are searched as text";
  // The two queries decode to "đặng" and "Đăng". They differ in case and tone mark, and must give
  // the same total.
  EXPECT_EQ(list("?search=%C4%91%E1%BA%B7ng")["totalElements"],
            list("?search=%C4%90%C4%83ng")["totalElements"]);

  // A list item carries its pets in short form and the counts.
  EXPECT_GE(customer["petsCount"].get<int>(), 1);
  EXPECT_EQ(customer["pets"].size(), customer["petsCount"].get<std::size_t>());
  EXPECT_EQ(customer["visitsCount"], 0);
  EXPECT_TRUE(customer["pets"][0].contains("healthStatus"));
}

// The rows cover both directions of folding: typed accents against plain letters, and the +84 form
// of a number against the form with a leading 0.
TEST_F(CustomersApi, SearchFoldsNamesAndPhonesLikeAVietnameseReader) {
  // This customer is stored with +84, while the table searches for 0977 000 111. The seeded
  // customer is found by either form as well, so the prefix may differ on the query side or on the
  // stored side.
  create_walk_in("Lò Văn Páo", "+84 977 000 111");
  struct Case {
    const char* query;  // URL-encoded
    std::vector<std::string> names;
  };
  // A part of a number is enough, as "0912 345" shows, and so is the start of an email address.
  // The last row decodes to a quote followed by OR and a star: it must be searched as text, giving
  // an empty page with status 200 and not a query syntax error.
  for (const auto& c : std::vector<Case>{
           {"do%20thi", {"Đỗ Thị Linh"}},
           {"%C4%90%E1%BB%96%20TH%E1%BB%8A", {"Đỗ Thị Linh"}},
           {"%2B84%20912%20345%20678", {"Nguyễn Thị An"}},
           {"84912345678", {"Nguyễn Thị An"}},
           {"0912.345.678", {"Nguyễn Thị An"}},
           {"0912%20345", {"Nguyễn Thị An"}},
           {"0977%20000%20111", {"Lò Văn Páo"}},
           {"lo%20van%20pao", {"Lò Văn Páo"}},
           {"an.nguyen0%40khach", {"Nguyễn Thị An"}},
           {"%22%20OR%20*", {}},
       }) {
    EXPECT_EQ(names(list(std::string("?search=") + c.query)), c.names) << c.query;
  }
  // The size of 200 brings all matches onto one page. rfind with position 0 is a prefix test, so
  // each hit must carry Đặng as the family name, accents included, although the query was typed
  // without them.
  auto dang = names(list("?search=dang&size=200"));
  EXPECT_EQ(dang.size(), 5u);
  for (const auto& name : dang) EXPECT_EQ(name.rfind("Đặng ", 0), 0u) << name;
}

// The two claim filters must split the register: their totals add up to the whole, and no customer
// appears under the wrong one. Leaving the parameter out returns both groups.
TEST_F(CustomersApi, FiltersByClaimStatusAndPagesWithoutOverlap) {
  auto unclaimed = list("?unclaimedOnly=true&size=200");
  auto active = list("?unclaimedOnly=false&size=200");
  EXPECT_GT(unclaimed["totalElements"].get<int>(), 0);
  EXPECT_EQ(unclaimed["totalElements"].get<int>() + active["totalElements"].get<int>(),
            seed::kFirstClinicCustomers);
  for (const auto& c : unclaimed["items"]) EXPECT_EQ(c["status"], "UNCLAIMED");
  for (const auto& c : active["items"]) EXPECT_NE(c["status"], "UNCLAIMED");

  // Pages of 25, 25 and 10 make 60 rows. If the set of ids also holds 60, no customer was repeated
  // on a second page and none was skipped between pages.
  std::set<std::string> seen;
  std::vector<std::size_t> sizes;
  for (int page = 0; page < 3; ++page) {
    auto answer = list("?page=" + std::to_string(page) + "&size=25");
    EXPECT_EQ(answer["totalElements"], seed::kFirstClinicCustomers);
    sizes.push_back(answer["items"].size());
    for (const auto& c : answer["items"]) seen.insert(c["id"]);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{25, 25, 10}));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(seed::kFirstClinicCustomers));

  // Bad paging and filter values are refused with a message; they are not replaced by a default or
  // moved into range.
  for (const char* bad : {"?page=-1", "?size=0", "?page=x", "?unclaimedOnly=yes"}) {
    auto answer = get(kCustomers + bad);
    EXPECT_EQ(answer.status, 400u) << bad;
    EXPECT_FALSE(answer.json()["message"].get<std::string>().empty());
  }
}

// The foreign ids are read through clinic 2, where they are valid, and then used with clinic 1.
// The answer is 404, the same as for an id that does not exist, while 403 is kept for a user who
// does not work at the clinic and 401 for a request without a token.
TEST_F(CustomersApi, RefusesOtherClinicsRecordsAndStrangers) {
  auto foreign = list("", kClinic2)["items"][0];
  auto foreign_pet = foreign["pets"][0]["id"].get<std::string>();
  EXPECT_EQ(get(kCustomers + "/" + foreign["id"].get<std::string>()).status, 404u);
  EXPECT_EQ(patch(kCustomers + "/" + foreign["id"].get<std::string>(), {{"note", "x"}}).status,
            404u);
  EXPECT_EQ(
      post(kCustomers + "/" + foreign["id"].get<std::string>() + "/claim-token", Json::object())
          .status,
      404u);
  EXPECT_EQ(get("/api/v1/provider/pets/" + foreign_pet + "/service-history").status, 404u);
  EXPECT_EQ(get("/api/v1/provider/pets/" + foreign_pet + "/medical-record-history").status, 404u);

  // This route answers with a plain array of pets and not with a page object, so the size is taken
  // from the array itself.
  auto pets = get("/api/v1/provider/pets").json();
  for (const auto& pet : pets) EXPECT_NE(pet["id"], foreign_pet);
  EXPECT_GE(pets.size(), 85u);

  // The second clinic's owner does not work at the first clinic.
  EXPECT_EQ(s_.get(kCustomers, bearer(second_owner_, kClinic1)).status, 403u);
  EXPECT_EQ(s_.get(kCustomers).status, 401u);
}

TEST_F(CustomersApi, RefusesBadCustomersWithTheFormMessages) {
  struct Case {
    Json body;
    unsigned status;
    const char* message;
  };
  // A body that would be accepted as it stands. Each refused row changes one field of a copy, so
  // the expected message can be traced to that field.
  const Json good = {
      {"fullName", "Phan Thị Lụa"}, {"phone", "0988 111 222"}, {"email", "lua@example.vn"}};
  auto with = [&](const char* key, Json value) {
    Json body = good;
    body[key] = std::move(value);
    return body;
  };
  // A name of spaces counts as missing, and so does an email of null. A value of the wrong type,
  // such as the number 42, gets a different message that names the field.
  for (const auto& c : std::vector<Case>{
           {with("fullName", "   "), 400, "Vui lòng nhập họ tên khách hàng"},
           {with("phone", ""), 400, "Vui lòng nhập số điện thoại"},
           {with("phone", "09-12"), 400, "Số điện thoại không hợp lệ"},
           {with("email", nullptr), 400, "Vui lòng nhập email"},
           {with("email", "lua@@example.vn"), 400, "Email không hợp lệ"},
           {with("fullName", 42), 400, "Họ tên phải là chuỗi ký tự (trường \"fullName\")."},
       }) {
    auto answer = post(kCustomers, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.body.dump();
  }
  EXPECT_EQ(list("")["totalElements"], seed::kFirstClinicCustomers) << "nothing was stored";

  // The same number, written differently, is a duplicate within the clinic but not across clinics.
  ASSERT_EQ(post(kCustomers, good).status, 201u);
  // Both spellings reduce to 0988111222, and the duplicate check compares those digits. The first
  // post has to succeed before this one, or there would be nothing to collide with.
  auto again = post(kCustomers, with("phone", "0988-111-222"));
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.json()["message"],
            "Số điện thoại này đã có trong danh sách khách hàng của phòng khám.");
  EXPECT_EQ(post(kCustomers, good, kClinic2).status, 201u);
}

// Follows one walk-in customer from registration to claim code. The steps build on each other: the
// pet count and the pet order checked later depend on the two successful posts in between.
TEST_F(CustomersApi, WalkInCustomerGetsPetsNoteAndClaimCode) {
  auto created = create_walk_in("  Lý Thị Hoa  ", "0977 000 111");
  EXPECT_EQ(created["fullName"], "Lý Thị Hoa");
  EXPECT_EQ(created["status"], "UNCLAIMED");
  EXPECT_EQ(created["pets"], Json::array());
  const std::string id = created["id"];
  const std::string pets = kCustomers + "/" + id + "/pets";

  // The species may be free text next to codes such as DOG. What is stored differs from what is
  // sent: the name loses its outer spaces, the birth date loses its milliseconds, the health
  // status starts as STABLE, and the breed that was left out reads back as null.
  auto hamster = post(pets, {{"name", " Bông "},
                             {"species", "Hamster"},
                             {"gender", "FEMALE"},
                             {"dob", "2025-03-01T17:00:00.000Z"},
                             {"weightKg", 0.12},
                             {"allergies", "Bụi, Hạt hướng dương"},
                             {"sterilized", false}});
  ASSERT_EQ(hamster.status, 201u) << hamster.body;
  EXPECT_EQ(hamster.json()["species"], "Hamster");
  EXPECT_EQ(hamster.json()["name"], "Bông");
  EXPECT_EQ(hamster.json()["dob"], "2025-03-01T17:00:00Z");
  EXPECT_EQ(hamster.json()["healthStatus"], "STABLE");
  EXPECT_EQ(hamster.json()["breed"], nullptr);

  struct Case {
    Json body;
    const char* message;
  };
  // A valid pet that serves as the base for the refused rows. It is posted unchanged after them.
  const Json dog = {{"name", "Mực"},
                    {"species", "DOG"},
                    {"gender", "MALE"},
                    {"dob", "2024-01-30"},
                    {"weightKg", 8}};
  auto with = [&](const char* key, Json value) {
    Json body = dog;
    body[key] = std::move(value);
    return body;
  };
  // A missing gender and an unknown one get different messages. A weight must be a JSON number
  // above zero, so the string "8" is refused, and 2024-02-30 fails because the calendar has no
  // such day.
  for (const auto& c : std::vector<Case>{{with("name", " "), "Vui lòng nhập tên thú cưng"},
                                         {with("species", ""), "Vui lòng chọn loài"},
                                         {with("gender", nullptr), "Vui lòng chọn giới tính"},
                                         {with("gender", "BOTH"), "Giới tính không hợp lệ (trường \"gender\")."},
                                         {with("weightKg", -2.5), "Vui lòng nhập cân nặng hợp lệ"},
                                         {with("weightKg", 0), "Vui lòng nhập cân nặng hợp lệ"},
                                         {with("weightKg", "8"), "Vui lòng nhập cân nặng hợp lệ"},
                                         {with("dob", "2024-02-30"), "Ngày sinh không hợp lệ (trường \"dob\")."}}) {
    auto answer = post(pets, c.body);
    EXPECT_EQ(answer.status, 400u) << c.body.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.body.dump();
  }
  // The unchanged body is accepted, which shows that each row above failed for its one altered
  // field. It is the second stored pet; the count of 2 checked below also proves that the refused
  // rows left nothing behind.
  ASSERT_EQ(post(pets, dog).status, 201u);

  // Unlike a name, a note is kept exactly as typed, with its outer spaces and line break.
  const std::string note = "  Gọi trước khi đến\n- chó hay sủa  ";
  auto noted = patch(kCustomers + "/" + id, {{"note", note}});
  ASSERT_EQ(noted.status, 200u) << noted.body;
  EXPECT_EQ(noted.json()["note"], note);
  auto detail = get(kCustomers + "/" + id).json();
  EXPECT_EQ(detail["note"], note);
  EXPECT_EQ(detail["petsCount"], 2);
  ASSERT_EQ(detail["pets"].size(), 2u);
  EXPECT_EQ(detail["pets"][0]["name"], "Bông");
  EXPECT_EQ(detail["pets"][0]["history"], Json::array());
  EXPECT_EQ(detail["pets"][1]["weightKg"], 8.0);
  // Sending null clears the note, whereas leaving the key out leaves it alone.
  EXPECT_EQ(patch(kCustomers + "/" + id, {{"note", nullptr}}).json()["note"], nullptr);

  // Asking twice must give two different codes, so an earlier code is not handed out again.
  auto first = post(kCustomers + "/" + id + "/claim-token", Json::object());
  auto second = post(kCustomers + "/" + id + "/claim-token", Json::object());
  ASSERT_EQ(first.status, 200u) << first.body;
  EXPECT_NE(first.json()["token"], second.json()["token"]);
  // The times are compared as strings, which works because ISO instants of one width in UTC sort
  // in time order. The clock is read after the code was issued, so a lifetime of up to ten minutes
  // cannot overshoot the upper bound; the lower bound asks for more than one minute.
  auto expires = second.json()["expiresAt"].get<std::string>();
  auto now = jwt::unix_now();
  EXPECT_GT(expires, store::iso_from_unix(now + 60));
  EXPECT_LE(expires, store::iso_from_unix(now + 10 * 60));

  auto in_clinic = get("/api/v1/provider/pets").json();
  // The pet added through the customer must also turn up in the clinic-wide list. The ASSERT after
  // the search stops the test before an end iterator could be dereferenced.
  auto found = std::find_if(in_clinic.begin(), in_clinic.end(),
                            [&](const Json& p) { return p["id"] == hamster.json()["id"]; });
  ASSERT_NE(found, in_clinic.end());
  EXPECT_EQ((*found)["ownerName"], "Lý Thị Hoa");
}

// The pet body is complete enough to be accepted for a walk-in, so the 409 comes from the
// customer's status and not from validation. The unchanged pet count confirms that nothing was
// added.
TEST_F(CustomersApi, ActivatedCustomersTakeNoPetsOrClaimCodes) {
  auto active = list("?unclaimedOnly=false&size=1")["items"][0];
  const std::string id = active["id"];
  auto pet = post(kCustomers + "/" + id + "/pets",
                  {{"name", "Mực"}, {"species", "DOG"}, {"gender", "MALE"}, {"weightKg", 8}});
  EXPECT_EQ(pet.status, 409u);
  EXPECT_EQ(post(kCustomers + "/" + id + "/claim-token", Json::object()).status, 409u);
  auto detail = get(kCustomers + "/" + id).json();
  EXPECT_EQ(detail["petsCount"], active["petsCount"]);
  // These checks ask only that the keys are present; their values may be null.
  EXPECT_TRUE(detail.contains("lastSeenAt"));
  EXPECT_TRUE(detail.contains("monthlyReportSent"));
  EXPECT_TRUE(detail.contains("winbackSentAt"));
}

// A correction has to pass the same checks as a new registration, with the same messages, but a
// field that is not sent is not required.
TEST_F(CustomersApi, WalkInContactIsCorrectedWithTheCreationRules) {
  auto walk_in = create_walk_in("Lê Văn Sai", "0911 000 222");
  const std::string path = kCustomers + "/" + walk_in["id"].get<std::string>();
  // The list runs from newest to oldest, so item 0 is the walk-in just created and item 1 is
  // somebody else whose number is taken.
  auto taken = list("?size=2")["items"][1]["phone"].get<std::string>();

  struct Case {
    Json body;
    unsigned status;
    const char* message;
  };
  // The inner braces form a JSON object with one key, and the outer pair fills the Case. The last
  // row sends an empty object, which is refused because it changes nothing.
  for (const auto& c : std::vector<Case>{
           {{{"fullName", " "}}, 400, "Vui lòng nhập họ tên khách hàng"},
           {{{"phone", nullptr}}, 400, "Vui lòng nhập số điện thoại"},
           {{{"phone", "12-34"}}, 400, "Số điện thoại không hợp lệ"},
           {{{"email", "sai@@example.vn"}}, 400, "Email không hợp lệ"},
           {{{"phone", taken}}, 409,
            "Số điện thoại này đã có trong danh sách khách hàng của phòng khám."},
           {Json::object(), 400, "Vui lòng gửi thông tin cần cập nhật."},
       }) {
    auto answer = patch(path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.body.dump();
  }

  // All four fields go in one request. The phone has the same digits as before, 0911000222, so the
  // duplicate check must leave out the record that is being edited.
  auto fixed = patch(path, {{"fullName", " Lê Văn Đúng "},
                            {"phone", "0911-000-222"},
                            {"email", "dung@example.vn"},
                            {"note", "Đã sửa"}});
  ASSERT_EQ(fixed.status, 200u) << fixed.body;
  EXPECT_EQ(fixed.json()["fullName"], "Lê Văn Đúng");
  EXPECT_EQ(fixed.json()["phone"], "0911-000-222") << "its own number is no duplicate";
  EXPECT_EQ(fixed.json()["email"], "dung@example.vn");
  EXPECT_EQ(fixed.json()["note"], "Đã sửa");
  // The search has to follow the rename: the new name is found and the old one no longer is.
  EXPECT_EQ(names(list("?search=le%20van%20dung")), std::vector<std::string>{"Lê Văn Đúng"});
  EXPECT_EQ(list("?search=le%20van%20sai")["totalElements"], 0);

  // A claimed record's contact belongs to the app account; the clinic's note does not.
  const std::string active =
      kCustomers + "/" + list("?unclaimedOnly=false&size=1")["items"][0]["id"].get<std::string>();
  EXPECT_EQ(patch(active, {{"fullName", "Tên Khác"}}).status, 409u);
  EXPECT_EQ(patch(active, {{"email", "khac@example.vn"}}).status, 409u);
  EXPECT_EQ(patch(active, {{"note", "ghi chú"}}).status, 200u);
}

TEST_F(CustomersApi, PetFactsAreCorrectedOnlyClinicallyOnceClaimed) {
  auto walk_in = create_walk_in("Trần Thị Mơ", "0911 000 333");
  const std::string owner = kCustomers + "/" + walk_in["id"].get<std::string>();
  // A weight of 65 passes the creation check, which judges the number without regard to the
  // species. It is the mistake that the later correction to 6.5 repairs.
  auto added = post(owner + "/pets", {{"name", "Mướp"},
                                      {"species", "CAT"},
                                      {"gender", "FEMALE"},
                                      {"breed", "Mèo ta"},
                                      {"weightKg", 65}});
  ASSERT_EQ(added.status, 201u) << added.body;
  const std::string pet = owner + "/pets/" + added.json()["id"].get<std::string>();

  struct Case {
    Json body;
    const char* message;
  };
  // Here null in a required field counts as missing. The last row sends "id", which is no
  // correctable field, so the request is treated as if it held no change.
  for (const auto& c : std::vector<Case>{{{{"name", ""}}, "Vui lòng nhập tên thú cưng"},
                                         {{{"species", nullptr}}, "Vui lòng chọn loài"},
                                         {{{"gender", "BOTH"}}, "Giới tính không hợp lệ (trường \"gender\")."},
                                         {{{"weightKg", -1}}, "Vui lòng nhập cân nặng hợp lệ"},
                                         {{{"dob", "30/01/2024"}}, "Ngày sinh không hợp lệ (trường \"dob\")."},
                                         {{{"healthStatus", "FINE"}},
                                          "Tình trạng sức khỏe không hợp lệ (trường \"healthStatus\")."},
                                         {{{"id", "x"}}, "Vui lòng gửi thông tin cần cập nhật."}}) {
    auto answer = patch(pet, c.body);
    EXPECT_EQ(answer.status, 400u) << c.body.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.body.dump();
  }

  // One request covers several outcomes: null clears the breed, the offset moves the birth date
  // back to 17:00Z on the day before, and the gender is left out to show that it survives.
  auto fixed = patch(pet, {{"name", "Mướp Vàng"},
                           {"species", "Hamster"},
                           {"breed", nullptr},
                           {"dob", "2024-01-30T00:00:00+07:00"},
                           {"weightKg", 6.5},
                           {"sterilized", true},
                           {"healthStatus", "MONITORING"}});
  ASSERT_EQ(fixed.status, 200u) << fixed.body;
  // Reads the pet back through the customer instead of trusting the patch answer, so the values
  // must really have been stored.
  auto stored = get(owner).json()["pets"][0];
  EXPECT_EQ(stored["name"], "Mướp Vàng");
  EXPECT_EQ(stored["species"], "Hamster");
  EXPECT_EQ(stored["breed"], nullptr);
  EXPECT_EQ(stored["dob"], "2024-01-29T17:00:00Z");
  EXPECT_EQ(stored["weightKg"], 6.5);
  EXPECT_EQ(stored["sterilized"], true);
  EXPECT_EQ(stored["healthStatus"], "MONITORING");
  EXPECT_EQ(stored["gender"], "FEMALE") << "facts not sent stay as they were";

  // Another customer's path, another clinic's pet.
  auto other = list("?size=2")["items"][1];
  // The pet id is valid and belongs to this clinic, but the path names another customer. The pair
  // has to match, or the answer is 404.
  EXPECT_EQ(patch(kCustomers + "/" + other["id"].get<std::string>() + "/pets/" +
                      added.json()["id"].get<std::string>(),
                  {{"weightKg", 3}})
                .status,
            404u);
  auto foreign = list("", kClinic2)["items"][0];
  // Both ids fit together in clinic 2, yet the patch is sent as clinic 1.
  EXPECT_EQ(patch(kCustomers + "/" + foreign["id"].get<std::string>() + "/pets/" +
                      foreign["pets"][0]["id"].get<std::string>(),
                  {{"weightKg", 3}})
                .status,
            404u);

  // Once claimed, the clinic keeps weight, allergies and health status; the rest is the owner's.
  auto claimed = list("?unclaimedOnly=false&size=1")["items"][0];
  const std::string claimed_pet = kCustomers + "/" + claimed["id"].get<std::string>() + "/pets/" +
                                  claimed["pets"][0]["id"].get<std::string>();
  auto clinical =
      patch(claimed_pet, {{"weightKg", 4.2}, {"allergies", "Hải sản"}, {"healthStatus", "AT_RISK"}});
  ASSERT_EQ(clinical.status, 200u) << clinical.body;
  EXPECT_EQ(clinical.json()["weightKg"], 4.2);
  EXPECT_EQ(clinical.json()["healthStatus"], "AT_RISK");
  // The second body mixes an allowed field with one that belongs to the owner. The whole request
  // must be refused: the read below still finds 4.2 and not 5, so the weight was not stored on its
  // own.
  for (const auto& body : {Json{{"name", "Khác"}}, Json{{"weightKg", 5}, {"dob", "2020-01-01"}}}) {
    EXPECT_EQ(patch(claimed_pet, body).status, 409u) << body.dump();
  }
  EXPECT_EQ(get(kCustomers + "/" + claimed["id"].get<std::string>()).json()["pets"][0]["weightKg"],
            4.2);
}

// The cases span customers, pets, the clinic, services and the user's profile, so a change to the
// shared limits shows up here across routes.
TEST_F(CustomersApi, EveryFreeTextFieldIsCappedAndNamesRefuseControlCharacters) {
  auto walk_in = create_walk_in("Đào Thị Nụ", "0911 000 444");
  const std::string customer = kCustomers + "/" + walk_in["id"].get<std::string>();
  auto pet_id = post(customer + "/pets", {{"name", "Na"}, {"species", "DOG"}, {"gender", "MALE"}})
                    .json()["id"]
                    .get<std::string>();
  const std::string pet = customer + "/pets/" + pet_id;
  // Builds a text of n characters that takes 3n bytes. A name of 100 such characters is 300 bytes
  // long and must still pass, which shows that the limits count characters and not bytes.
  auto text = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "ệ";  // three bytes, one character
    return out;
  };
  const Json service = {{"name", "Cắt móng"}, {"price", 50000}, {"durationMinutes", 15}};
  // Takes the body by value, so the shared service base stays unchanged between rows.
  auto with = [](Json body, const char* key, Json value) {
    body[key] = std::move(value);
    return body;
  };

  struct Case {
    verb method;
    std::string target;
    Json body;
    const char* message;  // empty: accepted
  };
  // Lengths sit next to their limit: 100 characters pass and 101 fail. The bytes C2 85 encode
  // U+0085, a control character outside ASCII, and 7F is another one. Names refuse these, while a
  // note accepts tabs and line breaks. Some literals are split in two because a hex escape takes
  // in every hex digit that follows, and the D of "Dương" or the A of "Anh" would become part of
  // it.
  for (const auto& c : std::vector<Case>{
           {verb::post, kCustomers,
            {{"fullName", text(101)}, {"phone", "0911000555"}, {"email", "a@example.vn"}},
            "Họ tên quá dài, tối đa 100 ký tự (trường \"fullName\")."},
           {verb::patch, customer, {{"fullName", "Đào\x01Nụ"}}, "Họ tên chứa ký tự không hợp lệ (trường \"fullName\")."},
           {verb::patch, customer, {{"fullName", "Đào\xC2\x85Nụ"}}, "Họ tên chứa ký tự không hợp lệ (trường \"fullName\")."},
           {verb::patch, customer, {{"fullName", text(100)}}, ""},
           {verb::patch, customer, {{"note", text(5001)}}, "Ghi chú quá dài, tối đa 5000 ký tự (trường \"note\")."},
           {verb::patch, customer, {{"note", "dòng 1\r\n\tdòng 2"}}, ""},
           {verb::patch, pet, {{"name", text(101)}}, "Tên thú cưng quá dài, tối đa 100 ký tự (trường \"name\")."},
           {verb::patch, pet, {{"species", text(101)}}, "Loài quá dài, tối đa 100 ký tự (trường \"species\")."},
           {verb::patch, pet, {{"breed", "Poodle\x1b[31m"}}, "Giống chứa ký tự không hợp lệ (trường \"breed\")."},
           {verb::patch, pet, {{"allergies", text(1001)}}, "Dị ứng quá dài, tối đa 1000 ký tự (trường \"allergies\")."},
           {verb::post, customer + "/pets",
            {{"name", "Na"}, {"species", "DOG"}, {"gender", "MALE"}, {"breed", text(101)}},
            "Giống quá dài, tối đa 100 ký tự (trường \"breed\")."},
           {verb::patch, "/api/v1/provider", {{"name", "Ánh Dương"}, {"address", text(301)}},
            "Địa chỉ quá dài, tối đa 300 ký tự (trường \"address\")."},
           {verb::patch, "/api/v1/provider", {{"name", "Ánh\x07" "Dương"}},
            "Tên phòng khám chứa ký tự không hợp lệ (trường \"name\")."},
           {verb::post, "/api/v1/provider/services/custom", with(service, "description", text(1001)),
            "Mô tả quá dài, tối đa 1000 ký tự (trường \"description\")."},
           {verb::post, "/api/v1/provider/services/custom", with(service, "name", text(151)),
            "Tên dịch vụ quá dài, tối đa 150 ký tự (trường \"name\")."},
           {verb::patch, "/api/v1/auth/profile", {{"fullName", "Minh\x7f" "Anh"}},
            "Họ và tên chứa ký tự không hợp lệ (trường \"fullName\")."},
       }) {
    // The method varies by row, so the request is built here and not through the fixture's post
    // and patch.
    auto headers = bearer(owner_, kClinic1);
    headers.emplace_back("Content-Type", "application/json");
    auto answer = http_request(s_.port(), c.method, c.target, c.body.dump(), headers);
    // Any status below 300 counts as accepted, since creating and changing answer with different
    // success codes.
    if (*c.message == '\0') {
      EXPECT_LT(answer.status, 300u) << c.target << " " << answer.body;
    } else {
      // The failure text shows only the first 80 bytes of the body, because the longest one is
      // over 15,000 bytes.
      EXPECT_EQ(answer.status, 400u) << c.target << " " << c.body.dump().substr(0, 80);
      EXPECT_EQ(answer.json()["message"], c.message) << c.target;
    }
  }
  // The search term has its own limit and message: 101 letters are one too many.
  auto search = get(kCustomers + "?search=" + std::string(101, 'a'));
  EXPECT_EQ(search.status, 400u);
  EXPECT_EQ(search.json()["message"], "Từ khóa tìm kiếm quá dài (tối đa 100 ký tự).");
}

TEST_F(CustomersApi, PetDatesAndWeightsOutsideRealityAreRefused) {
  auto walk_in = create_walk_in("Kiều Văn Tí", "0911 000 666");
  const std::string pets = kCustomers + "/" + walk_in["id"].get<std::string>() + "/pets";
  // Holds neither a birth date nor a weight. Both are optional, and the last check relies on the
  // date still being null.
  const Json cat = {{"name", "Mimi"}, {"species", "CAT"}, {"gender", "FEMALE"}};
  auto with = [&](const char* key, Json value) {
    Json body = cat;
    body[key] = std::move(value);
    return body;
  };
  // Worked out from the clock, one day or 86400 seconds ahead, because a fixed date would stop
  // being in the future.
  const auto tomorrow = store::iso_from_unix(store::unix_now() + 86400);
  struct Case {
    Json body;
    const char* message;
  };
  // An impossible date and a future date get different messages. 1000.5 lies just above the weight
  // limit, and 1e300 is a valid number that must be refused by the same range check.
  for (const auto& c : std::vector<Case>{
           {with("dob", "999-06-15T00:00:00Z"), "Ngày sinh không hợp lệ (trường \"dob\")."},
           {with("dob", "1850-06-15"), "Ngày sinh không hợp lệ (trường \"dob\")."},
           {with("dob", "2024-06-15T00:00:00+99:99"), "Ngày sinh không hợp lệ (trường \"dob\")."},
           {with("dob", tomorrow), "Ngày sinh không được ở tương lai (trường \"dob\")."},
           {with("weightKg", 1000.5), "Vui lòng nhập cân nặng hợp lệ"},
           {with("weightKg", 1e300), "Vui lòng nhập cân nặng hợp lệ"},
       }) {
    auto answer = post(pets, c.body);
    EXPECT_EQ(answer.status, 400u) << c.body.dump();
    EXPECT_EQ(answer.json()["message"], c.message) << c.body.dump();
  }
  // Exactly 1000 is accepted, so the upper limit is inclusive.
  auto heavy = post(pets, with("weightKg", 1000));
  ASSERT_EQ(heavy.status, 201u) << heavy.body;
  auto pet = pets + "/" + heavy.json()["id"].get<std::string>();
  EXPECT_EQ(patch(pet, {{"dob", tomorrow}}).status, 400u) << "corrections follow the same rules";
  EXPECT_EQ(patch(pet, {{"weightKg", 0}}).status, 400u);
  // The refused correction must not have left its date behind: this pet never had one.
  EXPECT_EQ(get(kCustomers + "/" + walk_in["id"].get<std::string>()).json()["pets"][0]["dob"],
            nullptr);
}

// The whole body is compared, so a pet without history must give an empty array and a total of 0,
// with no other keys. An unknown pet is a 404 and not an empty page.
TEST_F(CustomersApi, PetHistoriesArePagesEvenWhenEmpty) {
  auto pet_id = list("?size=1")["items"][0]["pets"][0]["id"].get<std::string>();
  for (const char* kind : {"medical-record-history", "service-history"}) {
    auto answer = get("/api/v1/provider/pets/" + pet_id + "/" + kind + "?page=0&size=10");
    ASSERT_EQ(answer.status, 200u) << answer.body;
    EXPECT_EQ(answer.json(), (Json{{"items", Json::array()}, {"totalElements", 0}})) << kind;
    EXPECT_EQ(get("/api/v1/provider/pets/" + pet_id + "/" + kind + "?size=-3").status, 400u);
  }
  EXPECT_EQ(get("/api/v1/provider/pets/no-such-pet/service-history").status, 404u);
}

TEST(ScaleSeed, IsTheSameOnEveryRunAndBelongsToTheDemoOwner) {
  // Flattens the scale clinic's register into one string, with a line per customer holding id,
  // name, phone, status and number of pets. Sorting by id makes two databases comparable with a
  // single equality check.
  auto register_of = [](store::Database& db) {
    std::string rows;
    db.query(
        "SELECT c.id || c.full_name || c.phone || c.status || count(p.id) FROM customers c "
        "JOIN pets p ON p.customer_id = c.id WHERE c.provider_id = ? GROUP BY c.id ORDER BY c.id",
        {seed::kScaleClinicId}, [&](const store::Row& row) { rows += row.text(0) + "\n"; });
    return rows;
  };
  // The directories are declared before the databases. Locals are destroyed in reverse order, so
  // each database is gone before the directory that holds its file.
  TempDir first_dir, second_dir;
  store::Database first(first_dir.path() / "t.db"), second(second_dir.path() / "t.db");
  ASSERT_TRUE(seed::seed_scale(first, 200));
  ASSERT_TRUE(seed::seed_scale(second, 200));
  // A second call returns false and adds nothing, which the total of 200 below confirms.
  EXPECT_FALSE(seed::seed_scale(first, 200)) << "an existing scale clinic is kept";
  EXPECT_EQ(register_of(first), register_of(second));

  store::CustomerRepository repo(first);
  EXPECT_EQ(repo.list(seed::kScaleClinicId, {}).total, 200);
  // unclaimed_only is optional: unset means both groups. Of the 200 customers a quarter are
  // unclaimed, and they have 500 pets between them, two and a half each on average.
  store::CustomerQuery unclaimed;
  unclaimed.unclaimed_only = true;
  EXPECT_EQ(repo.list(seed::kScaleClinicId, unclaimed).total, 50);
  std::int64_t pets = 0;
  first.query("SELECT COUNT(*) FROM pets p JOIN customers c ON c.id = p.customer_id WHERE "
              "c.provider_id = ?",
              {seed::kScaleClinicId}, [&](const store::Row& row) { pets = row.integer(0); });
  EXPECT_EQ(pets, 500);
  EXPECT_EQ(store::StaffRepository(first).role_in(seed::kScaleClinicId, seed::kDemoOwnerId), "OWNER");
  // Only seed_scale has run on this database, so it must have put the demo clinics in place too,
  // at their usual size.
  EXPECT_EQ(repo.list(seed::kFirstClinicId, {}).total, seed::kFirstClinicCustomers);

  // The book spans three years up to two weeks ahead in every status, with records written
  // from completed visits only.
  std::string statuses;
  // The inner query sorts the distinct statuses before they are joined, which is why the expected
  // list is alphabetical.
  first.query("SELECT group_concat(status) FROM (SELECT DISTINCT status FROM appointments "
              "WHERE provider_id = ? ORDER BY status)",
              {seed::kScaleClinicId}, [&](const store::Row& row) { statuses = row.text(0); });
  EXPECT_EQ(statuses, "CANCELLED,COMPLETED,CONFIRMED,DECLINED,NO_SHOW,PENDING");
  // Starts at -1 so that a callback that never ran cannot be mistaken for a count of zero.
  std::int64_t orphan_records = -1;
  first.query("SELECT COUNT(*) FROM record_visits v JOIN medical_records r ON r.id = v.record_id "
              "JOIN appointments a ON a.id = v.appointment_id WHERE r.provider_id = ? AND a.status <> 'COMPLETED'",
              {seed::kScaleClinicId}, [&](const store::Row& row) { orphan_records = row.integer(0); });
  EXPECT_EQ(orphan_records, 0);
}

// The search reads its matches from the index and pages them by walking the clinic's list or by
// sorting what it found, whichever is cheaper; either way a page is what one plain query over the
// index and the customers answers.
TEST(CustomerSearch, PagesAndCountsAsOnePlainQueryDoes) {
  // The search result is checked against a reference query run on the same database, so the
  // expected rows need not be written out by hand.
  TempDir dir;
  store::Database db(dir.path() / "t.db");
  ASSERT_TRUE(seed::seed_demo(db));
  const auto now = store::unix_now();
  store::CustomerRepository repo(db);
  // One transaction covers the thousands of inserts, which avoids a commit for each row.
  db.transaction([&] {
    seed::seed_scale_clinic(db);
    seed::seed_scale_customers(db, 3000, now);
    // Registered out of order and in the same second: the list order is the registration time.
    for (int i = 0; i < 40; ++i) {
      // Every fourth customer, from late-0 to late-36, gets the same second, 5000 seconds ago. The
      // others lie i times 7 days back: late-1 is 7 days old and late-39 is 273. Insertion order
      // and registration order therefore disagree.
      store::Customer c;
      c.id = "late-" + std::to_string(i);
      c.provider_id = seed::kScaleClinicId;
      c.full_name = i % 2 ? "Nguyễn Văn Muộn" : "Trần Thị Hà";
      c.phone = "0999000" + std::to_string(100 + i);
      // Multiples of three start as UNCLAIMED. That includes late-0 and late-3, so the update
      // after the transaction really changes their status and the search has to notice.
      c.status = i % 3 ? "ACTIVE" : "UNCLAIMED";
      c.created_at = store::iso_from_unix(now - (i % 4 ? 86400 * (i * 7 % 300) : 5000));
      repo.create(c);
    }
  });
  // Walk-ins claimed since: the index follows the status.
  db.execute("UPDATE customers SET status = 'ACTIVE' WHERE id IN ('late-0', 'late-3')");

  // The reference answer: count and page come from one join of the index with the customers,
  // without any choice of strategy.
  auto plain = [&](const std::string& clinic, const store::CustomerQuery& q) {
    std::string status;
    if (q.unclaimed_only) status = *q.unclaimed_only ? " AND c.status = 'UNCLAIMED'" : " AND c.status <> 'UNCLAIMED'";
    // Shared by the count and the page, so both see the same matches. With CROSS JOIN, SQLite
    // keeps the tables in the written order and reads the index first.
    const std::string from =
        " FROM customer_search s CROSS JOIN customers c ON c.rowid = s.rowid "
        "WHERE customer_search MATCH ? AND c.provider_id = ?" + status;
    // The prefix limits the match to these three columns of the index. The search text goes
    // through the same function the application offers for it, so this test compares filtering,
    // order and counts, not how a term is folded.
    const auto match = "{name phone email} : (" + store::customer_search_query(q.search) + ")";
    store::Page<std::string> page;
    db.query("SELECT COUNT(*)" + from, {match, clinic}, [&](const store::Row& row) { page.total = row.integer(0); });
    // The rowid settles ties between customers registered in the same second; without it their
    // order, and so the page borders, would not be defined. Page 3 of size 25 skips 75 rows.
    db.query("SELECT c.id" + from + " ORDER BY c.created_at DESC, c.rowid DESC LIMIT ? OFFSET ?",
             {match, clinic, q.size, q.page * q.size},
             [&](const store::Row& row) { page.items.push_back(row.text(0)); });
    return page;
  };

  struct Case {
    const char* search;
    std::int64_t page, size;
    std::optional<bool> unclaimed_only;
  };
  int compared = 0;
  // The terms run from very common to absent, and the pages from the first to deep ones: page 59
  // of size 50 starts after 2950 matches. "0999000" picks out the late batch with its shared
  // seconds, and "zzz" must match nothing.
  for (const auto& c : std::vector<Case>{
           {"nguyen", 0, 10, {}},       {"nguyen", 3, 25, {}},       {"nguyen", 0, 10, true},
           {"nguyen van", 0, 10, {}},   {"nguyen van", 9, 10, {}},   {"le", 0, 10, false},
           {"hoang", 0, 200, {}},       {"tran thi h", 0, 10, {}},   {"tran thi h", 2, 10, true},
           {"h", 0, 10, {}},            {"h", 40, 25, {}},           {"ng", 0, 10, {}},
           {"đặng", 0, 10, {}},         {"09", 0, 10, {}},           {"+84 9", 0, 10, {}},
           {"0999000", 0, 10, {}},      {"0999000", 1, 15, false},   {"khach12", 0, 10, {}},
           {"khach", 59, 50, {}},       {"muon", 0, 10, {}},         {"zzz", 0, 10, {}},
       }) {
    store::CustomerQuery q;
    q.search = c.search;
    q.page = c.page;
    q.size = c.size;
    q.unclaimed_only = c.unclaimed_only;
    // The small clinic answers the same queries as the large one. A deep page runs past its end
    // there, where the items must be empty and the total still right.
    for (const std::string clinic : {seed::kScaleClinicId, seed::kFirstClinicId}) {
      auto expected = plain(clinic, q);
      auto page = repo.list(clinic, q);
      std::vector<std::string> ids;
      for (const auto& customer : page.items) ids.push_back(customer.id);
      EXPECT_EQ(page.total, expected.total) << c.search << " page " << c.page << " at " << clinic;
      EXPECT_EQ(ids, expected.items) << c.search << " page " << c.page << " at " << clinic;
      compared += static_cast<int>(ids.size());
    }
  }
  // Two empty answers are equal as well. This makes sure that the comparisons above covered a real
  // number of rows.
  EXPECT_GT(compared, 300);
}

// Bookings and medical records differ in reach: a pet's bookings are listed per clinic, while its
// medical records are listed from every clinic.
TEST(CustomerHistories, RecordsOfEveryClinicAndBookingsOfThisClinicNewestFirst) {
  TempDir dir;
  store::Database db(dir.path() / "t.db");
  ASSERT_TRUE(seed::seed_demo(db));
  store::CustomerRepository repo(db);
  auto customer = repo.list(kClinic1, {}).items[0];
  const auto pet = customer.pets[0].id;
  const std::vector<std::string> at{"2026-01-02T08:00:00Z", "2026-01-20T08:00:00Z",
                                    "2026-02-03T08:00:00Z"};
  // Three bookings, a0 to a2, each later than the one before, with the middle one cancelled.
  for (int i = 0; i < 3; ++i) {
    db.execute(
        R"sql(INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at,
            created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?))sql",
        {"a" + std::to_string(i), kClinic1, customer.id, pet, i == 1 ? "CANCELLED" : "COMPLETED",
         at[i], at[i], at[i]});
  }
  // The services are inserted with position 1 first, so the expected "Khám, Tắm" can come only
  // from sorting by position.
  db.execute(
      R"sql(INSERT INTO appointment_services (appointment_id, position, name)
      VALUES ('a2', 1, 'Tắm'), ('a2', 0, 'Khám'))sql",
      {});
  // Two clinics write a record for the same pet. The creation times are equal, so they cannot
  // decide which record comes first.
  db.execute(
      R"sql(INSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, subjective,
          created_at, updated_at)
      VALUES ('r1', ?, ?, 'Viêm da', '2026-01-05T00:00:00Z', 'ngứa', 'x', 'x'),
             ('r2', ?, ?, 'Tiêm phòng', '2026-01-09T00:00:00Z', NULL, 'x', 'x'))sql",
      {kClinic1, pet, kClinic2, pet});
  // The later visit is inserted first, so the order expected below has to come from the visit
  // dates. It is also later than record r2, which still has to be listed ahead of r1: a follow-up
  // does not move its record up.
  db.execute(
      R"sql(INSERT INTO record_visits (id, record_id, visit_date, title, plan, created_at)
      VALUES ('v2', 'r1', '2026-01-12T00:00:00Z', 'Tái khám', 'bôi thuốc', 'x'),
             ('v1', 'r1', '2026-01-05T00:00:00Z', 'Khám đầu', NULL, 'x'))sql",
      {});

  // With a page size of 2 the total is still 3. The second item is the cancelled booking a1, which
  // stays in the history and, having no services, shows the default type.
  auto services = store::AppointmentRepository(db).service_history(kClinic1, pet, 0, 2);
  EXPECT_EQ(services.total, 3);
  ASSERT_EQ(services.items.size(), 2u);
  EXPECT_EQ(services.items[0].id, "a2");
  EXPECT_EQ(services.items[0].type, "Khám, Tắm");
  EXPECT_EQ(services.items[1].type, store::kDefaultServiceType);
  EXPECT_EQ(store::AppointmentRepository(db).service_history(kClinic2, pet, 0, 10).total, 0)
      << "bookings stay with their clinic";

  // No clinic is passed here, and each record carries the name of the clinic that wrote it.
  auto records = store::RecordRepository(db).history(pet, 0, 10);
  ASSERT_EQ(records.total, 2);
  EXPECT_EQ(records.items[0].own.id, "r2");
  EXPECT_EQ(records.items[0].provider_name, "Bệnh viện Thú cưng Sông Hồng");
  ASSERT_EQ(records.items[1].visits.size(), 2u);
  EXPECT_EQ(records.items[1].visits[0].id, "v1") << "visits oldest first";
  EXPECT_EQ(records.items[1].visits[1].plan, "bôi thuốc");

  // The customer's detail counts all three bookings, the cancelled one included, and lists them
  // under the pet with the newest, a2, in front.
  auto detail = repo.find(kClinic1, customer.id);
  EXPECT_EQ(detail->visits_count, 3);
  EXPECT_EQ(detail->pets[0].history.size(), 3u);
  EXPECT_EQ(detail->pets[0].history[0].status, "COMPLETED");
}

}  // namespace
}  // namespace ternova::service::testing
