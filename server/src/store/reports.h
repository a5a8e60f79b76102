// The owner's business figures over the last six months, computed from the appointment book,
// the services' commission rates and the stock each completed appointment used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// Indexes the report reads through: the clinic-status-time index the lists use grows the
// columns the figures need, so a window of completed appointments is read from the index alone,
// and so are the services of a booking.
inline constexpr const char* kReportIndexesSchema = R"sql(
DROP INDEX appointments_provider_status_time;
CREATE INDEX appointments_provider_status_time
  ON appointments (provider_id, status, COALESCE(confirmed_at, requested_at), customer_id,
                   price_adjustment_amount, assigned_staff_id);
CREATE INDEX appointment_services_report ON appointment_services (appointment_id, price, provider_service_id);
)sql";

// Each booking carries its figures: what its services cost as booked, what the stock it used was
// bought at (in thousandths of a đồng, exact) and the commission its services earn at the
// clinic's current rates. Triggers keep them whenever services, stock usage or rates change, so
// six months of a busy clinic are added up from one index instead of a lookup per booking.
std::string report_figures_schema();

inline constexpr int kReportMonths = 6;
inline constexpr std::int64_t kAtRiskThresholdDays = 60;
// The at-risk list is for calling people back; the count covers them all.
inline constexpr std::size_t kAtRiskListLimit = 100;

struct MonthAmount {
  std::string month;  // "YYYY-MM" in the clinic's local time
  std::int64_t amount = 0;
};

struct AtRiskCustomer {
  std::string customer_id;
  std::string full_name;
  std::optional<std::string> phone;
  std::string last_visit_at;
  std::int64_t days_since_last_visit = 0;
};

struct ReportSummary {
  std::int64_t total_revenue = 0;
  std::int64_t total_cost = 0;
  double gross_margin_percent = 0;
  double repeat_visit_rate_percent = 0;
  std::int64_t customers_with_repeat_visit = 0;
  std::int64_t customers_with_completed_visit = 0;
  std::int64_t at_risk_count = 0;
  std::vector<AtRiskCustomer> at_risk;  // longest absence first, at most kAtRiskListLimit
  std::vector<MonthAmount> revenue_by_month;
  std::vector<MonthAmount> cost_by_month;
};

struct StaffCommission {
  std::string staff_id;
  std::optional<std::string> full_name;
  std::int64_t completed_appointments = 0;
  std::int64_t total_commission = 0;
};

struct CommissionSummary {
  std::vector<MonthAmount> commission_by_month;
  std::vector<StaffCommission> by_staff;  // largest commission first
};

// The current calendar month in the clinic's local time and the five before it: the months
// oldest first and the instants that bound them (ISO UTC texts, `from` included, `to` not).
struct ReportWindow {
  std::int64_t now = 0;
  std::int64_t utc_offset_seconds = 0;
  std::vector<std::string> months;
  std::vector<std::int64_t> month_starts;  // unix seconds, one per month
  std::string from, to;
};
ReportWindow report_window(std::int64_t now, std::int64_t utc_offset_seconds);

class ReportRepository {
 public:
  explicit ReportRepository(Database& db) : db_(db) {}

  // Revenue is what each completed appointment charged (its services as booked plus any price
  // adjustment), cost what the stock it used was bought at; both by the appointment's month. A
  // customer returned when seen on two or more days of the window, and is at risk when their
  // last visit in it lies more than kAtRiskThresholdDays back and nothing is booked ahead.
  ReportSummary summary(const std::string& provider_id, const ReportWindow& window);
  // Each completed appointment with a staff member assigned earns them each service's price
  // times the service's commission rate.
  CommissionSummary commissions(const std::string& provider_id, const ReportWindow& window);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
