/*
 * Stocks a clinic by creating an item, receiving its batches and then writing off part of the
 * quantity. The demo list is a fixed table whose day counts become dates around now, while the
 * scale variant first loads that same list and then computes 500 more items from their index.
 * Everything goes through InventoryRepository, and an item's id links its batches and write-off to
 * it. Suppliers are given by name on the batch, not created beforehand.
 */
#include "seed/inventory.h"

#include <vector>

#include "store/inventory.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

// Both day counts are positive distances from now, one into the past and the other into the
// future. A null supplier or code leaves that value unset on the batch.
struct Lot {
  double quantity;
  std::int64_t cost;
  int received_days_ago;
  int expires_in_days;  // 0: no expiry
  const char* supplier;
  const char* code;
};

struct Stock {
  const char* name;
  const char* unit;
  const char* category;
  double threshold;
  std::int64_t price;  // 0: not sold on its own
  std::vector<Lot> lots;
  // Taken off after the batches are received, to bring some items under their threshold: 20
  // tablets less 14 leaves 6, below the threshold of 10. Keep it below the sum of the lots.
  double written_off = 0;
};

constexpr const char* kPharma = "Công ty TNHH Dược Thú y Hà Nội";
constexpr const char* kSupplies = "Nhà phân phối Vật tư Thú y Hải Phòng";
constexpr const char* kFood = "Công ty Thức ăn Thú cưng Phương Nam";

// Flags in the comments are what the screen shows on the day the seed runs.
const std::vector<Stock> kStock{
    {"Amoxicillin 250mg", "viên", "Thuốc", 10, 5000,
     {{100, 1800, 60, 300, kPharma, "AMX-2611"}, {50, 1900, 10, 20, kPharma, "AMX-2612"}}, 12},  // expiring
    {"Meloxicam 1,5mg/ml", "chai", "Thuốc", 5, 185000, {{12, 120000, 30, 400, kPharma, "MLX-0926"}}},
    {"Thuốc tẩy giun cho chó", "viên", "Thuốc", 10, 25000, {{20, 14000, 90, 200, kPharma, nullptr}}, 14},  // low
    {"Enrofloxacin 5%", "lọ", "Thuốc", 5, 95000, {{8, 60000, 45, 250, kPharma, "ENR-55"}}},
    {"Nước muối sinh lý 0,9%", "chai", "Vật tư y tế", 5, 0, {{30, 9000, 20, 500, kSupplies, nullptr}}},
    {"Dung dịch sát khuẩn", "ml", "Vật tư y tế", 50, 0, {{1000, 150, 15, 365, kSupplies, "SK-01"}}, 12.5},
    {"Vaccine 5 bệnh cho chó", "lọ", "Vaccine", 5, 150000, {{20, 95000, 40, 25, kPharma, "V5B-2610"}}},  // expiring
    {"Vaccine dại", "lọ", "Vaccine", 5, 100000, {{10, 60000, 120, 150, kPharma, "VD-2608"}}, 7},  // low
    {"Vaccine 4 bệnh cho mèo", "lọ", "Vaccine", 5, 180000, {{15, 110000, 25, 180, kPharma, "V4M-2611"}}},
    {"Hạt cho chó trưởng thành 2kg", "bao", "Thức ăn", 3, 320000, {{10, 240000, 30, 240, kFood, nullptr}}},
    {"Pate cho mèo 85g", "hộp", "Thức ăn", 5, 28000, {{40, 17000, 60, 15, kFood, "PT-85"}}},  // expiring
    {"Sữa bột cho chó con", "hộp", "Thức ăn", 5, 210000, {{6, 150000, 50, 120, kFood, nullptr}}, 2},  // low
    {"Bơm kim tiêm 3ml", "cái", "Vật tư y tế", 10, 0, {{200, 1200, 35, 900, kSupplies, "BT3-25"}}},
    {"Găng tay y tế", "hộp", "Vật tư y tế", 5, 0, {{10, 65000, 70, 0, kSupplies, nullptr}}, 8},  // low
    {"Băng gạc vô trùng", "gói", "Vật tư y tế", 10, 0, {{50, 4000, 25, 700, kSupplies, nullptr}}},
    {"Cát vệ sinh đậu nành 6L", "túi", "Cát vệ sinh", 3, 115000, {{12, 80000, 15, 0, kFood, nullptr}}},
};

// Lets the tables write a missing value as nullptr; building a std::string from a null pointer
// would be undefined behaviour.
std::optional<std::string> text(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void seed_inventory(store::Database& db, const std::string& provider_id, std::int64_t now) {
  store::InventoryRepository inventory(db);
  for (const auto& s : kStock) {
    // The result of milli_from_number is dereferenced directly, so table quantities and thresholds
    // must be numbers it can convert. A price of 0 becomes an empty optional, not a price of zero.
    auto id = inventory.create_item(
        provider_id, {s.name, s.unit, s.category, *store::milli_from_number(s.threshold),
                      s.price ? std::optional(s.price) : std::nullopt});
    for (const auto& lot : s.lots) {
      store::NewBatch batch;
      batch.new_supplier_name = text(lot.supplier);
      batch.batch_code = text(lot.code);
      batch.quantity_milli = *store::milli_from_number(lot.quantity);
      batch.cost_price_per_unit = lot.cost;
      batch.received_date = store::iso_from_unix(now - lot.received_days_ago * 86400);
      // Left unset for a lot with 0 days, as for the gloves, so that 0 does not turn into an
      // expiry date of today.
      if (lot.expires_in_days) batch.expiry_date = store::iso_from_unix(now + lot.expires_in_days * 86400);
      inventory.receive_batch(provider_id, id, batch);
    }
    // Has to follow the loop above, because the stock being written off arrives with those
    // batches.
    if (s.written_off > 0) {
      inventory.write_off(provider_id, id, *store::milli_from_number(s.written_off), "WASTAGE",
                          "Hư hỏng khi bảo quản", "");
    }
  }
}

void seed_scale_inventory(store::Database& db, const std::string& provider_id, std::int64_t now) {
  constexpr int kItems = 500;
  constexpr const char* kCategories[] = {"Thuốc", "Vaccine", "Vật tư y tế", "Thức ăn", "Phụ kiện"};
  constexpr const char* kUnits[] = {"viên", "lọ", "hộp", "gói", "cái"};
  constexpr const char* kSuppliers[] = {kPharma, kSupplies, kFood};
  // The fixed demo items come first, so the large list contains the same rows plus the generated
  // ones.
  seed_inventory(db, provider_id, now);
  store::InventoryRepository inventory(db);
  for (int i = 0; i < kItems; ++i) {
    const char* category = kCategories[i % 5];
    // The number from 1000 to 1499 makes the names unique. Category changes with each item and
    // unit after five, so the pairs repeat after 25 items: item 7 has category 2 and unit 1.
    auto id = inventory.create_item(provider_id, {std::string(category) + " mã " + std::to_string(1000 + i),
                                                  kUnits[(i / 5) % 5], category, 10 * store::kMilliPerUnit,
                                                  std::optional<std::int64_t>(20000 + (i % 40) * 5000)});
    for (int lot = 0; lot < 3; ++lot) {
      store::NewBatch batch;
      // Adding the lot number means the three batches of an item come from three different
      // suppliers.
      batch.new_supplier_name = kSuppliers[(i + lot) % 3];
      // Between 5 and 64 units per batch. Item 0 receives 5, 18 and 31, or 54 in total.
      batch.quantity_milli = (5 + (i * 7 + lot * 13) % 60) * store::kMilliPerUnit;
      // Half the selling price set above for the same i: item 39 costs 107500 and sells for
      // 215000. Change both formulas together to keep that margin.
      batch.cost_price_per_unit = 10000 + (i % 40) * 2500;
      // Batches arrive 90, 60 and 30 days ago, oldest first.
      batch.received_date = store::iso_from_unix(now - (90 - lot * 30) * 86400);
      // Between 10 and 709 days ahead, so nothing generated has expired on the day of seeding. The
      // batches of item 0 expire in 10, 107 and 204 days.
      batch.expiry_date = store::iso_from_unix(now + (10 + (i * 11 + lot * 97) % 700) * 86400);
      inventory.receive_batch(provider_id, id, batch);
    }
  }
}

}  // namespace ternova::service::seed
