// Group `reminders`: the clinic's reminders with their figures, reminders proposed from the
// visit history, and creating, editing, sending and cancelling them. Every member of the clinic
// may work them; every path acts on the caller's clinic.
#include "api/reminders.h"

#include <algorithm>
#include <cmath>

#include "api/appointment_rules.h"
#include "api/body.h"
#include "api/clinic_rules.h"
#include "api/export.h"
#include "api/paging.h"
#include "api/reminder_rules.h"
#include "store/reminders.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxReminderNote = 1000;
constexpr std::int64_t kMaxPageSize = 100;

// Each call builds a repository on the context's database. Handlers get theirs here, so all of
// them work with the same clinic UTC offset.
store::ReminderRepository reminders(Context& c) { return store::ReminderRepository(c.db, kClinicUtcOffsetSeconds); }

Json reminder_json(Context& c, const store::Reminder& r, bool with_logs) {
  // The clock is read once, so that `canSend`, `sendBlockedReason` and `nextSendAt` are judged at
  // the same second. With two readings, a cooldown ending in between could give a refusal without
  // a next send time.
  const auto now = store::unix_now();
  auto refusal = send_refusal(r, now);
  auto next_at = next_send_at(r, now);
  auto next = next_at ? std::optional(store::iso_from_unix(*next_at)) : std::nullopt;
  Json json{{"id", r.id},
            {"petId", r.pet_id},
            {"pet", {{"name", r.pet_name}, {"species", r.pet_species}, {"avatarUrl", c.url(r.pet_avatar_url)}}},
            {"customer", {{"id", r.customer_id}, {"fullName", r.customer_name}}},
            {"type", r.type},
            {"typeLabel", store::reminder_type_label(r.type)},
            {"title", r.title},
            {"note", optional_json(r.note)},
            {"dueDate", r.due_date},
            {"channels", r.channels},
            {"status", r.status},
            {"sentNotificationAt", optional_json(r.sent_notification_at)},
            {"ownerApproved", r.owner_approved},
            {"canSend", !refusal},
            {"sendBlockedReason", optional_json(refusal)},
            {"nextSendAt", optional_json(next)},
            {"createdAt", r.created_at}};
  // Without logs the member `sendLogs` is left out altogether, not sent as an empty list. The
  // paged list asks for this form; answers about a single reminder carry the logs.
  if (with_logs) {
    Json logs = Json::array();
    for (const auto& l : r.send_logs) {
      logs.push_back({{"id", l.id},
                      {"channel", l.channel},
                      {"status", l.status},
                      {"statusLabel", l.status_label},
                      {"source", l.source},
                      {"sourceLabel", l.source_label},
                      {"sentAt", optional_json(l.sent_at)},
                      {"content", optional_json(l.content)}});
    }
    json["sendLogs"] = logs;
  }
  return json;
}

// A change against the same moment a week earlier, in percent with one decimal; null when
// there was nothing a week ago to compare with.
Json delta_percent(const store::Figure& f) {
  if (f.week_ago == 0) return nullptr;
  // Multiplying by 100.0 before dividing keeps the sum in floating point. With 10 now and 3 a week
  // ago, 7 * 100 / 3 is 233.33, which the next line rounds to 233.3; a fall from 8 to 6 gives -25.
  double percent = static_cast<double>(f.now - f.week_ago) * 100.0 / static_cast<double>(f.week_ago);
  return std::round(percent * 10.0) / 10.0;
}

// `label` turns an entry's key into its display text, so types and channels share this code.
// `total` comes from the caller and is not the sum of the entries.
Json breakdown_json(const std::vector<store::Breakdown>& entries, std::int64_t total,
                    std::string (*label)(const std::string&)) {
  Json list = Json::array();
  for (const auto& e : entries) {
    // A clinic without reminders would divide by zero here, so its shares are 0. Otherwise 3 of 8
    // gives 37.5. Each share is rounded by itself, so three equal thirds show 33.3 each and add up
    // to 99.9.
    double percent = total == 0 ? 0.0 : static_cast<double>(e.count) * 100.0 / static_cast<double>(total);
    list.push_back({{"key", e.key}, {"label", label(e.key)}, {"count", e.count},
                    {"percent", std::round(percent * 10.0) / 10.0}});
  }
  return list;
}

// `overdue` is derived from the sign of `days_until_due`: -1 is overdue, while 0, due today, is
// not.
Json suggestion_json(Context& c, const store::Suggestion& s) {
  return {{"petId", s.pet_id},
          {"type", s.type},
          {"typeLabel", store::reminder_type_label(s.type)},
          {"petName", s.pet_name},
          {"petSpecies", s.pet_species},
          {"petAvatarUrl", c.url(s.pet_avatar_url)},
          {"customerName", s.customer_name},
          {"lastVisitDate", s.last_visit_date},
          {"lastTitle", optional_json(s.last_title)},
          {"suggestedDueDate", s.suggested_due_date},
          {"daysUntilDue", s.days_until_due},
          {"overdue", s.days_until_due < 0}};
}

bool one_of(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// A due date the clinic may still set: today on its wall clock or later.
std::string due_date_member(const Body& body) {
  auto seconds = body.member("dueDate", "Ngày đến hạn").instant();
  // The due date is mandatory both when creating and when editing, so a body without it is refused
  // here before the value is used.
  if (!seconds) throw ApiError(400, "Vui lòng chọn ngày đến hạn");
  // Turns Unix seconds into a day number on the clinic's clock. C++ division rounds toward zero,
  // so a negative remainder takes one more day off: local second -1 gives 0 - 1 = -1, the day
  // before day 0, and not day 0 itself.
  auto day = [](std::int64_t at) {
    auto local = at + kClinicUtcOffsetSeconds;
    return local / 86400 - (local % 86400 < 0 ? 1 : 0);
  };
  // Compares day numbers and not seconds, so an hour of today that has already passed is still
  // accepted. Only a date before the clinic's current day is refused.
  if (day(*seconds) < day(store::unix_now())) throw ApiError(400, "Ngày đến hạn không được trước ngày hiện tại");
  // The text is rebuilt from the parsed seconds, so the store gets one notation whatever form the
  // client sent.
  return store::iso_from_unix(*seconds);
}

// Creating and editing both read the title through here, which keeps its limit and its messages
// the same for both.
std::string title_member(const Body& body) {
  return body.member("title", "Nội dung nhắc").required_text(kMaxTitle, "Vui lòng nhập nội dung nhắc");
}

std::optional<std::string> note_member(const Body& body) {
  return body.member("note", "Ghi chú").text(kMaxReminderNote, TextKind::kTrimmed);
}

// The chosen channels in the order chosen, each once; push always goes first.
std::vector<std::string> channels_member(const Body& body) {
  // Starting with PUSH puts it first even when the client leaves it out, and the duplicate check
  // below then drops a PUSH the client did choose. A choice of A, PUSH, A becomes PUSH, A.
  std::vector<std::string> channels{"PUSH"};
  auto chosen = body.member("channels", "Kênh gửi").list(store::reminder_channels().size() * 2, [](const Member& m) {
    auto channel = m.one_of(store::reminder_channels());
    // `refuse` has to leave by throwing, because the next line reads `channel` without another
    // check.
    if (!channel) m.refuse("không hợp lệ");
    return *channel;
  });
  // A body without channels counts as an empty choice, which leaves PUSH alone.
  for (const auto& channel : chosen.value_or(std::vector<std::string>{})) {
    if (!one_of(channels, channel)) channels.push_back(channel);
  }
  return channels;
}

// Reads the filters for both the list and the export, so the same query string selects the same
// reminders in each.
store::ReminderQuery list_query(const Request& r) {
  store::ReminderQuery query;
  // A missing parameter and a blank one both mean no filter. The length is measured before
  // trimming, so surrounding blanks count toward the limit.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = r.query.find(key);
    if (it == r.query.end() || trimmed(it->second).empty()) return std::nullopt;
    if (utf8_length(it->second) > kMaxSearchLength) {
      throw ApiError(400, std::string("Tham số \"") + key + "\" quá dài.");
    }
    return trimmed(it->second);
  };
  // Goes through `text` first, so a blank date is no filter, while one that cannot be read as an
  // instant is answered with 400 and not ignored.
  auto instant = [&](const char* key) -> std::optional<std::string> {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto normal = store::normalize_iso_instant(*value);
    if (!normal) throw ApiError(400, std::string("Tham số \"") + key + "\" phải là thời điểm ISO 8601.");
    return normal;
  };
  query.type = text("type");
  query.status = text("status");
  query.date_from = instant("dateFrom");
  query.date_to = instant("dateTo");
  // Unlike the other filters, a missing search is an empty string and not an absent value.
  query.search = text("search").value_or("");
  std::tie(query.page, query.size) = paging(r, kMaxPageSize);
  return query;
}

// The status as the reminders screen names it.
std::string reminder_status_label(const std::string& status) {
  if (status == "ACTIVE") return "Đang hoạt động";
  if (status == "DONE") return "Đã hoàn thành";
  if (status == "CANCELLED") return "Đã huỷ";
  // A status without a label is shown as stored, so a new one still appears in the export.
  return status;
}

// Carries the store's or the sender's own status and message to the client as a returned answer,
// not as a thrown `ApiError`.
Response refused(const store::ReminderRefusal& refusal) { return Response::error(refusal.status, refusal.message); }

// Reads the reminder again after a change, so the client gets the stored state and a fresh send
// verdict. The lookup takes the clinic's id along with the reminder's, and finding nothing gives
// 404. `status` is there for creation, which answers 201.
Response reminder_answer(Context& c, const ClinicScope& scope, const std::string& id, unsigned status = 200) {
  auto reminder = reminders(c).find(scope.provider_id, id);
  if (!reminder) throw ApiError(404, "Không tìm thấy nhắc lịch.");
  return Response::json(reminder_json(c, *reminder, true), status);
}

}  // namespace

void register_reminder_routes(http::Router& router, Context& context) {
  // The handlers copy this pointer and run after the function has returned, so the context must
  // outlive the router.
  Context* c = &context;
  router.add(Verb::get, "/api/v1/reminders", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto page = reminders(*c).list(scope.provider_id, list_query(r));
    return Response::json(page_json(page, [c](const store::Reminder& item) { return reminder_json(*c, item, false); }));
  });

  // Before "/{id}", which would take the name for an id.
  router.add(Verb::get, "/api/v1/reminders/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Filters are read before the sheet is built, so a bad parameter ends the request with 400
    // before any rows are listed.
    auto query = list_query(r);
    // Copies the clinic id instead of referring to `scope`, because this function is in turn
    // copied into the row writer and must not depend on the handler's local variables.
    auto list = [c, clinic = scope.provider_id](const store::ReminderQuery& q) { return reminders(*c).list(clinic, q); };
    ExportSheet sheet{"Nhắc lịch",
                      {{"Khách hàng / Thú cưng"},
                       {"Loại nhắc"},
                       {"Ngày đến hạn", CellKind::kDateTime},
                       {"Kênh"},
                       {"Trạng thái"},
                       {"Đã gửi", CellKind::kDateTime},
                       {"Đã duyệt"}},
                      [query, list](ExportRows& rows) {
                        each_listed(query, list, [&](const store::Reminder& x) {
                          std::string channels;
                          for (const auto& channel : x.channels) {
                            // The separator goes before every channel but the first, so two labels
                            // read "A, B" and an empty list leaves an empty cell.
                            channels += (channels.empty() ? "" : ", ") + store::reminder_channel_label(channel);
                          }
                          auto type = store::reminder_type_label(x.type);
                          if (!x.title.empty()) type += " – " + x.title;
                          // The seven cells must keep the order of the column headings above,
                          // since they are matched by position. Adding a column means changing
                          // both places.
                          rows.add({x.customer_name + " / " + x.pet_name, type, x.due_date, channels,
                                    reminder_status_label(x.status), text_cell(x.sent_notification_at),
                                    x.owner_approved ? "Đã duyệt" : "Chưa duyệt"});
                        });
                      }};
    // The count uses the same query and listing function as the rows. The sheet holds its own
    // copies of both, so moving it away does not affect them.
    return export_response(r, {"nhac-lich", listed_count(query, list), {std::move(sheet)}});
  });

  // Like the export, this path and the suggestions have to be registered before "/{id}".
  router.add(Verb::get, "/api/v1/reminders/summary", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // One clock reading serves all the figures. Each count and its change in percent come from the
    // same `Figure`, so they belong to the same moment.
    auto f = reminders(*c).figures(scope.provider_id, store::unix_now());
    return Response::json({{"total", f.total.now},
                           {"dueSoon", f.due_soon.now},
                           {"overdue", f.overdue.now},
                           {"doneThisWeek", f.done_this_week.now},
                           {"totalDeltaPercent", delta_percent(f.total)},
                           {"dueSoonDeltaPercent", delta_percent(f.due_soon)},
                           {"overdueDeltaPercent", delta_percent(f.overdue)},
                           {"doneThisWeekDeltaPercent", delta_percent(f.done_this_week)},
                           {"byType", breakdown_json(f.by_type, f.total.now, store::reminder_type_label)},
                           {"byChannel", breakdown_json(f.by_channel, f.total.now, store::reminder_channel_label)},
                           {"resendCooldownHours", kResendCooldownHours}});
  });

  router.add(Verb::get, "/api/v1/reminders/suggestions", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Starts as an array so that a clinic without suggestions gets an empty list; a default `Json`
    // would be null.
    Json list = Json::array();
    for (const auto& s : reminders(*c).suggestions(scope.provider_id, store::unix_now())) {
      list.push_back(suggestion_json(*c, s));
    }
    return Response::json(list);
  });

  router.add(Verb::get, "/api/v1/reminders/{id}", [c](Request& r) {
    // The clinic check is an argument of the call, so it is done before the reminder is looked up.
    return reminder_answer(*c, c->require_clinic(r), r.param("id"));
  });

  router.add(Verb::post, "/api/v1/reminders", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Members are checked one after another and the first bad one ends the request, so the order
    // below decides which message the user sees. Nothing is stored until all have passed.
    auto body = Body::of(r);
    store::NewReminder reminder;
    reminder.pet_id = body.member("petId", "Thú cưng").required_id("Vui lòng chọn thú cưng");
    auto type = body.member("type", "Loại nhắc");
    // A missing type becomes an empty string here, which the next line refuses as required.
    reminder.type = type.one_of(store::reminder_types()).value_or("");
    if (reminder.type.empty()) type.refuse("là bắt buộc");
    reminder.title = title_member(body);
    reminder.due_date = due_date_member(body);
    reminder.channels = channels_member(body);
    reminder.note = note_member(body);
    auto id = reminders(*c).create(scope.provider_id, reminder, scope.user_id);
    // `create` gives no id when the pet is not one of this clinic's, and that is answered as not
    // found.
    if (!id) throw ApiError(404, "Không tìm thấy thú cưng của phòng khám.");
    return reminder_answer(*c, scope, *id, 201);
  });

  router.add(Verb::patch, "/api/v1/reminders/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    // An edit covers title, due date and note; pet, type and channels stay as they were created.
    // Title and due date are needed every time, even if unchanged, so an overdue reminder can only
    // be edited together with a new date. Braces evaluate from left to right, so a bad title is
    // reported before a bad date.
    store::ReminderEdit edit{title_member(body), due_date_member(body), note_member(body)};
    if (auto refusal = reminders(*c).edit(scope.provider_id, r.param("id"), edit)) return refused(*refusal);
    return reminder_answer(*c, scope, r.param("id"));
  });

  router.add(Verb::patch, "/api/v1/reminders/{id}/cancel", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Needs no body. A refusal ends the handler here, so the reminder is read again only after a
    // successful cancel.
    if (auto refusal = reminders(*c).cancel(scope.provider_id, r.param("id"))) return refused(*refusal);
    return reminder_answer(*c, scope, r.param("id"));
  });
}

// Registered apart from the other routes because it needs the sender as well. The handler keeps
// pointers to both, so the sender too must outlive the router.
void register_reminder_send_route(http::Router& router, Context& context, reminders::ReminderSender& sender) {
  Context* c = &context;
  reminders::ReminderSender* send = &sender;
  router.add(Verb::post, "/api/v1/reminders/{id}/send", [c, send](Request& r) {
    auto scope = c->require_clinic(r);
    // The sender gets the user's id along with the clinic's. After a send the reminder is read
    // anew, so `canSend` and the logs in the answer come from what is stored by then.
    if (auto refusal = send->send_now(scope.provider_id, r.param("id"), scope.user_id)) return refused(*refusal);
    return reminder_answer(*c, scope, r.param("id"));
  });
}

}  // namespace ternova::service::api
