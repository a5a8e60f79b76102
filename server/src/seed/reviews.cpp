/*
 * Rates some of the first demo clinic's completed visits by pairing them, oldest first, with a
 * fixed list of ratings, so the same appointments give the same reviews on each run.
 */
#include "seed/reviews.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "seed/demo.h"
#include "store/reviews.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

// comment is nullptr for a rating left without words, which is stored as an absent comment.
struct Said {
  int rating;
  const char* comment;
};

// Mostly pleased, with the odd complaint and a few ratings without words.
constexpr std::array kSaid{
    Said{5, "Bác sĩ khám kỹ, giải thích rõ ràng. Bé về nhà ăn ngon lại ngay."},
    Said{4, "Phòng khám sạch sẽ, nhân viên thân thiện, chỉ hơi phải chờ lâu."},
    Said{5, nullptr},
    Said{3, "Dịch vụ ổn nhưng giá hơi cao so với mặt bằng chung."},
    Said{5, "Cắt tỉa lông đẹp, bé rất thích. Sẽ quay lại!"},
    Said{2, "Đặt lịch rồi vẫn phải đợi gần một tiếng."},
    Said{4, nullptr},
    Said{5, "Cảm ơn bác sĩ đã theo dõi bé tận tình sau điều trị."},
};

std::string review_id(std::size_t n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "4e71e000-0000-4000-8000-%012zu", n);
  return buffer;
}

}  // namespace

void seed_reviews(store::Database& db, std::int64_t now) {
  std::vector<std::pair<std::string, std::string>> completed;  // id, time
  // The id breaks ties between visits at the same time, which keeps the pairing with kSaid stable.
  db.query("SELECT id, COALESCE(confirmed_at, requested_at) FROM appointments WHERE provider_id = ? "
           "AND status = 'COMPLETED' ORDER BY COALESCE(confirmed_at, requested_at), id",
           {kFirstClinicId}, [&](const store::Row& row) { completed.emplace_back(row.text(0), row.text(1)); });
  store::ReviewRepository reviews(db);
  // Every other completed visit is rated, a few hours after it.
  for (std::size_t i = 0, n = 0; i < completed.size() && n < kSaid.size(); i += 2, ++n) {
    // i moves two visits for each step of n, so ratings 0, 1, 2 go to visits 0, 2, 4. The loop
    // ends when either list runs out, at eight reviews at the latest.
    const auto& said = kSaid[n];
    // Capped so that no review is dated in the future: a visit two hours ago would give now + 3
    // hours and is stored as now. A time that cannot be parsed also ends up as now.
    auto written = std::min(now, store::parse_iso_instant(completed[i].second).value_or(now) + 5 * 3600);
    store::NewReview review{completed[i].first, said.rating,
                            said.comment ? std::optional<std::string>(said.comment) : std::nullopt};
    reviews.create(review, review_id(n), store::iso_from_unix(written));
  }
}

}  // namespace ternova::service::seed
