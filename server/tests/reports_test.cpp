// The six-month figures on a small clinic written straight into a real SQLite file, at a fixed
// moment: window edges in the clinic's local time, revenue with adjustments, stock cost at the
// price each batch was bought at, repeat visits, the at-risk threshold and commissions.
#include "store/reports.h"

#include <gtest/gtest.h>

#include <tuple>

#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Offset from UTC in seconds. Vietnam keeps no daylight saving time, so one constant serves for
// every month of a window.
constexpr std::int64_t kVietnam = 7 * 3600;
// A clinic of its own, inserted by SetUp, keeps the seeded clinics' appointments out of the exact
// sums below.
constexpr const char* kClinic = "f1x70000-0000-4000-8000-000000000001";
// SetUp inserts no staff, so this id and the owner's refer to accounts from the demo seed, whose
// full names the commission test expects.
constexpr const char* kVet = "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2002";
const std::string kOwner = seed::kDemoOwnerId;

// The result is dereferenced without a check, so pass only well-formed instants.
std::int64_t at(const char* iso) { return *store::parse_iso_instant(iso); }

// Months and amounts are compared as separate lists, so a failure shows whether the labels or the
// sums are wrong.
std::vector<std::string> months_of(const std::vector<store::MonthAmount>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.month);
  return out;
}
std::vector<std::int64_t> amounts_of(const std::vector<store::MonthAmount>& list) {
  std::vector<std::int64_t> out;
  for (const auto& m : list) out.push_back(m.amount);
  return out;
}

TEST(ReportWindow, IsSixWholeMonthsOfClinicTimeEndingWithTheCurrentOne) {
  struct Case {
    const char* now;
    std::vector<std::string> months;
    const char* from;
    const char* to;
  };
  // In the first case local midnight of 1 October is 17:00Z on 30 September, and the end is the
  // start of the month after the current one, 1 April local time. In the second, 17:00Z plus seven
  // hours is exactly 00:00 on 1 February, so the window has already moved on by a month.
  for (const auto& c : std::vector<Case>{
           {"2026-03-10T05:00:00Z", {"2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03"},
            "2025-09-30T17:00:00Z", "2026-03-31T17:00:00Z"},
           // Still 31 January in UTC, already February in Vietnam.
           {"2026-01-31T17:00:00Z", {"2025-09", "2025-10", "2025-11", "2025-12", "2026-01", "2026-02"},
            "2025-08-31T17:00:00Z", "2026-02-28T17:00:00Z"},
       }) {
    auto window = store::report_window(at(c.now), kVietnam);
    EXPECT_EQ(window.months, c.months) << c.now;
    EXPECT_EQ(window.from, c.from) << c.now;
    EXPECT_EQ(window.to, c.to) << c.now;
  }
}

class ReportFigures : public ::testing::Test {
 protected:
  // Parent rows go in before the rows that refer to them: clinic, services, prices, customers,
  // pets, stock. The seed runs first because the appointments are later assigned to its staff.
  void SetUp() override {
    seed::seed_demo(db_);
    sql("INSERT INTO providers (id, name, created_at, updated_at) VALUES (?, 'Phòng khám mẫu', ?, ?)",
        {kClinic, kStamp, kStamp});
    sql("INSERT INTO services (id, provider_id, name, category, created_at, updated_at) VALUES "
        "('svc-exam', ?1, 'Khám', 'CHECKUP', ?2, ?2), ('svc-vaccine', ?1, 'Tiêm', 'VACCINE', ?2, ?2)",
        {kClinic, kStamp});
    // The commission rate is a fraction of the price: 0.1 of 200,000 is 20,000 for an exam and 0.2
    // of 150,000 is 30,000 for a vaccination.
    sql("INSERT INTO provider_services (id, provider_id, service_id, price, price_type, duration_minutes, "
        "commission_rate, created_at, updated_at) VALUES "
        "('ps-exam', ?1, 'svc-exam', 200000, 'FIXED', 30, 0.1, ?2, ?2), "
        "('ps-vaccine', ?1, 'svc-vaccine', 150000, 'FIXED', 15, 0.2, ?2, ?2)",
        {kClinic, kStamp});
    // The short id is also the last part of the name and of the pet's id ("pet-an"), and
    // appointment() rebuilds the pet id from the customer by the same pattern.
    for (const char* c : {"an", "binh", "chi", "dung", "giang", "ha"}) {
      sql("INSERT INTO customers (id, provider_id, full_name, name_key, status, created_at, updated_at) "
          "VALUES (?1, ?2, 'Khách ' || ?1, ?1, 'ACTIVE', ?3, ?3)",
          {c, kClinic, kStamp});
      sql("INSERT INTO pets (id, customer_id, name, species, gender, created_at, updated_at) "
          "VALUES ('pet-' || ?1, ?1, 'Bé', 'DOG', 'MALE', ?2, ?2)",
          {c, kStamp});
    }
    sql("INSERT INTO inventory_items (id, provider_id, name, unit, reorder_threshold, created_at, updated_at) "
        "VALUES ('item', ?, 'Vaccine', 'lọ', 0, ?, ?)",
        {kClinic, kStamp, kStamp});
    // Quantities are in thousandths, so each batch holds 10 units. The prices differ to show which
    // batch a cost came from, and 30,002 is chosen so that a quarter unit ends in half a đồng and
    // exercises the rounding.
    sql("INSERT INTO inventory_batches (id, item_id, received_date, quantity_received, cost_price_per_unit, "
        "created_at) VALUES ('old', 'item', ?1, 10000, 40000, ?1), ('new', 'item', ?1, 10000, 30002, ?1)",
        {kStamp});
  }

  void sql(const char* text, const std::vector<store::Value>& params) { db_.execute(text, params); }

  // A booking of the customer's pet with one service at its list price.
  void appointment(const char* id, const char* customer, const char* time, const char* status,
                   const char* service, std::optional<std::int64_t> adjustment = std::nullopt,
                   std::optional<std::string> staff = std::nullopt) {
    // Of the dates, only requested_at varies; confirmed_at and completed_at stay null and the rest
    // is a fixed stamp. The reports must therefore place these bookings in a month by their
    // requested time.
    sql("INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, created_at, "
        "updated_at, price_adjustment_amount, assigned_staff_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, kClinic, customer, std::string("pet-") + customer, status, time, kStamp, kStamp,
         store::optional(adjustment), store::optional(staff)});
    // The name and price are copied onto the booking while the link to the clinic's price entry is
    // kept; the commission rate is not copied. An unknown service id would insert no line at all,
    // leaving a booking without revenue.
    sql("INSERT INTO appointment_services (appointment_id, position, name, price, provider_service_id) "
        "SELECT ?, 0, s.name, ps.price, ps.id FROM provider_services ps JOIN services s ON s.id = ps.service_id "
        "WHERE ps.id = ?",
        {id, service});
  }

  // Stock leaving, taken from one batch; quantities in thousandths.
  void outflow(const char* id, const char* kind, const char* appointment, const char* batch, std::int64_t milli) {
    // The outflow is stamped long before the window, so a cost that shows up in a month must take
    // its date from the appointment. A null appointment stands for stock that left without a
    // booking.
    sql("INSERT INTO inventory_outflows (id, item_id, kind, quantity, appointment_id, created_at) "
        "VALUES (?, 'item', ?, ?, ?, ?)",
        {id, kind, milli, appointment ? store::Value(appointment) : store::Value(nullptr), kStamp});
    // One batch supplies the whole quantity, so this figure must equal the outflow's own.
    sql("INSERT INTO inventory_outflow_batches (outflow_id, batch_id, quantity) VALUES (?, ?, ?)",
        {id, batch, milli});
  }

  static constexpr const char* kStamp = "2025-01-01T00:00:00Z";
  TempDir dir_;
  // The path comes from dir_, so dir_ has to be declared first. Members are destroyed in reverse
  // order, which also closes the database before the directory object goes.
  store::Database db_{dir_.path() / "reports.db"};
  // With this moment as now, the window runs from October 2025 to March 2026; list index 0 is
  // October and 4 is February.
  store::ReportWindow window_ = store::report_window(at("2026-03-10T05:00:00Z"), kVietnam);
};

TEST_F(ReportFigures, AddUpTheCompletedAppointmentsOfTheWindow) {
  // One second before the window opens in local time, and the first second inside it.
  appointment("before", "an", "2025-09-30T16:59:59Z", "COMPLETED", "ps-exam");
  // The first second of October in local time is inside. The adjustment lowers the revenue to
  // 200,000 - 20,000 = 180,000.
  appointment("first", "an", "2025-09-30T17:00:00Z", "COMPLETED", "ps-exam", -20000, kVet);
  appointment("feb", "an", "2026-02-20T03:00:00Z", "COMPLETED", "ps-vaccine", std::nullopt, kVet);
  // 1,500 thousandths are 1.5 units, at 40,000 each 60,000.
  outflow("used-feb", "USAGE", "feb", "old", 1500);
  // Two pets of one owner on one morning: one visit, not a return.
  appointment("mar-1", "binh", "2026-03-01T02:00:00Z", "COMPLETED", "ps-exam");
  appointment("mar-2", "binh", "2026-03-01T03:00:00Z", "COMPLETED", "ps-exam");
  outflow("used-mar", "USAGE", "mar-1", "new", 250);
  outflow("wasted", "WRITE_OFF", nullptr, "new", 1000);
  appointment("dec-chi", "chi", "2025-12-01T02:00:00Z", "COMPLETED", "ps-exam", std::nullopt, kOwner);
  // Away long enough, but already booked again.
  appointment("dec-dung", "dung", "2025-12-15T02:00:00Z", "COMPLETED", "ps-exam");
  // The booking lies ten days after the window's now. It keeps this customer off the at-risk list
  // but, being only confirmed, adds nothing to March's revenue.
  appointment("dung-next", "dung", "2026-03-20T02:00:00Z", "CONFIRMED", "ps-exam");
  appointment("dung-cancelled", "dung", "2026-01-05T02:00:00Z", "CANCELLED", "ps-exam");
  // Exactly 60 days and 61 days before now.
  appointment("jan-giang", "giang", "2026-01-09T05:00:00Z", "COMPLETED", "ps-exam");
  // At-risk begins after 60 full days: exactly 60 is not listed, 61 is. Both visits still count as
  // January revenue, 400,000 together.
  appointment("jan-ha", "ha", "2026-01-08T05:00:00Z", "COMPLETED", "ps-exam");

  auto s = store::ReportRepository(db_).summary(kClinic, window_);
  EXPECT_EQ(months_of(s.revenue_by_month), window_.months);
  EXPECT_EQ(months_of(s.cost_by_month), window_.months);
  EXPECT_EQ(amounts_of(s.revenue_by_month),
            (std::vector<std::int64_t>{180000, 0, 400000, 400000, 150000, 400000}));
  // 1.5 units at 40.000đ; 0.25 units at 30.002đ is 7.500,5đ; the write-off is no cost of sales.
  EXPECT_EQ(amounts_of(s.cost_by_month), (std::vector<std::int64_t>{0, 0, 0, 0, 60000, 7501}));
  EXPECT_EQ(s.total_revenue, 1530000);
  EXPECT_EQ(s.total_cost, 67501);
  // (1,530,000 - 67,501) / 1,530,000 is 95.588 %, rounded to one decimal.
  EXPECT_DOUBLE_EQ(s.gross_margin_percent, 95.6);
  EXPECT_EQ(s.customers_with_completed_visit, 6);
  // One of six customers came back: "an", in October and February. The September visit lies
  // outside the window, and two bookings on one day do not make a return. One sixth gives the 16.7
  // % below.
  EXPECT_EQ(s.customers_with_repeat_visit, 1);
  EXPECT_DOUBLE_EQ(s.repeat_visit_rate_percent, 16.7);

  // Of the six, "an" came 18 days ago and "binh" 9, "dung" is booked again and "giang" is at the
  // limit. The longest absence is listed first.
  ASSERT_EQ(s.at_risk_count, 2);
  ASSERT_EQ(s.at_risk.size(), 2u);
  EXPECT_EQ(s.at_risk[0].customer_id, "chi");
  EXPECT_EQ(s.at_risk[0].full_name, "Khách chi");
  // From 1 December 02:00Z to 10 March 05:00Z is 99 days and 3 hours; the started day is dropped.
  EXPECT_EQ(s.at_risk[0].days_since_last_visit, 99);
  EXPECT_EQ(s.at_risk[0].last_visit_at, "2025-12-01T02:00:00Z");
  EXPECT_EQ(s.at_risk[1].customer_id, "ha");
  EXPECT_EQ(s.at_risk[1].days_since_last_visit, 61);

  auto c = store::ReportRepository(db_).commissions(kClinic, window_);
  EXPECT_EQ(months_of(c.commission_by_month), window_.months);
  // 10 % of 200.000đ in October and December, 20 % of 150.000đ in February.
  EXPECT_EQ(amounts_of(c.commission_by_month), (std::vector<std::int64_t>{20000, 0, 20000, 0, 30000, 0}));
  // Appointments without an assigned member earn no commission, so March shows zero despite its
  // revenue. The October discount does not reduce the commission, which is taken from the service
  // price.
  ASSERT_EQ(c.by_staff.size(), 2u);
  EXPECT_EQ(c.by_staff[0].full_name, "Trần Quốc Bảo");
  EXPECT_EQ(c.by_staff[0].completed_appointments, 2);
  EXPECT_EQ(c.by_staff[0].total_commission, 50000);
  EXPECT_EQ(c.by_staff[1].full_name, "Nguyễn Minh Anh");
  EXPECT_EQ(c.by_staff[1].total_commission, 20000);
}

TEST_F(ReportFigures, AnEmptyWindowGivesZerosForEveryMonth) {
  // This visit is assigned and completed but older than the window. It must leave no trace, not
  // even as an at-risk customer, although the last visit was over a year ago.
  appointment("old", "an", "2025-01-05T02:00:00Z", "COMPLETED", "ps-exam", std::nullopt, kVet);
  auto s = store::ReportRepository(db_).summary(kClinic, window_);
  EXPECT_EQ(amounts_of(s.revenue_by_month), std::vector<std::int64_t>(6, 0));
  // With no revenue and no customers both ratios would divide by zero; they are reported as 0
  // instead.
  EXPECT_EQ(s.gross_margin_percent, 0);
  EXPECT_EQ(s.repeat_visit_rate_percent, 0);
  EXPECT_EQ(s.customers_with_completed_visit, 0);
  EXPECT_TRUE(s.at_risk.empty());
  auto c = store::ReportRepository(db_).commissions(kClinic, window_);
  EXPECT_EQ(amounts_of(c.commission_by_month), std::vector<std::int64_t>(6, 0));
  EXPECT_TRUE(c.by_staff.empty());
}

TEST_F(ReportFigures, FollowLaterChangesToServicesRatesAndStock) {
  appointment("feb", "an", "2026-02-20T03:00:00Z", "COMPLETED", "ps-exam", std::nullopt, kVet);
  outflow("used", "USAGE", "feb", "old", 1000);
  // The figures are computed anew on each call, so the same lambda can be asked before and after
  // every change. Index 4 is February, the month of the only booking.
  auto revenue_and_commission = [&] {
    auto s = store::ReportRepository(db_).summary(kClinic, window_);
    auto c = store::ReportRepository(db_).commissions(kClinic, window_);
    return std::tuple{s.total_revenue, s.total_cost, c.commission_by_month[4].amount};
  };
  // One exam at 200,000, one unit from the old batch at 40,000, and 10 % commission, 20,000.
  EXPECT_EQ(revenue_and_commission(), std::tuple(200000, 40000, 20000));

  // The booking's services replaced the way an edit writes them, then the rate raised.
  sql("DELETE FROM appointment_services WHERE appointment_id = 'feb'", {});
  sql("INSERT INTO appointment_services (appointment_id, position, name, price, provider_service_id) VALUES "
      "('feb', 0, 'Khám', 200000, 'ps-exam'), ('feb', 1, 'Tiêm', 150000, 'ps-vaccine')",
      {});
  sql("UPDATE provider_services SET commission_rate = 0.3 WHERE id = 'ps-exam'", {});
  // Revenue is 200,000 + 150,000. The raised rate applies to the past visit as well: 0.3 of
  // 200,000 is 60,000, plus 0.2 of 150,000. The stock cost stays, being tied to the appointment
  // and not to its service lines.
  EXPECT_EQ(revenue_and_commission(), std::tuple(350000, 40000, 60000 + 30000));

  // A service the clinic no longer offers earns nothing; stock taken back costs nothing.
  sql("DELETE FROM provider_services WHERE id = 'ps-vaccine'", {});
  sql("DELETE FROM inventory_outflows WHERE id = 'used'", {});
  // Revenue holds at 350,000 because the price was copied onto the booking, while the
  // vaccination's 30,000 commission disappears with the entry that held its rate.
  EXPECT_EQ(revenue_and_commission(), std::tuple(350000, 0, 60000));
}

TEST(ReportApi, AnswersEveryMemberOfTheClinicWithTheCurrentWindow) {
  TestService s;
  // An ordinary staff account, not the owner, shows that membership of the clinic is enough to
  // read both reports.
  auto staff = s.sign_in("nhanvien@demo.test")["accessToken"].get<std::string>();
  auto summary = s.get("/api/v1/provider/reports/summary", bearer(staff, seed::kFirstClinicId));
  ASSERT_EQ(summary.status, 200u) << summary.body;
  auto body = summary.json();
  auto window = store::report_window(store::unix_now(), kVietnam);
  ASSERT_EQ(body["revenueByMonth"].size(), 6u);
  // The last of the six entries is the current month, computed here with the same function and
  // offset from the real clock.
  EXPECT_EQ(body["revenueByMonth"][5]["month"], window.months[5]);
  EXPECT_EQ(body["atRiskThresholdDays"], 60);
  EXPECT_EQ(body["totalGrossProfit"], body["totalRevenue"].get<std::int64_t>() - body["totalCost"].get<std::int64_t>());
  EXPECT_GT(body["totalRevenue"].get<std::int64_t>(), 0) << "the demo clinic has completed appointments";

  auto commissions = s.get("/api/v1/provider/reports/commission-summary", bearer(staff, seed::kFirstClinicId));
  ASSERT_EQ(commissions.status, 200u) << commissions.body;
  EXPECT_EQ(commissions.json()["commissionByMonth"].size(), 6u);

  // Not a member of the second clinic.
  EXPECT_EQ(s.get("/api/v1/provider/reports/summary", bearer(staff, seed::kSecondClinicId)).status, 403u);
  // Without a token the answer is 401, distinct from the 403 for a signed-in user who does not
  // belong to the clinic.
  EXPECT_EQ(s.get("/api/v1/provider/reports/summary").status, 401u);
}

}  // namespace
}  // namespace ternova::service::testing
