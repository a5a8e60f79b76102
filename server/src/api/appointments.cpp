// Group `appointments`: the clinic's appointment book. Every change runs in one transaction
// that re-reads the booking, so two desks acting at once cannot both move it, and is announced
// on /topic/appointments-provider.{clinic} once stored.
#include "api/appointments.h"

#include <cmath>
#include <set>

#include "api/appointment_rules.h"
#include "api/body.h"
#include "api/clinic_rules.h"
#include "api/export.h"
#include "api/paging.h"
#include "auth/crypto.h"
#include "auth/jwt.h"
#include "store/customers.h"
#include "store/inventory.h"
#include "store/providers.h"
#include "store/reminders.h"
#include "store/services.h"
#include "store/staff.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// The dashboard asks for up to 500 appointments of a period at once.
constexpr std::int64_t kMaxPageSize = 500;
// The dashboard's card shows the five most booked services.
constexpr std::int64_t kTopServices = 5;
constexpr std::size_t kMaxReasonCharacters = 500;
constexpr std::size_t kMaxIdCharacters = 64;
constexpr std::size_t kMaxUsedSupplies = 100;
constexpr std::size_t kMaxServices = 20;
constexpr std::size_t kMaxSearchCharacters = 100;
// Bounds a price adjustment in both directions: a surcharge is positive and a discount negative.
constexpr std::int64_t kMaxAdjustment = 1'000'000'000;

// The clinic id is part of the lookup, so a booking of another clinic gets the same 404 as one
// that does not exist. Inside a transaction the throw also abandons the change.
store::Appointment load(Context& c, const std::string& provider_id, const std::string& id) {
  auto appointment = store::AppointmentRepository(c.db).find(provider_id, id);
  if (!appointment) throw ApiError(404, "Không tìm thấy lịch hẹn.");
  return *appointment;
}

// Judges the status the booking has now, so callers run it before they assign the new one. A
// refusal becomes a 409 carrying the sentence from the rule table.
void require(std::string_view status, AppointmentAction action) {
  if (auto refusal = transition_refusal(status, action)) throw ApiError(409, *refusal);
}

// `at` is in Unix seconds. The past check allows five minutes of grace: a time 200 seconds ago
// passes it, one 400 seconds ago is refused. A weekday with no entry in the clinic's schedule is
// accepted.
void check_time(Context& c, const std::string& provider_id, std::int64_t at) {
  auto provider = store::ProviderRepository(c.db).find(provider_id);
  if (!provider) throw ApiError(404, "Không tìm thấy phòng khám.");
  if (auto problem = booking_time_problem(at, jwt::unix_now(), provider->working_hours)) {
    throw ApiError(400, *problem);
  }
}

// The booked services for `ids`, in that order. Services already on the booking keep the name
// and price they were booked at (and may since have been switched off); new ones must be on.
std::vector<store::BookedService> booked_services(Context& c, const std::string& provider_id,
                                                  const std::vector<std::string>& ids,
                                                  const std::vector<store::BookedService>& current) {
  std::vector<store::BookedService> out;
  store::ServiceRepository services(c.db);
  for (const auto& id : ids) {
    // A booked service without a provider_service_id equals no requested id, so it is not carried
    // over when a new list is sent.
    auto kept = std::find_if(current.begin(), current.end(),
                             [&](const store::BookedService& s) { return s.provider_service_id == id; });
    if (kept != current.end()) {
      out.push_back(*kept);
      continue;
    }
    auto configured = services.find_configuration(provider_id, id);
    // A service may be known and still have no settings at this clinic; that is refused like one
    // switched off.
    if (!configured || !configured->settings || !configured->settings->is_active) {
      throw ApiError(400, "Dịch vụ đã chọn không có hoặc đã ngừng hoạt động ở phòng khám (serviceIds).");
    }
    // The price comes from the clinic's own settings, the name and category from the service
    // entry. All are copied into the booking.
    out.push_back({id, configured->entry.name, configured->settings->price, configured->entry.category});
  }
  return out;
}

// Used to tell whether a list of services really changed: as sets, [A, B] and [B, A] are equal, so
// reordering alone counts as no change. Services without an id all share the empty key.
std::set<std::string> service_id_set(const std::vector<store::BookedService>& services) {
  std::set<std::string> ids;
  for (const auto& s : services) ids.insert(s.provider_service_id.value_or(""));
  return ids;
}

std::optional<std::string> iso(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return std::nullopt;
  return store::iso_from_unix(*seconds);
}

// Re-reads the booking inside one transaction, lets `change` check and alter it, stores it with
// a line in its change log, then publishes the stored booking.
template <typename Change>
store::Appointment change_appointment(Context& c, const ClinicScope& scope, const std::string& id,
                                      const char* action, const std::optional<std::string>& reason,
                                      Change&& change) {
  // The result of the lambda is the booking as stored. An exception from load or from `change`
  // skips everything after it, the publishing included.
  auto stored = c.db.transaction([&] {
    store::AppointmentRepository repo(c.db);
    auto appointment = load(c, scope.provider_id, id);
    // `change` works on the fresh copy and refuses by throwing, so nothing of its refused edits
    // reaches update.
    change(appointment);
    repo.update(appointment);
    // Logged after `change` has run, so the entry carries the new status, not the one the booking
    // had before.
    repo.log_change(appointment.id, scope.user_id, action, appointment.status, reason);
    // A completed visit (or its services changed afterwards) may fulfil the pet's reminders.
    if (appointment.status == kCompleted) {
      // Runs on each change that leaves the visit completed, not just on completion, and after
      // update, so the stored row already has the new status and services.
      store::ReminderRepository(c.db, kClinicUtcOffsetSeconds).settle_pet(appointment.pet.id);
    }
    // Read again so that callers and subscribers get what the store holds, not the copy altered
    // above.
    return load(c, scope.provider_id, id);
  });
  // Outside the transaction, so subscribers told of the change can already read it.
  publish_appointment_change(c, stored);
  return stored;
}

// A discount may take the bill down to nothing, never below it: a receipt, and the month's
// revenue it adds to, never go negative.
void check_bill(const store::Appointment& a) {
  // Only the booked services count here, not the supplies. With services of 300,000 a discount of
  // 300,000 gives 0 and passes; 300,001 gives -1 and is refused.
  std::int64_t services = 0;
  for (const auto& s : a.services) services += s.price;
  if (services + a.price_adjustment_amount.value_or(0) < 0) {
    throw ApiError(400, "Giảm giá (priceAdjustmentAmount) không được lớn hơn tổng tiền dịch vụ (" +
                            text::grouped_digits(services) + "đ).");
  }
}

// The supplies a completion used (`items`), each an inventory item and a quantity in
// thousandths of its unit.
std::vector<store::StockLine> used_supplies(const Body& body) {
  // A request without `items` gives an empty list, which completes the visit without touching the
  // stock.
  return body.member("items", "Vật tư đã dùng")
      .list(kMaxUsedSupplies,
            [](const Member& element) {
              auto line = element.required_object();
              auto quantity = line.member("quantity", "Số lượng");
              auto number = quantity.number(0, static_cast<double>(store::kMaxQuantityUnits), true);
              // Half a unit becomes 500 thousandths. A missing number and one that does not
              // convert both end up empty and share the refusal below.
              auto milli = number ? store::milli_from_number(*number) : std::nullopt;
              // The lines after this dereference `milli`, so they rely on refuse throwing and not
              // returning.
              if (!milli) quantity.refuse("phải lớn hơn 0, không quá " + text::grouped_digits(store::kMaxQuantityUnits) +
                                          ", tối đa 3 chữ số thập phân");
              return store::StockLine{line.member("inventoryItemId", "Vật tư").required_id(), *milli};
            })
      .value_or(std::vector<store::StockLine>{});
}

// Completion in the same transaction as the status change: the supplies used leave the stock
// with it or not at all, and a refusal (unknown item, hidden, not enough) leaves the booking as it was.
void complete(Context& c, const ClinicScope& scope, store::Appointment& appointment,
              const std::vector<store::StockLine>& lines) {
  // The bill is checked before any stock is taken, and status and completion time are set last,
  // once nothing can refuse any more. The services and the adjustment must therefore already be
  // final on `appointment` when this is called.
  check_bill(appointment);
  if (!lines.empty()) {
    auto refusal = store::InventoryRepository(c.db).use_for_appointment(scope.provider_id, appointment.id, lines,
                                                                       scope.user_id);
    if (refusal) {
      // An unknown item is a 404; the other refusals conflict with the state of the stock and give
      // a 409.
      throw ApiError(refusal->kind == store::StockRefusal::Kind::kUnknownItem ? 404 : 409, refusal->message);
    }
  }
  appointment.status = kCompleted;
  appointment.completed_at = store::iso_now();
}

std::optional<std::string> reason_member(const Body& body) {
  // The reason is passed on to the owner as typed.
  return body.member("reason", "Lý do").text(kMaxReasonCharacters, TextKind::kAsTyped);
}

std::optional<std::string> provider_note_member(const Body& body) {
  return body.member("providerNote", "Ghi chú của phòng khám").text(kMaxNoteCharacters, TextKind::kAsTyped);
}

// Shared by the list, the export and the service ranking, so the three read the same filters in
// the same way and refuse the same bad values.
store::AppointmentQuery list_query(const Request& r) {
  store::AppointmentQuery query;
  // A parameter that is missing and one sent empty both mean no filter.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = r.query.find(key);
    if (it == r.query.end() || it->second.empty()) return std::nullopt;
    if (utf8_length(it->second) > kMaxIdCharacters) {
      throw ApiError(400, std::string("Tham số \"") + key + "\" quá dài.");
    }
    return it->second;
  };
  // Parsed and written out again, so different spellings of one moment, such as different UTC
  // offsets, reach the store in a single form.
  auto instant = [&](const char* key) -> std::optional<std::string> {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto seconds = store::parse_iso_instant(*value);
    if (!seconds) throw ApiError(400, std::string("Tham số \"") + key + "\" phải là thời điểm ISO 8601.");
    return store::iso_from_unix(*seconds);
  };
  query.date_from = instant("dateFrom");
  query.date_to = instant("dateTo");
  query.status = text("status");
  // An unknown status is an error here; otherwise a typing mistake would look like a period
  // without appointments.
  if (query.status && !known_appointment_status(*query.status)) {
    throw ApiError(400, "Tham số \"status\" không phải trạng thái lịch hẹn.");
  }
  query.customer_id = text("customerId");
  query.pet_id = text("petId");
  query.medical_record_id = text("medicalRecordId");
  // Read apart from the other parameters because it has a longer limit, 100 characters against 64,
  // and is trimmed before it is measured.
  if (auto it = r.query.find("search"); it != r.query.end()) {
    query.search = trimmed(it->second);
    if (utf8_length(query.search) > kMaxSearchCharacters) throw ApiError(400, "Tham số \"search\" quá dài.");
  }
  std::tie(query.page, query.size) = paging(r, kMaxPageSize);
  return query;
}

// PATCH /appointments/{id}: any of status, services, times, clinic note and price adjustment.
// On a completed (paid) booking only the owner changes services, status, time or price, and
// gives a reason, since each of them changes what was charged or the month it counts in; any
// new non-zero adjustment needs a reason from anyone.
store::Appointment edit(Context& c, const ClinicScope& scope, const std::string& id, const Body& body) {
  // The whole body is read before the transaction begins, so a malformed field is refused without
  // touching the booking.
  auto status_member = body.member("status", "Trạng thái");
  auto status = status_member.text(kMaxIdLength);
  if (status && !known_appointment_status(*status)) status_member.refuse("không phải trạng thái lịch hẹn");
  std::optional<std::vector<std::string>> ids;
  // Leaving the list out keeps the booked services; sending an empty one is refused by
  // service_ids_member.
  if (body.has("serviceIds")) ids = service_ids_member(body);
  auto requested_at = body.member("requestedAt", "Giờ hẹn").instant();
  auto confirmed_at = body.member("confirmedAt", "Giờ hẹn đã xác nhận").instant();
  // Tells a note that was left out, which keeps the stored one, from a note that was sent, which
  // replaces it even when it comes out empty.
  bool note_given = body.has("providerNote");
  auto note = provider_note_member(body);
  auto reason = reason_member(body);
  auto adjustment = body.member("priceAdjustmentAmount", "Điều chỉnh giá").integer(-kMaxAdjustment, kMaxAdjustment);

  return change_appointment(c, scope, id, "UPDATE", reason, [&](store::Appointment& a) {
    // Lets every known status through except cancelled. The rules on paid bookings come further
    // down, since they depend on what actually changes.
    require(a.status, AppointmentAction::kEdit);
    bool status_changed = status && *status != a.status;
    auto services = ids ? booked_services(c, scope.provider_id, *ids, a.services) : a.services;
    // Compared before a.services is overwritten below; after the move there would be nothing left
    // to compare with.
    bool services_changed = service_id_set(services) != service_id_set(a.services);
    // A booking without an adjustment counts as 0, so sending 0 for it changes nothing and asks
    // for no reason.
    bool adjustment_changed = adjustment && *adjustment != a.price_adjustment_amount.value_or(0);
    // When both times are sent, the confirmed one decides whether the booking moves.
    auto new_time = confirmed_at ? confirmed_at : requested_at;
    auto current = store::parse_iso_instant(a.time());
    // The popups pick minutes: the seconds a stored time may carry do not make it another time.
    bool time_changed = new_time && (!current || *new_time / 60 != *current / 60);
    // The clinic's note is left out on purpose of this sum of changes: editing it on a paid
    // booking needs neither the owner nor a reason.
    bool paid_terms_changed = status_changed || services_changed || adjustment_changed || time_changed;
    bool owner = scope.staff_role == kOwnerRole;
    bool paid = a.status == kCompleted;
    if (paid && paid_terms_changed && !owner) {
      throw ApiError(403,
                     "Lịch hẹn đã hoàn tất (đã thu tiền) — chỉ chủ phòng khám (OWNER) mới được sửa dịch vụ/trạng "
                     "thái/thời gian/điều chỉnh giá.");
    }
    // On an unpaid booking, a surcharge of 50,000 needs a reason while new services or setting the
    // adjustment back to 0 do not. On a paid one, the owner needs a reason for each of these.
    bool needs_reason = (owner && paid && paid_terms_changed) || (adjustment_changed && *adjustment != 0);
    if (needs_reason && !reason) throw ApiError(400, "Vui lòng nhập lý do thay đổi");

    // An unchanged time is accepted even when it has passed; a moved booking must be bookable.
    // A paid visit's time records when it took place, which the owner may correct to any moment.
    if (time_changed && !paid) check_time(c, scope.provider_id, *new_time);
    // Written even when the minute is the same, so the stored seconds follow the request without
    // the booking counting as moved.
    if (requested_at) a.requested_at = *iso(requested_at);
    if (confirmed_at) a.confirmed_at = iso(confirmed_at);

    // Must come before check_bill and complete, which add up the prices now on the booking.
    a.services = std::move(services);
    if (note_given) a.provider_note = note;
    if (adjustment_changed) {
      // Zero clears the amount together with its reason, so no reason is left behind for an
      // adjustment that is gone.
      a.price_adjustment_amount = *adjustment == 0 ? std::nullopt : adjustment;
      a.price_adjustment_reason = *adjustment == 0 ? std::nullopt : reason;
    }
    // An edit that touches neither services nor adjustment skips the check, so a note can be
    // changed without judging the bill again.
    if (services_changed || adjustment_changed) check_bill(a);
    if (status_changed) {
      if (*status == kCompleted) {
        // Completing through this route records no supplies; those come in through "/complete".
        // The bill is checked again inside.
        complete(c, scope, a, {});
      } else {
        // A re-opened visit no longer holds its supplies; completing it again takes them anew.
        if (a.status == kCompleted) store::InventoryRepository(c.db).return_from_appointment(scope.provider_id, a.id);
        // Set after the stock is returned, because the test above reads the old status.
        a.status = *status;
        a.completed_at.reset();
      }
      // A confirmed booking needs a confirmed time; if none was sent or stored, the requested one
      // is taken.
      if (a.status == kConfirmed && !a.confirmed_at) a.confirmed_at = a.requested_at;
    }
  });
}

// The lines are what the visit charged: the booked services at their booked prices, the supplies
// used at their selling price (quantity × price; what the clinic does not sell is part of the
// service), and a surcharge or discount as a line of its own, so that the lines add up to the total.
Json receipt_json(Context& c, const store::Appointment& a) {
  // If the clinic is not found, its fields are null and the receipt is still issued.
  auto provider = store::ProviderRepository(c.db).find(a.provider_id);
  Json items = Json::array();
  std::int64_t total = 0;
  // Adds to the total and the list together, so the two cannot drift apart. An empty price means
  // supply_charge could not represent the figure; that and an overflowing total both give a 422.
  auto add_line = [&](const std::string& name, std::optional<std::int64_t> price) {
    if (!price || __builtin_add_overflow(total, *price, &total)) {
      throw ApiError(422, "Biên nhận có số tiền quá lớn, không thể lập.");
    }
    items.push_back({{"name", name}, {"price", *price}});
  };
  for (const auto& s : a.services) add_line(s.name, s.price);
  for (const auto& u : store::InventoryRepository(c.db).usages(a.provider_id, a.id)) {
    if (!u.selling_price) continue;
    // For 1.5 units at 25,001, supply_charge gets 1,500 thousandths: 25,001 for the whole unit
    // plus 12,500.5 rounded up to 12,501, so the line shows 37,502.
    add_line(u.item_name + " × " + store::vietnamese_quantity(u.quantity_milli) + " " + u.unit,
             supply_charge(u.quantity_milli, *u.selling_price));
  }
  // No line is written for a zero adjustment. A discount keeps its minus sign, so adding it lowers
  // the total.
  if (auto adjustment = a.price_adjustment_amount.value_or(0); adjustment != 0) {
    std::string name = adjustment > 0 ? "Phụ thu" : "Giảm giá";
    if (a.price_adjustment_reason) name += " — " + *a.price_adjustment_reason;
    add_line(name, adjustment);
  }
  return {{"appointmentId", a.id},
          {"visitDate", a.time()},
          {"clinicName", provider ? Json(provider->name) : Json(nullptr)},
          {"clinicAddress", provider ? optional_json(provider->address) : Json(nullptr)},
          {"clinicPhone", provider ? optional_json(provider->phone) : Json(nullptr)},
          {"clinicLogoUrl", provider ? c.url(provider->logo_url) : Json(nullptr)},
          {"customerName", a.customer.full_name},
          {"customerPhone", optional_json(a.customer.phone)},
          {"petName", a.pet.name},
          {"petSpecies", species_label(a.pet.species)},
          {"items", items},
          {"total", total}};
}

}  // namespace

std::vector<std::string> service_ids_member(const Body& body) {
  auto ids = body.member("serviceIds", "Dịch vụ").list(kMaxServices, [](const Member& id) { return id.required_id(); });
  // A missing list and an empty one get the same message.
  if (!ids || ids->empty()) throw ApiError(400, "Vui lòng chọn ít nhất một dịch vụ");
  // A service picked twice is booked once.
  std::vector<std::string> out;
  for (auto& id : *ids) {
    // The first occurrence keeps its place: [a, b, a] becomes [a, b]. The scan is quadratic, but
    // the list holds at most 20 ids.
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  }
  return out;
}

// The caller fills `draft` with status, times and notes; the id, clinic and services are set here.
// The pet, its owner and the time are checked in the same transaction as the insert, so what was
// checked still holds when the row is written.
store::Appointment book_appointment(Context& c, const BookingRequest& request, store::Appointment draft,
                                    const std::function<void(const store::Appointment&)>& announce) {
  auto stored = c.db.transaction([&] {
    auto pet = store::CustomerRepository(c.db).find_clinic_pet(request.provider_id, request.pet_id);
    if (!pet) throw ApiError(400, "Không tìm thấy thú cưng này ở phòng khám (petId).");
    if (pet->customer_id != request.customer_id) {
      throw ApiError(400, "Thú cưng không thuộc khách hàng đã chọn (customerId).");
    }
    check_time(c, request.provider_id, request.at);
    draft.id = crypto::random_uuid();
    draft.provider_id = request.provider_id;
    // With no current services to keep, each requested id must be active at the clinic and is
    // booked at today's price.
    draft.services = booked_services(c, request.provider_id, request.service_ids, {});
    store::AppointmentRepository repo(c.db);
    repo.create(draft, request.customer_id, request.pet_id);
    repo.log_change(draft.id, request.booked_by_user, "CREATE", draft.status, std::nullopt);
    // Read back for the customer and pet details, which the draft does not carry.
    auto booked = load(c, request.provider_id, draft.id);
    // Runs inside the transaction, so an exception from it abandons the booking as well. An empty
    // function is skipped, since calling one would throw.
    if (announce) announce(booked);
    return booked;
  });
  publish_appointment_change(c, stored);
  return stored;
}

// The one JSON form of a booking, used by the list, the single read and the replies to changes, so
// a new field appears in all of them. Stored file locations pass through c.url first.
Json appointment_json(Context& c, const store::Appointment& a) {
  Json services = Json::array();
  for (const auto& s : a.services) {
    services.push_back({{"id", optional_json(s.provider_service_id)},
                        {"name", s.name},
                        {"price", s.price},
                        {"category", optional_json(s.category)}});
  }
  Json attachments = Json::array();
  for (const auto& file : a.attachments) {
    attachments.push_back({{"id", file.id}, {"fileUrl", c.url(file.file_url)}, {"fileType", file.file_type}});
  }
  // `commitmentAccepted` is derived from the stored time of acceptance, so the two fields cannot
  // contradict each other. `service` is always null; the booked ones are in `services`.
  return {{"id", a.id},
          {"status", a.status},
          {"requestedAt", a.requested_at},
          {"confirmedAt", optional_json(a.confirmed_at)},
          {"pet",
           {{"id", a.pet.id}, {"name", a.pet.name}, {"species", a.pet.species}, {"avatarUrl", c.url(a.pet.avatar_url)}}},
          {"customer",
           {{"id", a.customer.id},
            {"fullName", a.customer.full_name},
            {"phone", optional_json(a.customer.phone)},
            {"email", optional_json(a.customer.email)},
            {"noShowCount", a.customer.no_show_count}}},
          {"services", std::move(services)},
          {"service", nullptr},
          {"customerNote", optional_json(a.customer_note)},
          {"providerNote", optional_json(a.provider_note)},
          {"priceAdjustmentAmount", optional_json(a.price_adjustment_amount)},
          {"priceAdjustmentReason", optional_json(a.price_adjustment_reason)},
          {"assignedStaffId", optional_json(a.assigned_staff_id)},
          {"recordRequested", a.record_requested},
          {"medicalRecordId", optional_json(a.medical_record_id)},
          {"attachments", std::move(attachments)},
          {"aiRiskLevel", optional_json(a.ai_risk_level)},
          {"aiSummary", optional_json(a.ai_summary)},
          {"commitmentAccepted", a.commitment_accepted_at.has_value()},
          {"commitmentAcceptedAt", optional_json(a.commitment_accepted_at)},
          {"completedAt", optional_json(a.completed_at)},
          {"createdAt", a.created_at},
          {"updatedAt", a.updated_at}};
}

// Carries just the id and the status, so a subscriber that needs more has to fetch the booking.
// The topic ends in the clinic's id, which keeps clinics apart.
void publish_appointment_change(Context& c, const store::Appointment& a) {
  c.publish("/topic/appointments-provider." + a.provider_id,
            Json{{"type", "APPOINTMENT_CHANGED"}, {"appointmentId", a.id}, {"status", a.status}}.dump());
}

void register_appointment_routes(http::Router& router, Context& context) {
  // The handlers run long after this function has returned, so they copy this pointer and do not
  // refer to the parameter. The context must outlive the router.
  Context* c = &context;
  const std::string base = "/api/v1/appointments";

  router.add(Verb::get, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto page = store::AppointmentRepository(c->db).list(scope.provider_id, list_query(r));
    return page_response(page, [c](const store::Appointment& a) { return appointment_json(*c, a); });
  });

  // Before "/{id}", which would take the name for an id.
  router.add(Verb::get, base + "/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Parsed before the sheet is built, so a bad filter is refused before any rows are written.
    auto query = list_query(r);
    // Holds the clinic id by value because the row writer below keeps its own copy of this lambda
    // and must not depend on the handler's locals.
    auto list = [c, clinic = scope.provider_id](const store::AppointmentQuery& q) {
      return store::AppointmentRepository(c->db).list(clinic, q);
    };
    ExportSheet sheet{"Lịch hẹn",
                      {{"Thời gian", CellKind::kDateTime},
                       {"Thú cưng"},
                       {"Khách hàng"},
                       {"Dịch vụ"},
                       {"Trạng thái"}},
                      [query, list](ExportRows& rows) {
                        each_listed(query, list, [&](const store::Appointment& a) {
                          std::string services;
                          for (const auto& s : a.services) services += (services.empty() ? "" : ", ") + s.name;
                          rows.add({a.time(), a.pet.name, a.customer.full_name, services,
                                    appointment_status_label(a.status)});
                        });
                      }};
    return export_response(r, {"lich-hen", listed_count(query, list), {std::move(sheet)}});
  });

  // Like "/export", registered before "/{id}" so that its name is not taken for an id.
  router.add(Verb::get, base + "/top-services", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto ranking = store::AppointmentRepository(c->db).rank_services(scope.provider_id, list_query(r), kTopServices);
    Json items = Json::array();
    // 1 booking of 8 is 12.5, plus 0.5 and rounded down gives 13. The division happens only inside
    // the loop, so a period without ranked services never divides by zero. The shares need not add
    // up to 100.
    for (const auto& s : ranking.top) {
      // As the screen rounds it: halves up.
      auto share = std::floor(static_cast<double>(s.bookings) / static_cast<double>(ranking.all_bookings) * 100 + 0.5);
      items.push_back({{"name", s.name},
                       {"category", s.category},
                       {"count", s.bookings},
                       {"share", static_cast<std::int64_t>(share)}});
    }
    return Response::json({{"items", std::move(items)}});
  });

  router.add(Verb::post, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    BookingRequest request;
    request.provider_id = scope.provider_id;
    request.customer_id = body.member("customerId", "Khách hàng").required_id();
    request.pet_id = body.member("petId", "Thú cưng").required_id();
    request.service_ids = service_ids_member(body);
    auto requested = body.member("requestedAt", "Giờ hẹn").instant();
    auto confirmed = body.member("confirmedAt", "Giờ hẹn đã xác nhận").instant();
    if (!requested && !confirmed) throw ApiError(400, "Vui lòng chọn ngày giờ hẹn (requestedAt).");
    // Either time is enough; the confirmed one wins when both are sent, and it is the one checked
    // against the opening hours.
    request.at = confirmed ? *confirmed : *requested;
    request.booked_by_user = scope.user_id;
    // Staff book what they have agreed with the caller or walk-in: it is confirmed at once.
    store::Appointment draft;
    draft.status = kConfirmed;
    // Keeps the time first asked for when it differs from the agreed one; if only a confirmed time
    // was sent, both fields hold that.
    draft.requested_at = store::iso_from_unix(requested ? *requested : request.at);
    draft.confirmed_at = store::iso_from_unix(request.at);
    draft.provider_note = provider_note_member(body);
    return Response::json(appointment_json(*c, book_appointment(*c, request, std::move(draft))), 201);
  });

  router.add(Verb::get, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(appointment_json(*c, load(*c, scope.provider_id, r.param("id"))));
  });

  router.add(Verb::get, base + "/{id}/receipt", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto appointment = load(*c, scope.provider_id, r.param("id"));
    // Before completion the services, price and supplies can still change, so there is nothing
    // final to put on a receipt.
    if (appointment.status != kCompleted) throw ApiError(409, "Chỉ xuất biên nhận cho lịch hẹn đã hoàn thành.");
    return Response::json(receipt_json(*c, appointment));
  });

  router.add(Verb::patch, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(appointment_json(*c, edit(*c, scope, r.param("id"), Body::of(r))));
  });

  router.add(Verb::patch, base + "/{id}/confirm", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // The body may be left out: the booking is then confirmed at the time it already has.
    auto confirmed_at = Body::optional_of(r).member("confirmedAt", "Giờ hẹn đã xác nhận").instant();
    auto stored = change_appointment(*c, scope, r.param("id"), "CONFIRM", std::nullopt, [&](store::Appointment& a) {
      require(a.status, AppointmentAction::kConfirm);
      // Confirming at another time than asked for reschedules, and that time must be bookable.
      if (confirmed_at && confirmed_at != store::parse_iso_instant(a.time())) {
        // Reached only for a different time. Confirming the stored one skips the check, so a
        // request can still be confirmed after its hour has passed.
        check_time(*c, scope.provider_id, *confirmed_at);
      }
      a.confirmed_at = confirmed_at ? iso(confirmed_at) : std::optional(a.time());
      a.status = kConfirmed;
    });
    return Response::json(appointment_json(*c, stored));
  });

  // Declining and cancelling differ only in these four values, so one handler serves both.
  struct ReasonedChange {
    const char* path;
    const char* action;
    AppointmentAction rule;
    const char* status;
  };
  for (auto change : {ReasonedChange{"/decline", "DECLINE", AppointmentAction::kDecline, kDeclined},
                      ReasonedChange{"/cancel", "CANCEL", AppointmentAction::kCancel, kCancelled}}) {
    // `change` is captured by value because the loop variable is gone by the time a request
    // arrives.
    router.add(Verb::patch, base + "/{id}" + change.path, [c, change](Request& r) {
      auto scope = c->require_clinic(r);
      // An empty reason is allowed.
      auto reason = reason_member(Body::optional_of(r));
      auto stored = change_appointment(*c, scope, r.param("id"), change.action, reason, [&](store::Appointment& a) {
        require(a.status, change.rule);
        a.status = change.status;
      });
      return Response::json(appointment_json(*c, stored));
    });
  }

  router.add(Verb::patch, base + "/{id}/no-show", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto stored = change_appointment(*c, scope, r.param("id"), "NO_SHOW", std::nullopt, [](store::Appointment& a) {
      // Allowed only from confirmed, so a request still pending cannot be marked as a no-show.
      require(a.status, AppointmentAction::kNoShow);
      a.status = kNoShow;
    });
    return Response::json(appointment_json(*c, stored));
  });

  router.add(Verb::patch, base + "/{id}/complete", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Read before the transaction, so a bad quantity is refused without opening one.
    auto items = used_supplies(Body::optional_of(r));
    auto stored = change_appointment(*c, scope, r.param("id"), "COMPLETE", std::nullopt, [&](store::Appointment& a) {
      // A second press of the button finds the booking already completed and gets a 409, so the
      // supplies are not taken twice.
      require(a.status, AppointmentAction::kComplete);
      complete(*c, scope, a, items);
    });
    return Response::json(appointment_json(*c, stored));
  });

  router.add(Verb::patch, base + "/{id}/assign-staff", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    auto staff_member = body.member("staffUserId", "Nhân viên phụ trách");
    // Null is a real value here: it removes the assigned person. A missing field is refused, so
    // that an empty request cannot clear the assignment by accident.
    if (!body.has("staffUserId")) staff_member.refuse("là bắt buộc (mã nhân viên hoặc null)");
    auto staff_user = staff_member.id();
    // Having a role in this clinic is the condition, so staff of another clinic cannot be
    // assigned.
    if (staff_user && !store::StaffRepository(c->db).role_in(scope.provider_id, *staff_user)) {
      throw ApiError(400, "Nhân viên này không thuộc phòng khám (staffUserId).");
    }
    // No status rule is applied: the assignment can change whatever state the booking is in.
    auto stored = change_appointment(*c, scope, r.param("id"), "ASSIGN_STAFF", std::nullopt,
                                     [&](store::Appointment& a) { a.assigned_staff_id = staff_user; });
    return Response::json(appointment_json(*c, stored));
  });
}

}  // namespace ternova::service::api
