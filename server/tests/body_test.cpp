// The one body reader: each refusal names the field's label and the member's path in the body.
#include "api/body.h"

#include <gtest/gtest.h>

#include <functional>

namespace ternova::service {
namespace {

using api::Body;
using api::Json;
using api::Member;
using api::TextKind;

// Feeds JSON bodies to the body reader and compares what it reads, or the exact message it refuses
// with. Parsed turns a string into a request, outcome() runs one reading function on it and turns
// either result into text, and the table test holds pairs of body and expected text. The smaller
// tests after it cover blank bodies and the lifetime of nested ones.
struct Parsed {
  http::RawRequest raw;
  http::Request request;
  explicit Parsed(std::string body) {
    raw.body() = std::move(body);
    // The request points at the raw message inside the same object, so a Parsed must stay alive
    // and in place while its request is in use; a copy would still point into the original.
    request.raw = &raw;
  }
};

// What reading `body` with `read` answers: the value read, or the refusal's message.
std::string outcome(const std::string& body, const std::function<Json(const Body&)>& read) {
  Parsed parsed(body);
  try {
    // dump() leaves quotes around a string, so a value that was read, such as "Mèo" in quotes,
    // cannot be confused in the table with a refusal, which is returned as bare text.
    return read(Body::of(parsed.request)).dump();
  } catch (const http::ApiError& error) {
    // Every refusal must be a 400. An exception of another type is not caught here and fails the
    // test.
    EXPECT_EQ(error.status(), 400u);
    return error.message();
  }
}

// Turns an absent optional into JSON null, so the table can write "null" for a member that counts
// as not given.
Json opt(const auto& value) { return value ? Json(*value) : Json(nullptr); }

struct Service {
  std::string id;
  std::int64_t quantity;
};

// A nested list as a booking body sends it.
Json services(const Body& body) {
  // The list may hold three entries, and the function runs on each one. Members read inside it
  // report their full path, with indexes counted from zero, as in services[2].quantity.
  auto list = body.member("services", "Dịch vụ").list(3, [](const Member& m) {
    auto line = m.required_object();
    // The default of 1 applies only when quantity is absent. A quantity that is given but lies
    // outside 1 to 100 is refused and not replaced.
    return Service{line.member("id", "Mã dịch vụ").required_id(),
                   line.member("quantity", "Số lượng").integer(1, 100).value_or(1)};
  });
  // Starting from an array makes an absent or empty list read as [], where a default Json value
  // would give null.
  Json out = Json::array();
  for (const auto& s : list.value_or(std::vector<Service>{})) out.push_back({s.id, s.quantity});
  return out;
}

TEST(BodyReader, ReadsOrRefusesNamingLabelAndPath) {
  const std::vector<std::string> kinds{"DOG", "CAT"};
  auto title = [](const Body& b) { return opt(b.member("title", "Tiêu đề").text(5)); };
  // kAsTyped keeps leading blanks, tabs and line breaks that the plain form would trim or refuse,
  // yet a text of nothing but blanks still counts as absent.
  auto note = [](const Body& b) { return opt(b.member("note", "Ghi chú").text(10, TextKind::kAsTyped)); };
  struct Case {
    std::string body;
    std::function<Json(const Body&)> read;
    std::string expected;
  };
  // Some rows sit right at a limit. "Đường" has five characters but more than five bytes and
  // passes a cap of 5, while one more character is refused. The appointment at 02:00 with offset
  // +07:00 is 19:00 UTC on the day before, hence 1772305200 seconds. For integers, 4.0 is whole
  // and reads as 4, but 4.5 is refused. A weight of 0 fails where the third argument of number()
  // is true, because that excludes the lower bound.
  for (const auto& c : std::vector<Case>{
           // Texts: trimmed, capped in characters (not bytes), blank is absent, typed checked.
           {R"({"title":"  Mèo  "})", title, R"("Mèo")"},
           {R"({"title":"Đường"})", title, R"("Đường")"},
           {R"({"title":"Đường!"})", title, "Tiêu đề quá dài, tối đa 5 ký tự (trường \"title\")."},
           {R"({"title":"   "})", title, "null"},
           {R"({"title":null})", title, "null"},
           {R"({})", title, "null"},
           {R"({"title":5})", title, "Tiêu đề phải là chuỗi ký tự (trường \"title\")."},
           {R"({"title":"a\u0001"})", title, "Tiêu đề chứa ký tự không hợp lệ (trường \"title\")."},
           {R"({"note":"  a\n\tb"})", note, R"("  a\n\tb")"},
           {R"({"note":" \n "})", note, "null"},
           // Required members: the product's own text when it has one, else the label.
           {R"({})", [](const Body& b) { return b.member("petId", "Thú cưng").required_id(); },
            "Thú cưng là bắt buộc (trường \"petId\")."},
           {R"({"petId":" "})",
            [](const Body& b) { return b.member("petId", "Thú cưng").required_id("Vui lòng chọn thú cưng"); },
            "Vui lòng chọn thú cưng"},
           {R"({"petId":"p-1"})", [](const Body& b) { return b.member("petId", "Thú cưng").required_id(); },
            R"("p-1")"},
           {R"({"petId":")" + std::string(101, 'x') + "\"}",
            [](const Body& b) { return b.member("petId", "Thú cưng").required_id(); },
            "Thú cưng quá dài, tối đa 100 ký tự (trường \"petId\")."},
           // Enumerations, instants, booleans.
           {R"({"species":"CAT"})", [&](const Body& b) { return opt(b.member("species", "Loài").one_of(kinds)); },
            R"("CAT")"},
           {R"({"species":"FISH"})", [&](const Body& b) { return opt(b.member("species", "Loài").one_of(kinds)); },
            "Loài không hợp lệ (trường \"species\")."},
           {R"({"at":"2026-03-01T02:00:00+07:00"})", [](const Body& b) { return opt(b.member("at", "Giờ hẹn").instant()); },
            "1772305200"},
           {R"({"at":"mai"})", [](const Body& b) { return opt(b.member("at", "Giờ hẹn").instant()); },
            "Giờ hẹn không hợp lệ (trường \"at\")."},
           {R"({"kg":-1})",
            [](const Body& b) {
              // refused_as replaces the usual message built from label and path, so the product's
              // own sentence appears alone. The value -1 lies below the range and triggers it.
              return opt(b.member("kg", "Cân nặng").refused_as("Vui lòng nhập cân nặng hợp lệ").number(0, 9, true));
            },
            "Vui lòng nhập cân nặng hợp lệ"},
           {R"({"on":"true"})", [](const Body& b) { return opt(b.member("on", "Bật").boolean()); },
            "Bật phải là true hoặc false (trường \"on\")."},
           // Numbers: finite, in range, whole where asked, money in whole đồng.
           {R"({"kg":0.5})", [](const Body& b) { return opt(b.member("kg", "Cân nặng").number(0, 1000, true)); }, "0.5"},
           {R"({"kg":0})", [](const Body& b) { return opt(b.member("kg", "Cân nặng").number(0, 1000, true)); },
            "Cân nặng phải lớn hơn 0 và không quá 1.000 (trường \"kg\")."},
           {R"({"kg":"4,5"})", [](const Body& b) { return opt(b.member("kg", "Cân nặng").number(0, 1000)); },
            "Cân nặng phải là số (trường \"kg\")."},
           {R"({"rate":1.5})", [](const Body& b) { return opt(b.member("rate", "Hoa hồng").number(0, 0.5)); },
            "Hoa hồng phải từ 0 đến 0,5 (trường \"rate\")."},
           {R"({"n":4.0})", [](const Body& b) { return opt(b.member("n", "Số phút").integer(1, 30)); }, "4"},
           {R"({"n":4.5})", [](const Body& b) { return opt(b.member("n", "Số phút").integer(1, 30)); },
            "Số phút phải là số nguyên từ 1 đến 30 (trường \"n\")."},
           {R"({"price":1500000})", [](const Body& b) { return opt(b.member("price", "Giá").money(1'000'000)); },
            "Giá phải là số đồng nguyên, không âm, không quá 1.000.000đ (trường \"price\")."},
           // Lists and nested objects: caps, element types, and each element's own path.
           {R"({"services":[{"id":"a"},{"id":"b","quantity":2}]})", services, R"([["a",1],["b",2]])"},
           {R"({"services":{}})", services, "Dịch vụ phải là danh sách (trường \"services\")."},
           {R"({"services":[{},{},{},{}]})", services, "Dịch vụ có quá 3 mục (trường \"services\")."},
           {R"({"services":[{"id":"a"},"b"]})", services, "Dịch vụ phải là đối tượng (trường \"services[1]\")."},
           {R"({"services":[{"id":"a"},{"id":"b"},{"id":"c","quantity":0}]})", services,
            "Số lượng phải là số nguyên từ 1 đến 100 (trường \"services[2].quantity\")."},
           {R"({"services":[{"quantity":1}]})", services, "Mã dịch vụ là bắt buộc (trường \"services[0].id\")."},
           {R"({"tags":["a",7]})",
            [](const Body& b) { return opt(b.member("tags", "Nhãn").list(5, [](const Member& m) { return *m.text(10); })); },
            "Nhãn phải là chuỗi ký tự (trường \"tags[1]\")."},
           // A body that is not an object.
           {"[1]", title, "Dữ liệu gửi lên không hợp lệ."},
           {"{", title, "Dữ liệu gửi lên không hợp lệ."},
       }) {
    EXPECT_EQ(outcome(c.body, c.read), c.expected) << c.body;
  }
}

TEST(BodyReader, AnEmptyBodyMayStandForNoMembers) {
  // A body of blanks only is treated as empty. optional_of reads it as an object without members,
  // while of insists on a real object and throws.
  Parsed empty("  ");
  EXPECT_FALSE(Body::optional_of(empty.request).member("reason", "Lý do").present());
  EXPECT_THROW(Body::of(empty.request), http::ApiError);
}

TEST(BodyReader, NestedBodiesOutliveTheirParent) {
  Parsed parsed(R"({"pet":{"name":"Mực"}})");
  // The outer Body is a temporary that is gone after this statement. The reads below work only if
  // the nested one keeps its data alive by itself and does not refer back to its parent.
  auto pet = Body::of(parsed.request).member("pet", "Thú cưng").object();
  ASSERT_TRUE(pet);
  // Leaves the nested object usable after its parent has gone, and the two checks that follow tell
  // a member that was sent from one that was not.
  EXPECT_EQ(pet->member("name", "Tên").text(10), "Mực");
  EXPECT_TRUE(pet->has("name"));
  EXPECT_FALSE(pet->has("species"));
}

}  // namespace
}  // namespace ternova::service
