#include "dev/owner_routes.h"

#include "api/appointment_rules.h"
#include "api/appointments.h"
#include "auth/crypto.h"
#include "store/providers.h"
#include "store/reviews.h"
#include "store/time.h"

namespace ternova::service::dev {

using api::ApiError;
using api::Json;

namespace {

constexpr std::size_t kMaxReviewComment = 2000;

// An owner's rating of a completed appointment, as the app sends it after the visit.
void register_review_route(http::Router& router, api::Context& context) {
  api::Context* c = &context;
  router.add(api::Verb::post, "/dev/owner/reviews", [c](api::Request& r) {
    auto body = r.json();
    store::NewReview review;
    review.appointment_id = api::required_id(body, "appointmentId");
    auto rating = body.find("rating");
    if (rating == body.end() || !rating->is_number_integer() || rating->get<std::int64_t>() < 1 ||
        rating->get<std::int64_t>() > 5) {
      throw ApiError(400, "Trường \"rating\" phải là số nguyên từ 1 đến 5.");
    }
    review.rating = rating->get<std::int64_t>();
    review.comment = api::capped_text(body, "comment", kMaxReviewComment);
    auto id = crypto::random_uuid();
    switch (store::ReviewRepository(c->db).create(review, id, store::iso_now())) {
      case store::ReviewOutcome::kUnknownAppointment:
        throw ApiError(404, "Không tìm thấy lịch hẹn (appointmentId).");
      case store::ReviewOutcome::kNotCompleted:
        throw ApiError(409, "Chỉ đánh giá được lịch hẹn đã hoàn thành.");
      case store::ReviewOutcome::kAlreadyReviewed:
        throw ApiError(409, "Lịch hẹn này đã được đánh giá.");
      case store::ReviewOutcome::kCreated:
        break;
    }
    return api::Response::json({{"id", id}, {"appointmentId", review.appointment_id}, {"rating", review.rating},
                                {"comment", api::optional_json(review.comment)}},
                               201);
  }, http::BodyRule::public_json());
}

}  // namespace

void register_owner_routes(http::Router& router, api::Context& context) {
  api::Context* c = &context;

  // An owner's booking request as the app sends it: it waits for the clinic as PENDING, with
  // the automatic risk level read from the owner's note. The app has signed the owner in; this
  // stand-in trusts the ids it is given, which is why it exists only in development.
  router.add(api::Verb::post, "/dev/owner/appointments", [c](api::Request& r) {
    auto body = r.json();
    api::BookingRequest request;
    request.provider_id = api::required_id(body, "providerId");
    if (!store::ProviderRepository(c->db).find(request.provider_id)) {
      throw ApiError(404, "Không tìm thấy phòng khám (providerId).");
    }
    request.customer_id = api::required_id(body, "customerId");
    request.pet_id = api::required_id(body, "petId");
    request.service_ids = api::service_ids_member(body);
    auto at = api::instant_member(body, "appointmentTime");
    if (!at) throw ApiError(400, "Vui lòng chọn ngày giờ hẹn (appointmentTime).");
    request.at = *at;

    store::Appointment draft;
    draft.status = api::kPending;
    draft.booked_by = "OWNER_APP";
    draft.requested_at = store::iso_from_unix(*at);
    draft.customer_note = api::capped_text(body, "note", api::kMaxNoteCharacters);
    draft.record_requested = http::bool_member(body, "recordRequested").value_or(false);
    if (http::bool_member(body, "commitmentAccepted").value_or(false)) draft.commitment_accepted_at = store::iso_now();
    auto risk = api::assess_owner_note(draft.customer_note);
    draft.ai_risk_level = risk.level;
    draft.ai_summary = risk.summary;
    return api::Response::json(api::appointment_json(*c, api::book_appointment(*c, request, std::move(draft))), 201);
  }, http::BodyRule::public_json());

  register_review_route(router, context);
}

}  // namespace ternova::service::dev
