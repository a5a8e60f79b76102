/*
 * Takes reminders through three steps: claim lines in a transaction, hand messages over outside
 * it, record the outcomes in another. compose builds the lines, finishing pushes on the spot and
 * listing e-mails and texts as claimed; deliveries_of pairs those with their targets for deliver.
 * send_now does this for one reminder, while run_pass first retries failed lines and then works
 * through due reminders in batches, where one transaction records the previous batch and claims
 * the next.
 */
#include "reminders/sender.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "api/appointment_rules.h"
#include "api/reminder_rules.h"
#include "auth/crypto.h"
#include "store/owner_inbox.h"
#include "store/time.h"

namespace ternova::service::reminders {

namespace {

constexpr std::int64_t kDay = 86400;

constexpr const char* kSent = "Đã gửi";
constexpr const char* kPending = "Đang gửi";
constexpr const char* kNoApp = "Khách chưa dùng ứng dụng";
constexpr const char* kNoEmail = "Khách chưa có email";
constexpr const char* kNoPhone = "Khách chưa có số điện thoại";
constexpr const char* kUnknownChannel = "Kênh gửi không được hỗ trợ";
constexpr const char* kOutboxOnly = "Chưa cấu hình máy chủ email — thư chỉ được lưu trong thư mục outbox";
constexpr const char* kRetrying = "Gửi thất bại — sẽ thử lại ở lượt sau";
constexpr const char* kFailed = "Gửi thất bại";
constexpr const char* kUndecided =
    "Không rõ đã gửi được chưa (máy chủ dừng khi đang gửi) — không tự gửi lại để tránh gửi trùng";
constexpr const char* kManualLabel = "Nhân viên gửi thủ công";
constexpr const char* kAheadLabel = "Tự động (7 ngày trước hạn)";
constexpr const char* kOverdueLabel = "Tự động (quá hạn, chưa từng gửi)";
constexpr const char* kStillSending = "Nhắc lịch đang được gửi — vui lòng chờ trong giây lát";

std::string iso(std::int64_t seconds) { return store::iso_from_unix(seconds); }

// The due date on the clinic's wall clock: "31/01/2026" and "09:00".
std::pair<std::string, std::string> local_due(const std::string& due_date) {
  // Adds the offset and reads the result as UTC, so the host's own time zone has no effect: with
  // an offset of 25200 seconds, 02:00 UTC prints as 09:00. A date that cannot be parsed counts as
  // the Unix epoch instead of failing.
  std::time_t local = store::parse_iso_instant(due_date).value_or(0) + api::kClinicUtcOffsetSeconds;
  std::tm t{};
  gmtime_r(&local, &t);
  char day[16], clock[8];
  std::strftime(day, sizeof day, "%d/%m/%Y", &t);
  std::strftime(clock, sizeof clock, "%H:%M", &t);
  return {day, clock};
}

struct Texts {
  std::string line;  // the push body, a text message and the log's content
  std::string push_title;
  std::string subject;
  std::string mail_body;
};

// A missing clinic phone becomes an empty string, and each text then drops its whole phone phrase,
// dash or lead-in included.
Texts texts_for(const store::SendTarget& t) {
  const auto& r = t.reminder;
  const auto [day, clock] = local_due(r.due_date);
  const std::string phone = t.clinic_phone.value_or("");
  Texts texts;
  texts.line = r.title + ". Bé " + r.pet_name + " đến hạn ngày " + day + ". " + t.clinic_name +
               (phone.empty() ? "" : " — " + phone) + ".";
  texts.push_title = "Nhắc lịch cho bé " + r.pet_name;
  texts.subject = t.clinic_name + ": " + r.title + " cho bé " + r.pet_name;
  texts.mail_body = "Xin chào " + r.customer_name + ",\n\n" + t.clinic_name + " xin nhắc lịch cho bé " + r.pet_name +
                    ":\n" + r.title + "\nNgày đến hạn: " + day + " lúc " + clock +
                    "\n\nVui lòng xác nhận nhắc lịch trong ứng dụng Ternova, hoặc gọi cho phòng khám" +
                    (phone.empty() ? "" : " theo số " + phone) + " để đặt lịch hẹn.\n\n" + t.clinic_name + "\n" +
                    (phone.empty() ? "" : phone + "\n");
  return texts;
}

// Why a channel cannot reach this customer at all.
std::optional<const char*> unreachable(const store::SendTarget& t, const std::string& channel) {
  // An empty result means the customer can be reached. hand_over asks again after compose, since a
  // retry works from freshly read targets, and relies on the answer before dereferencing the
  // e-mail or phone.
  if (channel == "PUSH") return t.has_app ? std::nullopt : std::optional(kNoApp);
  if (channel == "EMAIL") return t.email ? std::nullopt : std::optional(kNoEmail);
  if (channel == "SMS" || channel == "ZALO") return t.phone ? std::nullopt : std::optional(kNoPhone);
  return kUnknownChannel;
}

// Adds the time from its making to its end to `spent`.
class Stopwatch {
 public:
  explicit Stopwatch(std::chrono::microseconds& spent) : spent_(spent) {}
  ~Stopwatch() {
    spent_ += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
  }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  std::chrono::microseconds& spent_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

store::ReminderRepository repository(store::Database& db) {
  return store::ReminderRepository(db, api::kClinicUtcOffsetSeconds);
}

}  // namespace

// Each channel gets a line, even one that cannot reach the customer. With channels PUSH, SMS and
// EMAIL, an app and a phone but no e-mail address, the lines come out SENT, PENDING and SKIPPED,
// and only the SMS line joins `claimed`.
store::NewSend ReminderSender::compose(const store::SendTarget& target, const std::string& source_label,
                                       std::int64_t now, std::vector<store::ClaimedLine>& claimed) {
  const auto texts = texts_for(target);
  store::NewSend send{target.reminder.id, source_label, {}};
  for (const auto& channel : target.reminder.channels) {
    store::NewSendLine line{crypto::random_uuid(), channel, "SKIPPED", "", std::nullopt};
    if (auto reason = unreachable(target, channel)) {
      line.status_label = *reason;
    } else if (channel == "PUSH") {
      store::OwnerInboxRepository(db_).deliver(
          target.reminder.customer_id, {"REMINDER", texts.push_title, texts.line, target.reminder.id, iso(now)});
      line.status = "SENT";
      line.status_label = kSent;
      line.content = texts.line;
    } else {
      line.status = "PENDING";
      line.status_label = kPending;
      line.content = texts.line;
      // Copies the id before the line is moved into `send`. The 1 counts the coming hand-over as
      // the first attempt.
      claimed.push_back({line.id, target.reminder.id, target.provider_id, channel, 1});
    }
    send.lines.push_back(std::move(line));
  }
  return send;
}

store::LineOutcome ReminderSender::hand_over(const Delivery& d) {
  const auto& t = *d.target;
  const auto& channel = d.line.channel;
  if (auto reason = unreachable(t, channel)) return {d.line.id, "SKIPPED", *reason, false};
  const auto texts = texts_for(t);
  bool accepted = false;
  if (channel == "EMAIL") {
    accepted = channels_.send_mail({"", *t.email, texts.subject, texts.mail_body});
    // Without a mail server a false is no delivery failure, so the line ends as SKIPPED and is not
    // retried.
    if (!accepted && !channels_.mail_server) return {d.line.id, "SKIPPED", kOutboxOnly, false};
  } else {
    accepted = channels_.gateway && channels_.gateway->send({d.line.id, channel, *t.phone, texts.line});
  }
  if (accepted) return {d.line.id, "SENT", kSent, false};
  // A failure at attempt 1 or 2 leaves the line open for a later pass; at attempt 3 it is final.
  const bool retry = d.line.attempts < kMaxAttempts;
  return {d.line.id, "FAILED", retry ? kRetrying : kFailed, retry};
}

// Returns one outcome per delivery, in the same order. `stop` is looked at before each, so a
// hand-over under way is finished; the rest come back retryable whatever their attempts, because
// nothing was tried. send_now passes null and is not cut short.
std::vector<store::LineOutcome> ReminderSender::deliver(const std::vector<Delivery>& deliveries,
                                                        const std::atomic<bool>* stop) {
  std::vector<store::LineOutcome> outcomes;
  for (const auto& d : deliveries) {
    // A stopping service hands nothing more over; the next pass, here or elsewhere, does.
    if (stop && *stop) {
      outcomes.push_back({d.line.id, "FAILED", kRetrying, true});
    } else {
      outcomes.push_back(hand_over(d));
    }
  }
  return outcomes;
}

std::vector<ReminderSender::Delivery> ReminderSender::deliveries_of(const std::vector<store::ClaimedLine>& lines,
                                                                    const std::vector<store::SendTarget>& targets) {
  // The keys are views into `targets` and each Delivery points at an element of it, so the vector
  // must stay alive and unchanged until deliver returns. A line whose reminder is not among the
  // targets is left out and gets no outcome.
  std::unordered_map<std::string_view, const store::SendTarget*> by_id;
  for (const auto& target : targets) by_id.emplace(target.reminder.id, &target);
  std::vector<Delivery> out;
  for (const auto& line : lines) {
    if (auto it = by_id.find(line.reminder_id); it != by_id.end()) out.push_back({line, it->second});
  }
  return out;
}

// An empty return means the send was written, not that every channel accepted it: a failed
// delivery shows only in the recorded outcome. The checks and the claim share one transaction, so
// no decision rests on an earlier read.
std::optional<store::ReminderRefusal> ReminderSender::send_now(const std::string& provider_id, const std::string& id,
                                                               const std::string& user_id) {
  const auto now = store::unix_now();
  auto repo = repository(db_);
  std::vector<store::SendTarget> target;
  std::vector<store::ClaimedLine> claimed;
  auto refusal = db_.transaction([&]() -> std::optional<store::ReminderRefusal> {
    repo.abandon_stale(iso(now), kUndecided);
    auto found = repo.send_target(provider_id, id);
    if (!found) return store::ReminderRefusal{404, "Không tìm thấy nhắc lịch."};
    if (auto reason = api::send_refusal(found->reminder, now)) return store::ReminderRefusal{409, *reason};
    if (found->sending) return store::ReminderRefusal{409, kStillSending};
    target.push_back(std::move(*found));
    repo.record_sends({compose(target.front(), kManualLabel, now, claimed)}, store::kManualSource, user_id, iso(now),
                      iso(now + std::chrono::seconds(kClaimLease).count()));
    return std::nullopt;
  });
  if (refusal) return refusal;
  auto outcomes = deliver(deliveries_of(claimed, target), nullptr);
  if (!outcomes.empty()) db_.transaction([&] { repo.record_outcomes(outcomes, store::iso_now()); });
  return std::nullopt;
}

PassReport ReminderSender::run_pass(const std::atomic<bool>& stop) {
  const auto started = std::chrono::steady_clock::now();
  // Read once, so that every batch judges due dates and cooldowns against the same moment, however
  // long the pass runs.
  const auto now = store::unix_now();
  const auto claimed_until = iso(now + std::chrono::seconds(kClaimLease).count());
  auto repo = repository(db_);
  PassReport report;
  report.abandoned = repo.abandon_stale(iso(now), kUndecided);

  // Lines that failed before this pass, each tried once more.
  while (!stop) {
    std::vector<store::ClaimedLine> lines;
    std::vector<store::SendTarget> targets;
    db_.transaction([&] {
      lines = repo.claim_retries(claimed_until, iso(now), kPassBatch);
      std::vector<std::string> ids;
      for (const auto& line : lines) ids.push_back(line.reminder_id);
      targets = repo.send_targets(ids);
    });
    if (lines.empty()) break;
    report.retried += static_cast<std::int64_t>(lines.size());
    auto outcomes = deliver(deliveries_of(lines, targets), &stop);
    // Also runs after a stop, to store the lines not handed over as retryable.
    db_.transaction([&] { repo.record_outcomes(outcomes, store::iso_now()); });
  }

  // Reminders whose automatic send is due, in due order. Each batch is read beside the writer,
  // then claimed and written in one short transaction that also records what the batch before
  // it delivered; its e-mails and text messages are handed over outside any transaction.
  const auto due_by = iso(now + store::kDueSoonDays * kDay);
  const auto now_iso = iso(now);
  std::string after_due, after_id;
  // No value means the pass is over, by a stop or for lack of reminders. An empty vector means
  // only that the whole batch was filtered out, and the loop goes on to the next.
  auto next_batch = [&]() -> std::optional<std::vector<store::SendTarget>> {
    if (stop) return std::nullopt;
    auto batch = repo.awaiting_auto_send(due_by, after_due, after_id, kPassBatch);
    if (batch.empty()) return std::nullopt;
    // Copied before the loop below moves the ids out, which would leave after_id with a moved-from
    // string.
    std::tie(after_due, after_id) = batch.back();
    std::vector<std::string> ids;
    for (auto& entry : batch) ids.push_back(std::move(entry.second));
    auto targets = repo.read_targets(ids);
    // Within the resend cooldown of a send by hand, or still being delivered.
    std::erase_if(targets, [&](const auto& t) { return api::send_refusal(t.reminder, now) || t.sending; });
    return targets;
  };
  std::vector<store::LineOutcome> outcomes;
  // With two batches A and B, round one claims and delivers A, round two records A, claims B and
  // delivers it, and round three finds nothing, records B and leaves. Hence the exit sits after
  // the transaction: leaving earlier would lose the last batch's outcomes.
  for (;;) {
    auto targets = [&] {
      Stopwatch watch(report.selecting);
      return next_batch();
    }();
    std::vector<store::ClaimedLine> claimed;
    if (!outcomes.empty() || (targets && !targets->empty())) {
      Stopwatch watch(report.writing);
      db_.transaction([&] {
        repo.record_outcomes(outcomes, store::iso_now());
        if (!targets || targets->empty()) return;
        std::vector<std::string> ids;
        for (const auto& t : *targets) ids.push_back(t.reminder.id);
        // The targets were read outside this transaction and may have changed since, so only ids
        // that can still be claimed are composed.
        const auto claimable = repo.claim_auto_sends(ids, due_by);
        const std::unordered_set<std::string> still(claimable.begin(), claimable.end());
        std::vector<store::NewSend> sends;
        for (const auto& t : *targets) {
          if (!still.contains(t.reminder.id)) continue;
          // Compares ISO strings, which orders them by time as long as both share one format: in a
          // pass on 12 January, a due date of 10 January is overdue and one of 15 January is
          // ahead.
          sends.push_back(compose(t, t.reminder.due_date < now_iso ? kOverdueLabel : kAheadLabel, now, claimed));
          report.lines += static_cast<std::int64_t>(sends.back().lines.size());
        }
        repo.record_sends(sends, store::kAutoSource, "", now_iso, claimed_until);
        report.reminders += static_cast<std::int64_t>(sends.size());
      });
    }
    if (!targets) break;
    Stopwatch watch(report.delivering);
    outcomes = deliver(deliveries_of(claimed, *targets), &stop);
  }
  report.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return report;
}

}  // namespace ternova::service::reminders
