// A clinic's stock: items, the batches they arrive in, their suppliers, and what leaves stock
// (usages by appointments and write-offs), each taken from the batches expiring first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// Quantities are whole thousandths of the item's unit, so "2,5 ml" adds and subtracts exactly.
// What a batch still holds is what it received less what has been taken from it; nothing keeps
// a running figure that could drift from the history.
inline constexpr const char* kInventorySchema = R"sql(
CREATE TABLE inventory_suppliers (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX inventory_suppliers_name ON inventory_suppliers (provider_id, name);
CREATE TABLE inventory_items (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  unit TEXT NOT NULL,
  category TEXT,
  reorder_threshold INTEGER NOT NULL CHECK (reorder_threshold >= 0),
  selling_price INTEGER CHECK (selling_price >= 0),
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX inventory_items_provider ON inventory_items (provider_id, created_at);
CREATE TABLE inventory_batches (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES inventory_items(id) ON DELETE CASCADE,
  supplier_id TEXT REFERENCES inventory_suppliers(id) ON DELETE SET NULL,
  batch_code TEXT,
  received_date TEXT NOT NULL,
  expiry_date TEXT,
  quantity_received INTEGER NOT NULL CHECK (quantity_received > 0),
  cost_price_per_unit INTEGER NOT NULL CHECK (cost_price_per_unit >= 0),
  created_at TEXT NOT NULL
);
CREATE INDEX inventory_batches_item ON inventory_batches (item_id);
CREATE TABLE inventory_outflows (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES inventory_items(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('USAGE', 'WRITE_OFF')),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  appointment_id TEXT REFERENCES appointments(id) ON DELETE SET NULL,
  reason TEXT,
  note TEXT,
  created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX inventory_outflows_item ON inventory_outflows (item_id);
CREATE INDEX inventory_outflows_appointment ON inventory_outflows (appointment_id);
CREATE TABLE inventory_outflow_batches (
  outflow_id TEXT NOT NULL REFERENCES inventory_outflows(id) ON DELETE CASCADE,
  batch_id TEXT NOT NULL REFERENCES inventory_batches(id) ON DELETE CASCADE,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  PRIMARY KEY (outflow_id, batch_id)
);
CREATE INDEX inventory_outflow_batches_batch ON inventory_outflow_batches (batch_id);
)sql";

inline constexpr std::int64_t kMilliPerUnit = 1000;
// The most of anything received, used or written off at once: a million units, well beyond a
// clinic's year of syringes, and small enough that a quantity times a unit price fits exactly.
inline constexpr std::int64_t kMaxQuantityUnits = 1'000'000;
// Stock whose nearest expiry is this close (or past) is flagged as expiring soon.
inline constexpr std::int64_t kExpiringSoonDays = 30;

// A quantity as clients send it, in thousandths; nothing when it is not above zero, finer than
// a thousandth or beyond kMaxQuantityUnits.
std::optional<std::int64_t> milli_from_number(double quantity);
// The Vietnamese way of writing a quantity: "2,5", "1.200".
std::string vietnamese_quantity(std::int64_t milli);

struct ItemFields {
  std::string name;
  std::string unit;
  std::optional<std::string> category;
  std::int64_t reorder_threshold_milli = 0;
  std::optional<std::int64_t> selling_price;
};

struct InventoryItem {
  std::string id;
  ItemFields fields;
  bool is_active = true;
  std::int64_t on_hand_milli = 0;
  std::optional<std::string> nearest_expiry;  // among batches that still hold stock
  bool low_stock = false;
  bool expiring_soon = false;
};

struct NewBatch {
  std::optional<std::string> supplier_id;
  std::optional<std::string> new_supplier_name;
  std::optional<std::string> batch_code;
  std::int64_t quantity_milli = 0;
  std::int64_t cost_price_per_unit = 0;
  std::string received_date;
  std::optional<std::string> expiry_date;
};

struct InventoryBatch {
  std::string id;
  std::optional<std::string> batch_code;
  std::optional<std::string> supplier_name;
  std::string received_date;
  std::optional<std::string> expiry_date;
  std::int64_t received_milli = 0;
  std::int64_t remaining_milli = 0;
  std::int64_t cost_price_per_unit = 0;
};

struct Supplier {
  std::string id;
  std::string name;
};

struct Usage {
  std::string id;
  std::string item_name;
  std::int64_t quantity_milli = 0;
  std::string unit;
  std::optional<std::int64_t> selling_price;  // the item's, per unit; none for what is not sold
};

// One line of stock leaving for an appointment.
struct StockLine {
  std::string item_id;
  std::int64_t quantity_milli = 0;
};

// Why stock could not be taken; nothing was taken.
struct StockRefusal {
  enum class Kind { kUnknownItem, kHiddenItem, kNotEnough } kind;
  std::string message;  // Vietnamese, for the person at the desk
};

enum class BatchOutcome { kReceived, kUnknownItem, kUnknownSupplier };

class InventoryRepository {
 public:
  explicit InventoryRepository(Database& db) : db_(db) {}

  // The clinic's items that are not hidden, oldest first, with their stock figures as of `now`
  // (Unix seconds).
  std::vector<InventoryItem> list_items(const std::string& provider_id, std::int64_t now);
  // The same items with their names, units and categories only (no stock figures), by name.
  std::vector<InventoryItem> item_names(const std::string& provider_id);
  // One of the clinic's items, hidden or not.
  std::optional<InventoryItem> find_item(const std::string& provider_id, const std::string& item_id,
                                         std::int64_t now);
  std::string create_item(const std::string& provider_id, const ItemFields& fields);
  // False when the clinic has no such item still shown.
  bool update_item(const std::string& provider_id, const std::string& item_id, const ItemFields& fields);
  bool hide_item(const std::string& provider_id, const std::string& item_id);

  // Receives stock into a shown item; a new supplier name joins the clinic's suppliers (or
  // names the one already there). The batch id comes back through `batch_id`.
  BatchOutcome receive_batch(const std::string& provider_id, const std::string& item_id, const NewBatch& batch,
                             std::string* batch_id = nullptr);
  // Newest received first; nothing for an item of another clinic.
  std::optional<std::vector<InventoryBatch>> batches(const std::string& provider_id, const std::string& item_id);
  std::vector<Supplier> suppliers(const std::string& provider_id);

  // Writes stock off an item, first-expiry-first.
  std::optional<StockRefusal> write_off(const std::string& provider_id, const std::string& item_id,
                                        std::int64_t quantity_milli, const std::string& reason,
                                        const std::optional<std::string>& note, const std::string& user_id);
  // Takes the lines' stock for a completed appointment and records them as its usages, all or
  // nothing: when any item is unknown, hidden or short, nothing is taken. Joins the caller's
  // transaction, so the caller's own changes roll back with a refusal it turns into an error.
  std::optional<StockRefusal> use_for_appointment(const std::string& provider_id,
                                                  const std::string& appointment_id,
                                                  const std::vector<StockLine>& lines, const std::string& user_id);
  // Gives the stock an appointment used back to the batches it was taken from, as if it had
  // never been used: its usages are deleted, and the appointment's stock cost with them.
  void return_from_appointment(const std::string& provider_id, const std::string& appointment_id);
  std::vector<Usage> usages(const std::string& provider_id, const std::string& appointment_id);

 private:
  struct Outflow {
    std::string item_id;
    std::int64_t quantity_milli;
    std::string kind;
    std::optional<std::string> appointment_id, reason, note;
  };
  // Checks every outflow against the stock first and only then takes it, inside one transaction.
  std::optional<StockRefusal> take(const std::string& provider_id, const std::vector<Outflow>& outflows,
                                   const std::string& user_id);
  std::vector<InventoryItem> items_where(const std::string& condition, const std::vector<Value>& params,
                                         std::int64_t now);

  Database& db_;
};

}  // namespace ternova::service::store
