// Group `provider/reports`: the clinic's figures over the last six months and the staff
// commissions of the same window, computed on request for any member of the clinic.
#include "store/reports.h"

#include "api/appointment_rules.h"
#include "api/context.h"
#include "api/export.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// Keeps the order the store gives. The list starts as an array, so no months go out as [] and not
// as null.
Json months_json(const std::vector<store::MonthAmount>& months) {
  Json list = Json::array();
  for (const auto& m : months) list.push_back({{"month", m.month}, {"amount", m.amount}});
  return list;
}

// Reads the clock on each call, so two calls on either side of a month's end can differ. A handler
// with two queries over the same months takes the window once and passes it to both, as the export
// does.
store::ReportWindow current_window() { return store::report_window(store::unix_now(), kClinicUtcOffsetSeconds); }

// Gross profit is worked out here and is not stored: revenue 1000000 and cost 400000 give 600000,
// and a cost above the revenue gives a negative figure. The margin and the repeat rate go out as
// the store computed them.
Json summary_json(const store::ReportSummary& s) {
  Json at_risk = Json::array();
  for (const auto& c : s.at_risk) {
    at_risk.push_back({{"customerId", c.customer_id},
                       {"fullName", c.full_name},
                       {"phone", optional_json(c.phone)},
                       {"lastVisitAt", c.last_visit_at},
                       {"daysSinceLastVisit", c.days_since_last_visit}});
  }
  // The at-risk count is a field of its own and not the length of the list beside it, so a client
  // should not derive one from the other.
  return {{"totalRevenue", s.total_revenue},
          {"totalCost", s.total_cost},
          {"totalGrossProfit", s.total_revenue - s.total_cost},
          {"grossMarginPercent", s.gross_margin_percent},
          {"repeatVisitRatePercent", s.repeat_visit_rate_percent},
          {"customersWithRepeatVisit", s.customers_with_repeat_visit},
          {"customersWithCompletedVisit", s.customers_with_completed_visit},
          {"atRiskThresholdDays", store::kAtRiskThresholdDays},
          {"atRiskCustomerCount", s.at_risk_count},
          {"atRiskCustomers", at_risk},
          {"revenueByMonth", months_json(s.revenue_by_month)},
          {"costByMonth", months_json(s.cost_by_month)}};
}

}  // namespace

void register_report_routes(http::Router& router, Context& context) {
  // The handlers run after this function has returned and hold this pointer, so the context must
  // outlive the router.
  Context* c = &context;
  router.add(Verb::get, "/api/v1/provider/reports/summary", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(summary_json(store::ReportRepository(c->db).summary(scope.provider_id, current_window())));
  });

  router.add(Verb::get, "/api/v1/provider/reports/commission-summary", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto summary = store::ReportRepository(c->db).commissions(scope.provider_id, current_window());
    Json staff = Json::array();
    for (const auto& s : summary.by_staff) {
      staff.push_back({{"staffId", s.staff_id},
                       {"fullName", optional_json(s.full_name)},
                       {"completedAppointmentCount", s.completed_appointments},
                       {"totalCommission", s.total_commission}});
    }
    return Response::json({{"commissionByMonth", months_json(summary.commission_by_month)}, {"byStaff", staff}});
  });

  // The six months and the commissions as one workbook, a sheet each.
  router.add(Verb::get, "/api/v1/provider/reports/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    store::ReportRepository reports(c->db);
    // One window serves both queries, because the first sheet joins their months row by row; a
    // second reading of the clock could shift one of them by a month.
    auto window = current_window();
    auto summary = reports.summary(scope.provider_id, window);
    auto commissions = reports.commissions(scope.provider_id, window);
    // Cells are added in the order of these columns, so a new column needs its value at the same
    // place in rows.add below. The row function holds copies of both results and does not depend
    // on the handler's locals.
    ExportSheet months{"6 tháng gần nhất",
                       {{"Tháng"},
                        {"Doanh thu", CellKind::kMoney},
                        {"Giá vốn", CellKind::kMoney},
                        {"Lãi gộp", CellKind::kMoney},
                        {"Hoa hồng", CellKind::kMoney}},
                       [summary, commissions](ExportRows& rows) {
                         // Finds a month by its text and not by its position, so the three lists
                         // may differ in length or order. A month absent from a list counts as 0.
                         auto amount = [](const std::vector<store::MonthAmount>& list, const std::string& month) {
                           for (const auto& m : list) {
                             if (m.month == month) return m.amount;
                           }
                           // The zero is typed because both returns of the lambda must deduce the
                           // same type; a plain 0 would be an int.
                           return std::int64_t{0};
                         };
                         // The revenue list decides the rows: a month found only among the costs
                         // or commissions would not appear.
                         for (const auto& m : summary.revenue_by_month) {
                           auto cost = amount(summary.cost_by_month, m.month);
                           // "YYYY-MM" as the screens write a month: MM/YYYY.
                           rows.add({m.month.substr(5) + "/" + m.month.substr(0, 4), m.amount, cost, m.amount - cost,
                                     amount(commissions.commission_by_month, m.month)});
                         }
                       }};
    ExportSheet staff{"Hoa hồng",
                      {{"Nhân viên"}, {"Lịch hoàn thành", CellKind::kNumber}, {"Hoa hồng", CellKind::kMoney}},
                      [commissions](ExportRows& rows) {
                        // A member without a name still gets a row, under the general label "Nhân
                        // viên".
                        for (const auto& s : commissions.by_staff) {
                          rows.add({s.full_name.value_or("Nhân viên"), s.completed_appointments, s.total_commission});
                        }
                      }};
    // Counts the rows of both sheets together: 6 months and 4 members make 10.
    const auto count = static_cast<std::int64_t>(summary.revenue_by_month.size() + commissions.by_staff.size());
    return export_response(r, {"bao-cao", count, {std::move(months), std::move(staff)}});
  });
}

}  // namespace ternova::service::api
