// The bell's notifications and the push device tokens over HTTP against the seeded demo
// clinics: who is told about a booking or a record, read marks per user and clinic, and the
// per-user cap of registered browsers.
#include "store/notifications.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "seed/demo.h"
#include "store/services.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kBase = "/api/v1/notifications";
// The first demo customer of the first clinic and their first pet.
const std::string kCustomer = "c0570000-0000-4000-8000-000000000000";
const std::string kPet = "7e7a0000-0000-4000-8000-000000000000";
const std::string kVetId = "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2002";

// gtest builds a new fixture, and with it a new service, for each test, so the expected counts
// start from zero. Tests act over HTTP through send and ok, play the pet owner through the
// /dev/owner routes, and look into the running service's own database through its context.
class NotificationsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* email : {"owner@demo.test", "vet@demo.test", "hoang.lan@demo.test"}) {
      tokens_[email] = s_.sign_in(email)["accessToken"].get<std::string>();
    }
  }

  // A null body sends an empty text without a content type. The clinic goes into the sign-in
  // headers; device token requests pass an empty one, because those tokens hang on the user and
  // not on a clinic.
  HttpResult send(const std::string& who, verb method, const std::string& target,
                  const Json& body = nullptr, const std::string& clinic = kClinic1) {
    // at() throws for an address that SetUp did not sign in, so a mistyped user fails loudly
    // instead of sending an empty token.
    auto headers = bearer(tokens_.at(who), clinic);
    std::string text;
    if (!body.is_null()) {
      headers.emplace_back("Content-Type", "application/json");
      text = body.dump();
    }
    return http_request(s_.port(), method, target, text, headers);
  }
  // For requests without a body that must answer 200. The check is an EXPECT, so after a wrong
  // status the answer is still parsed and returned and the test runs on; requests that expect
  // another status go through send.
  Json ok(const std::string& who, verb method, const std::string& target,
          const std::string& clinic = kClinic1) {
    auto answer = send(who, method, target, nullptr, clinic);
    EXPECT_EQ(answer.status, 200u) << target << " " << answer.body;
    return answer.json();
  }
  std::int64_t unread(const std::string& who, const std::string& clinic = kClinic1) {
    return ok(who, verb::get, kBase + "/unread-count", clinic)["count"].get<std::int64_t>();
  }
  // An owner's request through the app stand-in at 10:00 clinic time, two days ahead or more
  // (the demo clinic is closed on Sundays).
  std::string owner_books() {
    // Ends up as the last active service in the list. An entry without settings is passed over
    // before its settings or id are read.
    std::string service;
    for (const auto& offered :
         store::ServiceRepository(s_.service().context().db).list_for(kClinic1)) {
      if (offered.settings && offered.settings->is_active) service = *offered.provider_service_id;
    }
    // Adding seven hours before dividing gives the day number in Vietnam rather than in UTC. At
    // 20:00 UTC on day 100 the clinic already has day 101, and two days ahead is 103.
    std::int64_t day = (store::unix_now() + 7 * 3600) / 86400 + 2;
    // Day 0 was a Thursday, so (0 + 3) % 7 + 1 = 4 and Monday counts as 1. Day 3 gives 7, a
    // Sunday, and moves on to Monday, day 4.
    if ((day + 3) % 7 + 1 == 7) ++day;
    // Three hours past midnight UTC is 10:00 at the clinic, the time the notification text is
    // later searched for.
    auto answer = s_.post_json("/dev/owner/appointments",
                               {{"customerId", kCustomer},
                                {"providerId", kClinic1},
                                {"petId", kPet},
                                {"serviceIds", {service}},
                                {"appointmentTime", store::iso_from_unix(day * 86400 + 3 * 3600)}});
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json()["id"];
  }
  // Customers of the first clinic who use the app, so they can write to it.
  std::vector<std::string> app_customers(std::int64_t count) {
    // Holds fewer than count ids when the clinic has fewer active customers, so callers check the
    // size or use at(). Ordering by id makes the choice repeatable.
    std::vector<std::string> ids;
    s_.service().context().db.query(
        "SELECT id FROM customers WHERE provider_id = ? AND status = 'ACTIVE' ORDER BY id LIMIT ?", {kClinic1, count},
        [&](const store::Row& row) { ids.push_back(row.text(0)); });
    return ids;
  }
  // Reads the store directly. The cap test relies on the order, with the token registered longest
  // ago in front.
  std::vector<std::string> device_tokens(const std::string& user_id) {
    return store::NotificationRepository(s_.service().context().db).device_tokens(user_id);
  }

  TestService s_;
  std::map<std::string, std::string> tokens_;
};

TEST_F(NotificationsApi, AnOwnersBookingReachesEveryStaffMemberOfThatClinicOnly) {
  auto booking = owner_books();
  for (const char* who : {"owner@demo.test", "vet@demo.test"}) {
    EXPECT_EQ(unread(who), 1) << who;
    auto list = ok(who, verb::get, kBase + "?unreadOnly=false");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["type"], "BOOKING");
    EXPECT_EQ(list[0]["title"], "Lịch hẹn mới");
    EXPECT_EQ(list[0]["targetId"], booking);
    EXPECT_EQ(list[0]["read"], false);
    // A booking carries its target id but no link, unlike a chat message, which links to its
    // conversation.
    EXPECT_TRUE(list[0]["redirectLink"].is_null());
    EXPECT_TRUE(store::parse_iso_instant(list[0]["createdAt"].get<std::string>()));
    // The text gives clinic time; the same instant in UTC would read 03:00.
    EXPECT_NE(list[0]["content"].get<std::string>().find(" lúc 10:00 "), std::string::npos)
        << list[0]["content"];
  }
  // The demo owner also works at the second clinic, whose bell stays quiet.
  EXPECT_EQ(unread("owner@demo.test", kClinic2), 0);
  EXPECT_EQ(unread("hoang.lan@demo.test", kClinic2), 0);
  // Asking for the bell of a clinic this user may not act for is refused outright, not answered
  // with an empty list.
  EXPECT_EQ(send("hoang.lan@demo.test", verb::get, kBase, nullptr, kClinic1).status, 403u);
}

TEST_F(NotificationsApi, ReadMarksBelongToOneUserAndReadAllClearsTheRest) {
  // Both calls ask for the same time and both must be accepted, which leaves two notifications per
  // staff member.
  owner_books();
  owner_books();
  auto list = ok("owner@demo.test", verb::get, kBase);
  // Ids travel as strings but hold numbers, hence the conversion below: compared as text, "10"
  // would come before "9".
  ASSERT_EQ(list.size(), 2u);
  // Newest first.
  EXPECT_GT(std::stoll(list[0]["id"].get<std::string>()),
            std::stoll(list[1]["id"].get<std::string>()));
  // The older of the two is marked, so the newer one must be what stays unread.
  auto first = list[1]["id"].get<std::string>();

  ok("owner@demo.test", verb::patch, kBase + "/" + first + "/read");
  ok("owner@demo.test", verb::patch, kBase + "/" + first + "/read");  // twice is harmless
  EXPECT_EQ(unread("owner@demo.test"), 1);
  // One booking gives each staff member a notification of their own, so the owner's read mark
  // leaves both of the vet's untouched.
  EXPECT_EQ(unread("vet@demo.test"), 2);
  EXPECT_EQ(ok("owner@demo.test", verb::get, kBase + "?unreadOnly=true").size(), 1u);

  // Another user's notification, another clinic, or no number at all: not found.
  auto vets = ok("vet@demo.test", verb::get, kBase)[0]["id"].get<std::string>();
  for (const auto& [target, clinic] :
       std::vector<std::pair<std::string, std::string>>{{kBase + "/" + vets + "/read", kClinic1},
                                                        {kBase + "/" + first + "/read", kClinic2},
                                                        {kBase + "/abc/read", kClinic1}}) {
    EXPECT_EQ(send("owner@demo.test", verb::patch, target, nullptr, clinic).status, 404u) << target;
  }
  // The refused requests included one for the vet's own notification, which must still be unread.
  EXPECT_EQ(unread("vet@demo.test"), 2);

  ok("vet@demo.test", verb::patch, kBase + "/read-all");
  EXPECT_EQ(unread("vet@demo.test"), 0);
  // read-all by the vet stops at the vet's notifications; the one the owner left unread stays so.
  EXPECT_EQ(unread("owner@demo.test"), 1);
  for (const auto& n : ok("vet@demo.test", verb::get, kBase)) EXPECT_EQ(n["read"], true);
}

TEST_F(NotificationsApi, ARecordWrittenTellsTheOtherStaffButNotItsWriter) {
  auto answer = send("owner@demo.test", verb::post, "/api/v1/provider/medical-records",
                     {{"petId", kPet}, {"type", "CHECKUP"}, {"title", "Viêm da dị ứng"}});
  ASSERT_EQ(answer.status, 201u) << answer.body;
  EXPECT_EQ(unread("owner@demo.test"), 0);
  auto list = ok("vet@demo.test", verb::get, kBase);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["type"], "MEDICAL_RECORD");
  // The answer describes the new visit, so the record it belongs to is found under recordId and
  // not under id.
  EXPECT_EQ(list[0]["targetId"], answer.json()["recordId"]);
  EXPECT_NE(list[0]["content"].get<std::string>().find("Viêm da dị ứng"), std::string::npos);
}

TEST_F(NotificationsApi, AnOwnersMessageAndAnApprovedReminderReachTheStaff) {
  auto& db = s_.service().context().db;
  std::string customer, reminder;
  db.query("SELECT id FROM customers WHERE provider_id = ? AND status = 'ACTIVE' ORDER BY id LIMIT 1", {kClinic1},
           [&](const store::Row& row) { customer = row.text(0); });
  db.query("SELECT id FROM reminders WHERE provider_id = ? AND status = 'ACTIVE' AND owner_approved_at IS NULL "
           "ORDER BY id LIMIT 1",
           {kClinic1}, [&](const store::Row& row) { reminder = row.text(0); });
  // A query without a matching row leaves its string empty. Stopping here keeps the requests below
  // from going out with empty ids.
  ASSERT_FALSE(customer.empty());
  ASSERT_FALSE(reminder.empty());

  auto message = s_.post_json("/dev/owner/messages",
                              {{"customerId", customer}, {"providerId", kClinic1}, {"content", "Bé đỡ nhiều rồi ạ"}});
  ASSERT_EQ(message.status, 201u) << message.body;
  auto approval = s_.post_json("/dev/owner/reminders/approve", {{"providerId", kClinic1}, {"reminderId", reminder}});
  ASSERT_EQ(approval.status, 204u) << approval.body;

  // Newest first: the reminder was approved after the message was sent, so it takes index 0.
  auto list = ok("vet@demo.test", verb::get, kBase);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["type"], "REMINDER");
  EXPECT_EQ(list[0]["targetId"], reminder);
  EXPECT_EQ(list[1]["type"], "CHAT");
  EXPECT_EQ(list[1]["redirectLink"], "/messages?customerId=" + customer);
  EXPECT_NE(list[1]["content"].get<std::string>().find("Bé đỡ nhiều rồi ạ"), std::string::npos);
  // Both events came from a pet's owner, so no staff member is left out as their author and the
  // clinic's owner has two as well.
  EXPECT_EQ(unread("owner@demo.test"), 2);

  // Another clinic cannot approve it.
  EXPECT_EQ(s_.post_json("/dev/owner/reminders/approve", {{"providerId", kClinic2}, {"reminderId", reminder}}).status,
            404u);
}

TEST_F(NotificationsApi, StaffAreToldBeforeTheLiveEventGoesOut) {
  // A bell that reloads on the live event must find what the event announces.
  auto& context = s_.service().context();
  std::mutex mutex;
  std::vector<std::int64_t> unread_at_publish;
  // The original is copied first, since the wrapper forwards to it and the last line puts it back.
  auto publish = context.publish;
  context.publish = [&](std::string_view destination, std::string body) {
    // Presence changes and the bell's own topic are passed over, which leaves one event for the
    // booking and one for the message.
    if (!destination.starts_with("/topic/presence.") && !destination.starts_with("/topic/notifications-provider.")) {
      // The server may publish from a thread of its own while the test thread owns the vector.
      std::lock_guard lock(mutex);
      // Taken before the event is forwarded, so it shows what a client reloading on that event
      // would find.
      unread_at_publish.push_back(store::NotificationRepository(context.db).unread_count(kVetId, kClinic1));
    }
    publish(destination, std::move(body));
  };
  owner_books();
  auto message = s_.post_json("/dev/owner/messages", {{"customerId", app_customers(1).at(0)},
                                                      {"providerId", kClinic1},
                                                      {"content", "Bé ăn lại rồi"}});
  ASSERT_EQ(message.status, 201u) << message.body;
  std::lock_guard lock(mutex);
  // The booking's event must already see one unread notification and the message's event two.
  // Storing them after publishing would give 0 and 1.
  EXPECT_EQ(unread_at_publish, (std::vector<std::int64_t>{1, 2}));
  // The wrapper refers to the local mutex and vector, so it must not stay installed once they go
  // out of scope.
  context.publish = publish;
}

TEST_F(NotificationsApi, OpeningAConversationReadsItsMessageNotificationsForTheReaderOnly) {
  auto customers = app_customers(2);
  ASSERT_EQ(customers.size(), 2u);
  // Two messages from the first customer and one from the second, so the test can tell a
  // conversation's notifications from chat notifications in general.
  for (const auto& customer : {customers[0], customers[0], customers[1]}) {
    auto message = s_.post_json("/dev/owner/messages",
                                {{"customerId", customer}, {"providerId", kClinic1}, {"content", "Chào phòng khám"}});
    ASSERT_EQ(message.status, 201u) << message.body;
  }
  owner_books();
  EXPECT_EQ(unread("vet@demo.test"), 4);

  // Fetching the messages is itself what marks them read. Of four unread, the first customer's two
  // go; the second customer's message and the booking remain.
  ok("vet@demo.test", verb::get, "/api/v1/chat/conversations/" + customers[0] + "/messages");
  EXPECT_EQ(unread("vet@demo.test"), 2);
  for (const auto& n : ok("vet@demo.test", verb::get, kBase)) {
    // A chat notification targets the customer, not the single message, which is how one request
    // can cover both.
    bool of_the_opened = n["type"] == "CHAT" && n["targetId"] == customers[0];
    EXPECT_EQ(n["read"], of_the_opened) << n;
  }
  EXPECT_EQ(unread("owner@demo.test"), 4);
}

TEST_F(NotificationsApi, DeviceTokensAreKeptPerUserCappedAndMoveWithTheBrowser) {
  const std::string owner_id = seed::kDemoOwnerId;
  auto reg = [&](const std::string& who, const Json& body) {
    return send(who, verb::post, "/api/v1/device-tokens", body, "").status;
  };
  // Refused for an empty token, a token of 1001 characters and an unknown platform. The platform
  // missing from the second body is not the reason: registrations without one succeed further
  // down.
  for (const auto& [body, status] : std::vector<std::pair<Json, unsigned>>{
           {{{"token", ""}, {"platform", "WEB"}}, 400u},
           {{{"token", std::string(1001, 'x')}}, 400u},
           {{{"token", "t"}, {"platform", "FAX"}}, 400u},
       }) {
    EXPECT_EQ(reg("owner@demo.test", body), status) << body;
  }
  // The body is valid but no sign-in header goes with it, so the answer is 401 and not 400.
  EXPECT_EQ(http_request(s_.port(), verb::post, "/api/v1/device-tokens", R"({"token":"t"})",
                         {{"Content-Type", "application/json"}})
                .status,
            401u);

  // Goes two past the cap. Registering beyond it still answers 201, and the oldest tokens make
  // room.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(
        reg("owner@demo.test", {{"token", "browser-" + std::to_string(i)}, {"platform", "WEB"}}),
        201u);
  }
  auto kept = device_tokens(owner_id);
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(store::kDeviceTokensPerUser));
  // browser-2 to browser-11 makes ten tokens: browser-0 and browser-1 were pushed out.
  EXPECT_EQ(kept.front(), "browser-2");
  EXPECT_EQ(kept.back(), "browser-11");

  // The same browser signed in by someone else now belongs to them alone.
  EXPECT_EQ(reg("vet@demo.test", {{"token", "browser-11"}}), 201u);
  EXPECT_EQ(device_tokens(owner_id).size(), kept.size() - 1);

  // Unregistering someone else's token changes nothing.
  EXPECT_EQ(send("owner@demo.test", verb::post, "/api/v1/device-tokens/unregister",
                 {{"token", "browser-11"}}, "")
                .status,
            200u);
  // The request above answered 200 although the token was not the caller's, so the store has to
  // show that the vet still holds it.
  EXPECT_EQ(device_tokens(kVetId), std::vector<std::string>{"browser-11"});
  EXPECT_EQ(send("vet@demo.test", verb::post, "/api/v1/device-tokens/unregister",
                 {{"token", "browser-11"}}, "")
                .status,
            200u);
  // The owner already holds browser-3. Registering it again and then removing it once must leave
  // no second copy behind.
  EXPECT_EQ(reg("owner@demo.test", {{"token", "browser-3"}}), 201u);
  EXPECT_EQ(send("owner@demo.test", verb::post, "/api/v1/device-tokens/unregister",
                 {{"token", "browser-3"}}, "")
                .status,
            200u);
  kept = device_tokens(owner_id);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "browser-3"), 0);
  // Ten less browser-11, which moved to the vet, and browser-3, which was just removed: eight.
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(store::kDeviceTokensPerUser) - 2);
}

}  // namespace
}  // namespace ternova::service::testing
