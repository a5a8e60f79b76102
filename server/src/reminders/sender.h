// Sends reminders on their channels, by hand (a member of staff) or by itself (a pass of the
// dispatcher), so that no reminder goes out twice on one channel, whatever fails or runs beside
// it. A send is written in one transaction: one log line per channel, the push already in the
// owner's app (both live in this database), a line PENDING for each e-mail or text message,
// and the reminder marked sent. Those messages are handed over after the transaction and their
// outcome recorded; a line whose process died while it was PENDING is never handed over again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/message.h"
#include "reminders/gateway.h"
#include "store/database.h"
#include "store/reminders.h"

namespace ternova::service::reminders {

// How long a process holds the lines it delivers: far beyond a batch's deliveries, each bounded
// by the mail server's and the gateway's own time-outs.
inline constexpr std::chrono::minutes kClaimLease{10};
// Reminders claimed by one transaction of a pass, which keeps the write connection that long.
// Each commit waits for the disk and rewrites the pages the batch shares (the log's and the
// inbox's indexes), so a pass of thousands goes in few of them; requests' writes take their
// turn between two.
inline constexpr std::int64_t kPassBatch = 500;
// Deliveries of one line, the first included, before a failure is final.
inline constexpr std::int64_t kMaxAttempts = 3;

struct Channels {
  // Sends an e-mail; true when the mail server accepted it (never throws).
  std::function<bool(mail::Message)> send_mail;
  // Without one, e-mails only land in the outbox and are not counted as sent.
  bool mail_server = false;
  MessageGateway* gateway = nullptr;
};

// What a pass did.
struct PassReport {
  std::int64_t reminders = 0;  // sent
  std::int64_t lines = 0;      // their log lines
  std::int64_t retried = 0;    // failed lines tried again
  std::int64_t abandoned = 0;  // lines a stopped process left undecided
  std::chrono::milliseconds took{0};
  // Where that time went: reading batches beside the writer, the transactions that claim and
  // record them, handing messages over.
  std::chrono::microseconds selecting{0}, writing{0}, delivering{0};
};

class ReminderSender {
 public:
  ReminderSender(store::Database& db, Channels channels) : db_(db), channels_(std::move(channels)) {}

  // A member of staff sends now; the refusal when the rules stop it.
  std::optional<store::ReminderRefusal> send_now(const std::string& provider_id, const std::string& id,
                                                 const std::string& user_id);
  // Every reminder of every clinic whose automatic send is due, and the failed lines to retry.
  // Stops between deliveries once `stop` is set; what it did not hand over is retried later.
  PassReport run_pass(const std::atomic<bool>& stop);

 private:
  struct Delivery {
    store::ClaimedLine line;
    const store::SendTarget* target;
  };
  // One send of `target`, its push already in the owner's app (the caller holds the
  // transaction); its PENDING lines are added to `claimed`.
  store::NewSend compose(const store::SendTarget& target, const std::string& source_label, std::int64_t now,
                         std::vector<store::ClaimedLine>& claimed);
  // Hands the lines over, outside any transaction; what became of each, to be recorded.
  std::vector<store::LineOutcome> deliver(const std::vector<Delivery>& deliveries, const std::atomic<bool>* stop);
  store::LineOutcome hand_over(const Delivery& delivery);
  static std::vector<Delivery> deliveries_of(const std::vector<store::ClaimedLine>& lines,
                                             const std::vector<store::SendTarget>& targets);

  store::Database& db_;
  Channels channels_;
};

}  // namespace ternova::service::reminders
