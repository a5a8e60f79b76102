/*
 * Builds the whole demo data set in one transaction, and just when the providers table is empty.
 * Clinics and users come first, then memberships and the invitation that refer to them by fixed
 * id, and last the seeders for services, customers, stock, records and messages. One reading of
 * the clock is handed to the seeders that need dates, so their rows share the same present. The
 * account table also feeds demo_accounts, which keeps the login chooser in step with the stored
 * users.
 */
#include "seed/demo.h"

#include "seed/appointments.h"
#include "seed/care_guides.h"
#include "seed/chat.h"
#include "seed/customers.h"
#include "seed/inventory.h"
#include "seed/records.h"
#include "seed/reminders.h"
#include "seed/reviews.h"
#include "seed/services.h"
#include "store/providers.h"
#include "store/staff.h"
#include "store/time.h"
#include "store/users.h"

namespace ternova::service::seed {

namespace {

// Held as plain pointers so the accounts can be constexpr. A null phone means none and is turned
// into an empty optional when the user is created.
struct Account {
  const char* id;
  const char* email;
  const char* name;
  const char* phone;
};

constexpr Account kOwner{kDemoOwnerId, "owner@demo.test", "Nguyễn Minh Anh", "0901234567"};
constexpr Account kVet{"5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2002", "vet@demo.test", "Trần Quốc Bảo", "0912345678"};
constexpr Account kReception{"5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2003", "letan@demo.test", "Lê Thu Hà", "0933456789"};
constexpr Account kStaff{"5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2004", "nhanvien@demo.test", "Phạm Văn Dũng", nullptr};
constexpr Account kSecondOwner{"5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2005", "hoang.lan@demo.test", "Hoàng Thị Lan",
                               "0987654321"};
// This person appears in the chooser and in the invitation but gets no user row or membership from
// seed_demo.
constexpr const char* kInvitedEmail = "moi.nhanvien@demo.test";
constexpr const char* kInvitedName = "Đỗ Thị Mai";

// Null times become empty optionals, which is how a day without a lunch break is written.
store::WorkingDay day(int d, const char* open, const char* close, const char* lunch_start, const char* lunch_end,
                      bool closed = false) {
  auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
  return {d, closed, opt(open), opt(close), opt(lunch_start), opt(lunch_end)};
}

}  // namespace

std::vector<auth::DemoAccount> demo_accounts() {
  std::vector<auth::DemoAccount> out;
  // Must name the same accounts as the loop in seed_demo, or the chooser and the users table drift
  // apart.
  for (const auto& a : {kOwner, kVet, kReception, kStaff, kSecondOwner}) out.push_back({a.email, a.name});
  out.push_back({kInvitedEmail, kInvitedName});
  return out;
}

bool seed_demo(store::Database& db) {
  return db.transaction([&] {
    bool empty = true;
    // The callback runs just when a row comes back. One provider of whatever origin is enough to
    // stop the seeding, so existing data is left alone and the function returns false.
    db.query("SELECT 1 FROM providers LIMIT 1", {}, [&](const store::Row&) { empty = false; });
    if (!empty) return false;

    store::ProviderRepository providers(db);
    store::Provider first;
    first.id = kFirstClinicId;
    first.name = "Phòng khám Thú y Ánh Dương";
    first.email = "lienhe@anhduong.demo.test";
    first.phone = "0225 3856 789";
    first.tax_code = "0201234567";
    first.address = "25 Lạch Tray, phường Lạch Tray";
    first.province = "Hải Phòng";
    first.district = "Ngô Quyền";
    first.latitude = 20.8449;
    first.longitude = 106.6881;
    first.is_verified = true;
    first.provider_type = "VET_CLINIC";
    for (int d = 1; d <= 5; ++d) first.working_hours.push_back(day(d, "08:00", "18:00", "12:00", "13:30"));
    first.working_hours.push_back(day(6, "08:00", "17:00", "12:00", "13:00"));
    // Day 7 is marked closed yet still carries opening hours, so a reader of this row has to look
    // at the closed flag first.
    first.working_hours.push_back(day(7, "08:00", "12:00", nullptr, nullptr, true));
    providers.create(first);

    store::Provider second;
    second.id = kSecondClinicId;
    second.name = "Bệnh viện Thú cưng Sông Hồng";
    second.email = "songhong@demo.test";
    second.phone = "024 3734 5678";
    second.tax_code = "0109876543";
    second.address = "112 Đội Cấn, phường Đội Cấn";
    second.province = "Hà Nội";
    second.district = "Ba Đình";
    second.latitude = 21.0355;
    second.longitude = 105.8262;
    second.is_verified = false;
    second.provider_type = "VET_CLINIC";
    for (int d = 1; d <= 7; ++d) second.working_hours.push_back(day(d, "07:30", "20:00", nullptr, nullptr));
    providers.create(second);

    store::UserRepository users(db);
    store::StaffRepository staff(db);
    for (const auto& a : {kOwner, kVet, kReception, kStaff, kSecondOwner}) {
      // Passing the fixed id matters: memberships below, and the clinic's chat messages through
      // kDemoOwnerId, refer to users by these constants.
      users.create(a.email, a.name, std::nullopt,
                   a.phone ? std::optional<std::string>(a.phone) : std::nullopt, std::string(a.id));
    }
    staff.add_member(kFirstClinicId, kOwner.id, "OWNER");
    staff.add_member(kFirstClinicId, kVet.id, "VET");
    staff.add_member(kFirstClinicId, kReception.id, "RECEPTIONIST");
    staff.add_member(kFirstClinicId, kStaff.id, "STAFF");
    staff.add_member(kSecondClinicId, kSecondOwner.id, "OWNER");
    // The first clinic's owner is also a vet in the second, which gives one account two
    // memberships with different roles.
    staff.add_member(kSecondClinicId, kOwner.id, "VET");

    // Whole seconds since the Unix epoch, the unit that the seeders and iso_from_unix work with
    // here.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // The invitation is dated one day back and runs out 14 days ahead, so it is still open on a
    // fresh database.
    store::StaffInvite invite{"5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a3001", kFirstClinicId, "", kInvitedEmail, "STAFF",
                              "PENDING", store::iso_from_unix(now + 14 * 24 * 3600)};
    staff.create_invite(invite, kDemoInviteToken, std::string(kOwner.id),
                        store::iso_from_unix(now - 24 * 3600));
    seed_service_catalogue(db);
    seed_clinic_services(db, kFirstClinicId);
    // Order matters from here on. Records need the pets created here, and chat needs both these
    // customers and the appointments of the next call, since its booking cards look up the latest
    // one.
    seed_customers(db, now);
    seed_appointments(db, now);
    seed_inventory(db, kFirstClinicId, now);
    seed_records(db, now);
    seed_care_guides(db, kFirstClinicId, kOwner.id);
    seed_reminders(db, now);
    seed_chat(db, now);
    seed_reviews(db, now);
    return true;
  });
}

}  // namespace ternova::service::seed
