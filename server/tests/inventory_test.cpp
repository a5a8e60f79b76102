// The clinic's stock over HTTP and in the store, against real SQLite files: the stock figures
// and flags, first-expiry-first taking, refusals that take nothing, and appointments racing
// for the last units.
#include "store/inventory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// The first clinic is the one send() acts for unless told otherwise. The second is used to show
// that ids belonging to the first lead nowhere when another clinic asks.
const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;
const std::string kItems = "/api/v1/inventory/items";

// Reads the clock at each call, so two calls for the same day can differ by some seconds. That is
// why the tests compare only the first ten characters, the date, and not the whole timestamp. The
// product is computed in int, which holds for offsets up to 24855 days; the largest used here is
// 200.
std::string days_from_now(int days) { return store::iso_from_unix(store::unix_now() + days * 86400); }

TEST(InventoryQuantities, ReadAndWriteThousandthsExactly) {
  struct Case {
    double number;
    std::optional<std::int64_t> milli;
  };
  // The accepted range runs from one thousandth up to and including a million units. The row just
  // above the top, 1e6 + 0.001, shows that the cap itself is allowed and the next representable
  // step is not. Zero, negatives and NaN count as no quantity.
  for (const auto& c : std::vector<Case>{{1, 1000},
                                         {2.5, 2500},
                                         {0.1, 100},
                                         {0.001, 1},
                                         {1e6, 1'000'000'000},
                                         {0, std::nullopt},
                                         {-1, std::nullopt},
                                         {0.0004, std::nullopt},
                                         {1.0005, std::nullopt},
                                         {1e6 + 0.001, std::nullopt},
                                         {std::nan(""), std::nullopt}}) {
    EXPECT_EQ(store::milli_from_number(c.number), c.milli) << c.number;
  }
  // The Vietnamese form has a comma before the decimals and dots between groups of three, and
  // drops trailing zeros: 1234050 thousandths are 1234.050 units, written 1.234,05.
  EXPECT_EQ(store::vietnamese_quantity(2500), "2,5");
  EXPECT_EQ(store::vietnamese_quantity(1'234'050), "1.234,05");
  EXPECT_EQ(store::vietnamese_quantity(1), "0,001");
  EXPECT_EQ(store::vietnamese_quantity(0), "0");
}

// Drives the inventory through real HTTP requests as the demo owner. GoogleTest builds a new
// fixture object for each test, so each has its own service and token. Helpers that create things
// check the status themselves; tests that expect a refusal call send() directly and look at the
// status.
class InventoryApi : public ::testing::Test {
 protected:
  void SetUp() override { owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>(); }

  // A null body means a request with neither body nor Content-Type, as the GET and DELETE calls
  // need, so a bare JSON null can't be sent through here. The clinic travels with the token in the
  // headers, which lets one signed-in user act for either clinic.
  HttpResult send(verb method, const std::string& target, const Json& body = nullptr,
                  const std::string& clinic = kClinic1) {
    auto headers = bearer(owner_, clinic);
    if (body.is_null()) return http_request(s_.port(), method, target, "", headers);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s_.port(), method, target, body.dump(), headers);
  }
  // Uses EXPECT and not ASSERT because a fatal assertion returns from the function without a
  // value, which GoogleTest allows only in void functions. After a failure the caller therefore
  // carries on with whatever JSON came back.
  Json create_item(const Json& body) {
    auto answer = send(verb::post, kItems, body);
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json();
  }
  // The answer describes the new batch, not the item, so updated stock figures have to be read
  // again with item().
  Json receive(const std::string& item_id, const Json& body) {
    auto answer = send(verb::post, kItems + "/" + item_id + "/batches", body);
    EXPECT_EQ(answer.status, 201u) << answer.body;
    return answer.json();
  }
  // Searches the item list and doesn't ask for one item, so null means "not in the list". The test
  // for hidden items relies on exactly that.
  Json item(const std::string& id) {
    for (const auto& item : send(verb::get, kItems).json()) {
      if (item["id"] == id) return item;
    }
    return nullptr;
  }
  // Each batch's remaining quantity by batch code.
  std::map<std::string, double> remaining(const std::string& item_id) {
    // A map makes the comparison independent of the order in which batches are listed. It needs a
    // distinct batch code for each batch of the item: a repeated code would overwrite the earlier
    // quantity.
    std::map<std::string, double> out;
    for (const auto& b : send(verb::get, kItems + "/" + item_id + "/batches").json()) {
      out[b["batchCode"].get<std::string>()] = b["quantityRemaining"].get<double>();
    }
    return out;
  }

  TestService s_;
  // The access token from sign-in, not a user id. SetUp() fills it, so send() works only after
  // that.
  std::string owner_;
};

TEST_F(InventoryApi, ReceivingBatchesBuildsTheFiguresAndNamesNewSuppliersOnce) {
  // The padded name shows that surrounding spaces are trimmed before storing. With a threshold of
  // 5 and nothing received, the new item starts out as low stock.
  auto created = create_item({{"name", "  Vaccine 5 bệnh "}, {"unit", "lọ"}, {"category", "Vaccine"},
                              {"reorderThreshold", 5}, {"sellingPrice", 150000}});
  auto id = created["id"].get<std::string>();
  EXPECT_EQ(created["name"], "Vaccine 5 bệnh");
  EXPECT_EQ(created["quantityOnHand"], 0);
  EXPECT_EQ(created["isLowStock"], true) << "an empty shelf is low";
  EXPECT_EQ(created["nearestExpiryDate"], nullptr);
  EXPECT_EQ(created["isActive"], true);

  auto first = receive(id, {{"newSupplierName", "Công ty Dược Thú y Miền Bắc"}, {"batchCode", "L-01"},
                            {"quantityReceived", 4}, {"costPricePerUnit", 0},
                            {"expiryDate", "2030-06-30T17:00:00.000Z"}, {"receivedDate", "2026-12-01"}});
  EXPECT_EQ(first["supplierName"], "Công ty Dược Thú y Miền Bắc");
  // A date without a time is read as midnight UTC and returned as a full timestamp.
  EXPECT_EQ(first["receivedDate"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(first["quantityRemaining"], 4);
  EXPECT_EQ(first["costPricePerUnit"], 0) << "a gift batch costs nothing";

  // The same typed name names the supplier already there.
  receive(id, {{"newSupplierName", "Công ty Dược Thú y Miền Bắc"}, {"batchCode", "L-02"}, {"quantityReceived", 2},
               {"costPricePerUnit", 90000}, {"expiryDate", days_from_now(10)}});
  // Filters by name because the list may hold other suppliers too. Exactly one match proves that
  // the second receipt reused the supplier the first one created; the assertion is fatal because
  // named[0] is read next.
  Json named = Json::array();
  for (const auto& s : send(verb::get, "/api/v1/inventory/suppliers").json()) {
    if (s["name"] == "Công ty Dược Thú y Miền Bắc") named.push_back(s);
  }
  ASSERT_EQ(named.size(), 1u);
  receive(id, {{"supplierId", named[0]["id"]}, {"batchCode", "L-03"}, {"quantityReceived", 2.5},
               {"costPricePerUnit", 90000}});

  // The three receipts add up to 4 + 2 + 2.5 = 8.5, above the threshold of 5. The nearest expiry
  // comes from L-02 in ten days, not from L-01 in 2030, and L-03 without an expiry date doesn't
  // take part.
  auto figures = item(id);
  EXPECT_EQ(figures["quantityOnHand"], 8.5);
  EXPECT_EQ(figures["isLowStock"], false);
  EXPECT_EQ(figures["nearestExpiryDate"].get<std::string>().substr(0, 10), days_from_now(10).substr(0, 10));
  EXPECT_EQ(figures["isExpiringSoon"], true);
  auto batches = send(verb::get, kItems + "/" + id + "/batches").json();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[2]["batchCode"], "L-01") << "newest received first";
  EXPECT_EQ(batches[0]["supplierName"], "Công ty Dược Thú y Miền Bắc");
}

// The batches arrive as LATE, NONE, SOON on purpose: taking them in order of arrival, or in the
// reverse order, would give different remainders from taking by expiry. Together they hold 5 + 4 +
// 3 = 12 units.
TEST_F(InventoryApi, WriteOffsTakeFromTheBatchExpiringFirstAndNeverGoBelowZero) {
  auto id = create_item({{"name", "Amoxicillin 250mg"}, {"unit", "viên"}, {"reorderThreshold", 3}})["id"]
                .get<std::string>();
  receive(id, {{"batchCode", "LATE"}, {"quantityReceived", 5}, {"costPricePerUnit", 2000},
               {"expiryDate", days_from_now(90)}});
  receive(id, {{"batchCode", "NONE"}, {"quantityReceived", 4}, {"costPricePerUnit", 2000}});
  receive(id, {{"batchCode", "SOON"}, {"quantityReceived", 3}, {"costPricePerUnit", 2000},
               {"expiryDate", days_from_now(40)}});
  const auto adjust = kItems + "/" + id + "/adjustments";

  // The 4.5 units empty SOON (3) and take the other 1.5 from LATE, leaving 3.5 there. NONE keeps
  // its 4, since a batch without an expiry date is used last. On hand: 12 - 4.5 = 7.5.
  auto after = send(verb::post, adjust, {{"quantity", 4.5}, {"reason", "EXPIRED"}, {"note", "Hộp bị ẩm"}});
  ASSERT_EQ(after.status, 200u) << after.body;
  EXPECT_EQ(after.json()["quantityOnHand"], 7.5);
  EXPECT_EQ(remaining(id), (std::map<std::string, double>{{"SOON", 0}, {"LATE", 3.5}, {"NONE", 4}}));
  EXPECT_EQ(after.json()["nearestExpiryDate"].get<std::string>().substr(0, 10), days_from_now(90).substr(0, 10))
      << "an emptied batch no longer sets the nearest expiry";

  // One thousandth more than the 7.5 left, the smallest possible excess. The request is well
  // formed, so the answer is 409 for the state of the stock and not 400. The message gives both
  // figures in Vietnamese notation with the item's unit.
  auto refused = send(verb::post, adjust, {{"quantity", 7.501}, {"reason", "WASTAGE"}});
  EXPECT_EQ(refused.status, 409u);
  EXPECT_EQ(refused.json()["message"],
            "Không đủ tồn kho: \"Amoxicillin 250mg\" chỉ còn 7,5 viên, cần 7,501 viên.");
  EXPECT_EQ(item(id)["quantityOnHand"], 7.5) << "a refused write-off takes nothing";

  // Takes the 3.5 left in LATE and then 1.5 from NONE, so 2.5 remain, now under the threshold of
  // 3.
  ASSERT_EQ(send(verb::post, adjust, {{"quantity", 5}}).status, 200u) << "the reason defaults to wastage";
  auto low = item(id);
  EXPECT_EQ(low["quantityOnHand"], 2.5);
  EXPECT_EQ(low["isLowStock"], true);
  EXPECT_EQ(low["nearestExpiryDate"], nullptr) << "only the batch without expiry holds stock";
  EXPECT_EQ(low["isExpiringSoon"], false);
  // Emptied batches stay in the list with 0 remaining; they are not removed.
  EXPECT_EQ(remaining(id), (std::map<std::string, double>{{"SOON", 0}, {"LATE", 0}, {"NONE", 2.5}}));
}

// Each row is a request with a fault that must be answered with 400 and a message pointing at the
// field. Values of the wrong JSON type are reported with the field's key in quotes, while missing
// or out-of-range values get a Vietnamese phrase. Rows are checked with EXPECT, so one failing row
// doesn't hide the rest.
TEST_F(InventoryApi, RefusesBadInputWithTheFieldNamed) {
  auto id = create_item({{"name", "Gạc vô trùng"}, {"unit", "gói"}})["id"].get<std::string>();
  EXPECT_EQ(item(id)["reorderThreshold"], 0);
  // Long enough to be refused as an item name, category, supplier name or batch code. The unit has
  // a tighter limit and is already refused at 51 characters.
  const std::string long_text(201, 'a');
  struct Case {
    std::string target;
    Json body;
    std::string message_part;
  };
  const auto batches = kItems + "/" + id + "/batches";
  const auto adjust = kItems + "/" + id + "/adjustments";
  // A receipt with valid values, so a row built from it fails only because of what with() changes.
  const Json batch = {{"quantityReceived", 1}, {"costPricePerUnit", 1000}};
  // Takes the body by value and returns the changed copy, which leaves the shared batch intact for
  // the next row. Calls can be nested to set two keys, as in the row that names both an existing
  // and a new supplier.
  auto with = [](Json body, const char* key, Json value) {
    body[key] = std::move(value);
    return body;
  };
  // The row with 100,000 units at 100,001 each passes both single caps, a million units and a
  // price of a thousand million, and is refused only for their product, 10,000,100,000. Where
  // quantity and price are both too large, the quantity is the one named. The selling price of 1.5
  // is refused because prices are whole numbers.
  for (const auto& c : std::vector<Case>{
           {kItems, {{"unit", "gói"}}, "Vui lòng nhập tên mặt hàng"},
           {kItems, {{"name", "   "}, {"unit", "gói"}}, "Vui lòng nhập tên mặt hàng"},
           {kItems, {{"name", "Gạc"}}, "Vui lòng chọn đơn vị"},
           {kItems, {{"name", long_text}, {"unit", "gói"}}, "Tên mặt hàng quá dài"},
           {kItems, {{"name", "Gạc"}, {"unit", std::string(51, 'u')}}, "Đơn vị quá dài"},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"category", long_text}}, "Danh mục quá dài"},
           {kItems, {{"name", 5}, {"unit", "gói"}}, "\"name\""},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"reorderThreshold", "5"}}, "\"reorderThreshold\""},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"reorderThreshold", -1}}, "Ngưỡng cảnh báo"},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"sellingPrice", 1.5}}, "Giá bán"},
           {kItems, Json::array({1}), "không hợp lệ"},
           {batches, with(batch, "quantityReceived", 0), "Số lượng nhập"},
           {batches, with(batch, "quantityReceived", 1.0001), "Số lượng nhập"},
           {batches, with(batch, "quantityReceived", nullptr), "Số lượng nhập"},
           {batches, with(batch, "costPricePerUnit", -1), "Giá nhập"},
           {batches, with(batch, "costPricePerUnit", nullptr), "Giá nhập"},
           // Caps that keep every cost and sum exact: a unit, a quantity, a batch's worth.
           {batches, with(batch, "quantityReceived", 1'000'000.001), "Số lượng nhập"},
           {batches, with(batch, "costPricePerUnit", 1'000'000'001), "Giá nhập"},
           {batches, {{"quantityReceived", 1e9}, {"costPricePerUnit", 1e12}}, "Số lượng nhập"},
           {batches, {{"quantityReceived", 100'000}, {"costPricePerUnit", 100'001}}, "Giá trị lô hàng"},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"sellingPrice", 1'000'000'001}}, "Giá bán"},
           {kItems, {{"name", "Gạc"}, {"unit", "gói"}, {"reorderThreshold", 1'000'001}}, "Ngưỡng cảnh báo"},
           {adjust, {{"quantity", 1'000'001}}, "Số lượng trừ"},
           {batches, with(with(batch, "supplierId", "x"), "newSupplierName", "Mới"), "nhà cung cấp"},
           {batches, with(batch, "newSupplierName", long_text), "Tên nhà cung cấp quá dài"},
           {batches, with(batch, "batchCode", long_text), "Mã lô quá dài"},
           {batches, with(batch, "expiryDate", "2026-02-30"), "Hạn dùng không hợp lệ"},
           {batches, with(batch, "receivedDate", "hôm qua"), "Ngày nhập không hợp lệ"},
           {batches, with(batch, "batchCode", Json::object()), "\"batchCode\""},
           {adjust, {{"quantity", 0}}, "Số lượng trừ"},
           {adjust, {{"quantity", true}}, "\"quantity\""},
           {adjust, {{"quantity", 1}, {"reason", "STOLEN"}}, "Lý do"},
           {adjust, {{"quantity", 1}, {"note", std::string(1001, 'n')}}, "Ghi chú quá dài"},
       }) {
    auto answer = send(verb::post, c.target, c.body);
    EXPECT_EQ(answer.status, 400u) << c.body.dump();
    // Looks for a fragment, so the wording around it may change without breaking the test. On
    // failure the sent body and the answer are printed to identify the row.
    EXPECT_NE(answer.json()["message"].get<std::string>().find(c.message_part), std::string::npos)
        << c.body.dump() << " → " << answer.body;
  }
  EXPECT_EQ(item(id)["quantityOnHand"], 0) << "nothing refused reached the stock";
  // Usages requested without any query are a bad request, not an empty list.
  EXPECT_EQ(send(verb::get, "/api/v1/inventory/usages").status, 400u);
}

// The same user and token are used for both clinics and only the clinic changes, so each 404 comes
// from the item or supplier belonging elsewhere and not from a failed sign-in.
TEST_F(InventoryApi, AnotherClinicsItemsAndSuppliersAreNotFound) {
  auto id = create_item({{"name", "Pate mèo"}, {"unit", "hộp"}})["id"].get<std::string>();
  receive(id, {{"newSupplierName", "Nhà phân phối Hải Phòng"}, {"quantityReceived", 10}, {"costPricePerUnit", 1}});
  Json supplier;
  for (const auto& s : send(verb::get, "/api/v1/inventory/suppliers").json()) {
    if (s["name"] == "Nhà phân phối Hải Phòng") supplier = s["id"];
  }
  // Without this stop, a supplier that was never found would stay null, and the later check that
  // the second clinic doesn't list it would pass without proving anything.
  ASSERT_FALSE(supplier.is_null());

  // The demo owner is a vet at the second clinic too: membership there reaches nothing here.
  const auto path = kItems + "/" + id;
  // The bodies sent below are valid in themselves, so a 404 can't be mistaken for a complaint
  // about the input.
  EXPECT_EQ(send(verb::get, path + "/batches", nullptr, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::patch, path, {{"name", "X"}, {"unit", "hộp"}}, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::post, path + "/batches", {{"quantityReceived", 1}, {"costPricePerUnit", 1}}, kClinic2).status,
            404u);
  EXPECT_EQ(send(verb::post, path + "/adjustments", {{"quantity", 1}}, kClinic2).status, 404u);
  EXPECT_EQ(send(verb::delete_, path, nullptr, kClinic2).status, 404u);
  for (const auto& listed : send(verb::get, kItems, nullptr, kClinic2).json()) EXPECT_NE(listed["id"], id);
  for (const auto& listed : send(verb::get, "/api/v1/inventory/suppliers", nullptr, kClinic2).json()) {
    EXPECT_NE(listed["id"], supplier);
  }

  // An item that really belongs to the second clinic, with the same name as the first one's. Since
  // the item is found, the 404 on its batch can only come from the supplier id.
  auto other = send(verb::post, kItems, {{"name", "Pate mèo"}, {"unit", "hộp"}}, kClinic2).json()["id"];
  auto answer = send(verb::post, kItems + "/" + other.get<std::string>() + "/batches",
                     {{"supplierId", supplier}, {"quantityReceived", 1}, {"costPricePerUnit", 1}}, kClinic2);
  EXPECT_EQ(answer.status, 404u) << "a supplier of another clinic is not offered";
  // Still the 10 units received at the start: neither the foreign receipt of 1 nor the foreign
  // write-off of 1 got through.
  EXPECT_EQ(item(id)["quantityOnHand"], 10);
}

TEST_F(InventoryApi, HiddenItemsLeaveTheListButKeepTheirHistory) {
  auto id = create_item({{"name", "Cát vệ sinh 10L"}, {"unit", "bao"}})["id"].get<std::string>();
  receive(id, {{"batchCode", "C-1"}, {"quantityReceived", 3}, {"costPricePerUnit", 85000}});
  ASSERT_EQ(send(verb::patch, kItems + "/" + id, {{"name", "Cát đậu nành 10L"}, {"unit", "bao"}}).status, 200u);
  EXPECT_EQ(item(id)["name"], "Cát đậu nành 10L");

  // Deleting hides the item and doesn't erase it. It leaves the list, yet its batches can still be
  // read with their 3 units. For changes it counts as gone, so a second delete and a new receipt
  // both answer 404.
  EXPECT_EQ(send(verb::delete_, kItems + "/" + id).status, 204u);
  EXPECT_EQ(item(id), nullptr);
  EXPECT_EQ(remaining(id), (std::map<std::string, double>{{"C-1", 3}}));
  EXPECT_EQ(send(verb::delete_, kItems + "/" + id).status, 404u);
  EXPECT_EQ(send(verb::post, kItems + "/" + id + "/batches", {{"quantityReceived", 1}, {"costPricePerUnit", 1}}).status,
            404u);
}

// The store's side of completing appointments, on a database file of its own.
class AppointmentStock : public ::testing::Test {
 protected:
  // Seeding has to come first, because the pet and customer are looked up among the demo data.
  // Gauze gets one lot of 3 units; serum gets 2 + 0.5 = 2.5 units in two lots, with the one
  // expiring sooner received second.
  void SetUp() override {
    seed::seed_demo(*db_);
    // Pet and customer come from the same row, so the appointments link a pet to its own customer
    // at the first clinic.
    db_->query(
        "SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id "
        "WHERE c.provider_id = ? LIMIT 1",
        {kClinic1}, [&](const store::Row& row) {
          pet_ = row.text(0);
          customer_ = row.text(1);
        });
    gauze_ = stocked_item("Gạc", {{3000, days_from_now(200)}});
    serum_ = stocked_item("Nước muối sinh lý", {{2000, days_from_now(100)}, {500, days_from_now(20)}});
  }

  // Inserts a confirmed appointment straight into the table, without going through booking. The
  // counter keeps ids distinct within a test: appt-1, appt-2 and so on.
  std::string appointment() {
    auto id = "appt-" + std::to_string(++appointments_);
    auto now = store::iso_now();
    db_->execute(
        "INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, 'CONFIRMED', ?, ?, ?)",
        {id, kClinic1, customer_, pet_, now, now, now});
    return id;
  }
  // Each lot is a pair of thousandths and expiry date. Names may repeat, as the racing test does
  // in each round, so callers must keep the returned id to tell items apart.
  std::string stocked_item(const std::string& name, const std::vector<std::pair<std::int64_t, std::string>>& lots) {
    auto id = inventory_.create_item(kClinic1, {name, "chai", std::nullopt, 0, std::nullopt});
    for (const auto& [milli, expiry] : lots) {
      store::NewBatch batch;
      batch.quantity_milli = milli;
      batch.received_date = store::iso_now();
      batch.expiry_date = expiry;
      EXPECT_EQ(inventory_.receive_batch(kClinic1, id, batch), store::BatchOutcome::kReceived);
    }
    return id;
  }
  // Looks the item up anew on each call, so it shows what is stored now. The id must be an
  // existing item of the first clinic, because the result is dereferenced directly.
  std::int64_t on_hand(const std::string& id) {
    return inventory_.find_item(kClinic1, id, store::unix_now())->on_hand_milli;
  }

  // Members are built from top to bottom and destroyed in reverse. The directory must exist before
  // the database file opens in it and must outlast it, and the repository needs the open database,
  // so this order has to stay.
  TempDir dir_;
  std::unique_ptr<store::Database> db_ = std::make_unique<store::Database>(dir_.path() / "ternova.db");
  store::InventoryRepository inventory_{*db_};
  std::string pet_, customer_, gauze_, serum_;
  int appointments_ = 0;
};

TEST_F(AppointmentStock, TakesEveryLineOrNothing) {
  auto visit = appointment();
  // The result is empty on success and holds the refusal otherwise. Each serum line alone fits in
  // the 2500 thousandths, but 1500 + 1001 = 2501 doesn't. The gauze line comes first and would
  // fit, so its unchanged 3000 shows that nothing is taken for a partly fillable list.
  auto refusal = inventory_.use_for_appointment(kClinic1, visit, {{gauze_, 1000}, {serum_, 1500}, {serum_, 1001}}, "");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, store::StockRefusal::Kind::kNotEnough) << "two lines of one item count together";
  EXPECT_EQ(on_hand(gauze_), 3000);
  EXPECT_TRUE(inventory_.usages(kClinic1, visit).empty());

  // Again a valid line comes before the bad one, so taking line by line without undoing would show
  // up in the gauze figure.
  auto unknown = inventory_.use_for_appointment(kClinic1, visit, {{gauze_, 1000}, {"no-such-item", 1000}}, "");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind, store::StockRefusal::Kind::kUnknownItem);
  EXPECT_EQ(on_hand(gauze_), 3000);

  // The two serum lines now need 1500 + 1000 = 2500, exactly what is there: using up the last of
  // an item is allowed.
  EXPECT_FALSE(inventory_.use_for_appointment(kClinic1, visit, {{gauze_, 1000}, {serum_, 1500}, {serum_, 1000}}, ""));
  EXPECT_EQ(on_hand(gauze_), 2000);
  EXPECT_EQ(on_hand(serum_), 0);
  auto used = inventory_.usages(kClinic1, visit);
  // One usage per requested line, in the order given. Emptying both serum lots means that at least
  // one line draws on two of them, yet it is still recorded once with its full quantity.
  ASSERT_EQ(used.size(), 3u);
  EXPECT_EQ(used[1].item_name, "Nước muối sinh lý");
  EXPECT_EQ(used[1].quantity_milli, 1500);
  EXPECT_EQ(used[1].unit, "chai");
  EXPECT_TRUE(inventory_.usages(kClinic2, visit).empty()) << "usages are read within the clinic";

  // A caller whose own work fails after the stock was taken takes nothing.
  auto later = appointment();
  // The stock is taken successfully inside the caller's transaction, and only then does the
  // exception leave the callback. The transaction must undo both the 500 thousandths and the usage
  // record, and pass the exception on to the caller.
  EXPECT_THROW(db_->transaction([&] {
    EXPECT_FALSE(inventory_.use_for_appointment(kClinic1, later, {{gauze_, 500}}, ""));
    throw std::runtime_error("completion failed");
  }),
               std::runtime_error);
  EXPECT_EQ(on_hand(gauze_), 2000);
  EXPECT_TRUE(inventory_.usages(kClinic1, later).empty());
}

// Each visit wants 2 of the 3 units, so either could be served alone but not both. Whichever comes
// second must see the first one's taking and be refused, leaving 3 - 2 = 1 unit. Thread timing
// varies, so twenty rounds give the two more chances to overlap.
TEST_F(AppointmentStock, TwoCompletionsRacingForTheLastUnitsLeaveOneShort) {
  for (int round = 0; round < 20; ++round) {
    auto item = stocked_item("Vaccine dại", {{3000, days_from_now(60)}});
    std::vector<std::string> visits{appointment(), appointment()};
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> desks;
    for (const auto& visit : visits) {
      // The visit id is copied into the thread, while the item, the flag and the counter are
      // shared by reference. The threads must therefore be joined before the round ends and those
      // locals disappear.
      desks.emplace_back([&, visit] {
        while (!go) std::this_thread::yield();
        // Both threads use the same database object. Checking the stock and taking it happen
        // within one transaction; if the two steps could interleave, both visits might see 3 units
        // and take 2 each.
        db_->transaction([&] {
          if (inventory_.use_for_appointment(kClinic1, visit, {{item, 2000}}, "")) ++refused;
        });
      });
    }
    // Opens the gate for both waiting threads at once. Without it the first could be done before
    // the second had even started.
    go = true;
    for (auto& desk : desks) desk.join();
    ASSERT_EQ(refused, 1) << "round " << round;
    ASSERT_EQ(on_hand(item), 1000);
    // The item's total and the batch's own remainder are checked separately, so they must agree
    // after the race.
    auto batches = inventory_.batches(kClinic1, item);
    ASSERT_EQ(batches->at(0).remaining_milli, 1000);
  }
}

}  // namespace
}  // namespace ternova::service::testing
