// Conversations between the clinic and its app customers over HTTP, against a real SQLite file:
// unread counts and read marking, thread paging, the caps on what a message carries, what is
// published live, and redeeming a walk-in record's claim code through the owner's-app stand-in.
#include "store/chat.h"

#include <gtest/gtest.h>

#include <mutex>

#include "auth/crypto.h"
#include "seed/demo.h"
#include "store/customers.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Plays both sides of a conversation: the clinic through its signed-in API and the customer
// through the /dev/owner endpoints. A customer can chat only after claiming their record, so tests
// chain walk_in, claim_token and claim, usually through app_customer, before any message is sent.
// SetUp also puts a recorder in front of the service's publish function, which lets a test compare
// what went out live with what the HTTP calls returned. The expiry test alone goes past HTTP and
// calls the customer store directly with a later time.
const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kCustomers = "/api/v1/provider/customers";
const std::string kConversations = "/api/v1/chat/conversations";

// One address serves both directions: GET returns the thread and marks it read, POST sends a
// message from the clinic.
std::string thread_of(const std::string& customer_id) { return kConversations + "/" + customer_id + "/messages"; }

class ChatApi : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    auto& publish = s_.service().context().publish;
    // The original function is copied into the lambda before the assignment replaces it. Captured
    // by reference it would be the lambda itself, which would then call itself without end.
    publish = [this, forward = publish](std::string_view destination, std::string body) {
      {
        // The lock covers only the recording and is released before forwarding, so delivery never
        // runs while the mutex is held. The body is copied here because the forwarding call moves
        // it away.
        std::lock_guard lock(mutex_);
        published_.emplace_back(destination, body);
      }
      forward(destination, std::move(body));
    };
  }

  HttpResult get(const std::string& target, const std::string& clinic = kClinic1) {
    return s_.get(target, bearer(owner_, clinic));
  }
  HttpResult post(const std::string& target, const Json& body, const std::string& clinic = kClinic1) {
    return s_.post_json(target, body, bearer(owner_, clinic));
  }
  // Sends no token; the customer and the clinic are named in the body instead. The message is
  // copied first, so the caller's value stays unchanged.
  HttpResult owner_writes(const std::string& customer_id, const Json& message) {
    Json body = message;
    body["customerId"] = customer_id;
    body["providerId"] = kClinic1;
    return s_.post_json("/dev/owner/messages", body);
  }

  // A walk-in record of the first clinic, still unclaimed.
  std::string walk_in(const std::string& name, const std::string& phone) {
    // The email is built from the phone number, so customers with different phones also get
    // different addresses.
    auto created = post(kCustomers, {{"fullName", name}, {"phone", phone}, {"email", "quay." + phone + "@khach.demo.test"}});
    EXPECT_EQ(created.status, 201u) << created.body;
    return created.json()["id"].get<std::string>();
  }
  std::string claim_token(const std::string& customer_id) {
    return post(kCustomers + "/" + customer_id + "/claim-token", Json::object()).json()["token"].get<std::string>();
  }
  HttpResult claim(const std::string& token, const std::string& email) {
    return s_.post_json("/dev/owner/claim", {{"token", token}, {"email", email}});
  }
  // A customer with the owners' app: a walk-in who has claimed their record.
  std::string app_customer(const std::string& name, const std::string& phone) {
    // The claim replaces the counter's address with the "app." one. EXPECT is used because the
    // function returns a value, so a failed claim shows up here while the test continues.
    auto id = walk_in(name, phone);
    EXPECT_EQ(claim(claim_token(id), "app." + phone + "@khach.demo.test").status, 200u);
    return id;
  }
  // Looks in the list and not in the thread, because opening the thread would itself reset the
  // unread count that callers want to check. Returns JSON null when the customer has no
  // conversation.
  Json conversation(const std::string& customer_id) {
    for (const auto& c : get(kConversations).json()) {
      if (c["customerId"] == customer_id) return c;
    }
    return nullptr;
  }
  // Returns a copy made under the lock, so a caller can go through it while the service may still
  // be publishing.
  std::vector<std::pair<std::string, std::string>> published() {
    std::lock_guard lock(mutex_);
    return published_;
  }

  TestService s_;
  std::string owner_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> published_;
};

TEST_F(ChatApi, CustomerMessagesStayUnreadUntilTheThreadIsRead) {
  auto id = app_customer("Lê Chat Một", "0901000001");
  ASSERT_EQ(owner_writes(id, {{"content", "Chào phòng khám"}}).status, 201u);
  ASSERT_EQ(owner_writes(id, {{"content", "  Bé bị ho  "}}).status, 201u);
  auto picture = owner_writes(id, {{"imageUrl", "/login-pets.png"}});
  ASSERT_EQ(picture.status, 201u) << picture.body;
  EXPECT_EQ(picture.json()["messageType"], "IMAGE");
  EXPECT_TRUE(picture.json()["content"].is_null());

  auto list = get(kConversations).json();
  // Stops the test here if the list is empty, since the next lines read its first entry.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["customerId"], id) << "the latest conversation comes first";
  EXPECT_EQ(list[0]["unreadCount"], 3);
  // A picture has no text, so the summary shows a fixed label in its place.
  EXPECT_EQ(list[0]["lastMessage"], "[Hình ảnh]");
  EXPECT_EQ(list[0]["lastSenderType"], "CUSTOMER");
  EXPECT_EQ(list[0]["customerName"], "Lê Chat Một");

  // This request has a side effect the test relies on: fetching the thread takes the unread count
  // from 3 to 0. Messages come oldest first, whereas conversations come latest first.
  auto thread = get(thread_of(id)).json();
  ASSERT_EQ(thread.size(), 3u);
  EXPECT_EQ(thread[0]["content"], "Chào phòng khám");
  EXPECT_EQ(thread[1]["content"], "Bé bị ho") << "content is kept trimmed";
  EXPECT_EQ(thread[2]["imageUrl"], "/login-pets.png");
  EXPECT_EQ(conversation(id)["unreadCount"], 0);

  auto reply = post(thread_of(id), {{"content", "Anh/chị đưa bé qua nhé"}});
  ASSERT_EQ(reply.status, 201u) << reply.body;
  EXPECT_EQ(reply.json()["senderType"], "PROVIDER");
  auto summary = conversation(id);
  EXPECT_EQ(summary["lastMessage"], "Anh/chị đưa bé qua nhé");
  EXPECT_EQ(summary["lastSenderType"], "PROVIDER");
  EXPECT_EQ(summary["unreadCount"], 0) << "the clinic's own messages are never unread";

  // The other clinic hears nothing of it.
  for (const auto& other : get(kConversations, kClinic2).json()) EXPECT_NE(other["customerId"], id);
  // The customer does have a thread, but for a clinic they do not belong to the answer is 404, as
  // for an unknown customer.
  EXPECT_EQ(get(thread_of(id), kClinic2).status, 404u);
}

TEST_F(ChatApi, ThreadPagesCountBackFromTheNewestMessage) {
  auto id = app_customer("Lê Chat Hai", "0901000002");
  // Written within the same second, so only the order of storing tells them apart.
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(owner_writes(id, {{"content", "m" + std::to_string(i)}}).status, 201u);
  auto contents = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& m : get(thread_of(id) + query).json()) out.push_back(m["content"].get<std::string>());
    return out;
  };
  EXPECT_EQ(contents(""), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m7"}));
  // Pages are cut from the newest end, but each page reads oldest first. With size 3, page 0 holds
  // m5 to m7, page 1 skips those three and holds m2 to m4, and page 2 holds the one left, m1.
  EXPECT_EQ(contents("?size=3"), (std::vector<std::string>{"m5", "m6", "m7"}));
  EXPECT_EQ(contents("?page=1&size=3"), (std::vector<std::string>{"m2", "m3", "m4"}));
  EXPECT_EQ(contents("?page=2&size=3"), (std::vector<std::string>{"m1"}));
  // A page past the beginning of the thread is an empty list and not an error, unlike the
  // malformed values below, which get 400.
  EXPECT_TRUE(contents("?page=3&size=3").empty());
  for (const char* bad : {"?size=0", "?page=-1", "?page=x"}) EXPECT_EQ(get(thread_of(id) + bad).status, 400u) << bad;
}

TEST_F(ChatApi, RefusesWhatAMessageMayNotCarry) {
  auto id = app_customer("Lê Chat Ba", "0901000003");
  auto walk_in_id = walk_in("Lê Chưa App", "0901000004");
  const std::string longest(2000, 'a');
  std::string longest_vietnamese;
  // Each of these letters takes three bytes in UTF-8, so the text is 6000 bytes long but 2000
  // characters. A cap counted in bytes would refuse it.
  for (int i = 0; i < 2000; ++i) longest_vietnamese += "ệ";
  // Each case holds its request as a function, so nothing is sent until the loop below calls it.
  // The lambdas refer to the local variables, which outlive the loop.
  struct Case {
    const char* name;
    std::function<HttpResult()> send;
    unsigned status;
    const char* message_holds;
  };
  // An image address has to be a path on the site or start with https. Two leading slashes look
  // like a path, but a browser takes them as another host, so that form is refused. A customer
  // without the app gives 409 whichever side writes, while an unknown customer or another clinic's
  // gives 404.
  std::vector<Case> cases{
      {"longest text", [&] { return post(thread_of(id), {{"content", longest}}); }, 201, ""},
      {"text over the cap", [&] { return post(thread_of(id), {{"content", longest + "a"}}); }, 400, "content"},
      {"Vietnamese counted in characters", [&] { return post(thread_of(id), {{"content", longest_vietnamese}}); },
       201, ""},
      {"blank", [&] { return post(thread_of(id), {{"content", "   "}}); }, 400, "content"},
      {"not a text", [&] { return post(thread_of(id), {{"content", 5}}); }, 400, "content"},
      {"script address", [&] { return owner_writes(id, {{"imageUrl", "javascript:alert(1)"}}); }, 400, "imageUrl"},
      {"data address", [&] { return owner_writes(id, {{"imageUrl", "data:image/png;base64,AAAA"}}); }, 400,
       "imageUrl"},
      {"other host without https", [&] { return owner_writes(id, {{"imageUrl", "//evil.example/a.png"}}); }, 400,
       "imageUrl"},
      {"address over the cap", [&] { return owner_writes(id, {{"imageUrl", "/" + std::string(1000, 'a')}}); }, 400,
       "imageUrl"},
      {"https picture", [&] { return owner_writes(id, {{"imageUrl", "https://cdn.example/a.png"}}); }, 201, ""},
      {"unknown customer", [&] { return post(thread_of("no-such-customer"), {{"content", "x"}}); }, 404, ""},
      {"walk-in without the app", [&] { return post(thread_of(walk_in_id), {{"content", "x"}}); }, 409, "app"},
      {"walk-in writing", [&] { return owner_writes(walk_in_id, {{"content", "x"}}); }, 409, "app"},
      {"customer of another clinic", [&] { return post(thread_of(id), {{"content", "x"}}, kClinic2); }, 404, ""},
  };
  for (const auto& c : cases) {
    auto answer = c.send();
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    // Only refusals carry an error message; a 201 answers with the stored message instead.
    if (c.status >= 400) {
      EXPECT_NE(answer.json()["message"].get<std::string>().find(c.message_holds), std::string::npos) << c.name;
    }
  }
}

TEST_F(ChatApi, TheClinicSendsAPictureAsAnUploadedImage) {
  auto id = app_customer("Lê Chat Ảnh", "0901000008");
  // Name and declared type are the same for every upload, so differing results come from the bytes
  // or from the customer.
  auto upload = [&](const std::string& data, const std::string& customer_id) {
    auto headers = bearer(owner_, kClinic1);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=b0undary");
    return http_request(s_.port(), verb::post, kConversations + "/" + customer_id + "/images",
                        multipart_body("b0undary", "x.png", "image/png", data), headers);
  };
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x01');
  auto sent = upload(png, id);
  ASSERT_EQ(sent.status, 201u) << sent.body;
  auto url = sent.json()["imageUrl"].get<std::string>();
  ASSERT_EQ(url.rfind(s_.service().public_url() + "/files/chat/", 0), 0u) << url;
  // The message holds an absolute address, so the host part is cut off before the file is
  // requested. The comparison covers all 80 bytes, including the NULs.
  EXPECT_EQ(s_.get(url.substr(s_.service().public_url().size())).body, png);
  EXPECT_EQ(conversation(id)["lastMessage"], "[Hình ảnh]");
  // The upload is declared as image/png and named x.png, yet it is refused: the content decides,
  // not the label.
  EXPECT_EQ(upload("not a picture", id).status, 415u);
  EXPECT_EQ(upload(png, "no-such-customer").status, 404u);
}

TEST_F(ChatApi, MessagesAndPresenceArePublishedLive) {
  auto id = app_customer("Lê Chat Bốn", "0901000005");
  // The answers are kept because the live message must equal what the sender got back, with text
  // that looks like markup included.
  auto from_owner = owner_writes(id, {{"content", "<img src=x onerror=alert(1)>"}}).json();
  auto from_clinic = post(thread_of(id), {{"content", "Dạ"}}).json();
  ASSERT_EQ(s_.post_json("/dev/owner/presence", {{"customerId", id}, {"online", true}}).status, 204u);
  EXPECT_EQ(conversation(id)["customerOnline"], true);
  ASSERT_EQ(s_.post_json("/dev/owner/presence", {{"customerId", id}, {"online", false}}).status, 204u);
  EXPECT_EQ(conversation(id)["customerOnline"], false);
  // A missing "online" and an unknown customer are both refused, and neither may publish anything;
  // the exact count of five below would reveal it.
  EXPECT_EQ(s_.post_json("/dev/owner/presence", {{"customerId", id}}).status, 400u);
  EXPECT_EQ(s_.post_json("/dev/owner/presence", {{"customerId", "nobody"}, {"online", true}}).status, 404u);

  std::vector<std::pair<std::string, Json>> heard;
  // Bodies are parsed before they are compared, so spacing in the published text does not matter.
  for (const auto& [destination, body] : published()) heard.emplace_back(destination, Json::parse(body));
  const auto chat_topic = "/topic/chat-provider." + kClinic1, presence_topic = "/topic/presence." + id;
  // One notification, two chat messages and two presence changes. Recording began in SetUp, so
  // this also shows that creating and claiming the record published nothing. It has to stop the
  // test on failure because fixed positions are read next.
  ASSERT_EQ(heard.size(), 5u);
  // Only the owner's message is news for the clinic's staff, told before the message goes out
  // so that a bell reloading on it finds the notification.
  EXPECT_EQ(heard[0].first, "/topic/notifications-provider." + kClinic1);
  EXPECT_EQ(heard[0].second["type"], "CHAT");
  EXPECT_EQ(heard[1], std::make_pair(chat_topic, from_owner));
  EXPECT_EQ(heard[2], std::make_pair(chat_topic, from_clinic));
  EXPECT_EQ(heard[3], std::make_pair(presence_topic, Json{{"userId", id}, {"online", true}}));
  EXPECT_EQ(heard[4], std::make_pair(presence_topic, Json{{"userId", id}, {"online", false}}));
}

TEST_F(ChatApi, AClaimCodeHandsTheRecordOverOnceAndOnlyBeforeItExpires) {
  auto id = walk_in("Lê Nhận Hồ Sơ", "0901000006");
  auto token = claim_token(id);
  // The real code is used with a bad address first. The later claim with the same code succeeds,
  // so a refused attempt does not use it up.
  EXPECT_EQ(claim(token, "khong-phai-email").status, 400u);
  EXPECT_EQ(claim("", "a@khach.demo.test").status, 400u);
  EXPECT_EQ(claim("no-such-token", "a@khach.demo.test").status, 404u);

  auto claimed = claim(token, "nhan.hoso@khach.demo.test");
  ASSERT_EQ(claimed.status, 200u) << claimed.body;
  auto customer = get(kCustomers + "/" + id).json();
  EXPECT_EQ(customer["status"], "ACTIVE");
  // The address given with the claim replaces the one recorded at the counter.
  EXPECT_EQ(customer["email"], "nhan.hoso@khach.demo.test");

  // A used code gets 409 and an unknown one 404. The second attempt gives a different address so
  // that the check below can tell whether it overwrote the first.
  auto again = claim(token, "nguoi.khac@khach.demo.test");
  EXPECT_EQ(again.status, 409u);
  EXPECT_NE(again.json()["message"].get<std::string>().find("đã được sử dụng"), std::string::npos);
  EXPECT_EQ(get(kCustomers + "/" + id).json()["email"], "nhan.hoso@khach.demo.test");

  // A code shown and left unused past its time.
  auto late_id = walk_in("Lê Quá Hạn", "0901000007");
  auto late_token = claim_token(late_id);
  // Opens the service's database file a second time, because the HTTP call offers no way to choose
  // the time.
  store::Database db(s_.data_dir() / "ternova.db");
  // The store is given the SHA-256 of the code and not the code itself. Passing a time ten minutes
  // ahead stands in for waiting, so a code has to expire within about ten minutes of being issued
  // for this to hold.
  auto result = store::CustomerRepository(db).redeem_claim_token(crypto::sha256_hex(late_token), "x@khach.demo.test",
                                                                 store::unix_now() + 10 * 60);
  EXPECT_EQ(result.outcome, store::ClaimOutcome::kExpired);
  // An expired code leaves the record unclaimed.
  EXPECT_EQ(get(kCustomers + "/" + late_id).json()["status"], "UNCLAIMED");
}

}  // namespace
}  // namespace ternova::service::testing
