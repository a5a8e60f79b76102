// Group `inventory`: the clinic's stock list, receiving batches (naming new suppliers on the
// way), writing stock off, the suppliers and the stock each appointment used. Every member of
// the clinic may work the stock; every path acts on the caller's clinic.
#include "store/inventory.h"

#include <cmath>

#include "api/body.h"
#include "api/clinic_rules.h"
#include "api/export.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

constexpr std::size_t kMaxItemName = 200;
constexpr std::size_t kMaxUnit = 50;
constexpr std::size_t kMaxCategory = 100;
constexpr std::size_t kMaxSupplierName = 200;
constexpr std::size_t kMaxBatchCode = 100;
constexpr std::size_t kMaxNote = 1000;

const std::string kQuantityRule =
    "có tối đa 3 chữ số thập phân, không quá " + text::grouped_digits(store::kMaxQuantityUnits);

Json quantity_json(std::int64_t milli) {
  if (milli % store::kMilliPerUnit == 0) return milli / store::kMilliPerUnit;
  return static_cast<double>(milli) / static_cast<double>(store::kMilliPerUnit);
}

Json item_json(const store::InventoryItem& item) {
  const auto& f = item.fields;
  return {{"id", item.id},
          {"name", f.name},
          {"unit", f.unit},
          {"category", optional_json(f.category)},
          {"reorderThreshold", quantity_json(f.reorder_threshold_milli)},
          {"sellingPrice", optional_json(f.selling_price)},
          {"quantityOnHand", quantity_json(item.on_hand_milli)},
          {"nearestExpiryDate", optional_json(item.nearest_expiry)},
          {"isLowStock", item.low_stock},
          {"isExpiringSoon", item.expiring_soon},
          {"isActive", item.is_active}};
}

Json batch_json(const store::InventoryBatch& b) {
  return {{"id", b.id},
          {"batchCode", optional_json(b.batch_code)},
          {"supplierName", optional_json(b.supplier_name)},
          {"receivedDate", b.received_date},
          {"expiryDate", optional_json(b.expiry_date)},
          {"quantityReceived", quantity_json(b.received_milli)},
          {"quantityRemaining", quantity_json(b.remaining_milli)},
          {"costPricePerUnit", b.cost_price_per_unit}};
}

// A quantity in thousandths of the unit: above 0, capped, at most three decimals.
std::optional<std::int64_t> quantity_member(const Member& m) {
  if (!m.present()) return std::nullopt;
  auto number = m.number(0, static_cast<double>(store::kMaxQuantityUnits), true);
  auto milli = store::milli_from_number(*number);
  if (!milli) m.refuse(kQuantityRule);
  return milli;
}

std::int64_t required_quantity(const Member& m) {
  auto milli = quantity_member(m);
  if (!milli) m.refuse("là bắt buộc");
  return *milli;
}

store::ItemFields item_fields_from(const Body& body) {
  store::ItemFields f;
  f.name = body.member("name", "Tên mặt hàng").required_text(kMaxItemName, "Vui lòng nhập tên mặt hàng");
  f.unit = body.member("unit", "Đơn vị").required_text(kMaxUnit, "Vui lòng chọn đơn vị");
  f.category = body.member("category", "Danh mục").text(kMaxCategory);
  auto threshold = body.member("reorderThreshold", "Ngưỡng cảnh báo tồn kho");
  if (auto number = threshold.number(0, static_cast<double>(store::kMaxQuantityUnits)); number && *number != 0) {
    auto milli = store::milli_from_number(*number);
    if (!milli) threshold.refuse(kQuantityRule);
    f.reorder_threshold_milli = *milli;
  }
  f.selling_price = body.member("sellingPrice", "Giá bán").money(kMaxUnitPrice);
  return f;
}

store::NewBatch batch_from(const Body& body) {
  store::NewBatch b;
  b.supplier_id = body.member("supplierId", "Nhà cung cấp").id();
  b.new_supplier_name = body.member("newSupplierName", "Tên nhà cung cấp").text(kMaxSupplierName);
  if (b.supplier_id && b.new_supplier_name) {
    throw ApiError(400, "Chỉ chọn một nhà cung cấp có sẵn hoặc nhập tên nhà cung cấp mới.");
  }
  b.batch_code = body.member("batchCode", "Mã lô").text(kMaxBatchCode);
  b.quantity_milli = required_quantity(body.member("quantityReceived", "Số lượng nhập"));
  auto cost = body.member("costPricePerUnit", "Giá nhập").refused_as("Giá nhập không hợp lệ").money(kMaxUnitPrice);
  if (!cost) throw ApiError(400, "Giá nhập không hợp lệ");
  b.cost_price_per_unit = *cost;
  // At most 10^9 thousandths times 10^9 đồng: the product itself cannot overflow.
  if (b.quantity_milli * b.cost_price_per_unit > kMaxLineAmount * store::kMilliPerUnit) {
    throw ApiError(400, "Giá trị lô hàng (số lượng nhập × giá nhập) không được vượt quá " +
                            money_text(kMaxLineAmount) + ".");
  }
  auto received = body.member("receivedDate", "Ngày nhập").instant();
  b.received_date = received ? store::iso_from_unix(*received) : store::iso_now();
  auto expiry = body.member("expiryDate", "Hạn dùng").instant();
  if (expiry) b.expiry_date = store::iso_from_unix(*expiry);
  return b;
}

const std::array<std::string_view, 3> kWriteOffReasons{"WASTAGE", "EXPIRED", "ADJUSTMENT"};

unsigned refusal_status(const store::StockRefusal& refusal) {
  return refusal.kind == store::StockRefusal::Kind::kUnknownItem ? 404 : 409;
}

const char* const kItemNotFound = "Không tìm thấy mặt hàng trong kho.";

Response item_answer(store::InventoryRepository& inventory, const ClinicScope& scope, const std::string& id,
                     unsigned status = 200) {
  auto item = inventory.find_item(scope.provider_id, id, store::unix_now());
  if (!item) throw ApiError(404, kItemNotFound);
  return Response::json(item_json(*item), status);
}

}  // namespace

void register_inventory_routes(http::Router& router, Context& context) {
  Context* c = &context;
  router.add(Verb::get, "/api/v1/inventory/items", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& item : store::InventoryRepository(c->db).list_items(scope.provider_id, store::unix_now())) {
      list.push_back(item_json(item));
    }
    return Response::json(list);
  });

  router.add(Verb::get, "/api/v1/inventory/items/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto items = store::InventoryRepository(c->db).list_items(scope.provider_id, store::unix_now());
    const auto count = static_cast<std::int64_t>(items.size());
    ExportSheet sheet{"Kho vật tư",
                      {{"Tên mặt hàng"}, {"Đơn vị"}, {"Tồn kho", CellKind::kNumber}, {"Hạn gần nhất", CellKind::kDate}},
                      [items = std::move(items)](ExportRows& rows) {
                        for (const auto& item : items) {
                          // A number either way: 12 is written as 12, one and a half as 1.5.
                          const double on_hand = static_cast<double>(item.on_hand_milli) /
                                                 static_cast<double>(store::kMilliPerUnit);
                          rows.add({item.fields.name, item.fields.unit, on_hand, text_cell(item.nearest_expiry)});
                        }
                      }};
    return export_response(r, {"kho-vat-tu", count, {std::move(sheet)}});
  });

  router.add(Verb::post, "/api/v1/inventory/items", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto fields = item_fields_from(Body::of(r));
    store::InventoryRepository inventory(c->db);
    return item_answer(inventory, scope, inventory.create_item(scope.provider_id, fields), 201);
  });

  router.add(Verb::patch, "/api/v1/inventory/items/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto fields = item_fields_from(Body::of(r));
    store::InventoryRepository inventory(c->db);
    if (!inventory.update_item(scope.provider_id, r.param("id"), fields)) throw ApiError(404, kItemNotFound);
    return item_answer(inventory, scope, r.param("id"));
  });

  router.add(Verb::delete_, "/api/v1/inventory/items/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    if (!store::InventoryRepository(c->db).hide_item(scope.provider_id, r.param("id"))) {
      throw ApiError(404, kItemNotFound);
    }
    return Response::no_content();
  });

  router.add(Verb::post, "/api/v1/inventory/items/{id}/batches", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto batch = batch_from(Body::of(r));
    store::InventoryRepository inventory(c->db);
    std::string batch_id;
    switch (inventory.receive_batch(scope.provider_id, r.param("id"), batch, &batch_id)) {
      case store::BatchOutcome::kUnknownItem:
        throw ApiError(404, kItemNotFound);
      case store::BatchOutcome::kUnknownSupplier:
        throw ApiError(404, "Không tìm thấy nhà cung cấp.");
      case store::BatchOutcome::kReceived:
        break;
    }
    auto batches = inventory.batches(scope.provider_id, r.param("id")).value_or(std::vector<store::InventoryBatch>{});
    for (const auto& b : batches) {
      if (b.id == batch_id) return Response::json(batch_json(b), 201);
    }
    throw ApiError(500, "Không đọc lại được lô vừa nhập.");
  });

  router.add(Verb::get, "/api/v1/inventory/items/{id}/batches", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto batches = store::InventoryRepository(c->db).batches(scope.provider_id, r.param("id"));
    if (!batches) throw ApiError(404, kItemNotFound);
    Json list = Json::array();
    for (const auto& b : *batches) list.push_back(batch_json(b));
    return Response::json(list);
  });

  router.add(Verb::post, "/api/v1/inventory/items/{id}/adjustments", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    auto quantity = required_quantity(body.member("quantity", "Số lượng trừ"));
    auto reason = body.member("reason", "Lý do điều chỉnh").one_of(kWriteOffReasons).value_or("WASTAGE");
    auto note = body.member("note", "Ghi chú").text(kMaxNote, TextKind::kTrimmed);
    store::InventoryRepository inventory(c->db);
    if (auto refusal = inventory.write_off(scope.provider_id, r.param("id"), quantity, reason, note, scope.user_id)) {
      throw ApiError(refusal_status(*refusal), refusal->message);
    }
    return item_answer(inventory, scope, r.param("id"));
  });

  router.add(Verb::get, "/api/v1/inventory/suppliers", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& s : store::InventoryRepository(c->db).suppliers(scope.provider_id)) {
      list.push_back({{"id", s.id}, {"name", s.name}});
    }
    return Response::json(list);
  });

  router.add(Verb::get, "/api/v1/inventory/usages", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto it = r.query.find("appointmentId");
    if (it == r.query.end() || it->second.empty()) throw ApiError(400, "Thiếu tham số \"appointmentId\".");
    if (utf8_length(it->second) > kMaxIdLength) throw ApiError(400, "Tham số \"appointmentId\" quá dài.");
    Json list = Json::array();
    for (const auto& u : store::InventoryRepository(c->db).usages(scope.provider_id, it->second)) {
      list.push_back({{"id", u.id}, {"itemName", u.item_name}, {"quantity", quantity_json(u.quantity_milli)},
                      {"unit", u.unit}});
    }
    return Response::json(list);
  });
}

}  // namespace ternova::service::api
