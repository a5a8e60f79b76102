/*
 * Lists a clinic's reviews and records new ones. Listing left-joins the customer, user, pet and
 * appointment around each review, so a review still appears, with those fields empty, when one of
 * those rows is gone. Recording runs its checks and its insert in one transaction and reports a
 * refusal as an outcome value.
 */
#include "store/reviews.h"

namespace ternova::service::store {

std::vector<Review> ReviewRepository::list(const std::string& provider_id) {
  std::vector<Review> out;
  db_.query(
      R"sql(
      SELECT r.id, r.rating, c.full_name, COALESCE(c.avatar_url, u.avatar_url), p.name, r.comment,
             r.appointment_id, COALESCE(a.confirmed_at, a.requested_at), r.created_at
      FROM reviews r
      LEFT JOIN customers c ON c.id = r.customer_id
      LEFT JOIN users u ON u.id = c.user_id
      LEFT JOIN pets p ON p.id = r.pet_id
      LEFT JOIN appointments a ON a.id = r.appointment_id
      WHERE r.provider_id = ?
      ORDER BY r.created_at DESC, r.id)sql",
      {provider_id}, [&](const Row& row) {
        out.push_back({row.text(0), row.integer(1), row.optional_text(2), row.optional_text(3), row.optional_text(4),
                       row.optional_text(5), row.optional_text(6), row.optional_text(7), row.text(8)});
      });
  return out;
}

ReviewOutcome ReviewRepository::create(const NewReview& review, const std::string& id, const std::string& created_at) {
  return db_.transaction([&] {
    // The first check that fails decides the outcome, before anything is written: no such
    // appointment, then not completed, then already reviewed.
    std::optional<std::string> status;
    db_.query("SELECT status FROM appointments WHERE id = ?", {review.appointment_id},
              [&](const Row& row) { status = row.text(0); });
    if (!status) return ReviewOutcome::kUnknownAppointment;
    if (*status != "COMPLETED") return ReviewOutcome::kNotCompleted;
    bool reviewed = false;
    db_.query("SELECT 1 FROM reviews WHERE appointment_id = ?", {review.appointment_id},
              [&](const Row&) { reviewed = true; });
    if (reviewed) return ReviewOutcome::kAlreadyReviewed;
    // Clinic, customer and pet are copied from the appointment row, so the caller supplies none of
    // them and a new review cannot disagree with its booking.
    db_.execute(
        R"sql(
        INSERT INTO reviews (id, provider_id, customer_id, pet_id, appointment_id, rating, comment, created_at)
        SELECT ?, provider_id, customer_id, pet_id, id, ?, ?, ? FROM appointments WHERE id = ?)sql",
        {id, review.rating, optional(review.comment), created_at, review.appointment_id});
    return ReviewOutcome::kCreated;
  });
}

}  // namespace ternova::service::store
