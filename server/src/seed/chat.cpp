/*
 * Turns a fixed table of conversations into chat messages between the first clinic and some of its
 * customers. seed_chat walks the threads in table order, converts relative ages into timestamps,
 * and places the clinic's read mark so that the wanted number of customer messages stays unread.
 * Ids are built from positions, so they repeat between runs, but reordering threads or lines
 * changes them. Customers and appointments must exist first, because messages point to the former
 * and booking cards look up the latter.
 */
#include "seed/chat.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "seed/demo.h"
#include "store/chat.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

// Must yield the same text as seeded_id("c0570000", n) in customers.cpp, since that is how a
// thread finds its customer.
std::string customer_id(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "c0570000-0000-4000-8000-%012d", n);
  return buffer;
}

std::string message_id(int thread, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "c4a70000-0000-4000-8000-%06d%06d", thread, n);
  return buffer;
}

// One line of a demo thread, `minutes_ago` before the thread's last moment.
struct Line {
  const char* sender;
  int minutes_ago;
  const char* content;
  const char* image_url = nullptr;
  const char* type = store::kTextMessage;
  bool recalled = false;
};

// The conversations, each with the customer it belongs to (all app customers), how long ago it
// ended and how many of its last customer messages are still unread.
struct Thread {
  int customer;
  int hours_ago;
  int unread;
  std::vector<Line> lines;
};

// Lines hold these very pointers, and seed_chat compares senders with ==, which tests the address
// and not the text. A table line must therefore use kClinic or kOwner and not a literal.
const char* const kClinic = store::kProviderSender;
const char* const kOwner = store::kCustomerSender;

std::vector<Thread> threads() {
  return {
      {8, 0, 2,
       {{kClinic, 1500, "Phòng khám đã xác nhận lịch hẹn của bé.", nullptr, store::kAppointmentCard},
        {kOwner, 1490, "Dạ em cảm ơn phòng khám ạ."},
        {kOwner, 20, "Bé nhà em hôm nay ăn ít, có cần đưa qua khám sớm không ạ?"},
        {kOwner, 18, nullptr, "/login-pets.png", store::kImageMessage}}},
      {2, 3, 0,
       {{kOwner, 300, "Cho em hỏi lịch tiêm nhắc lại của bé?"},
        {kClinic, 290, "Nhắc lịch: tiêm phòng nhắc lại trong tuần này.", nullptr, store::kReminderCard},
        {kClinic, 289, "Anh/chị đặt lịch qua app giúp phòng khám nhé."},
        {kOwner, 200, "Dạ vâng."}}},
      {3, 26, 1,
       {{kOwner, 60, "Em gửi nhầm tin, xin lỗi phòng khám.", nullptr, store::kTextMessage, true},
        {kOwner, 58, "Bé đi ngoài hơi lỏng từ tối qua ạ."},
        {kOwner, 57, nullptr, "/icon-512.png", store::kImageMessage}}},
      {4, 50, 0,
       {{kClinic, 120, "Lịch hẹn tái khám của bé đây ạ.", nullptr, store::kAppointmentCard},
        {kOwner, 100, "Em sẽ đến đúng giờ."},
        {kClinic, 99, "Hẹn gặp anh/chị và bé!"}}},
      {6, 120, 0, {{kOwner, 0, "Cảm ơn bác sĩ đã chăm bé chu đáo!"}}},
  };
}

// The customer's latest booking, for the thread's appointment cards.
std::optional<std::string> latest_appointment(store::Database& db, const std::string& customer) {
  // Stays empty when the customer has no appointment, and the card is then stored without a
  // reference.
  std::optional<std::string> id;
  db.query("SELECT id FROM appointments WHERE customer_id = ? ORDER BY requested_at DESC LIMIT 1", {customer},
           [&](const store::Row& row) { id = row.text(0); });
  return id;
}

}  // namespace

void seed_chat(store::Database& db, std::int64_t now) {
  store::ChatRepository chat(db);
  int thread_number = 0;
  for (const auto& thread : threads()) {
    auto customer = customer_id(thread.customer);
    auto end = now - thread.hours_ago * 3600;
    int customer_lines_left = 0;
    // The count runs down as customer lines pass. With three of them and unread = 2 it reads 3,
    // then 2, so the mark falls on the second, the first that should stay unread.
    for (const auto& line : thread.lines) customer_lines_left += line.sender == kOwner;
    int n = 0;
    for (const auto& line : thread.lines) {
      store::ChatMessage m;
      m.id = message_id(thread_number, n++);
      m.provider_id = kFirstClinicId;
      m.customer_id = customer;
      m.sender_type = line.sender;
      if (line.sender == kClinic) m.sender_user_id = kDemoOwnerId;
      m.message_type = line.type;
      if (m.message_type == store::kAppointmentCard) m.ref_id = latest_appointment(db, customer);
      if (line.content) m.content = line.content;
      if (line.image_url) m.image_url = line.image_url;
      m.recalled = line.recalled;
      m.created_at = store::iso_from_unix(end - line.minutes_ago * 60);
      // Everything before the last `unread` customer messages has been read by the clinic.
      if (line.sender == kOwner && customer_lines_left-- == thread.unread) chat.mark_read(customer, m.created_at);
      // The read mark above is set before the message that triggered it is added.
      chat.add(m);
    }
    // The countdown is still 1 at the last customer line and so cannot match zero there; fully
    // read threads get their mark here.
    if (thread.unread == 0) chat.mark_read(customer, store::iso_from_unix(now));
    ++thread_number;
  }
  chat.set_presence(customer_id(8), true, store::iso_from_unix(now));
  chat.set_presence(customer_id(3), true, store::iso_from_unix(now));
  chat.set_presence(customer_id(2), false, store::iso_from_unix(now - 3600));
}

}  // namespace ternova::service::seed
