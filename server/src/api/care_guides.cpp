// Group `careGuide`: the clinic's care guides, their covers, publishing, and the writer's drafts
// and article of the day. Every member of the clinic may write and publish; every path acts on
// the caller's clinic.
#include "store/care_guides.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "api/body.h"
#include "api/care_guide_templates.h"
#include "api/clinic_rules.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// Text limits are compared with the UTF-8 length, not the byte count, so accented letters don't
// shorten what staff may write.
constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxSummary = 500;
constexpr std::size_t kMaxContent = 50'000;
constexpr std::size_t kMaxTopic = 300;
// A topic typed with many line breaks or blanks still fits once they are collapsed.
constexpr std::size_t kMaxTopicTyped = 2 * kMaxTopic;
constexpr std::size_t kMaxCoverRef = 300;
// The same range that reading_minutes clamps to, so a composed guide sent back by the editor
// passes the check.
constexpr std::int64_t kMinReadMinutes = 1;
constexpr std::int64_t kMaxReadMinutes = 30;
// Guides go out to owners in Vietnam, so "today" is the calendar day there.
constexpr std::int64_t kClinicUtcOffset = 7 * 3600;

const char* const kBase = "/api/v1/care-guides";
const char* const kNotFound = "Không tìm thấy bài cẩm nang.";
// Used both to accept a cover reference and to find abandoned covers, so it must match the paths
// that save_image_upload returns for "guides".
const char* const kCoverPrefix = "/files/guides/";
constexpr std::int64_t kAbandonedCoverSeconds = 24 * 3600;
const char* const kNoDailySource = "AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.";

Json guide_json(const Context& c, const store::CareGuide& g, bool with_content) {
  Json out{{"id", g.id},
           {"title", g.fields.title},
           {"summary", optional_json(g.fields.summary)},
           {"species", g.fields.species},
           {"ageStage", g.fields.age_stage},
           {"category", g.fields.category},
           {"readMinutes", g.fields.read_minutes},
           {"coverImageUrl", c.url(g.cover_image_url)},
           {"status", g.status},
           {"source", g.source},
           {"createdAt", g.created_at},
           {"updatedAt", g.updated_at},
           {"publishedAt", optional_json(g.published_at)}};
  // Without with_content the key is missing altogether, which keeps the list of guides small.
  if (with_content) out["content"] = optional_json(g.fields.content);
  return out;
}

// A code of one of the writer's lists; the list's first when absent.
template <std::size_t N>
std::string code_member(const Body& body, const char* key, const char* label,
                        const std::array<std::string_view, N>& known) {
  // Only an absent, null or blank value falls back to the first code; an unknown one is refused by
  // one_of.
  return body.member(key, label).one_of(known).value_or(std::string(known.front()));
}

std::optional<std::string> optional_text(std::string text) {
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

// One line, blanks collapsed: a topic is a hint for the writer, not a text of its own.
std::string topic_from(const Body& body) {
  auto member = body.member("topic", "Gợi ý cụ thể");
  std::string topic;
  // kTrimmed lets line breaks through, which the default kind would refuse. The loop then turns
  // each run of blanks into one space, so "tắm", two line breaks and "mèo" become "tắm mèo".
  for (char ch : member.text(kMaxTopicTyped, TextKind::kTrimmed).value_or("")) {
    bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
    if (blank) {
      if (!topic.empty() && topic.back() != ' ') topic += ' ';
    } else {
      topic += ch;
    }
  }
  // The real limit applies to the collapsed text: 400 typed characters pass if they collapse to
  // 300 or fewer.
  if (utf8_length(topic) > kMaxTopic) member.refuse("quá dài, tối đa " + std::to_string(kMaxTopic) + " ký tự");
  // Checked here because kTrimmed skips it; line breaks and tabs are already gone, so only other
  // control characters are refused.
  if (has_control_character(topic)) member.refuse("chứa ký tự không hợp lệ");
  return topic;
}

GuideChoice choice_from(const Body& body) {
  GuideChoice choice;
  choice.species = code_member(body, "species", "Loài", kGuideSpecies);
  choice.age_stage = code_member(body, "ageStage", "Độ tuổi", kGuideAgeStages);
  choice.category = code_member(body, "category", "Chủ đề", kGuideCategories);
  choice.topic = topic_from(body);
  return choice;
}

store::CareGuideFields fields_from(const Body& body) {
  store::CareGuideFields f;
  f.title = body.member("title", "Tiêu đề").required_text(kMaxTitle, "Vui lòng nhập tiêu đề");
  f.summary = body.member("summary", "Tóm tắt").text(kMaxSummary);
  // Kept as typed, because leading blanks carry meaning in markdown.
  f.content = body.member("content", "Nội dung").text(kMaxContent, TextKind::kAsTyped);
  f.species = code_member(body, "species", "Loài", kGuideSpecies);
  f.age_stage = code_member(body, "ageStage", "Độ tuổi", kGuideAgeStages);
  f.category = code_member(body, "category", "Chủ đề", kGuideCategories);
  // A reading time left out becomes 3; it is not worked out from the content here.
  f.read_minutes = body.member("readMinutes", "Phút đọc").integer(kMinReadMinutes, kMaxReadMinutes).value_or(3);
  return f;
}

// What the body asks of the cover: nothing (keep it), the empty text (remove it) or the
// reference of a cover this caller just uploaded.
std::optional<std::string> cover_request(const Body& body) {
  auto cover = body.member("coverImageRef", "Ảnh bìa");
  if (!cover.present()) return std::nullopt;
  // Null has already returned above as "keep". An empty or blank string makes text() return
  // nothing, and value_or turns that into the empty text, which means "remove".
  return cover.text(kMaxCoverRef).value_or("");
}

void check_new_cover(store::CareGuideRepository& guides, const std::string& ref, const std::string& user_id) {
  // The prefix is tested first, so a reference to another kind of upload is refused without asking
  // the store.
  if (ref.rfind(kCoverPrefix, 0) != 0 || !guides.cover_available(ref, user_id)) {
    throw ApiError(400, "Ảnh bìa không hợp lệ, vui lòng tải ảnh lên lại.");
  }
}

Response created(Context& c, const ClinicScope& scope, store::NewCareGuide guide) {
  store::CareGuideRepository guides(c.db);
  auto id = c.db.transaction([&] {
    if (guide.cover_image_url) check_new_cover(guides, *guide.cover_image_url, scope.user_id);
    return guides.create(scope.provider_id, guide);
  });
  // Read back from the store, so the answer shows the guide as it was saved.
  return Response::json(guide_json(c, *guides.find(scope.provider_id, id), true), 201);
}

// The calendar day in the clinic's time zone and its ISO weekday (Monday 1).
std::pair<std::string, int> clinic_today() {
  // The offset is added to the Unix time, and the sum is then formatted as if it were UTC. At
  // 20:00 UTC the clinic's clock shows 03:00, so the date is already the next day's.
  auto local = store::unix_now() + kClinicUtcOffset;
  // Whole days since 1970: day 0 gives (0 + 3) % 7 + 1 = 4, a Thursday, and day 4 gives 1, a
  // Monday.
  auto days = local / 86400;
  // 1 January 1970 was a Thursday.
  return {store::iso_from_unix(local).substr(0, 10), static_cast<int>((days + 3) % 7) + 1};
}

// Reads the plan file on each call, so an edited plan takes effect without a restart. No
// configured plan, no file that opens and no entry for today all answer 422; a malformed plan
// answers 500.
GuideChoice todays_choice(const Context& c) {
  if (!c.daily_guide_plan) throw ApiError(422, kNoDailySource);
  // A plan not written yet is a plan with no entry for today.
  std::ifstream in(*c.daily_guide_plan);
  if (!in) throw ApiError(422, kNoDailySource);
  std::ostringstream text;
  text << in.rdbuf();
  auto plan = Json::parse(text.str(), nullptr, false);
  auto [date, weekday] = clinic_today();
  try {
    // Thrown to reach the handler below, so broken JSON and a malformed entry share one log line
    // and one answer.
    if (plan.is_discarded()) throw std::invalid_argument("not readable as JSON");
    if (auto choice = planned_choice(plan, date, weekday)) return *choice;
  } catch (const std::invalid_argument& error) {
    std::cerr << "ternova-service: daily care-guide plan " << c.daily_guide_plan->string() << ": " << error.what()
              << '\n';
    throw ApiError(500, "Kế hoạch bài cẩm nang hằng ngày bị lỗi, vui lòng kiểm tra lại cấu hình.");
  }
  throw ApiError(422, kNoDailySource);
}

store::NewCareGuide written(const GuideChoice& choice, const std::string& status, const std::string& source,
                            const std::string& user_id) {
  auto composed = compose_care_guide(choice);
  store::NewCareGuide guide;
  // Filled by position, so the order must match the declaration of CareGuideFields; swapping two
  // neighbouring codes would still compile.
  guide.fields = {composed.title,     composed.summary,  composed.content,     choice.species,
                  choice.age_stage,   choice.category,   composed.read_minutes};
  guide.status = status;
  guide.source = source;
  guide.created_by = user_id;
  return guide;
}

}  // namespace

void register_care_guide_routes(http::Router& router, Context& context) {
  // The handlers capture this pointer, not a copy of the context, so the context must live as long
  // as the routes are served.
  Context* c = &context;
  const std::string base = kBase;

  router.add(Verb::get, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& g : store::CareGuideRepository(c->db).list(scope.provider_id)) {
      list.push_back(guide_json(*c, g, false));
    }
    return Response::json(list);
  });

  router.add(Verb::post, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    store::NewCareGuide guide;
    guide.fields = fields_from(body);
    // A new guide has no cover to keep or remove, so a missing reference and an empty one both
    // mean no cover.
    guide.cover_image_url = optional_text(cover_request(body).value_or(""));
    guide.created_by = scope.user_id;
    return created(*c, scope, std::move(guide));
  });

  router.add(Verb::post, base + "/generate", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return created(*c, scope, written(choice_from(Body::of(r)), "DRAFT", "AI", scope.user_id));
  });

  router.add(Verb::post, base + "/generate-daily", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // The choice comes from the plan alone, so the route takes no body, and the guide is stored as
    // published straight away.
    return created(*c, scope, written(todays_choice(*c), "PUBLISHED", "AI_DAILY", scope.user_id));
  }, http::BodyRule::none());

  router.add(Verb::post, base + "/upload-cover", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Covers of editors closed without saving would hold the uploader's quota for good; a day
    // leaves any editor still open time to save.
    auto day_ago = store::iso_from_unix(store::unix_now() - kAbandonedCoverSeconds);
    store::CareGuideRepository guides(c->db);
    for (const auto& abandoned : guides.abandoned_covers(kCoverPrefix, scope.user_id, day_ago)) {
      c->discard_upload(abandoned);
    }
    // Runs after the clean-up, so that abandoned covers no longer count against this upload. The
    // client later sends `fileRef` back as `coverImageRef` to attach the file to a guide.
    auto path = c->save_image_upload(r, "guides", scope.user_id);
    return Response::json({{"fileRef", path}, {"url", c->url(path)}}, 201);
  }, kImageUpload);

  router.add(Verb::get, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto guide = store::CareGuideRepository(c->db).find(scope.provider_id, r.param("id"));
    if (!guide) throw ApiError(404, kNotFound);
    return Response::json(guide_json(*c, *guide, true));
  });

  router.add(Verb::put, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    // The body is read in full before the transaction, so a bad field is refused before the guide
    // is looked up or changed.
    auto fields = fields_from(body);
    auto cover = cover_request(body);
    store::CareGuideRepository guides(c->db);
    auto replaced = c->db.transaction([&]() -> std::optional<std::string> {
      auto before = guides.find(scope.provider_id, r.param("id"));
      if (!before) throw ApiError(404, kNotFound);
      guides.update(scope.provider_id, r.param("id"), fields);
      // Sending back the current reference changes nothing and skips check_new_cover, which is
      // meant for fresh uploads. The empty text for a guide without a cover also ends here.
      if (!cover || *cover == before->cover_image_url.value_or("")) return std::nullopt;
      if (!cover->empty()) check_new_cover(guides, *cover, scope.user_id);
      guides.set_cover(scope.provider_id, r.param("id"), optional_text(*cover));
      return before->cover_image_url;
    });
    // The old file is dropped only after the transaction, so a failure inside it cannot leave the
    // guide pointing at a discarded file. `replaced` is empty when the cover was kept or there was
    // none.
    c->discard_upload(replaced);
    return Response::json(guide_json(*c, *guides.find(scope.provider_id, r.param("id")), true));
  });

  router.add(Verb::patch, base + "/{id}/publish", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto published_member = Body::of(r).member("published", "Xuất bản");
    auto published = published_member.boolean();
    // Tests the optional and not the flag, since false is a valid value; only absent or null is
    // refused here.
    if (!published) published_member.refuse("là bắt buộc (true hoặc false)");
    store::CareGuideRepository guides(c->db);
    if (!guides.set_published(scope.provider_id, r.param("id"), *published)) throw ApiError(404, kNotFound);
    return Response::json(guide_json(*c, *guides.find(scope.provider_id, r.param("id")), true));
  });

  router.add(Verb::delete_, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    store::CareGuideRepository guides(c->db);
    auto cover = c->db.transaction([&] {
      // Read before the removal, because the cover's reference can no longer be looked up once the
      // guide is gone.
      auto before = guides.find(scope.provider_id, r.param("id"));
      if (!before) throw ApiError(404, kNotFound);
      guides.remove(scope.provider_id, r.param("id"));
      return before->cover_image_url;
    });
    c->discard_upload(cover);
    return Response::no_content();
  });
}

}  // namespace ternova::service::api
