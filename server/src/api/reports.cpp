// Group `provider/reports`: the clinic's figures over the last six months and the staff
// commissions of the same window, computed on request for any member of the clinic.
#include "store/reports.h"

#include "api/appointment_rules.h"
#include "api/context.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

Json months_json(const std::vector<store::MonthAmount>& months) {
  Json list = Json::array();
  for (const auto& m : months) list.push_back({{"month", m.month}, {"amount", m.amount}});
  return list;
}

store::ReportWindow current_window() { return store::report_window(store::unix_now(), kClinicUtcOffsetSeconds); }

Json summary_json(const store::ReportSummary& s) {
  Json at_risk = Json::array();
  for (const auto& c : s.at_risk) {
    at_risk.push_back({{"customerId", c.customer_id},
                       {"fullName", c.full_name},
                       {"phone", optional_json(c.phone)},
                       {"lastVisitAt", c.last_visit_at},
                       {"daysSinceLastVisit", c.days_since_last_visit}});
  }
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
}

}  // namespace ternova::service::api
