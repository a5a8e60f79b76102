// Group `search`: the command box's one search across the clinic. Each group takes the path its
// own screen searches by, so the box finds what the screens find, a few of each.
#include <algorithm>
#include <cctype>

#include "api/appointment_rules.h"
#include "api/clinic_rules.h"
#include "store/appointments.h"
#include "store/customers.h"
#include "store/inventory.h"
#include "store/records.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

constexpr std::int64_t kPerGroup = 5;
// A record's code is the first eight characters of its id; fewer than four find too many.
constexpr std::size_t kMinCodeLength = 4;
constexpr std::size_t kCodeLength = 8;

// The words of a folded text as the search indexes split them: runs of ASCII letters and digits
// and of any non-ASCII character.
std::vector<std::string> words_of(const std::string& folded) {
  std::vector<std::string> words(1);
  for (char ch : folded) {
    auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || byte >= 0x80) {
      words.back() += ch;
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Every typed word begins a word of the name, as in the customer search.
bool name_matches(const std::string& name, const std::vector<std::string>& typed) {
  auto words = words_of(text::fold_search_text(name));
  return std::all_of(typed.begin(), typed.end(), [&](const std::string& t) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.rfind(t, 0) == 0; });
  });
}

// The typed text as the start of a record code, in the ids' lower case; empty when it is not one.
std::string record_code(const std::string& typed) {
  if (typed.size() < kMinCodeLength || typed.size() > kCodeLength) return {};
  if (!std::all_of(typed.begin(), typed.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
    return {};
  return text::lower(typed);
}

// Midnight at the clinic today, as the store writes instants.
std::string clinic_today_start() {
  constexpr std::int64_t kDay = 86400;
  auto local_day = (store::unix_now() + kClinicUtcOffsetSeconds) / kDay;
  return store::iso_from_unix(local_day * kDay - kClinicUtcOffsetSeconds);
}

Json search(Context& c, const std::string& provider_id, const std::string& typed) {
  Json customers = Json::array(), pets = Json::array(), appointments = Json::array(), records = Json::array(),
       stock_items = Json::array();
  auto result = [&] {
    return Json{{"customers", customers},
                {"pets", pets},
                {"appointments", appointments},
                {"records", records},
                {"stockItems", stock_items}};
  };
  auto words = store::customer_search_query(typed);
  if (words.empty()) return result();

  store::CustomerRepository customer_repo(c.db);
  store::CustomerQuery query;
  query.search = typed;
  auto found = customer_repo.search(provider_id, query);
  for (const auto& customer : customer_repo.newest_of(provider_id, found, kPerGroup)) {
    customers.push_back({{"id", customer.id}, {"fullName", customer.full_name}, {"phone", optional_json(customer.phone)}});
    for (const auto& pet : customer.pets) {
      if (static_cast<std::int64_t>(pets.size()) == kPerGroup) break;
      pets.push_back({{"id", pet.id},
                      {"name", pet.name},
                      {"species", pet.species},
                      {"customerId", customer.id},
                      {"customerName", customer.full_name}});
    }
  }

  for (const auto& a :
       store::AppointmentRepository(c.db).upcoming_of(provider_id, found, clinic_today_start(), kPerGroup)) {
    appointments.push_back({{"id", a.id},
                            {"time", a.time()},
                            {"status", a.status},
                            {"customerName", a.customer.full_name},
                            {"petName", a.pet.name}});
  }

  for (const auto& r : store::RecordRepository(c.db).find_own(provider_id, record_code(typed), words, kPerGroup)) {
    records.push_back({{"id", r.own.id},
                       {"title", r.own.title},
                       {"visitDate", r.own.visit_date},
                       {"petName", optional_json(r.pet_name)},
                       {"customerName", optional_json(r.customer_name)}});
  }

  auto typed_words = words_of(text::fold_search_text(typed));
  for (const auto& item : store::InventoryRepository(c.db).item_names(provider_id)) {
    if (static_cast<std::int64_t>(stock_items.size()) == kPerGroup) break;
    if (!name_matches(item.fields.name, typed_words)) continue;
    stock_items.push_back({{"id", item.id},
                           {"name", item.fields.name},
                           {"unit", item.fields.unit},
                           {"category", optional_json(item.fields.category)}});
  }
  return result();
}

}  // namespace

void register_search_routes(http::Router& router, Context& context) {
  Context* c = &context;

  router.add(Verb::get, "/api/v1/search", [c](Request& r) {
    auto scope = c->require_clinic(r);
    std::string typed;
    if (auto it = r.query.find("q"); it != r.query.end()) typed = trimmed(it->second);
    check_length(typed, "Từ khóa tìm kiếm", kMaxSearchLength);
    return Response::json(search(*c, scope.provider_id, typed));
  });
}

}  // namespace ternova::service::api
