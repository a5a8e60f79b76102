// Care guides over HTTP against a real SQLite file: writing, listing, covers, publishing and
// deleting, the writer's drafts and the article of the day with and without a plan.
#include "store/care_guides.h"

#include <gtest/gtest.h>

#include <fstream>

#include "api/care_guide_templates.h"
#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Exercises care guides at two levels: direct calls to the article writer and the plan reader,
// then HTTP requests to a running service. The CareGuidesApi fixture signs in two members, and its
// helpers build on one another: send makes a request, ok checks the status and parses the answer,
// and listed searches the list that ok fetches. Cover tests upload a file first, save its
// reference into a guide, then request the file by path to see whether it still exists. The
// article-of-the-day test rewrites one plan file between requests to the same service.
const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kGuides = "/api/v1/care-guides";
// The explicit length of 16 keeps the NUL bytes, at which a plain C-string constructor would stop.
// The result is a PNG signature, the start of an IHDR chunk and 64 filler bytes: 80 bytes in all,
// enough to be accepted as a picture though it is not a complete one.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x02');

TEST(CareGuideWriter, ComposesForTheChosenSpeciesAgeAndCategory) {
  // The choice is given in the order species, age stage, category, topic. Text that must be absent
  // matters as much as text that must be present: it shows that advice for the other species is
  // left out and that no placeholder survives.
  struct Case {
    api::GuideChoice choice;
    std::string title;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  for (const auto& c : std::vector<Case>{
           {{"DOG", "YOUNG", "NUTRITION", ""},
            "Dinh dưỡng hợp lý cho chó con",
            {"sô-cô-la", "## Lưu ý cho chó con", "3–4 bữa nhỏ"},
            {"taurine", "Với mèo"}},
           {{"CAT", "SENIOR", "HEALTH", ""},
            "Giữ mèo lớn tuổi khoẻ mạnh mỗi ngày",
            {"giảm bạch cầu", "## Lưu ý cho mèo lớn tuổi", "mỗi 6 tháng"},
            {"phòng dại", "Với chó"}},
           {{"ALL", "ALL", "GROOMING", ""},
            "Vệ sinh và chăm sóc lông cho chó mèo",
            {"- Với chó: ", "- Với mèo: ", "## Theo từng độ tuổi"},
            {"{pet}"}},
           {{"ALL", "ADULT", "BEHAVIOR", "cắn *đồ* đạc <b>"},
            "Cắn *đồ* đạc <b>",
            {"tập trung vào: **cắn \\*đồ\\* đạc \\<b\\>**."},
            {"<b>"}},
       }) {
    auto guide = api::compose_care_guide(c.choice);
    EXPECT_EQ(guide.title, c.title);
    for (const auto& text : c.present) EXPECT_NE(guide.content.find(text), std::string::npos) << text;
    // In the last case the title keeps the typed topic as it is, while the Markdown content
    // escapes it. The escaped form has a backslash between b and the closing bracket, so a search
    // for the bare tag finds nothing.
    for (const auto& text : c.absent) EXPECT_EQ(guide.content.find(text), std::string::npos) << text;
    EXPECT_GE(guide.read_minutes, 1);
    EXPECT_LE(guide.read_minutes, 30);
  }
  EXPECT_EQ(api::reading_minutes(""), 1);
  std::string words;
  for (int i = 0; i < 401; ++i) words += "từ ";
  // At 200 words a minute, 401 words take 2.005 minutes, so the expected 3 fits rounding up.
  EXPECT_EQ(api::reading_minutes(words), 3);
  for (int i = 0; i < 10000; ++i) words += "từ ";
  // The loop adds to the earlier 401 words, giving 10401, and the result stops at the upper bound
  // of 30, the same maximum that a saved guide may carry.
  EXPECT_EQ(api::reading_minutes(words), 30);
}

TEST(CareGuideWriter, ReadsTodaysEntryOfThePlan) {
  auto plan = Json::parse(R"({
    "dates": {"2026-12-24": {"species": "CAT", "category": "GROOMING", "topic": "Noel"}},
    "weekdays": {"thu": {"species": "DOG", "ageStage": "SENIOR", "category": "HEALTH"}}
  })");
  // 24 December 2026 is a Thursday, so both entries of the plan match. The dated one wins, and the
  // age stage it leaves out becomes ALL.
  auto christmas_eve = api::planned_choice(plan, "2026-12-24", 4);
  ASSERT_TRUE(christmas_eve);
  EXPECT_EQ(christmas_eve->species, "CAT");
  EXPECT_EQ(christmas_eve->age_stage, "ALL");
  EXPECT_EQ(christmas_eve->topic, "Noel");
  // This is a Thursday too, but without a dated entry, so weekday number 4 falls back to "thu".
  auto thursday = api::planned_choice(plan, "2026-12-31", 4);
  ASSERT_TRUE(thursday);
  EXPECT_EQ(thursday->category, "HEALTH");
  // A day that matches neither a date nor a weekday gives an empty result and not an error. An
  // empty plan behaves the same way.
  EXPECT_FALSE(api::planned_choice(plan, "2026-12-30", 3));
  EXPECT_FALSE(api::planned_choice(Json::object(), "2026-12-30", 3));
  // A malformed plan must throw instead of looking like a day with nothing planned. The three
  // cases are an unknown species, an entry that is not an object and a plan that is not an object.
  EXPECT_THROW(api::planned_choice(Json::parse(R"({"weekdays": {"wed": {"species": "FISH"}}})"), "2026-12-30", 3),
               std::invalid_argument);
  EXPECT_THROW(api::planned_choice(Json::parse(R"({"weekdays": {"wed": "HEALTH"}})"), "2026-12-30", 3),
               std::invalid_argument);
  EXPECT_THROW(api::planned_choice(Json::array(), "2026-12-30", 3), std::invalid_argument);
}

class CareGuidesApi : public ::testing::Test {
 protected:
  // Only the path of the plan is configured here. The file itself is not written, so a test starts
  // without a plan until it creates one.
  CareGuidesApi() : s_(std::nullopt, [](ServiceConfig& c) { c.daily_guide_plan = c.data_dir / "plan.json"; }) {}
  void SetUp() override {
    owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    vet_ = s_.sign_in("vet@demo.test")["accessToken"].get<std::string>();
  }

  // A null body means a request with no body and no content type, which differs from passing an
  // empty JSON object. An empty token stands for the owner.
  HttpResult send(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& clinic = kClinic1, const std::string& token = "") {
    auto headers = bearer(token.empty() ? owner_ : token, clinic);
    if (body.is_null()) return http_request(s_.port(), method, target, "", headers);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s_.port(), method, target, body.dump(), headers);
  }
  // Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
  // A wrong status is recorded and the test goes on with whatever was answered. The answer is
  // parsed as JSON, so requests that end in 204 go through send instead.
  Json ok(verb method, const std::string& target, const Json& body = nullptr, unsigned status = 200) {
    auto answer = send(method, target, body);
    EXPECT_EQ(answer.status, status) << target << ": " << answer.body;
    return answer.json();
  }
  std::string upload_cover(const std::string& token = "") {
    auto headers = bearer(token.empty() ? owner_ : token, kClinic1);
    // The boundary named here must be the one given to multipart_body, or the server cannot split
    // the parts.
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=b0und");
    auto answer = http_request(s_.port(), verb::post, kGuides + "/upload-cover",
                               multipart_body("b0und", "cover.png", "image/png", kPng), headers);
    EXPECT_EQ(answer.status, 201u) << answer.body;
    auto json = answer.json();
    EXPECT_EQ(json["url"], s_.service().public_url() + json["fileRef"].get<std::string>());
    // Returns the path without the host. That form is what a guide's coverImageRef takes and what
    // served can request.
    return json["fileRef"];
  }
  // A complete body that passes validation, so a test can change one field and blame the outcome
  // on it. It has no coverImageRef, which in an update means that the cover stays.
  static Json guide(const std::string& title) {
    return {{"title", title},
            {"summary", "Tóm tắt"},
            {"content", "## Mở đầu\n\n- một\n- hai"},
            {"species", "DOG"},
            {"ageStage", "YOUNG"},
            {"category", "NUTRITION"},
            {"readMinutes", 4}};
  }
  // Returns a copy of the list entry, or JSON null when the guide is not listed, so callers can
  // test for absence with is_null.
  Json listed(const std::string& id) {
    for (const auto& g : ok(verb::get, kGuides)) {
      if (g["id"] == id) return g;
    }
    return nullptr;
  }
  // Asks without a token, so covers have to be readable by anyone who has the path.
  bool served(const std::string& file_ref) { return s_.get(file_ref).status == 200; }

  TestService s_;
  std::string owner_, vet_;
};

TEST_F(CareGuidesApi, WritesPublishesWithdrawsAndDeletesAGuide) {
  auto created = ok(verb::post, kGuides, guide("  Chó con ăn gì?  "), 201);
  const std::string id = created["id"];
  EXPECT_EQ(created["title"], "Chó con ăn gì?");
  EXPECT_EQ(created["status"], "DRAFT");
  EXPECT_EQ(created["source"], "MANUAL");
  EXPECT_TRUE(created["coverImageUrl"].is_null());

  auto in_list = listed(id);
  ASSERT_FALSE(in_list.is_null());
  // The list leaves out the article text; only the request for a single guide returns it.
  EXPECT_FALSE(in_list.contains("content"));
  EXPECT_EQ(ok(verb::get, kGuides)[0]["id"], id) << "newest first";
  auto full = ok(verb::get, kGuides + "/" + id);
  EXPECT_EQ(full["content"], "## Mở đầu\n\n- một\n- hai");
  EXPECT_EQ(full["readMinutes"], 4);

  auto changed = guide("Chó con ăn gì mỗi ngày");
  // An empty summary is stored as no summary and comes back as null.
  changed["summary"] = "";
  changed["category"] = "HEALTH";
  ok(verb::put, kGuides + "/" + id, changed);
  full = ok(verb::get, kGuides + "/" + id);
  EXPECT_EQ(full["title"], "Chó con ăn gì mỗi ngày");
  EXPECT_TRUE(full["summary"].is_null());
  EXPECT_EQ(full["category"], "HEALTH");

  // Another member of the clinic publishes; the other clinic sees nothing of it.
  EXPECT_EQ(send(verb::patch, kGuides + "/" + id + "/publish", {{"published", true}}, kClinic1, vet_).status, 200u);
  EXPECT_EQ(listed(id)["status"], "PUBLISHED");
  EXPECT_FALSE(listed(id)["publishedAt"].is_null());
  ok(verb::patch, kGuides + "/" + id + "/publish", {{"published", false}});
  EXPECT_EQ(listed(id)["status"], "DRAFT");
  // The other clinic gets 404, the same answer as for a guide that does not exist, for reading and
  // for deleting alike.
  EXPECT_EQ(send(verb::get, kGuides + "/" + id, nullptr, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::delete_, kGuides + "/" + id, nullptr, kClinic2).status, 404u);

  EXPECT_EQ(send(verb::delete_, kGuides + "/" + id).status, 204u);
  EXPECT_EQ(send(verb::get, kGuides + "/" + id).status, 404u);
  EXPECT_EQ(send(verb::put, kGuides + "/" + id, guide("x")).status, 404u);
  EXPECT_EQ(send(verb::patch, kGuides + "/" + id + "/publish", {{"published", true}}).status, 404u);
  EXPECT_TRUE(listed(id).is_null());
}

TEST_F(CareGuidesApi, RefusesFieldsOutsideTheirRules) {
  // The value is Json so that one table can hold texts, whole numbers, fractions and numbers
  // written as text. Messages are compared in full, so a change of wording in the service must be
  // repeated here.
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {"title", "   ", "Vui lòng nhập tiêu đề"},
           {"title", std::string(201, 'a'), "Tiêu đề quá dài, tối đa 200 ký tự (trường \"title\")."},
           {"title", "Dòng\x01", "Tiêu đề chứa ký tự không hợp lệ (trường \"title\")."},
           {"summary", std::string(501, 'a'), "Tóm tắt quá dài, tối đa 500 ký tự (trường \"summary\")."},
           {"content", std::string(50'001, 'a'), "Nội dung quá dài, tối đa 50000 ký tự (trường \"content\")."},
           {"species", "FISH", "Loài không hợp lệ (trường \"species\")."},
           {"ageStage", "BABY", "Độ tuổi không hợp lệ (trường \"ageStage\")."},
           {"category", "FOOD", "Chủ đề không hợp lệ (trường \"category\")."},
           {"readMinutes", 0, "Phút đọc phải là số nguyên từ 1 đến 30 (trường \"readMinutes\")."},
           {"readMinutes", 31, "Phút đọc phải là số nguyên từ 1 đến 30 (trường \"readMinutes\")."},
           {"readMinutes", 2.5, "Phút đọc phải là số nguyên từ 1 đến 30 (trường \"readMinutes\")."},
           {"readMinutes", "5", "Phút đọc phải là số nguyên từ 1 đến 30 (trường \"readMinutes\")."},
           {"coverImageRef", "https://example.com/x.png", "Ảnh bìa không hợp lệ, vui lòng tải ảnh lên lại."},
       }) {
    auto body = guide("Bài");
    body[c.field] = c.value;
    auto answer = send(verb::post, kGuides, body);
    EXPECT_EQ(answer.status, 400u) << c.field << ": " << answer.body;
    EXPECT_EQ(answer.json()["message"], c.message) << c.field;
  }
  // The limits are inclusive: 200 characters of title, 50000 of content and 30 minutes are
  // accepted, while the table above refuses 201, 50001 and 31.
  auto edge = guide(std::string(200, 'a'));
  edge["readMinutes"] = 30;
  edge["content"] = std::string(50'000, 'a');
  ok(verb::post, kGuides, edge, 201);
  // No guide has the id "x", yet the answer is 400 and not 404: the missing "published" field is
  // reported ahead of the unknown guide.
  EXPECT_EQ(send(verb::patch, kGuides + "/x/publish", Json::object()).status, 400u);
  EXPECT_EQ(send(verb::post, kGuides + "/generate", {{"topic", std::string(301, 'a')}}).status, 400u);
}

TEST_F(CareGuidesApi, KeepsReplacesAndRemovesTheCover) {
  auto first = upload_cover();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  ASSERT_EQ(first.rfind("/files/guides/", 0), 0u) << first;
  auto body = guide("Có ảnh bìa");
  body["coverImageRef"] = first;
  const std::string id = ok(verb::post, kGuides, body, 201)["id"];
  EXPECT_EQ(listed(id)["coverImageUrl"], s_.service().public_url() + first);

  // A save without a reference leaves the cover alone; a cover in use cannot go to a second guide.
  ok(verb::put, kGuides + "/" + id, guide("Vẫn ảnh cũ"));
  EXPECT_EQ(listed(id)["coverImageUrl"], s_.service().public_url() + first);
  EXPECT_EQ(send(verb::post, kGuides, body).status, 400u);

  // Another member's upload is theirs to use.
  auto vets = upload_cover(vet_);
  body["coverImageRef"] = vets;
  // The vet belongs to the same clinic, so membership alone does not entitle the owner to this
  // file; the uploader has to be the one who saves it.
  EXPECT_EQ(send(verb::put, kGuides + "/" + id, body).status, 400u);

  auto second = upload_cover();
  body["coverImageRef"] = second;
  ok(verb::put, kGuides + "/" + id, body);
  EXPECT_EQ(listed(id)["coverImageUrl"], s_.service().public_url() + second);
  EXPECT_FALSE(served(first)) << "the replaced cover is deleted";

  // An empty reference removes the cover, whereas leaving the field out keeps it. The file goes
  // together with the reference.
  body["coverImageRef"] = "";
  ok(verb::put, kGuides + "/" + id, body);
  EXPECT_TRUE(listed(id)["coverImageUrl"].is_null());
  EXPECT_FALSE(served(second));

  auto third = upload_cover();
  body["coverImageRef"] = third;
  ok(verb::put, kGuides + "/" + id, body);
  // Shows that the file exists just before the deletion, so the failed request afterwards can only
  // be due to the guide being deleted.
  EXPECT_TRUE(served(third));
  EXPECT_EQ(send(verb::delete_, kGuides + "/" + id).status, 204u);
  EXPECT_FALSE(served(third)) << "a deleted guide takes its cover along";
}

TEST_F(CareGuidesApi, ACoverLeftUnsavedForADayIsDiscardedAtTheUploadersNextUpload) {
  // Moves an upload into the past by rewriting its row in the service's own database, which avoids
  // waiting a day. The path column holds the same reference that the upload returned.
  auto age = [&](const std::string& path, std::int64_t hours) {
    s_.service().context().db.execute("UPDATE uploads SET created_at = ? WHERE path = ?",
                                      {store::iso_from_unix(store::unix_now() - hours * 3600), path});
  };
  auto used = upload_cover();
  auto body = guide("Có ảnh bìa");
  body["coverImageRef"] = used;
  ok(verb::post, kGuides, body, 201);
  auto abandoned = upload_cover();
  auto recent = upload_cover();
  auto colleagues = upload_cover(vet_);
  // All uploads are made before any is aged, because an upload is itself what triggers the
  // clean-up. The three at 25 hours are past the limit of a day, so the two that survive owe it to
  // being in use or to belonging to someone else; the one at 23 hours is still within it.
  for (const auto& path : {used, abandoned, colleagues}) age(path, 25);
  age(recent, 23);

  upload_cover();
  EXPECT_FALSE(served(abandoned));
  body["coverImageRef"] = abandoned;
  EXPECT_EQ(send(verb::post, kGuides, body).status, 400u) << "its quota and its use are gone with it";
  EXPECT_TRUE(served(used));
  EXPECT_TRUE(served(recent)) << "an editor may still be open";
  EXPECT_TRUE(served(colleagues)) << "only the uploader's own covers";
}

TEST_F(CareGuidesApi, TheWriterDraftsAndPublishesTheArticleOfTheDayOnlyFromAPlan) {
  auto draft = ok(verb::post, kGuides + "/generate",
                  {{"species", "CAT"}, {"ageStage", "YOUNG"}, {"category", "BEHAVIOR"}, {"topic", ""}}, 201);
  EXPECT_EQ(draft["status"], "DRAFT");
  EXPECT_EQ(draft["source"], "AI");
  EXPECT_EQ(draft["title"], "Hiểu hành vi của mèo con");
  EXPECT_NE(draft["content"].get<std::string>().find("## Lưu ý cho mèo con"), std::string::npos);
  EXPECT_EQ(ok(verb::get, kGuides + "/" + draft["id"].get<std::string>())["content"], draft["content"]);
  // The topic is trimmed, the line break with the space after it becomes one space, and the first
  // letter is capitalised.
  auto topic = ok(verb::post, kGuides + "/generate",
                  {{"species", "DOG"}, {"ageStage", "ALL"}, {"category", "GENERAL"}, {"topic", " tắm\n cho chó  "}}, 201);
  EXPECT_EQ(topic["title"], "Tắm cho chó");

  const std::string daily = kGuides + "/generate-daily";
  // The same path that the fixture's constructor configured. The service sees each new version of
  // the file without a restart.
  auto plan_file = s_.data_dir() / "plan.json";
  auto refused = send(verb::post, daily);
  EXPECT_EQ(refused.status, 422u) << "no plan file";
  EXPECT_EQ(refused.json()["message"], "AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.");

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next request. Opening it again truncates the file, so each plan replaces the previous one.
  std::ofstream(plan_file) << R"({"dates": {"2001-01-01": {"category": "HEALTH"}}})";
  EXPECT_EQ(send(verb::post, daily).status, 422u) << "nothing planned for today";

  // An unreadable plan is a server error, kept apart from the 422 that means there is nothing to
  // write today.
  std::ofstream(plan_file) << "{not json";
  EXPECT_EQ(send(verb::post, daily).status, 500u);

  // Gives every weekday the same entry so that the result does not depend on the day the test
  // runs.
  Json every_day;
  for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
    every_day["weekdays"][day] = {{"species", "DOG"}, {"ageStage", "SENIOR"}, {"category", "NUTRITION"}};
  }
  std::ofstream(plan_file) << every_day.dump();
  auto published = ok(verb::post, daily, nullptr, 201);
  EXPECT_EQ(published["status"], "PUBLISHED");
  EXPECT_EQ(published["source"], "AI_DAILY");
  EXPECT_EQ(published["title"], "Dinh dưỡng hợp lý cho chó lớn tuổi");
  EXPECT_EQ(listed(published["id"])["status"], "PUBLISHED");
}

// Uses a service of its own instead of the fixture, so no plan path is set. The refusal has the
// same status as a configured path with no file behind it.
TEST(CareGuidesWithoutAPlan, RefuseTheArticleOfTheDay) {
  TestService s;
  auto token = s.sign_in("owner@demo.test")["accessToken"].get<std::string>();
  auto answer = http_request(s.port(), verb::post, kGuides + "/generate-daily", "", bearer(token, kClinic1));
  EXPECT_EQ(answer.status, 422u);
  auto seeded = s.get(kGuides, bearer(token, kClinic1)).json();
  EXPECT_EQ(seeded.size(), 3u) << "the demo clinic's guides";
}

}  // namespace
}  // namespace ternova::service::testing
