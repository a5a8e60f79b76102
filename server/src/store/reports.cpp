#include "store/reports.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "store/time.h"

namespace ternova::service::store {

namespace {

using namespace std::chrono;

std::string month_text(year_month ym) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
  return buffer;
}

std::int64_t utc_start_of(year_month ym, std::int64_t utc_offset_seconds) {
  auto local_midnight = sys_days(ym / 1).time_since_epoch();
  return duration_cast<seconds>(local_midnight).count() - utc_offset_seconds;
}

double one_decimal(double value) { return std::round(value * 10) / 10; }

double percent(double part, double whole) { return whole == 0 ? 0 : one_decimal(part * 100 / whole); }

// SQLite's modifier that turns a UTC instant into the clinic's local time.
std::string local_modifier(const ReportWindow& window) {
  return std::to_string(window.utc_offset_seconds) + " seconds";
}

// Amounts added per month and rounded to whole đồng once, so the months add up to the total.
class MonthSums {
 public:
  explicit MonthSums(const std::vector<std::string>& months) {
    for (const auto& m : months) sums_.emplace_back(m, 0.0);
  }
  void add(const std::string& month, double amount) {
    for (auto& [m, sum] : sums_) {
      if (m == month) sum += amount;
    }
  }
  std::vector<MonthAmount> rounded() const {
    std::vector<MonthAmount> out;
    for (const auto& [m, sum] : sums_) out.push_back({m, std::llround(sum)});
    return out;
  }

 private:
  std::vector<std::pair<std::string, double>> sums_;
};

std::int64_t total(const std::vector<MonthAmount>& months) {
  std::int64_t sum = 0;
  for (const auto& m : months) sum += m.amount;
  return sum;
}

// What the summary needs of one customer's completed visits in the window.
struct Visits {
  std::set<std::string> days;  // local dates: two pets seen together are one visit
  std::string last_at;
};

}  // namespace

ReportWindow report_window(std::int64_t now, std::int64_t utc_offset_seconds) {
  auto local_day = floor<days>(sys_seconds(seconds(now + utc_offset_seconds)));
  year_month current = year_month_day(local_day).year() / year_month_day(local_day).month();
  ReportWindow window;
  window.now = now;
  window.utc_offset_seconds = utc_offset_seconds;
  auto first = current - months(kReportMonths - 1);
  for (auto m = first; m <= current; m += months(1)) window.months.push_back(month_text(m));
  window.from = iso_from_unix(utc_start_of(first, utc_offset_seconds));
  window.to = iso_from_unix(utc_start_of(current + months(1), utc_offset_seconds));
  return window;
}

ReportSummary ReportRepository::summary(const std::string& provider_id, const ReportWindow& window) {
  MonthSums revenue(window.months), cost(window.months);
  std::map<std::string, Visits> customers;
  db_.query(
      R"sql(
      SELECT a.customer_id, COALESCE(a.confirmed_at, a.requested_at) AS at,
             strftime('%Y-%m-%d', COALESCE(a.confirmed_at, a.requested_at), ?),
             COALESCE((SELECT SUM(s.price) FROM appointment_services s WHERE s.appointment_id = a.id), 0)
               + COALESCE(a.price_adjustment_amount, 0),
             (SELECT TOTAL(ob.quantity * CAST(b.cost_price_per_unit AS REAL))
                FROM inventory_outflows o
                JOIN inventory_outflow_batches ob ON ob.outflow_id = o.id
                JOIN inventory_batches b ON b.id = ob.batch_id
               WHERE o.appointment_id = a.id AND o.kind = 'USAGE')
      FROM appointments a
      WHERE a.provider_id = ? AND a.status = 'COMPLETED'
        AND COALESCE(a.confirmed_at, a.requested_at) >= ? AND COALESCE(a.confirmed_at, a.requested_at) < ?)sql",
      {local_modifier(window), provider_id, window.from, window.to}, [&](const Row& row) {
        auto day = row.text(2);
        auto month = day.substr(0, 7);
        revenue.add(month, static_cast<double>(row.integer(3)));
        // Stock quantities are in thousandths of a unit.
        cost.add(month, row.optional_real(4).value_or(0) / 1000.0);
        auto& visits = customers[row.text(0)];
        visits.days.insert(std::move(day));
        visits.last_at = std::max(visits.last_at, row.text(1));
      });

  ReportSummary out;
  out.revenue_by_month = revenue.rounded();
  out.cost_by_month = cost.rounded();
  out.total_revenue = total(out.revenue_by_month);
  out.total_cost = total(out.cost_by_month);
  out.gross_margin_percent = percent(static_cast<double>(out.total_revenue - out.total_cost),
                                     static_cast<double>(out.total_revenue));

  std::set<std::string> booked_again;
  db_.query(
      R"sql(
      SELECT DISTINCT customer_id FROM appointments
      WHERE provider_id = ? AND status IN ('PENDING', 'CONFIRMED') AND COALESCE(confirmed_at, requested_at) >= ?)sql",
      {provider_id, iso_from_unix(window.now)}, [&](const Row& row) { booked_again.insert(row.text(0)); });

  std::vector<AtRiskCustomer> at_risk;
  for (const auto& [customer_id, visits] : customers) {
    out.customers_with_completed_visit += 1;
    if (visits.days.size() > 1) out.customers_with_repeat_visit += 1;
    auto last = parse_iso_instant(visits.last_at).value_or(window.now);
    auto absent_days = (window.now - last) / 86400;
    if (absent_days > kAtRiskThresholdDays && !booked_again.contains(customer_id)) {
      at_risk.push_back({customer_id, "", std::nullopt, visits.last_at, absent_days});
    }
  }
  out.repeat_visit_rate_percent = percent(static_cast<double>(out.customers_with_repeat_visit),
                                          static_cast<double>(out.customers_with_completed_visit));
  out.at_risk_count = static_cast<std::int64_t>(at_risk.size());
  std::sort(at_risk.begin(), at_risk.end(), [](const AtRiskCustomer& a, const AtRiskCustomer& b) {
    return a.days_since_last_visit != b.days_since_last_visit ? a.days_since_last_visit > b.days_since_last_visit
                                                              : a.customer_id < b.customer_id;
  });
  if (at_risk.size() > kAtRiskListLimit) at_risk.resize(kAtRiskListLimit);

  std::vector<std::string> ids;
  for (const auto& c : at_risk) ids.push_back(c.customer_id);
  db_.query("SELECT id, full_name, phone FROM customers WHERE id IN (SELECT value FROM json_each(?))",
            {json_list(ids)}, [&](const Row& row) {
              auto it = std::find_if(at_risk.begin(), at_risk.end(),
                                     [&](const AtRiskCustomer& c) { return c.customer_id == row.text(0); });
              it->full_name = row.text(1);
              it->phone = row.optional_text(2);
            });
  out.at_risk = std::move(at_risk);
  return out;
}

CommissionSummary ReportRepository::commissions(const std::string& provider_id, const ReportWindow& window) {
  MonthSums by_month(window.months);
  struct Earned {
    std::int64_t appointments = 0;
    double commission = 0;
  };
  std::map<std::string, Earned> by_staff;
  db_.query(
      R"sql(
      SELECT a.assigned_staff_id, strftime('%Y-%m', COALESCE(a.confirmed_at, a.requested_at), ?),
             (SELECT TOTAL(s.price * ps.commission_rate)
                FROM appointment_services s JOIN provider_services ps ON ps.id = s.provider_service_id
               WHERE s.appointment_id = a.id)
      FROM appointments a
      WHERE a.provider_id = ? AND a.status = 'COMPLETED'
        AND COALESCE(a.confirmed_at, a.requested_at) >= ? AND COALESCE(a.confirmed_at, a.requested_at) < ?
        AND a.assigned_staff_id IS NOT NULL)sql",
      {local_modifier(window), provider_id, window.from, window.to}, [&](const Row& row) {
        auto commission = row.optional_real(2).value_or(0);
        by_month.add(row.text(1), commission);
        auto& earned = by_staff[row.text(0)];
        earned.appointments += 1;
        earned.commission += commission;
      });

  CommissionSummary out;
  out.commission_by_month = by_month.rounded();
  std::vector<std::string> ids;
  for (const auto& [staff_id, earned] : by_staff) {
    out.by_staff.push_back({staff_id, std::nullopt, earned.appointments, std::llround(earned.commission)});
    ids.push_back(staff_id);
  }
  std::map<std::string, std::string> names;
  db_.query("SELECT id, full_name FROM users WHERE id IN (SELECT value FROM json_each(?))", {json_list(ids)},
            [&](const Row& row) { names[row.text(0)] = row.text(1); });
  for (auto& s : out.by_staff) {
    if (auto it = names.find(s.staff_id); it != names.end()) s.full_name = it->second;
  }
  std::stable_sort(out.by_staff.begin(), out.by_staff.end(), [](const StaffCommission& a, const StaffCommission& b) {
    return a.total_commission > b.total_commission;
  });
  return out;
}

}  // namespace ternova::service::store
