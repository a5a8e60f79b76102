/*
 * Gathers the store's schema SQL into one numbered list and hands it out as a read-only span. The
 * first migration is written out here, while the others take their text from constants or
 * functions of the included headers. A Migration holds a bare pointer, so SQL joined from several
 * pieces lives in file-level strings that last as long as the program. Those strings have to be
 * defined above the array, because objects within one source file are initialised in order of
 * definition and the array takes their c_str() pointers.
 */
#include "store/migrations.h"

#include <array>
#include <string>

#include "store/appointments.h"
#include "store/care_guides.h"
#include "store/chat.h"
#include "store/customers.h"
#include "store/files.h"
#include "store/inventory.h"
#include "store/notifications.h"
#include "store/owner_inbox.h"
#include "store/records.h"
#include "store/reminders.h"
#include "store/reports.h"
#include "store/reviews.h"
#include "store/services.h"

namespace ternova::service::store {

namespace {

constexpr const char* kAccountsAndClinics = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  full_name TEXT NOT NULL,
  phone TEXT,
  avatar_url TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE providers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT,
  phone TEXT,
  tax_code TEXT,
  address TEXT,
  province TEXT,
  district TEXT,
  latitude REAL,
  longitude REAL,
  logo_url TEXT,
  is_verified INTEGER NOT NULL DEFAULT 0,
  provider_type TEXT NOT NULL DEFAULT 'VET_CLINIC',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE provider_working_hours (
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  day_of_week INTEGER NOT NULL CHECK (day_of_week BETWEEN 1 AND 7),
  is_closed INTEGER NOT NULL DEFAULT 0,
  open_time TEXT,
  close_time TEXT,
  lunch_start TEXT,
  lunch_end TEXT,
  PRIMARY KEY (provider_id, day_of_week)
);
CREATE TABLE provider_staff (
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  staff_role TEXT NOT NULL CHECK (staff_role IN ('OWNER', 'VET', 'RECEPTIONIST', 'STAFF')),
  created_at TEXT NOT NULL,
  PRIMARY KEY (provider_id, user_id)
);
CREATE INDEX provider_staff_user ON provider_staff (user_id);
CREATE TABLE staff_invites (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  staff_role TEXT NOT NULL CHECK (staff_role IN ('OWNER', 'VET', 'RECEPTIONIST', 'STAFF')),
  token_hash TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'ACCEPTED', 'REVOKED')),
  invited_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  accepted_at TEXT
);
CREATE INDEX staff_invites_provider ON staff_invites (provider_id);
CREATE TABLE refresh_tokens (
  id TEXT PRIMARY KEY,
  family_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT,
  revoked_at TEXT
);
CREATE INDEX refresh_tokens_family ON refresh_tokens (family_id);
CREATE INDEX refresh_tokens_user ON refresh_tokens (user_id);
)sql";

// Customers, bookings and records arrived together; the statements keep the text and order
// they were first applied with, since SQLite stores each table's text as written.
const std::string kCustomersBookingsAndRecords =
    std::string(kCustomersSchema) + kAppointmentsSchema + kRecordsSchema;

// Reviews arrived with the reports, whose indexes they share a migration with.
const std::string kReviewsAndReportsSchema = std::string(kReviewsSchema) + kReportIndexesSchema;

// Each booking's report figures, kept on its row by triggers.
const std::string kReportFigures = report_figures_schema();

// Reminders delivered on their own, and what the owner's app received.
const std::string kReminderDelivery = reminder_delivery_schema() + kOwnerInboxSchema;

// The array's length is deduced from the list, so a new entry needs no count changed. Version and
// position are separate things: index 17 holds version 18 and index 18 holds version 20, so look
// at the version field rather than the index.
const std::array kMigrations{
    Migration{1, kAccountsAndClinics},
    Migration{2, kCustomersBookingsAndRecords.c_str()},
    Migration{3, kServicesAndStaffIdsSchema},
    Migration{4, kAppointmentBookSchema},
    Migration{5, kCustomerSearchSchema},
    Migration{6, kCustomerCountsSchema},
    Migration{7, kUploadsSchema},
    Migration{8, kInventorySchema},
    Migration{9, kRecordLinesSchema},
    Migration{10, kRemindersSchema},
    Migration{11, kChatSchema},
    Migration{12, kNotificationsSchema},
    Migration{13, kReviewsAndReportsSchema.c_str()},
    Migration{14, kCareGuidesSchema},
    Migration{15, kRecordDatesSchema},
    Migration{16, kReportFigures.c_str()},
    Migration{17, kCustomerSearchByClinicSchema},
    Migration{18, kReminderDelivery.c_str()},
    Migration{20, kAppointmentTimeIndexesSchema},
    Migration{21, kRecordSearchSchema},
};

}  // namespace

// The span refers to the static array and copies nothing, so callers may keep it. Since the array
// is filled during dynamic initialisation, it must not be read from another source file's static
// initialiser.
std::span<const Migration> migrations() { return kMigrations; }

}  // namespace ternova::service::store
