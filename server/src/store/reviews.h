// What pet owners say about a clinic: one rating per completed appointment, from the app.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// A review keeps its customer and pet by id so the list shows today's names and pictures; the
// appointment reviewed is unique, so an appointment is rated once.
inline constexpr const char* kReviewsSchema = R"sql(
CREATE TABLE reviews (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
  pet_id TEXT REFERENCES pets(id) ON DELETE SET NULL,
  appointment_id TEXT UNIQUE REFERENCES appointments(id) ON DELETE SET NULL,
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  comment TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX reviews_provider ON reviews (provider_id, created_at);
)sql";

struct Review {
  std::string id;
  std::int64_t rating = 0;
  std::optional<std::string> author_name, author_avatar_url, pet_name, comment;
  std::optional<std::string> appointment_id, appointment_at;
  std::string created_at;
};

struct NewReview {
  std::string appointment_id;
  std::int64_t rating = 0;
  std::optional<std::string> comment;
};

enum class ReviewOutcome { kCreated, kUnknownAppointment, kNotCompleted, kAlreadyReviewed };

class ReviewRepository {
 public:
  explicit ReviewRepository(Database& db) : db_(db) {}

  // The clinic's reviews, newest first.
  std::vector<Review> list(const std::string& provider_id);
  // Rates a completed appointment for its customer and pet; `id` receives the new review's id.
  ReviewOutcome create(const NewReview& review, const std::string& id, const std::string& created_at);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
