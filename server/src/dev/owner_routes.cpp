#include "dev/owner_routes.h"

#include <ctime>

#include "api/appointment_rules.h"
#include "api/appointments.h"
#include "store/notifications.h"
#include "store/providers.h"
#include "store/time.h"

namespace ternova::service::dev {

using api::ApiError;
using api::Json;

namespace {

// "Lịch hẹn mới" for every member of the clinic, naming who booked which pet for when (the
// clinic's wall clock), leading to the booking.
void notify_booking(api::Context& c, const store::Appointment& booked, std::int64_t at) {
  std::time_t local = at + api::kClinicUtcOffsetSeconds;
  std::tm t{};
  gmtime_r(&local, &t);
  char when[32];
  std::strftime(when, sizeof when, "%H:%M %d/%m/%Y", &t);
  store::notify_clinic(c.db, booked.provider_id,
                       {"BOOKING", "Lịch hẹn mới",
                        booked.customer.full_name + " đặt lịch cho " + booked.pet.name + " lúc " + when + ".",
                        booked.id, std::nullopt});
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
    auto booked = api::book_appointment(*c, request, std::move(draft));
    notify_booking(*c, booked, request.at);
    return api::Response::json(api::appointment_json(*c, booked), 201);
  }, http::BodyRule::public_json());
}

}  // namespace ternova::service::dev
