// Lists exported as files: CSV streamed with its byte-order mark and escaping, .xlsx workbooks
// read back as a spreadsheet reads them, the lists' own filters and their access rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;
// The mark is three bytes long in UTF-8, so tests cut kBom.size() bytes off a body before they
// split it into lines.
const std::string kBom = "\xEF\xBB\xBF";

// What one list's export must look like. The route carries no query because tests append their
// own, and the headers stand in column order.
struct Export {
  std::string route;
  std::string sheet;
  std::vector<std::string> headers;
};

// The customers entry has to stay first: the CSV test takes its header line from kLists[0].
const std::vector<Export> kLists{
    {"/api/v1/provider/customers/export",
     "Khách hàng",
     {"Khách hàng", "Số điện thoại", "Email", "Thú cưng", "Lượt đặt lịch hẹn", "Trạng thái"}},
    {"/api/v1/appointments/export", "Lịch hẹn", {"Thời gian", "Thú cưng", "Khách hàng", "Dịch vụ", "Trạng thái"}},
    {"/api/v1/provider/medical-records/export",
     "Bệnh án",
     {"Ngày khám", "Thú cưng", "Khách hàng", "Loại", "Chẩn đoán", "Phòng khám"}},
    {"/api/v1/inventory/items/export", "Kho vật tư", {"Tên mặt hàng", "Đơn vị", "Tồn kho", "Hạn gần nhất"}},
    {"/api/v1/reminders/export",
     "Nhắc lịch",
     {"Khách hàng / Thú cưng", "Loại nhắc", "Ngày đến hạn", "Kênh", "Trạng thái", "Đã gửi", "Đã duyệt"}},
    {"/api/v1/provider/reviews/export", "Đánh giá", {"Khách hàng", "Đánh giá", "Nhận xét", "Buổi khám", "Ngày"}},
};
// Kept out of kLists because its workbook has two sheets and a CSV of it is refused, so the
// per-list loop does not fit it.
const std::string kReports = "/api/v1/provider/reports/export";

// Splits at CRLF without looking at quotes, so a cell holding a CRLF would count as two lines.
// "a\r\nb\r\n" gives "a" and "b": after "b" the position equals the body's size, and no empty line
// is added for the final CRLF.
std::vector<std::string> csv_lines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < body.size()) {
    auto end = body.find("\r\n", at);
    // A last line without CRLF runs to the end of the body; the position then passes the size by
    // two and the loop ends.
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Adds no quoting, so it suits only cells without commas or quotes, such as the headers above. The
// first cell must not be empty, because the comma is put in only once the line has text.
std::string joined(const std::vector<std::string>& cells) {
  std::string line;
  for (const auto& cell : cells) line += (line.empty() ? "" : ",") + cell;
  return line;
}

// Google Test builds a new fixture object for each test, so every test has its own service and its
// own pair of tokens.
class ExportsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>();
    second_owner_ = s_.sign_in("hoang.lan@demo.test")["accessToken"].get<std::string>();
  }

  // Asks as the first clinic's owner. Tests that need no caller or a different one go through s_
  // directly.
  HttpResult get(const std::string& target) { return s_.get(target, bearer(owner_, kClinic1)); }

  // The workbook as a spreadsheet reads it, through the standard library's zip and XML readers.
  Json workbook(const HttpResult& answer) {
    // The checks here are EXPECT because a fatal ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(answer.status, 200u) << answer.body;
    EXPECT_EQ(answer.header("content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    auto file = s_.data_dir() / "read-back.xlsx";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the script opens the file.
    std::ofstream(file, std::ios::binary) << answer.body;
    // The source directory is a string literal that the compiler joins to its neighbours. The
    // single quotes keep a path with spaces as one shell argument.
    std::string command = "python3 " TERNOVA_SOURCE_DIR "/server/tests/xlsx_cells.py '" + file.string() + "'";
    // pclose runs as the deleter and waits for the script to end. Its exit status is not looked
    // at: a script that fails shows up as output that does not parse.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    // With exceptions switched off, bad output gives a discarded value instead of a throw. The
    // caller then receives null, whose size is 0, so its own check on the number of sheets fails
    // too.
    auto sheets = Json::parse(out, nullptr, false);
    EXPECT_FALSE(sheets.is_discarded()) << "the workbook did not read: " << out;
    return sheets.is_discarded() ? Json() : sheets["sheets"];
  }

  TestService s_;
  std::string owner_, second_owner_;
};

TEST_F(ExportsApi, CsvStartsWithTheBomAndKeepsEveryCellACell) {
  // The field is the name as it must stand in the CSV. Quotes inside a name are doubled and the
  // whole is wrapped in quotes; a name starting with "=" also gets an apostrophe in front, so that
  // a spreadsheet takes it as text.
  struct Case {
    std::string name, phone, field;
  };
  const std::vector<Case> cases{
      {"Xuyếnchi \"Bé\", Trần", "0912000001", "\"Xuyếnchi \"\"Bé\"\", Trần\""},
      {"=Xuyếnchi+1", "+84 912 000 002", "\"'=Xuyếnchi+1\""},
  };
  for (const auto& c : cases) {
    auto created = s_.post_json("/api/v1/provider/customers",
                                {{"fullName", c.name}, {"phone", c.phone}, {"email", "xc" + c.phone.substr(c.phone.size() - 1) + "@example.vn"}},
                                bearer(owner_, kClinic1));
    ASSERT_EQ(created.status, 201u) << created.body;
  }
  // The search is typed without diacritics and must still find both names.
  auto answer = get("/api/v1/provider/customers/export?format=csv&search=xuyenchi");
  ASSERT_EQ(answer.status, 200u) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(answer.header("transfer-encoding"), "chunked") << "rows go out as they are read";
  // Counts data rows only: two here, although the body has three lines with the header.
  EXPECT_EQ(answer.header("x-export-rows"), "2");
  EXPECT_EQ(answer.header("content-disposition"), "attachment; filename=\"khach-hang.csv\"");
  // Fatal, since cutting the mark off a body shorter than three bytes would throw.
  ASSERT_EQ(answer.body.rfind(kBom, 0), 0u);
  // Newest first, as the list; a phone's leading + is no formula.
  EXPECT_EQ(csv_lines(answer.body.substr(kBom.size())),
            (std::vector<std::string>{joined(kLists[0].headers),
                                      cases[1].field + ",+84 912 000 002,xc2@example.vn,0,0,Chưa kích hoạt",
                                      cases[0].field + ",0912000001,xc1@example.vn,0,0,Chưa kích hoạt"}));
}

TEST_F(ExportsApi, AppointmentsFollowTheListFiltersInBothFormats) {
  const std::string filters = "status=COMPLETED&dateFrom=2000-01-01T00:00:00Z&dateTo=2100-01-01T00:00:00Z";
  auto listed = get("/api/v1/appointments?size=200&" + filters).json();
  const auto total = listed["totalElements"].get<std::size_t>();
  ASSERT_GT(total, 1u);
  // The filtered total must be smaller than the unfiltered one; otherwise an export that ignored
  // the filters would pass the row counts below.
  ASSERT_LT(total, get("/api/v1/appointments?size=1").json()["totalElements"].get<std::size_t>());

  auto csv = get("/api/v1/appointments/export?format=csv&" + filters);
  ASSERT_EQ(csv.status, 200u) << csv.body;
  auto lines = csv_lines(csv.body.substr(kBom.size()));
  ASSERT_EQ(lines.size(), total + 1);
  EXPECT_EQ(csv.header("x-export-rows"), std::to_string(total));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(",Hoàn thành")) << lines[i];
  }

  auto sheets = workbook(get("/api/v1/appointments/export?format=xlsx&" + filters));
  ASSERT_EQ(sheets.size(), 1u);
  const auto& rows = sheets[0]["rows"];
  ASSERT_EQ(rows.size(), total + 1);
  // The first row is the list's first booking, its time a date cell in the clinic's time (UTC+7).
  const auto& first = listed["items"][0];
  // A booking without a confirmed time is expected to show its requested time.
  auto at = first["confirmedAt"].is_string() ? first["confirmedAt"] : first["requestedAt"];
  auto instant = store::parse_iso_instant(at.get<std::string>());
  ASSERT_TRUE(instant);
  // Adding 25,200 seconds and formatting the result as UTC gives the clinic's wall clock: 20:30
  // UTC on 1 March becomes 03:30 on 2 March. The first 16 characters stop at the minute.
  auto local = store::iso_from_unix(*instant + 7 * 3600).substr(0, 16);
  std::string services;
  for (const auto& s : first["services"]) services += (services.empty() ? "" : ", ") + s["name"].get<std::string>();
  // The reader gives a date cell as an object and text as a plain string, so a time written as
  // text would fail here.
  EXPECT_EQ(rows[1], Json::array({Json::object({{"date", local}}), first["pet"]["name"], first["customer"]["fullName"], services,
                                  "Hoàn thành"}));
}

TEST_F(ExportsApi, EveryListIsAReadableWorkbookAndACsvWithTheScreensColumns) {
  for (const auto& list : kLists) {
    SCOPED_TRACE(list.route);
    auto xlsx = get(list.route + "?format=xlsx");
    auto sheets = workbook(xlsx);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]["name"], list.sheet);
    const auto& rows = sheets[0]["rows"];
    ASSERT_GE(rows.size(), 2u) << "the demo clinic has some of everything";
    EXPECT_EQ(rows[0], Json(list.headers));
    EXPECT_EQ(std::to_string(rows.size() - 1), xlsx.header("x-export-rows"));
    EXPECT_FALSE(xlsx.header("content-length").empty()) << "a workbook is sent once complete";

    auto csv = get(list.route + "?format=csv");
    ASSERT_EQ(csv.status, 200u) << csv.body;
    auto lines = csv_lines(csv.body.substr(kBom.size()));
    EXPECT_EQ(lines[0], joined(list.headers));
    EXPECT_EQ(std::to_string(lines.size() - 1), csv.header("x-export-rows"));
  }

  // No format is asked for, so this also checks that a workbook is the default.
  auto report = workbook(get(kReports));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["name"], "6 tháng gần nhất");
  EXPECT_EQ(report[0]["rows"][0], Json::array({"Tháng", "Doanh thu", "Giá vốn", "Lãi gộp", "Hoa hồng"}));
  // One header row and six months.
  EXPECT_EQ(report[0]["rows"].size(), 7u);
  EXPECT_EQ(report[1]["name"], "Hoa hồng");
  EXPECT_EQ(report[1]["rows"][0], Json::array({"Nhân viên", "Lịch hoàn thành", "Hoa hồng"}));

  // The months add up to the screen's six-month figures, in whole đồng.
  auto summary = get("/api/v1/provider/reports/summary").json();
  std::int64_t revenue = 0, profit = 0;
  // Starts at 1 to pass over the header row. Column 1 is revenue and column 3 gross profit.
  for (std::size_t i = 1; i < report[0]["rows"].size(); ++i) {
    revenue += report[0]["rows"][i][1].get<std::int64_t>();
    profit += report[0]["rows"][i][3].get<std::int64_t>();
  }
  EXPECT_EQ(revenue, summary["totalRevenue"]);
  EXPECT_EQ(profit, summary["totalGrossProfit"]);
}

TEST_F(ExportsApi, AreRefusedAsTheirListsAre) {
  std::vector<std::string> routes{kReports};
  for (const auto& list : kLists) routes.push_back(list.route);
  for (const auto& route : routes) {
    SCOPED_TRACE(route);
    EXPECT_EQ(s_.get(route).status, 401u);
    // The token is valid, so the answer is 403 and not 401: what is refused is this caller at this
    // clinic.
    EXPECT_EQ(s_.get(route, bearer(second_owner_, kClinic1)).status, 403u) << "another clinic's owner";
    auto wrong = get(route + "?format=pdf");
    EXPECT_EQ(wrong.status, 400u);
    EXPECT_EQ(wrong.json()["message"], "Định dạng xuất không hợp lệ: chọn \"xlsx\" hoặc \"csv\".");
  }
  EXPECT_EQ(get(kReports + "?format=csv").status, 400u) << "two sheets make no CSV";
  EXPECT_EQ(get("/api/v1/appointments/export?status=LATE").status, 400u) << "the list's own checks apply";
}

}  // namespace
}  // namespace ternova::service::testing
