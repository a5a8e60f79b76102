/*
 * Stores three care guides for one provider, credited to the same author. Two are composed by the
 * template code from a GuideChoice, and the third uses the hand-written Markdown held here. A
 * choice serves both as template input and as the species, age stage and category saved with the
 * guide, so text and labels agree. Each call creates its guides anew, and seed_demo calls it just
 * for a database that held no provider.
 */
#include "seed/care_guides.h"

#include "api/care_guide_templates.h"
#include "store/care_guides.h"

namespace ternova::service::seed {

namespace {

constexpr const char* kHandWritten = R"md(Chó con mới về nhà cần vài ngày để làm quen. Những tuần đầu tiên quyết định thói quen ăn, ngủ và đi vệ sinh của bé về sau.

## Chuẩn bị trước khi đón bé

- Một góc ngủ yên tĩnh, có nệm và khăn mang mùi của mẹ nếu có thể
- Bát ăn, bát nước riêng và thức ăn dành cho chó con
- Tấm lót vệ sinh đặt xa chỗ ăn và chỗ ngủ

## Tuần đầu tiên

1. Giữ nguyên loại thức ăn bé đang ăn, chia 4 bữa nhỏ mỗi ngày.
2. Đưa bé ra chỗ vệ sinh ngay sau khi ngủ dậy và sau mỗi bữa ăn.
3. Hạn chế khách đến chơi và chưa cho bé ra ngoài khi chưa tiêm đủ mũi.

> Hãy đặt lịch khám tổng quát và tiêm phòng mũi đầu tiên trong tuần đầu bé về nhà.
)md";

}  // namespace

void seed_care_guides(store::Database& db, const std::string& provider_id, const std::string& author_id) {
  store::CareGuideRepository guides(db);

  // Status is left unset, so this guide keeps the default of NewCareGuide, whereas the two below
  // are stored as PUBLISHED.
  store::NewCareGuide draft;
  api::GuideChoice senior_cats{"CAT", "SENIOR", "NUTRITION", ""};
  auto composed = api::compose_care_guide(senior_cats);
  draft.fields = {composed.title,        composed.summary,        composed.content,    senior_cats.species,
                  senior_cats.age_stage, senior_cats.category,    composed.read_minutes};
  draft.source = "AI";
  draft.created_by = author_id;
  guides.create(provider_id, draft);

  store::NewCareGuide daily;
  api::GuideChoice grooming{"DOG", "ALL", "GROOMING", ""};
  // This overwrites the first guide's text, so draft.fields has to be filled before this point and
  // daily.fields after it.
  composed = api::compose_care_guide(grooming);
  daily.fields = {composed.title,     composed.summary,  composed.content,     grooming.species,
                  grooming.age_stage, grooming.category, composed.read_minutes};
  daily.status = "PUBLISHED";
  daily.source = "AI_DAILY";
  daily.created_by = author_id;
  guides.create(provider_id, daily);

  store::NewCareGuide manual;
  // The same constant feeds the content and the reading time, so an edit to the article carries
  // over to its minutes.
  manual.fields = {"Đón chó con về nhà: 7 ngày đầu tiên",
                   "Chuẩn bị chỗ ở, lịch ăn và thói quen vệ sinh để chó con nhanh quen với gia đình mới.",
                   kHandWritten,
                   "DOG",
                   "YOUNG",
                   "GENERAL",
                   api::reading_minutes(kHandWritten)};
  manual.status = "PUBLISHED";
  manual.created_by = author_id;
  guides.create(provider_id, manual);
}

}  // namespace ternova::service::seed
