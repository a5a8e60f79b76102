/*
 * Serves the HTTP endpoints through which an owner books, chats, reports presence, claims a
 * record, approves a reminder, reviews a visit and reads received pushes. The POST handlers read
 * members from the JSON body, fill a store or api value and pass it to a repository or api helper,
 * while the inbox reads a query parameter instead. A refusal leaves the handler as an ApiError
 * carrying a status and Vietnamese text, so the success response at the end is built only once the
 * work is done. Handlers share nothing but the captured Context pointer and build their
 * repositories from its db on each request.
 */
#include "dev/owner_routes.h"

#include <ctime>

#include "api/appointment_rules.h"
#include "api/appointments.h"
#include "api/chat.h"
#include "api/clinic_rules.h"
#include "api/notifications.h"
#include "auth/crypto.h"
#include "store/customers.h"
#include "store/notifications.h"
#include "store/owner_inbox.h"
#include "store/providers.h"
#include "store/reminders.h"
#include "store/reviews.h"
#include "store/time.h"

namespace ternova::service::dev {

using api::ApiError;
using api::Json;

namespace {

// "Lịch hẹn mới" for every member of the clinic, naming who booked which pet for when (the
// clinic's wall clock), leading to the booking.
void notify_booking(api::Context& c, const store::Appointment& booked, std::int64_t at) {
  // Adding the clinic's offset first lets gmtime_r, which applies no zone of its own, yield the
  // clinic's wall clock whatever zone the server runs in. With an offset of 25200 seconds, for
  // instance, instant 0 would print as 07:00 01/01/1970.
  std::time_t local = at + api::kClinicUtcOffsetSeconds;
  std::tm t{};
  gmtime_r(&local, &t);
  // The pattern below fills 16 characters plus the terminator for a four-digit year, so 32 leaves
  // room; a longer pattern needs this size checked again.
  char when[32];
  std::strftime(when, sizeof when, "%H:%M %d/%m/%Y", &t);
  api::notify_clinic(c, booked.provider_id,
                     {"BOOKING", "Lịch hẹn mới",
                      booked.customer.full_name + " đặt lịch cho " + booked.pet.name + " lúc " + when + ".",
                      booked.id, std::nullopt});
}

// The claim route applies this limit to the email as well as the token, so changing it moves both.
constexpr std::size_t kMaxClaimTokenLength = 200;

// A message the owner writes in the app's chat with the clinic that holds their record.
void add_owner_message_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::post, "/dev/owner/messages", [c](api::Request& r) {
    auto body = api::Body::of(r);
    store::ChatMessage message;
    message.provider_id = body.member("providerId", "Phòng khám").required_id();
    message.customer_id = body.member("customerId", "Khách hàng").required_id();
    // The lookup takes both ids, so a customer must be found under this very clinic before the
    // message text is read; an unknown pair is answered with 404 even when the content is also
    // bad.
    auto customer = store::CustomerRepository(c->db).find(message.provider_id, message.customer_id);
    if (!customer) throw ApiError(404, "Không tìm thấy khách hàng của phòng khám (customerId).");
    if (customer->status == "UNCLAIMED") {
      throw ApiError(409, "Hồ sơ khách hàng chưa được nhận về app nên chưa nhắn tin được.");
    }
    message.sender_type = store::kCustomerSender;
    message.content = api::message_content(body);
    message.image_url = api::message_image_url(body);
    // The message is moved away here, so the reply is built from what post_chat_message returns,
    // not from the local variable.
    return api::Response::json(api::chat_message_json(*c, api::post_chat_message(*c, std::move(message))), 201);
  }, http::BodyRule::public_json());
}

// The app opening or closing on the owner's phone.
void add_owner_presence_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::post, "/dev/owner/presence", [c](api::Request& r) {
    auto body = api::Body::of(r);
    auto customer_id = body.member("customerId", "Khách hàng").required_id();
    auto online_member = body.member("online", "Trực tuyến");
    auto online = online_member.boolean();
    // This tests whether a value was sent, not what it is: false is a valid answer meaning the app
    // closed, and only a missing one is refused. The dereference further down relies on refuse()
    // not returning.
    if (!online) online_member.refuse("là bắt buộc (true hoặc false)");
    // The clinic itself is not used; the lookup only proves that the customer exists before any
    // presence is published.
    if (!store::CustomerRepository(c->db).clinic_of(customer_id)) {
      throw ApiError(404, "Không tìm thấy khách hàng (customerId).");
    }
    api::publish_presence(*c, customer_id, *online);
    return api::Response::no_content();
  }, http::BodyRule::public_json());
}

// The signed-in app scanning the claim QR a clinic shows: the walk-in record passes to the
// account under `email`.
void add_owner_claim_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::post, "/dev/owner/claim", [c](api::Request& r) {
    auto body = api::Body::of(r);
    auto token = body.member("token", "Mã nhận hồ sơ").required_text(kMaxClaimTokenLength);
    auto email_member = body.member("email", "Email");
    // A missing email becomes an empty string, so it goes through the same validity check as a
    // malformed one.
    auto email = email_member.text(kMaxClaimTokenLength).value_or("");
    if (!api::valid_email(email)) email_member.refuse("không hợp lệ");
    // The repository is given the SHA-256 hex digest, not the token itself, so whatever creates
    // claim tokens must store the same digest form or no scan will match. The current time goes in
    // as well, letting the repository tell an expired token from a usable one.
    auto result = store::CustomerRepository(c->db).redeem_claim_token(crypto::sha256_hex(token), email,
                                                                       store::unix_now());
    // Each failed outcome gets its own status so the app can tell them apart: 404 unknown, 410
    // expired, 409 already used. There is no default case, so a new outcome would fall through to
    // the success reply unless it is handled here.
    switch (result.outcome) {
      case store::ClaimOutcome::kUnknownToken:
        throw ApiError(404, "Mã nhận hồ sơ không hợp lệ.");
      case store::ClaimOutcome::kExpired:
        throw ApiError(410, "Mã nhận hồ sơ đã hết hạn. Vui lòng nhờ phòng khám tạo mã mới.");
      case store::ClaimOutcome::kAlreadyClaimed:
        throw ApiError(409, "Mã nhận hồ sơ đã được sử dụng.");
      case store::ClaimOutcome::kClaimed:
        break;
    }
    return api::Response::json({{"customerId", result.customer_id}, {"status", "ACTIVE"}, {"email", email}});
  }, http::BodyRule::public_json());
}

// The owner confirming a reminder in the app; the clinic's staff hear of it.
void add_owner_reminder_approval_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::post, "/dev/owner/reminders/approve", [c](api::Request& r) {
    auto body = api::Body::of(r);
    auto provider_id = body.member("providerId", "Phòng khám").required_id();
    auto reminder_id = body.member("reminderId", "Nhắc lịch").required_id();
    store::ReminderRepository reminders(c->db, api::kClinicUtcOffsetSeconds);
    // A returned refusal carries its own status and message, which are passed on unchanged. An
    // empty result means the approval went through, so the clinic is notified only past this line.
    if (auto refusal = reminders.approve(provider_id, reminder_id)) throw ApiError(refusal->status, refusal->message);
    // Read after the approval because the notification text needs the customer's name, the pet's
    // name and the reminder type, none of which the request carries.
    auto reminder = reminders.find(provider_id, reminder_id);
    api::notify_clinic(*c, provider_id,
                       {"REMINDER", "Chủ nuôi đã duyệt nhắc lịch",
                        reminder->customer_name + " đã duyệt nhắc lịch " + store::reminder_type_label(reminder->type) +
                            " cho " + reminder->pet_name + ".",
                        reminder_id, std::nullopt});
    return api::Response::no_content();
  }, http::BodyRule::public_json());
}

constexpr std::size_t kMaxReviewComment = 2000;

// An owner's rating of a completed appointment, as the app sends it after the visit.
void add_owner_review_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::post, "/dev/owner/reviews", [c](api::Request& r) {
    auto body = api::Body::of(r);
    store::NewReview review;
    review.appointment_id = body.member("appointmentId", "Lịch hẹn").required_id();
    auto rating = body.member("rating", "Số sao");
    auto stars = rating.integer(1, 5);
    // integer(1, 5) takes the allowed star range, and an empty result means no rating was sent.
    // refuse() must not return, since the next line dereferences the value.
    if (!stars) rating.refuse("là bắt buộc");
    review.rating = *stars;
    review.comment = body.member("comment", "Nhận xét").text(kMaxReviewComment, api::TextKind::kAsTyped);
    // The id is generated here rather than by the store, so the reply can include it without
    // reading the review back.
    auto id = crypto::random_uuid();
    // Only kCreated leaves the switch normally; the other outcomes throw, so the 201 reply always
    // describes a stored review.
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

// What the customer's app received, newest first: the pushes of reminders.
void add_owner_inbox_route(http::Router& router, api::Context* c) {
  router.add(api::Verb::get, "/dev/owner/inbox", [c](api::Request& r) {
    auto it = r.query.find("customerId");
    // A parameter that is absent and one sent empty, as in "?customerId=", get the same 400.
    if (it == r.query.end() || it->second.empty()) throw ApiError(400, "Tham số \"customerId\" là bắt buộc.");
    // size() counts bytes, not characters. The check comes before the database lookup, so an
    // overlong id never reaches it.
    if (it->second.size() > api::kMaxSearchLength) throw ApiError(400, "Tham số \"customerId\" quá dài.");
    if (!store::CustomerRepository(c->db).clinic_of(it->second)) {
      throw ApiError(404, "Không tìm thấy khách hàng (customerId).");
    }
    // Starting from an explicit array makes an empty inbox serialize as [] instead of null.
    Json list = Json::array();
    for (const auto& m : store::OwnerInboxRepository(c->db).list(it->second)) {
      list.push_back({{"type", m.type}, {"title", m.title}, {"body", m.body},
                      {"reminderId", api::optional_json(m.reminder_id)}, {"receivedAt", m.received_at}});
    }
    return api::Response::json(list);
  }, http::BodyRule{http::BodyKind::none, 0, true});
}

}  // namespace

// Registers the owner endpoints, the booking one inline and the others through the helpers above.
// The handlers keep a pointer to the context, so it must outlive the router's use of them.
void register_owner_routes(http::Router& router, api::Context& context) {
  api::Context* c = &context;
  add_owner_message_route(router, c);
  add_owner_presence_route(router, c);
  add_owner_claim_route(router, c);
  add_owner_reminder_approval_route(router, c);
  add_owner_review_route(router, c);
  add_owner_inbox_route(router, c);

  // An owner's booking request as the app sends it: it waits for the clinic as PENDING, with
  // the automatic risk level read from the owner's note. The app has signed the owner in; this
  // stand-in trusts the ids it is given, which is why it exists only in development.
  router.add(api::Verb::post, "/dev/owner/appointments", [c](api::Request& r) {
    auto body = api::Body::of(r);
    api::BookingRequest request;
    request.provider_id = body.member("providerId", "Phòng khám").required_id();
    // The clinic is checked here, whereas the customer, pet and service ids are only collected and
    // handed to book_appointment.
    if (!store::ProviderRepository(c->db).find(request.provider_id)) {
      throw ApiError(404, "Không tìm thấy phòng khám (providerId).");
    }
    request.customer_id = body.member("customerId", "Khách hàng").required_id();
    request.pet_id = body.member("petId", "Thú cưng").required_id();
    request.service_ids = api::service_ids_member(body);
    auto at = body.member("appointmentTime", "Giờ hẹn").instant();
    if (!at) throw ApiError(400, "Vui lòng chọn ngày giờ hẹn (appointmentTime).");
    request.at = *at;

    store::Appointment draft;
    draft.status = api::kPending;
    draft.booked_by = "OWNER_APP";
    // The same instant is kept in two forms: request.at as unix seconds, and this one as ISO text
    // on the draft.
    draft.requested_at = store::iso_from_unix(*at);
    draft.customer_note = body.member("note", "Ghi chú").text(api::kMaxNoteCharacters, api::TextKind::kAsTyped);
    draft.record_requested = body.member("recordRequested", "Yêu cầu hồ sơ").boolean().value_or(false);
    // A missing value counts as not accepted. Acceptance is recorded as the server's current time,
    // so the app cannot supply its own timestamp.
    if (body.member("commitmentAccepted", "Cam kết").boolean().value_or(false)) {
      draft.commitment_accepted_at = store::iso_now();
    }
    // This must follow the reading of the note above, because the level and summary are derived
    // from it.
    auto risk = api::assess_owner_note(draft.customer_note);
    draft.ai_risk_level = risk.level;
    draft.ai_summary = risk.summary;
    // The callback receives the stored appointment, whose id the notification links to. It
    // captures locals by reference, so it has to run before this handler returns.
    auto booked = api::book_appointment(*c, request, std::move(draft),
                                        [&](const store::Appointment& stored) { notify_booking(*c, stored, request.at); });
    return api::Response::json(api::appointment_json(*c, booked), 201);
  }, http::BodyRule::public_json());
}

}  // namespace ternova::service::dev
