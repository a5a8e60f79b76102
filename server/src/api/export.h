// Lists as files for a spreadsheet: CSV sent row by row as the rows are read, or an .xlsx
// workbook written to a temporary file as they are read and sent once it is complete. Each API
// group builds its export from its own list query, so a file holds what the screen lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/context.h"
#include "store/page.h"

namespace ternova::service::api {

enum class CellKind {
  kText,
  kNumber,
  kMoney,     // whole đồng
  kDate,      // an ISO date, or an instant shown as the clinic's local day
  kDateTime,  // an ISO instant, shown in the clinic's local time
};

struct ExportColumn {
  std::string_view header;  // as the screen's table names it
  CellKind kind = CellKind::kText;
};

// Texts for text, date and date-time columns (dates as stored: ISO texts); numbers for numbers
// and money; nothing for an empty cell.
using ExportCell = std::variant<std::monostate, std::string, std::int64_t, double>;

class ExportRows {
 public:
  virtual ~ExportRows() = default;
  virtual void add(const std::vector<ExportCell>& cells) = 0;
};

struct ExportSheet {
  std::string name;  // the workbook's tab
  std::vector<ExportColumn> columns;
  // Adds the rows in order, reading them as it goes. For CSV it runs while the answer is sent, on
  // a handler thread, after the route has returned: it must capture what it reads by value.
  std::function<void(ExportRows&)> fill;
};

struct ExportFile {
  std::string name;        // the file's name without its extension, in ASCII
  std::int64_t rows = 0;   // over all sheets, sent as X-Export-Rows for the client's progress
  std::vector<ExportSheet> sheets;
};

// The request's `format`: "csv" (one sheet only) or "xlsx"; 400 for anything else.
Response export_response(const Request& request, ExportFile file);

// Walks a paged list from its first page with the list's own filters, a page at a time, so an
// export of any length holds one page in memory.
template <typename Query, typename List, typename Emit>
void each_listed(Query query, List&& list, Emit&& emit) {
  // Each page counts and skips what came before it, so pages are large: 100,000 customers are
  // twenty pages, while a page's rows stay a few megabytes however long the list is.
  constexpr std::int64_t kPageSize = 5000;
  query.size = kPageSize;
  for (query.page = 0;; ++query.page) {
    auto page = list(query);
    for (const auto& item : page.items) emit(item);
    if (static_cast<std::int64_t>(page.items.size()) < kPageSize) return;
  }
}

// How many rows the list holds with these filters (the total of its first page).
template <typename Query, typename List>
std::int64_t listed_count(Query query, List&& list) {
  query.page = 0;
  query.size = 1;
  return list(query).total;
}

// A cell from an optional text: empty when absent.
inline ExportCell text_cell(const std::optional<std::string>& text) {
  return text ? ExportCell(*text) : ExportCell();
}

}  // namespace ternova::service::api
