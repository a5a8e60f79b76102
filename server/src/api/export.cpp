/*
 * Turns an ExportFile into a download, as CSV or as an .xlsx workbook, chosen by export_response
 * from the request. Both ways hand the sheet's `fill` an ExportRows to add to: CsvRows collects
 * text and writes it to the client, Workbook::Rows writes cells through libxlsxwriter. They differ
 * in timing. For CSV, `fill` runs while the answer is being sent, so its length is unknown
 * beforehand; for .xlsx it runs before the response exists, so errors can still become an error
 * answer and the file size is known. Dates go through local_time in both, so the two formats show
 * the same day and hour.
 */
#include "api/export.h"

#include <xlsxwriter.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "api/appointment_rules.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// Rows of one .xlsx sheet, the header row included.
constexpr std::int64_t kMaxSheetRows = 1'048'576;
// Characters a spreadsheet cell holds.
constexpr std::size_t kMaxCellBytes = 32'767;
// The fill level at which CsvRows sends its buffer. It is tested after a whole row, so a piece can
// exceed it by part of a row.
constexpr std::size_t kCsvPieceBytes = 64 * 1024;
constexpr std::size_t kFilePieceBytes = 64 * 1024;
// Used twice: before any work when the count is already too high, and by Workbook::Rows when the
// rows themselves run past the limit.
constexpr const char* kTooLongForXlsx = "Danh sách quá dài để xuất ra Excel, vui lòng lọc bớt hoặc xuất CSV.";

struct LocalTime {
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0;
};

// A stored date as the clinic reads it: a bare date stays that day; an instant moves to the
// clinic's local time. Nothing for a text that is neither.
std::optional<LocalTime> local_time(const std::string& stored) {
  auto seconds = store::parse_iso_instant(stored);
  if (!seconds) return std::nullopt;
  // A bare date such as 2024-05-01 has 10 characters and is not shifted, as it names a day and no
  // moment. Anything longer is an instant: with an offset of seven hours, 18:30 UTC on 1 May would
  // read 01:30 on 2 May.
  if (stored.size() > 10) *seconds += kClinicUtcOffsetSeconds;
  using namespace std::chrono;
  const sys_seconds instant{std::chrono::seconds(*seconds)};
  // Rounds down, also for dates before 1970, so the time left over is not negative and the hour
  // and minute stay in range.
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  return LocalTime{static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                   static_cast<int>(time.minutes().count())};
}

std::string two_digits(long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Day/month/year as the screens show it.
std::string date_text(const LocalTime& t, bool with_time) {
  auto text = two_digits(t.day) + "/" + two_digits(t.month) + "/" + std::to_string(t.year);
  if (with_time) text += " " + two_digits(t.hour) + ":" + two_digits(t.minute);
  return text;
}

// Expects a cell that holds a number; callers sort out empty and text cells first, as std::get
// would throw on them. to_chars writes the shortest text that reads back to the same value, with a
// point whatever the locale, and 32 bytes are enough for that.
std::string number_text(const ExportCell& cell) {
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) return std::to_string(*whole);
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(cell)).ptr;
  return {buffer, end};
}

// A text a spreadsheet would take for a formula is kept a text; phone numbers written with a
// leading + stay as they are.
bool looks_like_formula(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '=' || text[0] == '@' || text[0] == '\t' || text[0] == '\r') return true;
  if (text[0] != '+' && text[0] != '-') return false;
  // After a leading sign, any character outside digits and phone punctuation makes the text a
  // formula: "+84 (28) 123" is left alone, while "+A1" is guarded.
  return text.find_first_not_of("+-0123456789 .()", 1) != std::string_view::npos;
}

void append_csv_field(std::string& line, std::string_view text) {
  // A guarded text gets an apostrophe and is quoted even without a comma: =A1 becomes "'=A1". A
  // quote inside a quoted field is doubled, so 5" tall becomes "5"" tall".
  const bool guard = looks_like_formula(text);
  if (!guard && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += text;
    return;
  }
  line += '"';
  if (guard) line += '\'';
  for (char ch : text) {
    if (ch == '"') line += '"';
    line += ch;
  }
  line += '"';
}

// CSV (RFC 4180, CRLF line ends) in pieces of about 64 KiB, handed on as they fill.
class CsvRows final : public ExportRows {
 public:
  // Keeps references to the writer and the columns, so both must outlive this object. The header
  // waits in the buffer and goes out with the first piece, or alone when the list is empty.
  CsvRows(http::BodyWriter& out, const std::vector<ExportColumn>& columns) : out_(out), columns_(columns) {
    // The byte-order mark tells spreadsheets the file is UTF-8, so Vietnamese reads right.
    buffer_ = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i != 0) buffer_ += ',';
      append_csv_field(buffer_, columns_[i].header);
    }
    buffer_ += "\r\n";
  }

  void add(const std::vector<ExportCell>& cells) override {
    // Runs over the columns, not the cells, so lines have as many fields as the header: missing
    // cells become empty fields and surplus ones are dropped.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i != 0) buffer_ += ',';
      if (i >= cells.size() || std::holds_alternative<std::monostate>(cells[i])) continue;
      const auto* text = std::get_if<std::string>(&cells[i]);
      if (!text) {
        buffer_ += number_text(cells[i]);
        continue;
      }
      const auto kind = columns_[i].kind;
      if (kind == CellKind::kDate || kind == CellKind::kDateTime) {
        // A text that does not parse as a date falls through to the plain field below, so it shows
        // as stored instead of being lost.
        if (auto t = local_time(*text)) {
          buffer_ += date_text(*t, kind == CellKind::kDateTime);
          continue;
        }
      }
      append_csv_field(buffer_, *text);
    }
    buffer_ += "\r\n";
    if (buffer_.size() >= kCsvPieceBytes) flush();
  }

  // Also has to be called once after the last row, as add sends only full buffers. A moved-from
  // string has no guaranteed content, hence the clear; the extra 4096 bytes leave room for the row
  // that crosses the limit.
  void flush() {
    out_.write(std::move(buffer_));
    buffer_.clear();
    buffer_.reserve(kCsvPieceBytes + 4096);
  }

 private:
  http::BodyWriter& out_;
  const std::vector<ExportColumn>& columns_;
  std::string buffer_;
};

// Cuts an overlong text without splitting a UTF-8 character. If a three-byte character starts at
// byte 32,766, byte 32,767 is a continuation byte, so the cut steps back to 32,766 and drops the
// character whole. Counting bytes keeps the result within the limit on characters.
std::string cell_text(const std::string& text) {
  if (text.size() <= kMaxCellBytes) return text;
  auto end = kMaxCellBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void check(lxw_error error) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string("xlsx: ") + lxw_strerror(error));
}

// One workbook in constant-memory mode: each row goes to the sheet's temporary file as it is
// added, so memory stays flat whatever the length of the list.
class Workbook {
 public:
  explicit Workbook(const std::filesystem::path& file) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(file.c_str(), &options);
    if (!book_) throw std::runtime_error("xlsx: the workbook could not be created");
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    date_ = workbook_add_format(book_);
    format_set_num_format(date_, "dd/mm/yyyy");
    date_time_ = workbook_add_format(book_);
    format_set_num_format(date_time_, "dd/mm/yyyy hh:mm");
    money_ = workbook_add_format(book_);
    format_set_num_format(money_, "#,##0");
  }
  // Reached with an open book only when something threw before close(). The library's memory is
  // released by closing, and the result is ignored because a destructor should not throw.
  ~Workbook() {
    if (book_) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void add_sheet(const ExportSheet& sheet);

  void close() {
    auto error = workbook_close(book_);
    // Cleared before the check: workbook_close frees the book even when it reports an error, so
    // the destructor must not close it again if check throws.
    book_ = nullptr;
    check(error);
  }

 private:
  class Rows;

  lxw_workbook* book_ = nullptr;
  lxw_format *bold_ = nullptr, *date_ = nullptr, *date_time_ = nullptr, *money_ = nullptr;
};

class Workbook::Rows final : public ExportRows {
 public:
  Rows(Workbook& book, lxw_worksheet* sheet, const std::vector<ExportColumn>& columns)
      : book_(book), sheet_(sheet), columns_(columns) {}

  void add(const std::vector<ExportCell>& cells) override {
    // The list may have grown since it was counted.
    if (++row_ >= kMaxSheetRows) throw ApiError(400, kTooLongForXlsx);
    // Row 0 holds the header, so the counter, raised before use, puts the first added row at 1.
    // The last index allowed is 1,048,575. Constant-memory mode needs rows written in rising
    // order, which this counter ensures.
    const auto row = static_cast<lxw_row_t>(row_);
    for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
      const auto column = static_cast<lxw_col_t>(i);
      const auto kind = columns_[i].kind;
      const auto& cell = cells[i];
      if (std::holds_alternative<std::monostate>(cell)) continue;
      if (const auto* whole = std::get_if<std::int64_t>(&cell)) {
        check(worksheet_write_number(sheet_, row, column, static_cast<double>(*whole),
                                     kind == CellKind::kMoney ? book_.money_ : nullptr));
        continue;
      }
      if (const auto* real = std::get_if<double>(&cell)) {
        check(worksheet_write_number(sheet_, row, column, *real, nullptr));
        continue;
      }
      const auto& text = std::get<std::string>(cell);
      if (kind == CellKind::kDate || kind == CellKind::kDateTime) {
        if (auto t = local_time(text)) {
          const bool with_time = kind == CellKind::kDateTime;
          // Written as a real date with a cell format, so a spreadsheet can sort and filter by it.
          // A date column sets hour and minute to 0, dropping the time of an instant.
          lxw_datetime when{t->year, static_cast<int>(t->month), static_cast<int>(t->day),
                            with_time ? t->hour : 0, with_time ? t->minute : 0, 0};
          check(worksheet_write_datetime(sheet_, row, column, &when, with_time ? book_.date_time_ : book_.date_));
          continue;
        }
      }
      check(worksheet_write_string(sheet_, row, column, cell_text(text).c_str(), nullptr));
    }
  }

 private:
  Workbook& book_;
  lxw_worksheet* sheet_;
  const std::vector<ExportColumn>& columns_;
  std::int64_t row_ = 0;
};

double column_width(CellKind kind) {
  switch (kind) {
    case CellKind::kNumber:
      return 12;
    case CellKind::kMoney:
    case CellKind::kDate:
      return 14;
    case CellKind::kDateTime:
      return 17;
    case CellKind::kText:
      break;
  }
  // Reached by text columns. With no default in the switch, the compiler can warn when a new
  // CellKind has no width.
  return 28;
}

void Workbook::add_sheet(const ExportSheet& sheet) {
  auto* worksheet = workbook_add_worksheet(book_, sheet.name.c_str());
  if (!worksheet) throw std::runtime_error("xlsx: the sheet could not be added");
  for (std::size_t i = 0; i < sheet.columns.size(); ++i) {
    const auto column = static_cast<lxw_col_t>(i);
    check(worksheet_set_column(worksheet, column, column, column_width(sheet.columns[i].kind), nullptr));
    check(worksheet_write_string(worksheet, 0, column, std::string(sheet.columns[i].header).c_str(), bold_));
  }
  // Keeps the header row in view while the list scrolls.
  worksheet_freeze_panes(worksheet, 1, 0);
  Rows rows(*this, worksheet, sheet.columns);
  // Runs to the end before the next sheet is added; `rows` lives only for this call, so `fill`
  // must not keep it.
  sheet.fill(rows);
}

// A temporary file that is gone once this is: the workbook is written to it, then it is sent
// from a descriptor opened before the name is removed.
class TemporaryFile {
 public:
  TemporaryFile() {
    auto pattern = (std::filesystem::temp_directory_path() / "ternova-export-XXXXXX").string();
    // mkstemp fills in the X's in place and creates the file, which reserves the name. The
    // descriptor is closed because the workbook library opens the file by its path.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("no temporary file for the export");
    ::close(fd);
    path_ = pattern;
  }
  ~TemporaryFile() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw from the
    // destructor.
    std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void add_download_headers(Response& response, const ExportFile& file, std::string_view extension) {
  response.headers.emplace_back("Content-Disposition",
                                "attachment; filename=\"" + file.name + "." + std::string(extension) + "\"");
  // The row count lets a client show progress even for CSV, which is sent without a length.
  // Scripts on another origin can read this header only because it is named in the expose list
  // below.
  response.headers.emplace_back("X-Export-Rows", std::to_string(file.rows));
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition, X-Export-Rows");
}

Response csv_response(ExportFile file) {
  if (file.sheets.size() != 1) throw ApiError(400, "Báo cáo này chỉ xuất được dạng Excel (.xlsx).");
  Response response;
  response.content_type = "text/csv; charset=utf-8";
  add_download_headers(response, file, "csv");
  // The sheet is moved into the function, which keeps the columns and `fill` alive until the
  // answer is sent; `rows` refers to those columns.
  response.stream = [sheet = std::move(file.sheets.front())](http::BodyWriter& out) {
    CsvRows rows(out, sheet.columns);
    sheet.fill(rows);
    rows.flush();
  };
  return response;
}

Response xlsx_response(ExportFile file) {
  if (file.rows >= kMaxSheetRows) throw ApiError(400, kTooLongForXlsx);
  TemporaryFile written;
  {
    Workbook book(written.path());
    // The inner block ends the workbook's life before the file is read. close() is called
    // explicitly because it finishes the file and reports failures, which the destructor would
    // swallow.
    for (const auto& sheet : file.sheets) book.add_sheet(sheet);
    book.close();
  }
  // Opened while `written` still exists. On POSIX an open file stays readable after its name is
  // removed, so the data lasts until this stream closes. It is shared because an ifstream cannot
  // be copied along with the function that holds it.
  auto content = std::make_shared<std::ifstream>(written.path(), std::ios::binary);
  if (!*content) throw std::runtime_error("the written workbook could not be read");
  Response response;
  response.content_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  add_download_headers(response, file, "xlsx");
  // Must be read before this function returns, since the path is gone afterwards.
  response.stream_length = std::filesystem::file_size(written.path());
  response.stream = [content](http::BodyWriter& out) {
    std::string piece(kFilePieceBytes, '\0');
    // The last read is usually short and counts as failed, so gcount decides whether bytes remain.
    // A file of 150,000 bytes goes out as 65,536, 65,536 and 18,928; the next read yields 0 and
    // ends the loop.
    while (content->read(piece.data(), static_cast<std::streamsize>(piece.size())) || content->gcount() > 0) {
      out.write(piece.substr(0, static_cast<std::size_t>(content->gcount())));
    }
  };
  return response;
}

}  // namespace

Response export_response(const Request& request, ExportFile file) {
  auto it = request.query.find("format");
  // A missing or empty format means xlsx. The comparison below is exact, so "CSV" in capitals gets
  // the 400.
  const std::string format = it == request.query.end() || it->second.empty() ? "xlsx" : it->second;
  if (format == "csv") return csv_response(std::move(file));
  if (format == "xlsx") return xlsx_response(std::move(file));
  throw ApiError(400, "Định dạng xuất không hợp lệ: chọn \"xlsx\" hoặc \"csv\".");
}

}  // namespace ternova::service::api
