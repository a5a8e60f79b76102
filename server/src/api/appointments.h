// What the appointment routes share with the owner's-app stand-in (src/dev/): reading booking
// bodies, storing a new booking and announcing changes on the clinic's live topic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/body.h"
#include "api/context.h"
#include "store/appointments.h"

namespace ternova::service::api {

inline constexpr std::size_t kMaxNoteCharacters = 1000;

struct BookingRequest {
  std::string provider_id;
  std::string customer_id;
  std::string pet_id;
  std::vector<std::string> service_ids;  // the clinic's providerServiceIds
  std::int64_t at = 0;                   // Unix seconds
  std::optional<std::string> booked_by_user;  // the staff member; none for the owners' app
};
// The request's `serviceIds`, checked for shape (a list of one to twenty ids).
std::vector<std::string> service_ids_member(const Body& body);

// Checks that pet, owner and services belong to the clinic and that the clinic takes the time,
// stores `draft` (status, notes, risk and the like) with them, publishes the change and returns
// the stored booking. Failures answer 400 with the reason. `announce` runs in the booking's
// transaction, before the change is published: staff notifications written there are found by
// whoever reloads on the live event.
store::Appointment book_appointment(Context& context, const BookingRequest& request, store::Appointment draft,
                                    const std::function<void(const store::Appointment&)>& announce = {});

Json appointment_json(Context& context, const store::Appointment& appointment);
// Tells the clinic's screens that its appointments changed.
void publish_appointment_change(Context& context, const store::Appointment& appointment);

}  // namespace ternova::service::api
