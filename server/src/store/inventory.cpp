/*
 * Tracks stock as a history of receipts and outflows, and works out every figure from it when
 * asked. receive_batch adds a batch; write_off and use_for_appointment both go through take, which
 * checks the stock, records each outflow and splits it over the item's batches. An item's stock is
 * read from the outflows and a batch's remainder from those splits, so the two agree only while
 * each outflow is split in full. return_from_appointment undoes usages by deleting them. Steps
 * that check and then write share one transaction, so no other writer can come between.
 */
#include "store/inventory.h"

#include <cmath>
#include <map>

#include "auth/crypto.h"
#include "store/time.h"
#include "text.h"

namespace ternova::service::store {

namespace {

// What a batch still holds: received less everything taken from it.
constexpr const char* kBatchRemaining =
    "(b.quantity_received - COALESCE((SELECT SUM(ob.quantity) FROM inventory_outflow_batches ob "
    "WHERE ob.batch_id = b.id), 0))";

// The batches that go first: the nearest expiry, then those without one; older receipts first.
constexpr const char* kFirstExpiryFirst =
    " ORDER BY b.expiry_date IS NULL, b.expiry_date, b.received_date, b.created_at, b.rowid";

}  // namespace

// Writing the test as !(quantity > 0) also refuses NaN, and the upper limit comes before the
// multiplication, so the cast cannot overflow. A decimal such as 0.1 has no exact binary form, so
// the product may miss a whole number slightly and 1e-6 is allowed for that. 2.5 gives 2500;
// 2.0005 gives 2000.5, which is half away from a whole number and refused.
std::optional<std::int64_t> milli_from_number(double quantity) {
  if (!(quantity > 0) || quantity > static_cast<double>(kMaxQuantityUnits)) return std::nullopt;
  double milli = quantity * static_cast<double>(kMilliPerUnit);
  double whole = std::round(milli);
  // A tiny quantity such as 1e-10 rounds to 0 within the tolerance, so only the test for less than
  // 1 stops it.
  if (whole < 1 || std::fabs(milli - whole) > 1e-6) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

// Works on the magnitude and puts the sign back last, because the remainder of a negative number
// is negative in C++ and would spoil the fraction digits. -2500 becomes "-2,5".
std::string vietnamese_quantity(std::int64_t milli) {
  bool negative = milli < 0;
  auto magnitude = negative ? -milli : milli;
  auto out = text::grouped_digits(magnitude / kMilliPerUnit);
  if (auto fraction = magnitude % kMilliPerUnit; fraction != 0) {
    // Adding 1000 and cutting the first digit keeps the leading zeros: 2050 leaves 50, then
    // "1050", "050" and, without its last zero, "05", giving "2,05". The fraction is not zero, so
    // the trimming stops before the text is empty.
    auto text = std::to_string(fraction + kMilliPerUnit).substr(1);
    while (text.back() == '0') text.pop_back();
    out += "," + text;
  }
  return negative ? "-" + out : out;
}

// `condition` is pasted into the statement as SQL, so it must be fixed text, with the values in
// `params`. Receipts and outflows are summed in separate subqueries because joining both tables
// would multiply rows: 2 batches and 3 outflows would make 6. `now` affects only the expiring_soon
// flag.
std::vector<InventoryItem> InventoryRepository::items_where(const std::string& condition,
                                                            const std::vector<Value>& params, std::int64_t now) {
  std::vector<InventoryItem> out;
  // Expiry dates are compared with this as text, so they must be stored in a form that sorts by
  // time in the same way.
  auto soon = iso_from_unix(now + kExpiringSoonDays * 86400);
  db_.query(std::string(R"sql(
      SELECT i.id, i.name, i.unit, i.category, i.reorder_threshold, i.selling_price, i.is_active,
             COALESCE((SELECT SUM(b.quantity_received) FROM inventory_batches b WHERE b.item_id = i.id), 0)
               - COALESCE((SELECT SUM(o.quantity) FROM inventory_outflows o WHERE o.item_id = i.id), 0),
             (SELECT MIN(b.expiry_date) FROM inventory_batches b
                WHERE b.item_id = i.id AND b.expiry_date IS NOT NULL AND )sql") +
                kBatchRemaining + " > 0) FROM inventory_items i WHERE " + condition +
                " ORDER BY i.created_at, i.rowid",
            params, [&](const Row& row) {
              InventoryItem item;
              item.id = row.text(0);
              // Filled by position: the column order in the SELECT must follow the member order of
              // ItemFields. A NULL price stays empty, which is different from a price of 0.
              item.fields = {row.text(1), row.text(2), row.optional_text(3), row.integer(4),
                             row.is_null(5) ? std::nullopt : std::optional(row.integer(5))};
              item.is_active = row.integer(6) != 0;
              item.on_hand_milli = row.integer(7);
              // Empty when no batch with stock left has an expiry date; expiring_soon is then
              // false.
              item.nearest_expiry = row.optional_text(8);
              // An empty shelf is low whatever the threshold says.
              item.low_stock = item.on_hand_milli == 0 || item.on_hand_milli < item.fields.reorder_threshold_milli;
              item.expiring_soon = item.nearest_expiry && *item.nearest_expiry <= soon;
              out.push_back(std::move(item));
            });
  return out;
}

std::vector<InventoryItem> InventoryRepository::list_items(const std::string& provider_id, std::int64_t now) {
  return items_where("i.provider_id = ? AND i.is_active = 1", {provider_id}, now);
}

// The figures and flags of these items keep their default values, so on_hand_milli is 0 here
// whatever the stock is.
std::vector<InventoryItem> InventoryRepository::item_names(const std::string& provider_id) {
  std::vector<InventoryItem> out;
  db_.query("SELECT id, name, unit, category FROM inventory_items WHERE provider_id = ? AND is_active = 1 "
            "ORDER BY name, rowid",
            {provider_id}, [&](const Row& row) {
              InventoryItem item;
              item.id = row.text(0);
              item.fields.name = row.text(1);
              item.fields.unit = row.text(2);
              item.fields.category = row.optional_text(3);
              out.push_back(std::move(item));
            });
  return out;
}

// Does not filter on is_active, which lets take tell a hidden item from an unknown one. An item of
// another clinic looks the same as one that does not exist.
std::optional<InventoryItem> InventoryRepository::find_item(const std::string& provider_id,
                                                            const std::string& item_id, std::int64_t now) {
  auto found = items_where("i.provider_id = ? AND i.id = ?", {provider_id, item_id}, now);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Nothing makes item names unique, so creating the same name twice gives two items with separate
// stock.
std::string InventoryRepository::create_item(const std::string& provider_id, const ItemFields& f) {
  auto id = crypto::random_uuid();
  auto now = iso_now();
  db_.execute(
      "INSERT INTO inventory_items (id, provider_id, name, unit, category, reorder_threshold, selling_price, "
      "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {id, provider_id, f.name, f.unit, optional(f.category), f.reorder_threshold_milli, optional(f.selling_price),
       now, now});
  return id;
}

bool InventoryRepository::update_item(const std::string& provider_id, const std::string& item_id,
                                      const ItemFields& f) {
  // changes() reports the last write on the shared writing connection. The transaction keeps that
  // connection to this thread, so another thread's write cannot replace the count before it is
  // read.
  return db_.transaction([&] {
    db_.execute(
        "UPDATE inventory_items SET name = ?, unit = ?, category = ?, reorder_threshold = ?, selling_price = ?, "
        "updated_at = ? WHERE id = ? AND provider_id = ? AND is_active = 1",
        {f.name, f.unit, optional(f.category), f.reorder_threshold_milli, optional(f.selling_price), iso_now(),
         item_id, provider_id});
    return db_.changes() == 1;
  });
}

// Only the flag changes. Deleting the row would take its batches and outflows with it through ON
// DELETE CASCADE. Hiding an item that is already hidden answers false.
bool InventoryRepository::hide_item(const std::string& provider_id, const std::string& item_id) {
  return db_.transaction([&] {
    db_.execute(
        "UPDATE inventory_items SET is_active = 0, updated_at = ? WHERE id = ? AND provider_id = ? AND is_active = 1",
        {iso_now(), item_id, provider_id});
    return db_.changes() == 1;
  });
}

// A refusal is an ordinary return, so the transaction still commits, but each one comes before the
// first insert and nothing is written. `batch_id` is set only for kReceived.
BatchOutcome InventoryRepository::receive_batch(const std::string& provider_id, const std::string& item_id,
                                                const NewBatch& batch, std::string* batch_id) {
  return db_.transaction([&] {
    bool shown = false;
    db_.query("SELECT 1 FROM inventory_items WHERE id = ? AND provider_id = ? AND is_active = 1",
              {item_id, provider_id}, [&](const Row&) { shown = true; });
    if (!shown) return BatchOutcome::kUnknownItem;

    std::optional<std::string> supplier_id;
    // A supplier id wins over a new name when both are given; with neither, the batch is stored
    // without a supplier. An id that belongs to another clinic counts as unknown.
    if (batch.supplier_id) {
      db_.query("SELECT id FROM inventory_suppliers WHERE id = ? AND provider_id = ?",
                {*batch.supplier_id, provider_id}, [&](const Row& row) { supplier_id = row.text(0); });
      if (!supplier_id) return BatchOutcome::kUnknownSupplier;
    } else if (batch.new_supplier_name) {
      // The name is looked up first because the unique index on clinic and name would refuse a
      // second row. The match is exact, so names that differ in letter case are two suppliers.
      db_.query("SELECT id FROM inventory_suppliers WHERE provider_id = ? AND name = ?",
                {provider_id, *batch.new_supplier_name}, [&](const Row& row) { supplier_id = row.text(0); });
      if (!supplier_id) {
        supplier_id = crypto::random_uuid();
        db_.execute("INSERT INTO inventory_suppliers (id, provider_id, name, created_at) VALUES (?, ?, ?, ?)",
                    {*supplier_id, provider_id, *batch.new_supplier_name, iso_now()});
      }
    }

    auto id = crypto::random_uuid();
    db_.execute(
        "INSERT INTO inventory_batches (id, item_id, supplier_id, batch_code, received_date, expiry_date, "
        "quantity_received, cost_price_per_unit, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, item_id, optional(supplier_id), optional(batch.batch_code), batch.received_date,
         optional(batch.expiry_date), batch.quantity_milli, batch.cost_price_per_unit, iso_now()});
    if (batch_id) *batch_id = id;
    return BatchOutcome::kReceived;
  });
}

// An empty list means an item without batches, while nullopt means the clinic has no such item.
// Hidden items are answered too, and used-up batches are listed with 0 remaining. One transaction
// makes the ownership check and the list see the same state.
std::optional<std::vector<InventoryBatch>> InventoryRepository::batches(const std::string& provider_id,
                                                                        const std::string& item_id) {
  return db_.transaction([&]() -> std::optional<std::vector<InventoryBatch>> {
    bool known = false;
    db_.query("SELECT 1 FROM inventory_items WHERE id = ? AND provider_id = ?", {item_id, provider_id},
              [&](const Row&) { known = true; });
    if (!known) return std::nullopt;
    std::vector<InventoryBatch> out;
    db_.query(std::string("SELECT b.id, b.batch_code, s.name, b.received_date, b.expiry_date, b.quantity_received, ") +
                  kBatchRemaining +
                  ", b.cost_price_per_unit FROM inventory_batches b "
                  "LEFT JOIN inventory_suppliers s ON s.id = b.supplier_id WHERE b.item_id = ? "
                  "ORDER BY b.received_date DESC, b.created_at DESC, b.rowid DESC",
              {item_id}, [&](const Row& row) {
                out.push_back({row.text(0), row.optional_text(1), row.optional_text(2), row.text(3),
                               row.optional_text(4), row.integer(5), row.integer(6), row.integer(7)});
              });
    return out;
  });
}

// SQLite sorts text by bytes by default, so names beginning with a letter like "Đ" come after
// those beginning with "Z".
std::vector<Supplier> InventoryRepository::suppliers(const std::string& provider_id) {
  std::vector<Supplier> out;
  db_.query("SELECT id, name FROM inventory_suppliers WHERE provider_id = ? ORDER BY name", {provider_id},
            [&](const Row& row) { out.push_back({row.text(0), row.text(1)}); });
  return out;
}

// As with take, an empty result means success and a value means refusal.
std::optional<StockRefusal> InventoryRepository::write_off(const std::string& provider_id,
                                                           const std::string& item_id, std::int64_t quantity_milli,
                                                           const std::string& reason,
                                                           const std::optional<std::string>& note,
                                                           const std::string& user_id) {
  return take(provider_id, {{item_id, quantity_milli, "WRITE_OFF", std::nullopt, reason, note}}, user_id);
}

// A second call for the same appointment adds usages beside the earlier ones instead of replacing
// them. Without lines it records nothing and succeeds.
std::optional<StockRefusal> InventoryRepository::use_for_appointment(const std::string& provider_id,
                                                                     const std::string& appointment_id,
                                                                     const std::vector<StockLine>& lines,
                                                                     const std::string& user_id) {
  std::vector<Outflow> outflows;
  for (const auto& line : lines) {
    outflows.push_back({line.item_id, line.quantity_milli, "USAGE", appointment_id, std::nullopt, std::nullopt});
  }
  return take(provider_id, outflows, user_id);
}

// Runs in two passes: every item is checked before the first insert, so a refusal can return
// normally without anything to roll back. When called inside a caller's transaction, that
// transaction stays open after a refusal.
std::optional<StockRefusal> InventoryRepository::take(const std::string& provider_id,
                                                      const std::vector<Outflow>& outflows,
                                                      const std::string& user_id) {
  return db_.transaction([&]() -> std::optional<StockRefusal> {
    // The same item on two lines must fit in its stock together.
    std::map<std::string, std::int64_t> wanted;
    // With 5000 in stock, lines of 3000 and 4000 would each fit alone, but their sum of 7000 is
    // refused. The map is ordered by item id, so with several failing items the refusal names the
    // first by id, not by line.
    for (const auto& o : outflows) wanted[o.item_id] += o.quantity_milli;
    auto now = unix_now();
    for (const auto& [item_id, quantity] : wanted) {
      auto item = find_item(provider_id, item_id, now);
      if (!item) return StockRefusal{StockRefusal::Kind::kUnknownItem, "Không tìm thấy mặt hàng trong kho."};
      const auto& f = item->fields;
      if (!item->is_active) {
        return StockRefusal{StockRefusal::Kind::kHiddenItem,
                            "Mặt hàng \"" + f.name + "\" đã bị ẩn khỏi danh mục kho."};
      }
      // Asking for exactly what is left passes and empties the stock.
      if (item->on_hand_milli < quantity) {
        return StockRefusal{StockRefusal::Kind::kNotEnough,
                            "Không đủ tồn kho: \"" + f.name + "\" chỉ còn " + vietnamese_quantity(item->on_hand_milli) +
                                " " + f.unit + ", cần " + vietnamese_quantity(quantity) + " " + f.unit + "."};
      }
    }

    // All outflows of one call share this time, so usages falls back on rowid to keep them in the
    // order of the lines.
    auto created_at = iso_now();
    for (const auto& o : outflows) {
      // The outflow row goes in before its batch parts because they refer to it by id.
      auto outflow_id = crypto::random_uuid();
      db_.execute(
          "INSERT INTO inventory_outflows (id, item_id, kind, quantity, appointment_id, reason, note, created_by, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {outflow_id, o.item_id, o.kind, o.quantity_milli, optional(o.appointment_id), optional(o.reason),
           optional(o.note), user_id.empty() ? Value(nullptr) : Value(user_id), created_at});
      // Read again for each outflow, so a second line of the same item sees what the first one
      // took. The rows are collected before the parts are inserted, since those inserts change the
      // remainders this query computes.
      std::vector<std::pair<std::string, std::int64_t>> open_batches;
      db_.query(std::string("SELECT b.id, ") + kBatchRemaining + " FROM inventory_batches b WHERE b.item_id = ? AND " +
                    kBatchRemaining + " > 0" + kFirstExpiryFirst,
                {o.item_id}, [&](const Row& row) { open_batches.emplace_back(row.text(0), row.integer(1)); });
      auto left = o.quantity_milli;
      // With 2000 in the batch that expires first and 5000 in the next, an outflow of 3000 takes
      // 2000 and then 1000. The stock check above lets `left` reach 0 as long as earlier outflows
      // were split in full. Each part is above zero, as the table's CHECK demands, because used-up
      // batches are not in the list.
      for (const auto& [batch_id, remaining] : open_batches) {
        if (left == 0) break;
        auto part = std::min(left, remaining);
        db_.execute("INSERT INTO inventory_outflow_batches (outflow_id, batch_id, quantity) VALUES (?, ?, ?)",
                    {outflow_id, batch_id, part});
        left -= part;
      }
    }
    return std::nullopt;
  });
}

// Stock comes back simply because the usage rows no longer count; an appointment without usages
// changes nothing. SQLite cascades only while foreign_keys is on for the connection: without it
// the parts would stay behind and the batches would still count them as taken. The subquery limits
// the deletion to this clinic's items.
void InventoryRepository::return_from_appointment(const std::string& provider_id,
                                                  const std::string& appointment_id) {
  // The batch parts go with their usage (ON DELETE CASCADE), and what each batch holds is
  // computed from those parts.
  db_.execute(
      "DELETE FROM inventory_outflows WHERE appointment_id = ? AND kind = 'USAGE' "
      "AND item_id IN (SELECT id FROM inventory_items WHERE provider_id = ?)",
      {appointment_id, provider_id});
}

// Name, unit and price come from the item as it is now, not as it was when used, so a later price
// change also shows on older appointments. Usages of items hidden since then are still listed.
std::vector<Usage> InventoryRepository::usages(const std::string& provider_id, const std::string& appointment_id) {
  std::vector<Usage> out;
  db_.query(
      "SELECT o.id, i.name, o.quantity, i.unit, i.selling_price FROM inventory_outflows o "
      "JOIN inventory_items i ON i.id = o.item_id "
      "WHERE i.provider_id = ? AND o.appointment_id = ? AND o.kind = 'USAGE' ORDER BY o.created_at, o.rowid",
      {provider_id, appointment_id}, [&](const Row& row) {
        out.push_back({row.text(0), row.text(1), row.integer(2), row.text(3),
                       row.is_null(4) ? std::nullopt : std::optional(row.integer(4))});
      });
  return out;
}

}  // namespace ternova::service::store
