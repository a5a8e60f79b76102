// Clinic settings over a real socket and SQLite file: profile, working hours and logo, the
// services catalogue, staff roles and invitations, with the owner-only and last-owner rules.
#include <gtest/gtest.h>

#include "seed/demo.h"
#include "seed/services.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Drives the clinic settings endpoints over HTTP and checks the status, the message and then the
// stored result by reading it back. Each test declares its own TestService and signs seeded
// accounts in as Member values, which carry the token and the first clinic's id with their JSON
// requests; picture uploads build their multipart requests themselves. The requests within a test
// build on one another, so their order matters: ids are read first, and later expectations count
// on what earlier calls stored. Two conditions are set up behind the API instead, an expired
// invitation through the database and a small upload quota through the service context.
const std::string kClinic1 = seed::kFirstClinicId;

// A signed-in member of the first clinic sending JSON.
struct Member {
  // Held by reference, so the TestService has to outlive each Member made from it; the tests
  // declare it first for that reason.
  TestService& s;
  std::string token;

  // A null body means no body and no Content-Type, as the GET and DELETE calls need. An empty
  // object is not null: Json::object() goes out as "{}", which is how a request with its fields
  // missing is sent.
  HttpResult send(verb method, const std::string& target, const Json& body = nullptr) const {
    auto headers = bearer(token, kClinic1);
    if (!body.is_null()) headers.emplace_back("Content-Type", "application/json");
    return http_request(s.port(), method, target, body.is_null() ? "" : body.dump(), headers);
  }
  // Drops the status, so an error answer would come back as its JSON body. Use send where the
  // status matters.
  Json get(const std::string& target) const { return send(verb::get, target).json(); }
};

Member sign_in(TestService& s, const std::string& email) { return {s, s.sign_in(email)["accessToken"]}; }

// Builds a seven-day schedule around the given Monday. Entries stand at index dayOfWeek - 1, so
// [0] is Monday and [6] is Sunday, the one closed day; the tests rely on these positions when they
// replace or read a day.
Json week(const Json& monday) {
  Json days = Json::array({monday});
  // Days 2 to 7 are valid on their own, so a refusal of the week can be put down to the Monday
  // passed in or to a later edit.
  for (int d = 2; d <= 7; ++d) {
    days.push_back({{"dayOfWeek", d}, {"isClosed", d == 7}, {"openTime", "08:00"}, {"closeTime", "17:00"},
                    {"lunchStart", nullptr}, {"lunchEnd", nullptr}});
  }
  return days;
}

// Finds a member by exact comparison, so the address must be given in the form the API returns. An
// absent member gives null, and reading its "staffId" as a string then throws, which fails the
// test at that point.
Json staff_with(const Member& m, const std::string& email) {
  for (const auto& member : m.get("/api/v1/provider/staff")) {
    if (member["email"] == email) return member;
  }
  return nullptr;
}

// Maps a catalogue serviceId to the clinic's own providerServiceId, the id that the status and
// delete routes take. The result is "" both when the service is not listed and when it is listed
// but not configured.
std::string configured_id(const Member& m, const std::string& service_id) {
  for (const auto& service : m.get("/api/v1/provider/services")) {
    if (service["serviceId"] == service_id) return service["providerServiceId"].is_string() ? service["providerServiceId"] : "";
  }
  return "";
}

// Accepted as it stands. The spaces around the name show that it is trimmed, and the null
// longitude that a coordinate may be left unset; the checks on bad profiles change one field of it
// at a time.
const Json kValidProfile = {{"name", "  Phòng khám Ánh Dương  "}, {"email", "lienhe@anhduong.vn"}, {"phone", "0225 3856 789"},
                            {"taxCode", "0201234567"}, {"address", "25 Lạch Tray"}, {"province", "Hải Phòng"},
                            {"district", "Ngô Quyền"}, {"latitude", 20.8449}, {"longitude", nullptr}};

// Sends the same table of changes first as the vet and the receptionist, then as the owner. Since
// the owner's identical requests succeed, the earlier 403s come from the role and not from a
// malformed request.
TEST(ClinicSettings, OnlyTheOwnerChangesTheClinicWhileEveryMemberReads) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  auto vet = sign_in(s, "vet@demo.test");
  auto receptionist = sign_in(s, "letan@demo.test");
  // The ids are read before the table is built because its targets embed them. The checkup's id
  // must also outlive the "configure service" change, as the status and remove steps after it
  // still use it.
  auto checkup = configured_id(owner, seed::kCheckupTemplateId);
  auto vet_staff_id = staff_with(owner, "vet@demo.test")["staffId"].get<std::string>();
  auto invite_id = owner.get("/api/v1/provider/staff/invites")[0]["id"].get<std::string>();
  const Json service_body = {{"serviceId", seed::kCheckupTemplateId}, {"price", 160000}, {"priceType", "FIXED"},
                             {"durationMinutes", 30}, {"commissionRate", 0.1}, {"isActive", true}};
  const Json custom_body = {{"name", "Gội đầu thảo dược"}, {"category", "GROOMING"}, {"price", 90000},
                            {"priceType", "FIXED"}, {"durationMinutes", 30}, {"commissionRate", 0}, {"isActive", true}};

  // One request per row, and the order counts when the owner runs them: the service is switched
  // off before it is removed, and the vet's role is changed before the vet is removed. Moving a
  // removal up would turn the later row on the same id into a request for something gone.
  struct Change {
    const char* name;
    verb method;
    std::string target;
    Json body;
  } changes[] = {
      {"profile", verb::patch, "/api/v1/provider", kValidProfile},
      {"working hours", verb::put, "/api/v1/provider/working-hours", week({{"dayOfWeek", 1}, {"isClosed", false},
                                                                           {"openTime", "07:30"}, {"closeTime", "17:00"}})},
      {"configure service", verb::put, "/api/v1/provider/services", service_body},
      {"service status", verb::patch, "/api/v1/provider/services/" + checkup + "/status", {{"isActive", false}}},
      {"custom service", verb::post, "/api/v1/provider/services/custom", custom_body},
      {"invite", verb::post, "/api/v1/provider/staff/invite", {{"email", "bac.si.moi@demo.test"}, {"staffRole", "VET"}}},
      {"role", verb::patch, "/api/v1/provider/staff/" + vet_staff_id + "/role", {{"staffRole", "STAFF"}}},
      {"revoke invite", verb::delete_, "/api/v1/provider/staff/invites/" + invite_id, nullptr},
      {"remove service", verb::delete_, "/api/v1/provider/services/" + checkup, nullptr},
      {"remove staff", verb::delete_, "/api/v1/provider/staff/" + vet_staff_id, nullptr},
  };
  // The refusals must come before the owner's pass, which removes the vet and revokes the
  // invitation.
  for (const auto& c : changes) {
    for (const Member* other : {&vet, &receptionist}) {
      auto refused = other->send(c.method, c.target, c.body);
      EXPECT_EQ(refused.status, 403u) << c.name << ": " << refused.body;
      EXPECT_EQ(refused.json()["message"], "Chỉ chủ phòng khám mới có thể thực hiện thao tác này.") << c.name;
    }
  }
  // Sent apart from the table because Member::send only writes JSON. The boundary in the header
  // has to match the "B0" given to multipart_body. The file is a PNG signature followed by 24 zero
  // bytes, 32 bytes in total.
  auto logo = http_request(s.port(), verb::post, "/api/v1/provider/logo",
                           multipart_body("B0", "logo.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0')),
                           [&] {
                             auto h = bearer(vet.token, kClinic1);
                             h.emplace_back("Content-Type", "multipart/form-data; boundary=B0");
                             return h;
                           }());
  EXPECT_EQ(logo.status, 403u);

  for (const char* read : {"/api/v1/provider", "/api/v1/provider/services", "/api/v1/provider/staff",
                           "/api/v1/provider/staff/invites"}) {
    EXPECT_EQ(receptionist.send(verb::get, read).status, 200u) << read;
  }
  // Nothing the others tried changed anything.
  EXPECT_EQ(staff_with(owner, "vet@demo.test")["staffRole"], "VET");
  // Still the one seeded invitation: the refused invites added none and the refused revocations
  // took none away.
  EXPECT_EQ(owner.get("/api/v1/provider/staff/invites").size(), 1u);

  // Matched to the changes by index. The loop runs over the size of the changes table, so a new
  // row there needs its status here at the same position, or the read goes past the end.
  unsigned expected[] = {200, 200, 200, 204, 201, 201, 204, 204, 204, 204};
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    auto done = owner.send(changes[i].method, changes[i].target, changes[i].body);
    EXPECT_EQ(done.status, expected[i]) << changes[i].name << ": " << done.body;
  }
  auto provider = owner.get("/api/v1/provider");
  EXPECT_EQ(provider["name"], "Phòng khám Ánh Dương");
  EXPECT_EQ(provider["longitude"], nullptr);
  EXPECT_EQ(provider["workingHoursSchedule"][0]["openTime"], "07:30");
  // The other days open at 08:00, so a clinic-wide start of 07:30 can only come from Monday's
  // entry.
  EXPECT_EQ(provider["workingHoursStart"], "07:30");
  // A null here means that the vet is no longer listed.
  EXPECT_TRUE(staff_with(owner, "vet@demo.test").is_null());
}

// Walks ownership from one account to another. The clinic must keep an owner at each step, so
// promoting the vet has to come before the first owner steps down.
TEST(ClinicSettings, TheLastOwnerCanNeitherLeaveNorStepDown) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  auto self = staff_with(owner, "owner@demo.test")["staffId"].get<std::string>();
  auto vet_id = staff_with(owner, "vet@demo.test")["staffId"].get<std::string>();
  const std::string message = "Phòng khám phải còn ít nhất một chủ phòng khám. Hãy chỉ định chủ phòng khám khác trước.";

  auto demote = owner.send(verb::patch, "/api/v1/provider/staff/" + self + "/role", {{"staffRole", "VET"}});
  EXPECT_EQ(demote.status, 409u);
  EXPECT_EQ(demote.json()["message"], message);
  EXPECT_EQ(owner.send(verb::delete_, "/api/v1/provider/staff/" + self).status, 409u);
  // Giving the last owner the owner role again is allowed: the rule stops the loss of the last
  // owner, not each role request aimed at them.
  EXPECT_EQ(owner.send(verb::patch, "/api/v1/provider/staff/" + self + "/role", {{"staffRole", "OWNER"}}).status, 204u);

  // With a second owner the first may step down; the new sole owner is then held in place.
  ASSERT_EQ(owner.send(verb::patch, "/api/v1/provider/staff/" + vet_id + "/role", {{"staffRole", "OWNER"}}).status, 204u);
  // The same kind of request that gave 409 above now passes, because the vet is an owner too.
  ASSERT_EQ(owner.send(verb::patch, "/api/v1/provider/staff/" + self + "/role", {{"staffRole", "RECEPTIONIST"}}).status, 204u);
  auto vet = sign_in(s, "vet@demo.test");
  EXPECT_EQ(vet.send(verb::delete_, "/api/v1/provider/staff/" + vet_id).status, 409u);
  // The token is the one issued while this account was the owner, yet it is refused: what counts
  // is the present role, not the role held at sign-in.
  EXPECT_EQ(owner.send(verb::patch, "/api/v1/provider/staff/" + vet_id + "/role", {{"staffRole", "VET"}}).status, 403u);
  EXPECT_EQ(vet.send(verb::delete_, "/api/v1/provider/staff/" + self).status, 204u);
  // One member was removed and none added, so this expects the four seeded members less one.
  EXPECT_EQ(vet.get("/api/v1/provider/staff").size(), 3u);

  // Sent by the vet, now the owner, so that a 403 does not hide the answer being checked. The vet
  // is also the last owner, and "BOSS" still gives 400 rather than 409: an unknown role is refused
  // before the last-owner rule applies.
  struct Bad {
    std::string target;
    Json body;
    unsigned status;
  } bad[] = {
      {"/api/v1/provider/staff/" + vet_id + "/role", {{"staffRole", "BOSS"}}, 400},
      {"/api/v1/provider/staff/" + vet_id + "/role", Json::object(), 400},
      {"/api/v1/provider/staff/no-such-member/role", {{"staffRole", "VET"}}, 404},
  };
  for (const auto& b : bad) EXPECT_EQ(vet.send(verb::patch, b.target, b.body).status, b.status) << b.body.dump();
}

// Follows invitations from creation to their three ends: accepted, revoked and expired. The count
// of pending ones matters throughout, since each end must take exactly its own invitation off the
// list.
TEST(ClinicSettings, InvitationsAreSingleUseExpireAndBindTheInvitedAddress) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  // The seeded invitation carries its link token for copying.
  auto seeded = owner.get("/api/v1/provider/staff/invites");
  ASSERT_EQ(seeded.size(), 1u);
  EXPECT_EQ(seeded[0]["token"], seed::kDemoInviteToken);

  // The 400 rows are a blank address, an incomplete one, an unknown role and a missing role. The
  // 409 rows clash with existing data: a current member, matched although the letter case differs,
  // and an address that already has an invitation.
  struct Bad {
    Json body;
    unsigned status;
  } bad[] = {
      {{{"email", "  "}, {"staffRole", "VET"}}, 400},
      {{{"email", "moi@demo"}, {"staffRole", "VET"}}, 400},
      {{{"email", "moi@demo.test"}, {"staffRole", "BOSS"}}, 400},
      {{{"email", "moi@demo.test"}}, 400},
      {{{"email", "Vet@Demo.test"}, {"staffRole", "VET"}}, 409},
      {{{"email", "moi.nhanvien@demo.test"}, {"staffRole", "VET"}}, 409},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(owner.send(verb::post, "/api/v1/provider/staff/invite", b.body).status, b.status) << b.body.dump();
  }

  // The address is sent with spaces and a capital letter and comes back trimmed and in lower case,
  // the form in which it is compared later.
  auto created = owner.send(verb::post, "/api/v1/provider/staff/invite", {{"email", "  Moi@Demo.test "}, {"staffRole", "VET"}});
  ASSERT_EQ(created.status, 201u) << created.body;
  const std::string token = created.json()["token"];
  EXPECT_EQ(created.json()["email"], "moi@demo.test");
  // ISO timestamps sort as text, so a plain string comparison is enough to show that the expiry is
  // not in an earlier year.
  EXPECT_GT(created.json()["expiresAt"].get<std::string>(), "2026-");
  // The seeded invitation is still pending, so finding the new one at [0] also checks that it is
  // listed ahead of the older one.
  EXPECT_EQ(owner.get("/api/v1/provider/staff/invites")[0]["token"], token);

  // The first token names the invitation and the second proves which address is accepting it; the
  // server has to match the two.
  auto accept = [&](const std::string& invite, const std::string& email) {
    return s.post_json("/api/v1/auth/staff-invites/accept", {{"token", invite}, {"idToken", s.id_token(email)}});
  };
  // The wrong account is tried first on purpose: the refusal must not use the invitation up, as
  // the invited address accepts it straight afterwards.
  EXPECT_EQ(accept(token, "letan@demo.test").status, 403u);
  auto joined = accept(token, "moi@demo.test");
  ASSERT_EQ(joined.status, 200u) << joined.body;
  EXPECT_EQ(staff_with(owner, "moi@demo.test")["staffRole"], "VET");
  // Same token and same address as the accepted call, so only the earlier use can explain the
  // refusal.
  EXPECT_EQ(accept(token, "moi@demo.test").status, 400u);
  EXPECT_EQ(owner.get("/api/v1/provider/staff/invites").size(), 1u);

  // Revoked and expired invitations leave the list and no longer open.
  auto revoked = owner.send(verb::post, "/api/v1/provider/staff/invite", {{"email", "thu.hoi@demo.test"}, {"staffRole", "STAFF"}});
  ASSERT_EQ(revoked.status, 201u);
  ASSERT_EQ(owner.send(verb::delete_, "/api/v1/provider/staff/invites/" + revoked.json()["id"].get<std::string>()).status, 204u);
  // Revoking twice gives 404, as the invitation is no longer there to revoke.
  EXPECT_EQ(owner.send(verb::delete_, "/api/v1/provider/staff/invites/" + revoked.json()["id"].get<std::string>()).status, 404u);
  EXPECT_EQ(s.get("/api/v1/auth/staff-invites/" + revoked.json()["token"].get<std::string>()).json()["valid"], false);

  // Expiry is brought about in the database instead of by waiting. Only the seeded invitation is
  // still pending here, and its status stays PENDING, so the checks below show that the expiry
  // time itself is looked at.
  s.service().context().db.execute("UPDATE staff_invites SET expires_at = '2020-01-01T00:00:00Z' WHERE status = 'PENDING'");
  EXPECT_EQ(owner.get("/api/v1/provider/staff/invites").size(), 0u);
  EXPECT_EQ(s.get(std::string("/api/v1/auth/staff-invites/") + seed::kDemoInviteToken).json()["valid"], false);
  EXPECT_EQ(accept(seed::kDemoInviteToken, "moi.nhanvien@demo.test").status, 400u);
}

// Sends inputs with one fault each, so that a refusal points to one rule, then checks what a valid
// logo and a valid week become once stored.
TEST(ClinicSettings, ProfileAndWorkingHoursAreChecked) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  // Takes the body by value, so the shared valid profile stays unchanged from case to case.
  auto with = [](Json body, const char* key, Json value) {
    body[key] = std::move(value);
    return body;
  };
  // A latitude of 91 lies just past the pole at 90, and the longitude "106.6" would be in range as
  // a number but is refused as a string.
  Json bad_profiles[] = {
      with(kValidProfile, "name", "   "),
      with(kValidProfile, "email", "lienhe@"),
      with(kValidProfile, "phone", "09-abc"),
      with(kValidProfile, "latitude", 91),
      with(kValidProfile, "longitude", "106.6"),
      with(kValidProfile, "address", std::string(301, 'a')),
  };
  for (const auto& body : bad_profiles) {
    EXPECT_EQ(owner.send(verb::patch, "/api/v1/provider", body).status, 400u) << body.dump();
  }

  // A valid Monday with the given fields laid over it; Json::object() changes nothing.
  auto day = [](Json fields) {
    Json d = {{"dayOfWeek", 1}, {"isClosed", false}, {"openTime", "08:00"}, {"closeTime", "17:00"},
              {"lunchStart", nullptr}, {"lunchEnd", nullptr}};
    d.update(fields);
    return d;
  };
  // The exact message is compared because 400 alone would not tell which rule fired. Replacing [6]
  // keeps seven entries, so the count passes and the repeated or out-of-range day is what gets
  // refused. The lunch from 07:00 to 08:30 ends within opening hours but starts before 08:00,
  // which is enough to refuse it.
  struct Case {
    const char* name;
    Json body;
    std::string message;
  } bad_weeks[] = {
      {"six days", Json::array({day(Json::object()), day({{"dayOfWeek", 2}}), day({{"dayOfWeek", 3}}), day({{"dayOfWeek", 4}}),
                                day({{"dayOfWeek", 5}}), day({{"dayOfWeek", 6}})}),
       "Giờ làm việc phải gồm đúng 7 ngày, từ Thứ Hai đến Chủ Nhật."},
      {"Monday twice", [&] { auto w = week(day(Json::object())); w[6] = day(Json::object()); return w; }(),
       "Mỗi ngày trong tuần (dayOfWeek 1 đến 7) phải xuất hiện đúng một lần."},
      {"day eight", [&] { auto w = week(day(Json::object())); w[6]["dayOfWeek"] = 8; return w; }(),
       "Mỗi ngày trong tuần (dayOfWeek 1 đến 7) phải xuất hiện đúng một lần."},
      {"day zero", [&] { auto w = week(day(Json::object())); w[6]["dayOfWeek"] = 0; return w; }(),
       "Mỗi ngày trong tuần (dayOfWeek 1 đến 7) phải xuất hiện đúng một lần."},
      {"closing before opening", week(day({{"openTime", "17:00"}, {"closeTime", "08:00"}})),
       "Thứ Hai: giờ đóng cửa phải sau giờ mở cửa."},
      {"half a lunch", week(day({{"lunchStart", "12:00"}})), "Thứ Hai: cần cả giờ bắt đầu và giờ kết thúc nghỉ trưa."},
      {"lunch outside", week(day({{"lunchStart", "07:00"}, {"lunchEnd", "08:30"}})),
       "Thứ Hai: giờ nghỉ trưa phải nằm trong khung giờ làm việc."},
      {"not a time", week(day({{"openTime", "8h"}})), "Thứ Hai: giờ mở cửa phải có dạng HH:MM (trường \"[0].openTime\")."},
  };
  for (const auto& c : bad_weeks) {
    auto answer = owner.send(verb::put, "/api/v1/provider/working-hours", c.body);
    EXPECT_EQ(answer.status, 400u) << c.name;
    EXPECT_EQ(answer.json()["message"], c.message) << c.name;
  }

  auto upload = [&](const std::string& data) {
    auto headers = bearer(owner.token, kClinic1);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=L0");
    return http_request(s.port(), verb::post, "/api/v1/provider/logo", multipart_body("L0", "logo.png", "image/png", data), headers);
  };
  // The name and the declared type both say PNG, so the 415 shows that the content decides.
  EXPECT_EQ(upload("not a picture").status, 415u);
  // The signature followed by zeros is accepted, so the picture need not be decodable to be
  // stored.
  auto logo = upload(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0'));
  ASSERT_EQ(logo.status, 200u) << logo.body;
  const std::string logo_url = logo.json()["logoUrl"];
  // rfind with position 0 can only match at the start, which makes this a prefix check.
  EXPECT_EQ(logo_url.rfind(s.service().public_url() + "/files/logos/", 0), 0u) << logo_url;
  // TestService::get is given a path, so the public URL is cut off the front before the file is
  // fetched.
  EXPECT_EQ(s.get(logo_url.substr(s.service().public_url().size())).status, 200u);

  // A closed day keeps its lunch times untouched; seconds are dropped.
  auto saved = owner.send(verb::put, "/api/v1/provider/working-hours",
                          week(day({{"openTime", "08:00:00"}, {"closeTime", "18:00"}, {"lunchStart", "12:00"}, {"lunchEnd", "13:00"}})));
  ASSERT_EQ(saved.status, 200u) << saved.body;
  auto monday = saved.json()["workingHoursSchedule"][0];
  EXPECT_EQ(monday["openTime"], "08:00");
  EXPECT_EQ(monday["lunchEnd"], "13:00");
  // Monday closes at 18:00 and the other days at 17:00, so the clinic-wide end is taken from
  // Monday.
  EXPECT_EQ(saved.json()["workingHoursEnd"], "18:00");
  EXPECT_EQ(saved.json()["workingHoursSchedule"][6]["isClosed"], true);
}

// The two halves are linked: the loop leaves exactly one logo and one avatar of 400 KiB each, and
// the quota sums after it start from those 800 KiB.
TEST(ClinicSettings, ReplacedPicturesAreRemovedAndUploadsStayWithinTheQuota) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  // The size is that of the whole file, signature included. It must be at least 8, since the
  // subtraction below is unsigned and would wrap round.
  auto upload = [&](const std::string& path, std::size_t bytes) {
    auto headers = bearer(owner.token, kClinic1);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=Q0");
    auto png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(bytes - 8, '\0');
    return http_request(s.port(), verb::post, path, multipart_body("Q0", "a.png", "image/png", png), headers);
  };
  auto local = [&](const std::string& url) { return url.substr(s.service().public_url().size()); };

  for (const auto& [path, member] : {std::pair{"/api/v1/provider/logo", "logoUrl"},
                                     std::pair{"/api/v1/auth/avatar", "avatarUrl"}}) {
    auto first = upload(path, 400 * 1024);
    ASSERT_EQ(first.status, 200u) << first.body;
    auto second = upload(path, 400 * 1024);
    ASSERT_EQ(second.status, 200u) << second.body;
    // The old address must stop working while the new one serves the file, so a replacement may
    // not reuse the old address.
    EXPECT_EQ(s.get(local(first.json()[member])).status, 404u) << path << ": the replaced file is gone";
    EXPECT_EQ(s.get(local(second.json()[member])).status, 200u) << path;
  }

  // Only the files still kept count: a logo and an avatar of 400 KiB each.
  s.service().context().upload_quota_bytes = 1024 * 1024;
  // 800 KiB are in use and 300 more make 1100, over the limit of 1024. The logo about to be
  // replaced still counts: without its 400 KiB the sum would be 700 and the upload would fit.
  auto over = upload("/api/v1/provider/logo", 300 * 1024);
  EXPECT_EQ(over.status, 413u);
  EXPECT_EQ(over.json()["message"],
            "Bạn đã dùng hết dung lượng lưu trữ 1 MiB dành cho tệp tải lên. Hãy xoá bớt ảnh cũ rồi thử lại.");
  // 800 and 200 make 1000 KiB, within 1024. It also shows that the refused upload was not added to
  // the usage.
  EXPECT_EQ(upload("/api/v1/provider/logo", 200 * 1024).status, 200u);
}

// Takes one template and one custom service through their lives. The list size read at the start
// is compared again at the end, so each service added in between must be removed by then.
TEST(ClinicSettings, ServicesAreConfiguredSwitchedAndRemoved) {
  TestService s;
  auto owner = sign_in(s, "owner@demo.test");
  auto list = owner.get("/api/v1/provider/services");
  std::size_t templates = 0, configured = 0, custom = 0;
  for (const auto& service : list) {
    // The flags add up as 0 or 1, and "configured" counts templates and custom services together.
    templates += !service["custom"].get<bool>();
    configured += service["configured"].get<bool>();
    custom += service["custom"].get<bool>();
    if (!service["configured"].get<bool>()) {
      EXPECT_TRUE(service["price"].is_null() && service["providerServiceId"].is_null());
    }
  }
  // Moving custom to the other side gives templates + custom > configured, so at least one listed
  // service is not configured and the null check in the loop has really run.
  EXPECT_GT(templates, configured - custom);
  EXPECT_GE(custom, 1u);

  const Json base = {{"serviceId", seed::kCheckupTemplateId}, {"price", 150000}, {"priceType", "FIXED"},
                     {"durationMinutes", 30}, {"commissionRate", 0.125}, {"isActive", true}};
  auto with = [&](const char* key, Json value) {
    auto body = base;
    body[key] = std::move(value);
    return body;
  };
  // One wrong field each: a fixed price of zero, a price that is not whole, one that is too high,
  // no duration, a commission above 1 (it is a fraction, not a percentage), an unknown price type,
  // a string for a flag and an empty id.
  Json bad[] = {with("price", 0),           with("price", 99.5),          with("price", 1'000'000'001),
                with("durationMinutes", 0), with("commissionRate", 1.01), with("priceType", "FREE"),
                with("isActive", "yes"),    with("serviceId", "")};
  for (const auto& body : bad) {
    EXPECT_EQ(owner.send(verb::put, "/api/v1/provider/services", body).status, 400u) << body.dump();
  }
  // A well-formed id that matches no service gives 404, while the empty id above gives 400.
  EXPECT_EQ(owner.send(verb::put, "/api/v1/provider/services", with("serviceId", "not-in-catalogue")).status, 404u);

  auto contact = owner.send(verb::put, "/api/v1/provider/services", with("priceType", "CONTACT"));
  ASSERT_EQ(contact.status, 200u) << contact.body;
  // The request carried a price of 150000; with the CONTACT type it is stored as 0.
  EXPECT_EQ(contact.json()["price"], 0);
  // 0.125 is exact in binary, so it can be compared without a tolerance after being stored and
  // read back.
  EXPECT_EQ(contact.json()["commissionRate"], 0.125);
  const std::string checkup = contact.json()["providerServiceId"];
  EXPECT_EQ(owner.send(verb::patch, "/api/v1/provider/services/" + checkup + "/status", {{"isActive", false}}).status, 204u);
  // Switching a service off keeps its configuration and id; only removal clears them.
  EXPECT_EQ(configured_id(owner, seed::kCheckupTemplateId), checkup);

  auto created = owner.send(verb::post, "/api/v1/provider/services/custom",
                            {{"name", "  Cắt móng  "}, {"description", ""}, {"category", "GROOMING"}, {"price", 50000},
                             {"priceType", "FIXED"}, {"durationMinutes", 10}, {"commissionRate", 0}, {"isActive", true}});
  ASSERT_EQ(created.status, 201u) << created.body;
  EXPECT_EQ(created.json()["name"], "Cắt móng");
  EXPECT_EQ(created.json()["custom"], true);
  // This is the catalogue id. The delete route wants the providerServiceId, so configured_id
  // translates it below.
  const std::string custom_id = created.json()["serviceId"];
  // The custom route does not find a template's id, so a clinic cannot rename a shared template
  // through it.
  EXPECT_EQ(owner.send(verb::put, std::string("/api/v1/provider/services/custom/") + seed::kCheckupTemplateId,
                       {{"name", "Đổi tên mẫu"}, {"category", "CHECKUP"}, {"price", 1}, {"durationMinutes", 10}})
                .status,
            404u);
  EXPECT_EQ(owner.send(verb::post, "/api/v1/provider/services/custom", {{"name", "X"}, {"category", "SPACE"}, {"price", 1},
                                                                        {"durationMinutes", 10}})
                .status,
            400u);

  // Removing a template's configuration keeps the template; removing a custom service drops it.
  EXPECT_EQ(owner.send(verb::delete_, "/api/v1/provider/services/" + checkup).status, 204u);
  EXPECT_EQ(configured_id(owner, seed::kCheckupTemplateId), "");
  EXPECT_EQ(owner.send(verb::delete_, "/api/v1/provider/services/" + configured_id(owner, custom_id)).status, 204u);
  // The custom service was added and dropped and the template stayed listed, so the size is back
  // to where it began.
  EXPECT_EQ(owner.get("/api/v1/provider/services").size(), list.size());
  EXPECT_EQ(owner.send(verb::delete_, "/api/v1/provider/services/" + checkup).status, 404u);
}

}  // namespace
}  // namespace ternova::service::testing
