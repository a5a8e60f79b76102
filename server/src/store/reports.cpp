/*
 * Computes a clinic's monthly revenue, stock cost, returning and at-risk customers, and staff
 * commission from its completed bookings. The schema text adds figure columns to each booking and
 * triggers that recompute them, so the reports add up stored values instead of joining services
 * and stock. A window must be built first: it turns the clinic's local months into UTC bounds that
 * filter the queries and pick the month for each row. The summary makes one pass over the
 * bookings, feeding the month sums and a visit log, then groups that log by customer. Names are
 * looked up last, for the rows that will be shown.
 */
#include "store/reports.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <span>
#include <string_view>

#include "store/inventory.h"
#include "store/time.h"

namespace ternova::service::store {

namespace {

using namespace std::chrono;

std::string month_text(year_month ym) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
  return buffer;
}

// Midnight of the 1st is first taken as if it were UTC, then moved back by the offset. At 25200
// seconds ahead, March 2024 starts at 2024-02-29T17:00:00Z.
std::int64_t utc_start_of(year_month ym, std::int64_t utc_offset_seconds) {
  auto local_midnight = sys_days(ym / 1).time_since_epoch();
  return duration_cast<seconds>(local_midnight).count() - utc_offset_seconds;
}

double one_decimal(double value) { return std::round(value * 10) / 10; }

// An empty whole gives 0 rather than a division by zero. 1 of 3 gives 33.3.
double percent(double part, double whole) { return whole == 0 ? 0 : one_decimal(part * 100 / whole); }

// `amount` / `unit` to the nearest whole, halves away from zero.
std::int64_t nearest(double amount, double unit) { return std::llround(amount / unit); }
// Integer division drops the fraction, so half a unit is added first, and negatives are mirrored
// to round the same way: -1500 over 1000 becomes -(2000 / 1000) = -2. With a unit of 1 the half is
// 0 and the amount passes unchanged.
std::int64_t nearest(std::int64_t amount, std::int64_t unit) {
  auto half = unit / 2;
  return amount >= 0 ? (amount + half) / unit : -((-amount + half) / unit);
}

// Amounts added per month and rounded to whole đồng once, so the months add up to the total.
// Whole amounts (money, stock cost in thousandths) add exactly: the caps on prices and
// quantities keep their sums far inside 64 bits.
template <typename Amount>
class MonthSums {
 public:
  // Keeps a reference to the window, which must outlive this object.
  explicit MonthSums(const ReportWindow& window) : window_(window), sums_(window.months.size(), Amount{}) {}
  // `instant` lies inside the window.
  void add(std::int64_t instant, Amount amount) {
    // Finds the first month starting after the instant; the one before it holds the instant. An
    // instant exactly on a month's start therefore counts in that month, while one before the
    // first start would index below zero.
    auto after = std::upper_bound(window_.month_starts.begin(), window_.month_starts.end(), instant);
    sums_[static_cast<std::size_t>(after - window_.month_starts.begin()) - 1] += amount;
  }
  // In whole đồng, from amounts kept in `unit`ths of one.
  std::vector<MonthAmount> rounded(Amount unit = 1) const {
    std::vector<MonthAmount> out;
    // Months without any amount still give a line of 0, oldest month first.
    for (std::size_t i = 0; i < sums_.size(); ++i) out.push_back({window_.months[i], nearest(sums_[i], unit)});
    return out;
  }

 private:
  const ReportWindow& window_;
  std::vector<Amount> sums_;
};

// Sums the rounded months, so a total equals the figures shown beside it.
std::int64_t total(const std::vector<MonthAmount>& months) {
  std::int64_t sum = 0;
  for (const auto& m : months) sum += m.amount;
  return sum;
}

// One completed visit in the window. At a million bookings the window holds some hundred
// thousand of them, so its customer's id is not copied into a string of its own: ids are kept
// end to end in one buffer and the visits are grouped by sorting on the id's hash.
struct Visit {
  std::size_t hash;
  // A position in the log's buffer rather than a view, because the buffer may move as it grows.
  // Being 32 bits wide, it requires the buffer to stay under 4 GiB.
  std::uint32_t id_at;
  std::uint32_t id_length;
  std::int64_t instant;  // unix seconds
};

// Lets a set of ids be asked about an id it does not own.
struct IdHash {
  using is_transparent = void;
  // A string and a view of the same text hash alike by the standard, so a lookup by view finds a
  // stored string without building a temporary one.
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

// Add all visits first, then group them. Grouping reorders the visits in place, and the ids it
// hands out are views into the buffer, usable only while the log lives and nothing more is added.
class VisitLog {
 public:
  void add(std::string_view customer_id, std::int64_t instant) {
    visits_.push_back({std::hash<std::string_view>{}(customer_id), static_cast<std::uint32_t>(ids_.size()),
                       static_cast<std::uint32_t>(customer_id.size()), instant});
    ids_.append(customer_id);
  }

  // Calls `each(customer_id, visits)` once per customer with that customer's visits.
  template <typename Each>
  void by_customer(Each&& each) {
    // Comparing hashes settles nearly all pairs cheaply; the id text decides when two ids share a
    // hash, so one customer's visits still end up adjacent. Their order in time is not kept.
    std::sort(visits_.begin(), visits_.end(), [&](const Visit& a, const Visit& b) {
      return a.hash != b.hash ? a.hash < b.hash : id(a) < id(b);
    });
    for (auto first = visits_.begin(); first != visits_.end();) {
      auto end = std::find_if(first, visits_.end(), [&](const Visit& v) { return v.hash != first->hash || id(v) != id(*first); });
      each(id(*first), std::span<const Visit>(first, end));
      first = end;
    }
  }

 private:
  std::string_view id(const Visit& v) const { return std::string_view(ids_).substr(v.id_at, v.id_length); }

  std::vector<Visit> visits_;
  std::string ids_;
};

// What a booking's figures are, as assignments for UPDATE appointments.
constexpr const char* kServicesTotal =
    "services_total = (SELECT COALESCE(SUM(s.price), 0) FROM appointment_services s "
    "WHERE s.appointment_id = appointments.id)";
// TOTAL gives 0.0 where SUM would give NULL for a booking with no matching service, which the NOT
// NULL column would refuse. A price of 200000 at a rate of 0.1 earns 20000.
constexpr const char* kCommission =
    "commission = (SELECT TOTAL(s.price * ps.commission_rate) "
    "FROM appointment_services s JOIN provider_services ps ON ps.id = s.provider_service_id "
    "WHERE s.appointment_id = appointments.id)";
// Only outflows of kind USAGE count towards a booking's cost. The result stays in thousandths of a
// đồng and is rounded only after a month is summed.
constexpr const char* kStockCost =
    "stock_cost_milli = (SELECT COALESCE(SUM(ob.quantity * b.cost_price_per_unit), 0) "
    "FROM inventory_outflows o JOIN inventory_outflow_batches ob ON ob.outflow_id = o.id "
    "JOIN inventory_batches b ON b.id = ob.batch_id "
    "WHERE o.appointment_id = appointments.id AND o.kind = 'USAGE')";

// The figures are recomputed in full from the source rows, not adjusted by a difference, so
// repeated firing does no harm. `bookings` is a list of ids or a subquery; a NULL in it matches no
// booking.
std::string trigger(const std::string& name, const std::string& event, const std::string& figures,
                    const std::string& bookings) {
  return "CREATE TRIGGER " + name + " AFTER " + event + " BEGIN\n  UPDATE appointments SET " + figures +
         " WHERE id IN (" + bookings + ");\nEND;\n";
}

}  // namespace

// Meant to run once, on a database that has both dropped indexes and lacks the new columns.
// Existing bookings are filled in before the index is created, so it is built once from final
// values, and before the triggers exist. The index repeats the COALESCE expression of the report
// queries, which SQLite needs to match it, and carries the other columns they read.
std::string report_figures_schema() {
  const std::string services = std::string(kServicesTotal) + ", " + kCommission;
  // Left open for the caller to append the id. Once an outflow is deleted this lookup finds
  // nothing, so the trigger on inventory_outflows takes the booking from old.appointment_id
  // instead.
  const std::string outflow_of = "SELECT appointment_id FROM inventory_outflows WHERE id = ";
  // Reaches every booking that uses the service, whatever its status, so a changed rate also
  // changes the commission of past months.
  const std::string using_service = "SELECT appointment_id FROM appointment_services WHERE provider_service_id = ";
  return std::string(R"sql(
ALTER TABLE appointments ADD COLUMN services_total INTEGER NOT NULL DEFAULT 0;
ALTER TABLE appointments ADD COLUMN stock_cost_milli INTEGER NOT NULL DEFAULT 0;
ALTER TABLE appointments ADD COLUMN commission REAL NOT NULL DEFAULT 0;
DROP INDEX appointment_services_report;
DROP INDEX appointments_provider_status_time;
)sql") +
         "UPDATE appointments SET " + services + " WHERE id IN (SELECT appointment_id FROM appointment_services);\n" +
         "UPDATE appointments SET " + kStockCost +
         " WHERE id IN (SELECT appointment_id FROM inventory_outflows WHERE kind = 'USAGE');\n" +
         R"sql(
CREATE INDEX appointments_provider_status_time
  ON appointments (provider_id, status, COALESCE(confirmed_at, requested_at), customer_id, assigned_staff_id,
                   services_total, price_adjustment_amount, stock_cost_milli, commission);
)sql" +
         trigger("appointment_services_figures_insert", "INSERT ON appointment_services", services,
                 "new.appointment_id") +
         trigger("appointment_services_figures_update", "UPDATE ON appointment_services", services,
                 "old.appointment_id, new.appointment_id") +
         trigger("appointment_services_figures_delete", "DELETE ON appointment_services", services,
                 "old.appointment_id") +
         trigger("inventory_outflow_batches_figures_insert", "INSERT ON inventory_outflow_batches", kStockCost,
                 outflow_of + "new.outflow_id") +
         trigger("inventory_outflow_batches_figures_delete", "DELETE ON inventory_outflow_batches", kStockCost,
                 outflow_of + "old.outflow_id") +
         trigger("inventory_outflows_figures_delete", "DELETE ON inventory_outflows", kStockCost,
                 "old.appointment_id") +
         trigger("provider_services_figures_update", "UPDATE OF commission_rate ON provider_services", kCommission,
                 using_service + "new.id") +
         trigger("provider_services_figures_delete", "DELETE ON provider_services", kCommission,
                 using_service + "old.id");
}

ReportWindow report_window(std::int64_t now, std::int64_t utc_offset_seconds) {
  // The offset is added before cutting to a day, so the clinic's own calendar picks the current
  // month: 18:00 UTC on 29 February 2024, seven hours ahead, is already March.
  auto local_day = floor<days>(sys_seconds(seconds(now + utc_offset_seconds)));
  year_month current = year_month_day(local_day).year() / year_month_day(local_day).month();
  ReportWindow window;
  window.now = now;
  window.utc_offset_seconds = utc_offset_seconds;
  // The current month is one of the kReportMonths, hence the minus one. Month arithmetic crosses
  // years: January 2024 less two months is November 2023.
  auto first = current - months(kReportMonths - 1);
  for (auto m = first; m <= current; m += months(1)) {
    window.months.push_back(month_text(m));
    window.month_starts.push_back(utc_start_of(m, utc_offset_seconds));
  }
  // The bounds are half-open, from the first month's start up to but excluding next month's start.
  // The queries compare them as text, so stored times must use the same ISO form.
  window.from = iso_from_unix(utc_start_of(first, utc_offset_seconds));
  window.to = iso_from_unix(utc_start_of(current + months(1), utc_offset_seconds));
  return window;
}

ReportSummary ReportRepository::summary(const std::string& provider_id, const ReportWindow& window) {
  MonthSums<std::int64_t> revenue(window), cost(window);
  VisitLog visits;
  db_.query(
      R"sql(
      SELECT a.customer_id, unixepoch(COALESCE(a.confirmed_at, a.requested_at)),
             a.services_total + COALESCE(a.price_adjustment_amount, 0), a.stock_cost_milli
      FROM appointments a
      WHERE a.provider_id = ? AND a.status = 'COMPLETED'
        AND COALESCE(a.confirmed_at, a.requested_at) >= ? AND COALESCE(a.confirmed_at, a.requested_at) < ?)sql",
      {provider_id, window.from, window.to}, [&](const Row& row) {
        auto instant = row.integer(1);
        revenue.add(instant, row.integer(2));
        cost.add(instant, row.integer(3));
        // The log copies the id's bytes at once, so the view is not needed after this row.
        visits.add(row.text_view(0), instant);
      });

  ReportSummary out;
  out.revenue_by_month = revenue.rounded();
  // The stock cost is kept in thousandths of a đồng.
  out.cost_by_month = cost.rounded(kMilliPerUnit);
  out.total_revenue = total(out.revenue_by_month);
  out.total_cost = total(out.cost_by_month);
  // Taken from the rounded totals: revenue 1000000 and cost 250000 give 75. It is negative when
  // cost exceeds revenue, and 0 when there is no revenue.
  out.gross_margin_percent = percent(static_cast<double>(out.total_revenue - out.total_cost),
                                     static_cast<double>(out.total_revenue));

  // Customers with an open booking from now on; they are not counted as at risk, however long ago
  // their last visit was.
  std::unordered_set<std::string, IdHash, std::equal_to<>> booked_again;
  db_.query(
      R"sql(
      SELECT DISTINCT customer_id FROM appointments
      WHERE provider_id = ? AND status IN ('PENDING', 'CONFIRMED') AND COALESCE(confirmed_at, requested_at) >= ?)sql",
      {provider_id, iso_from_unix(window.now)}, [&](const Row& row) { booked_again.insert(row.text(0)); });

  struct Absent {
    // A view into the visit log's buffer, so the log must stay alive and unchanged until the id is
    // copied into the result.
    std::string_view customer_id;
    std::int64_t last, days;
  };
  std::vector<Absent> absent;
  visits.by_customer([&](std::string_view customer_id, std::span<const Visit> seen) {
    // Two pets seen the same local day are one visit; a second day makes a returning customer.
    auto day = [&](const Visit& v) { return (v.instant + window.utc_offset_seconds) / 86400; };
    // Comparing with the first visit is enough: if any two days differ, at least one differs from
    // the first.
    bool returned = std::any_of(seen.begin(), seen.end(), [&](const Visit& v) { return day(v) != day(seen.front()); });
    // The group is not in time order, so the latest visit has to be searched for; a group holds at
    // least one visit.
    auto last = std::max_element(seen.begin(), seen.end(), [](const Visit& a, const Visit& b) {
                  return a.instant < b.instant;
                })->instant;
    out.customers_with_completed_visit += 1;
    if (returned) out.customers_with_repeat_visit += 1;
    // Whole 24-hour spans, not calendar days, and the count must exceed the threshold. A visit
    // dated later this month than now gives zero or less.
    auto absent_days = (window.now - last) / 86400;
    if (absent_days > kAtRiskThresholdDays && !booked_again.contains(customer_id)) {
      absent.push_back({customer_id, last, absent_days});
    }
  });
  out.repeat_visit_rate_percent = percent(static_cast<double>(out.customers_with_repeat_visit),
                                          static_cast<double>(out.customers_with_completed_visit));
  out.at_risk_count = static_cast<std::int64_t>(absent.size());
  auto listed = std::min(absent.size(), kAtRiskListLimit);
  // Only the part to be listed is sorted, longest absence first, while the count above covers
  // everyone. Ties go by id, so the order does not depend on hashes.
  std::partial_sort(absent.begin(), absent.begin() + static_cast<std::ptrdiff_t>(listed), absent.end(),
                    [](const Absent& a, const Absent& b) {
                      return a.days != b.days ? a.days > b.days : a.customer_id < b.customer_id;
                    });
  std::vector<AtRiskCustomer> at_risk;
  for (std::size_t i = 0; i < listed; ++i) {
    at_risk.push_back({std::string(absent[i].customer_id), "", std::nullopt, iso_from_unix(absent[i].last), absent[i].days});
  }

  std::vector<std::string> ids;
  for (const auto& c : at_risk) ids.push_back(c.customer_id);
  // One placeholder carries the whole id list as JSON. Rows may return in any order, so each is
  // matched back by id; a customer without a row keeps the empty name.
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
  MonthSums<double> by_month(window);
  struct Earned {
    std::int64_t appointments = 0;
    double commission = 0;
  };
  // Ordered by staff id, which the stable sort at the end keeps among equal commissions.
  std::map<std::string, Earned> by_staff;
  db_.query(
      R"sql(
      SELECT a.assigned_staff_id, unixepoch(COALESCE(a.confirmed_at, a.requested_at)), a.commission
      FROM appointments a
      WHERE a.provider_id = ? AND a.status = 'COMPLETED'
        AND COALESCE(a.confirmed_at, a.requested_at) >= ? AND COALESCE(a.confirmed_at, a.requested_at) < ?
        AND a.assigned_staff_id IS NOT NULL)sql",
      {provider_id, window.from, window.to}, [&](const Row& row) {
        auto commission = row.optional_real(2).value_or(0);
        by_month.add(row.integer(1), commission);
        auto& earned = by_staff[row.text(0)];
        earned.appointments += 1;
        earned.commission += commission;
      });

  CommissionSummary out;
  // Months and staff are rounded separately from unrounded sums, so their totals can differ
  // slightly: two people earning 0.5 each show 1 and 1, while their month shows 1.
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
    // Staff without a users row stay in the list with no name, so their commission is still shown.
    if (auto it = names.find(s.staff_id); it != names.end()) s.full_name = it->second;
  }
  std::stable_sort(out.by_staff.begin(), out.by_staff.end(), [](const StaffCommission& a, const StaffCommission& b) {
    return a.total_commission > b.total_commission;
  });
  return out;
}

}  // namespace ternova::service::store
