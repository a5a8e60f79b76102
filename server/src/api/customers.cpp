// Group `customers`: the clinic's pet owners and their pets, walk-in records with their claim
// codes, and the pets' record and booking histories. Every path acts on the caller's clinic.
#include "store/customers.h"

#include <regex>

#include "api/clinic_rules.h"
#include "auth/crypto.h"
#include "auth/jwt.h"
#include "store/records.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

constexpr std::int64_t kClaimTokenSeconds = 5 * 60;
constexpr std::int64_t kMaxPageSize = 200;
// Above any animal a veterinary clinic weighs; larger values are typing slips.
constexpr double kMaxWeightKg = 1000;

// A text member, trimmed; empty when absent or null.
std::string text_value(const Json& body, const char* key) {
  return trimmed(text_member(body, key));
}

std::optional<std::string> optional_text(const Json& body, const char* key) {
  auto text = text_value(body, key);
  return text.empty() ? std::nullopt : std::optional(text);
}

std::int64_t query_integer(const Request& r, const char* key, std::int64_t fallback,
                           std::int64_t min) {
  auto it = r.query.find(key);
  if (it == r.query.end() || it->second.empty()) return fallback;
  static const std::regex digits(R"(^-?\d{1,9}$)");
  if (!std::regex_match(it->second, digits) || std::stoll(it->second) < min) {
    throw ApiError(400, "Tham số phân trang không hợp lệ.");
  }
  return std::stoll(it->second);
}

std::pair<std::int64_t, std::int64_t> paging(const Request& r) {
  auto page = query_integer(r, "page", 0, 0);
  auto size = std::min(query_integer(r, "size", 10, 1), kMaxPageSize);
  return {page, size};
}

Json pet_json(Context& c, const store::Pet& p, bool full) {
  Json pet = {{"id", p.id},
              {"name", p.name},
              {"species", p.species},
              {"avatarUrl", c.url(p.avatar_url)},
              {"healthStatus", p.health_status}};
  if (!full) return pet;
  pet["customerId"] = p.customer_id;
  pet["breed"] = optional_json(p.breed);
  pet["gender"] = p.gender;
  pet["dob"] = optional_json(p.dob);
  pet["weightKg"] = optional_json(p.weight_kg);
  pet["sterilized"] = p.sterilized;
  pet["allergies"] = optional_json(p.allergies);
  Json history = Json::array();
  for (const auto& h : p.history)
    history.push_back({{"id", h.id}, {"status", h.status}, {"date", h.date}});
  pet["history"] = history;
  if (p.owner_name) pet["ownerName"] = *p.owner_name;
  return pet;
}

Json customer_json(Context& c, const store::Customer& customer, bool detail) {
  Json pets = Json::array();
  for (const auto& p : customer.pets) pets.push_back(pet_json(c, p, detail));
  Json out = {{"id", customer.id},
              {"fullName", customer.full_name},
              {"phone", optional_json(customer.phone)},
              {"email", optional_json(customer.email)},
              {"avatarUrl", c.url(customer.avatar_url)},
              {"status", customer.status},
              {"petsCount", customer.pets_count},
              {"visitsCount", customer.visits_count},
              {"pets", pets}};
  if (!detail) return out;
  out["note"] = optional_json(customer.note);
  out["lastSeenAt"] = optional_json(customer.last_seen_at);
  out["winbackSentAt"] = optional_json(customer.winback_sent_at);
  out["monthlyReportSent"] = optional_json(customer.monthly_report_sent);
  return out;
}

Json notes_json(const store::VisitNotes& v) {
  return {{"id", v.id},
          {"visitDate", v.visit_date},
          {"title", v.title},
          {"subjective", optional_json(v.subjective)},
          {"objective", optional_json(v.objective)},
          {"assessment", optional_json(v.assessment)},
          {"plan", optional_json(v.plan)},
          {"careInstructions", optional_json(v.care_instructions)}};
}

template <typename T, typename ToJson>
Json page_json(const store::Page<T>& page, ToJson&& to_json) {
  Json items = Json::array();
  for (const auto& item : page.items) items.push_back(to_json(item));
  return {{"items", items}, {"totalElements", page.total}};
}

store::Customer find_customer(Context& c, const ClinicScope& scope, const std::string& id) {
  auto customer = store::CustomerRepository(c.db).find(scope.provider_id, id);
  if (!customer) throw ApiError(404, "Không tìm thấy khách hàng.");
  return *customer;
}

store::Pet find_pet(Context& c, const ClinicScope& scope, const std::string& id) {
  auto pet = store::CustomerRepository(c.db).find_clinic_pet(scope.provider_id, id);
  if (!pet) throw ApiError(404, "Không tìm thấy thú cưng.");
  return *pet;
}

// The contact facts a walk-in record is created with and corrected through, each checked the
// way the customer form checks it.
std::string customer_name(const Json& body) {
  auto name = text_value(body, "fullName");
  if (name.empty()) throw ApiError(400, "Vui lòng nhập họ tên khách hàng");
  check_name(name, "Họ tên", kMaxNameLength);
  return name;
}

std::string customer_phone(const Json& body) {
  auto phone = text_value(body, "phone");
  if (phone.empty()) throw ApiError(400, "Vui lòng nhập số điện thoại");
  if (!valid_phone(phone)) throw ApiError(400, "Số điện thoại không hợp lệ");
  return phone;
}

std::string customer_email(const Json& body) {
  auto email = text_value(body, "email");
  if (email.empty()) throw ApiError(400, "Vui lòng nhập email");
  if (!valid_email(email)) throw ApiError(400, "Email không hợp lệ");
  return email;
}

store::Customer new_customer(const Json& body, const std::string& provider_id) {
  store::Customer customer;
  customer.full_name = customer_name(body);
  customer.phone = customer_phone(body);
  customer.email = customer_email(body);
  customer.id = crypto::random_uuid();
  customer.provider_id = provider_id;
  customer.status = "UNCLAIMED";
  return customer;
}

// The facts of a claimed customer's pet that the clinic still keeps: what it measures and sees.
// The rest is the owner's, who edits it in the app.
bool clinical_pet_fact(const std::string& key) {
  return key == "weightKg" || key == "allergies" || key == "healthStatus";
}

bool known_pet_fact(const std::string& key) {
  return clinical_pet_fact(key) || key == "name" || key == "species" || key == "breed" ||
         key == "gender" || key == "dob" || key == "sterilized";
}

bool present(const Json& body, const char* key) { return body.contains(key); }

// Sets the facts present in `body` on `pet`, each checked as the pet form checks it; null or
// empty clears an optional fact. Required facts are checked afterwards by require_pet_facts.
void apply_pet_facts(const Json& body, store::Pet& pet) {
  if (present(body, "name")) {
    pet.name = text_value(body, "name");
    check_name(pet.name, "Tên thú cưng", kMaxNameLength);
  }
  // A code of the species list or any species the staff typed.
  if (present(body, "species")) {
    pet.species = text_value(body, "species");
    check_name(pet.species, "Loài", kMaxLabelLength);
  }
  if (present(body, "gender")) {
    pet.gender = text_value(body, "gender");
    if (!pet.gender.empty() && pet.gender != "MALE" && pet.gender != "FEMALE" &&
        pet.gender != "UNKNOWN") {
      throw ApiError(400, "Giới tính không hợp lệ");
    }
  }
  if (present(body, "dob")) {
    pet.dob.reset();
    if (auto dob = text_value(body, "dob"); !dob.empty()) {
      auto born = store::parse_iso_instant(dob);
      if (!born) throw ApiError(400, "Ngày sinh không hợp lệ");
      if (*born > store::unix_now()) throw ApiError(400, "Ngày sinh không được ở tương lai");
      pet.dob = store::iso_from_unix(*born);
    }
  }
  if (auto weight = body.find("weightKg"); weight != body.end()) {
    pet.weight_kg.reset();
    if (!weight->is_null()) {
      if (!weight->is_number() || !(weight->get<double>() > 0) ||
          !(weight->get<double>() <= kMaxWeightKg))
        throw ApiError(400, "Vui lòng nhập cân nặng hợp lệ");
      pet.weight_kg = weight->get<double>();
    }
  }
  if (present(body, "breed")) {
    pet.breed = optional_text(body, "breed");
    check_name(pet.breed.value_or(""), "Giống", kMaxLabelLength);
  }
  if (present(body, "allergies")) {
    pet.allergies = optional_text(body, "allergies");
    check_length(pet.allergies.value_or(""), "Dị ứng", kMaxListTextLength);
  }
  if (auto sterilized = body.find("sterilized");
      sterilized != body.end() && !sterilized->is_null()) {
    if (!sterilized->is_boolean()) throw ApiError(400, "Trường \"sterilized\" không hợp lệ.");
    pet.sterilized = sterilized->get<bool>();
  }
  if (present(body, "healthStatus")) {
    auto status = text_value(body, "healthStatus");
    if (status != "STABLE" && status != "MONITORING" && status != "AT_RISK")
      throw ApiError(400, "Tình trạng sức khỏe không hợp lệ");
    pet.health_status = status;
  }
}

void require_pet_facts(const store::Pet& pet) {
  if (pet.name.empty()) throw ApiError(400, "Vui lòng nhập tên thú cưng");
  if (pet.species.empty()) throw ApiError(400, "Vui lòng chọn loài");
  if (pet.gender.empty()) throw ApiError(400, "Vui lòng chọn giới tính");
}

store::Pet new_pet(const Json& body, const std::string& customer_id) {
  store::Pet pet;
  pet.id = crypto::random_uuid();
  pet.customer_id = customer_id;
  pet.gender.clear();
  apply_pet_facts(body, pet);
  require_pet_facts(pet);
  return pet;
}

// Name, phone and e-mail of a walk-in record (the app account owns them once claimed), and the
// clinic's note on any customer.
void correct_customer(Context& c, const ClinicScope& scope, const std::string& id,
                      const Json& body) {
  bool contact = present(body, "fullName") || present(body, "phone") || present(body, "email");
  auto note = body.find("note");
  if (!contact && note == body.end()) {
    throw ApiError(400, "Vui lòng gửi thông tin cần cập nhật.");
  }
  if (note != body.end() && !note->is_string() && !note->is_null())
    throw ApiError(400, "Ghi chú phải là chuỗi ký tự.");
  store::CustomerRepository customers(c.db);
  c.db.transaction([&] {
    auto customer = find_customer(c, scope, id);
    if (contact && customer.status != "UNCLAIMED") {
      throw ApiError(409,
                     "Khách hàng đã kích hoạt tài khoản app; họ tên, số điện thoại và email do "
                     "chủ nuôi tự cập nhật trên app.");
    }
    if (present(body, "fullName")) customer.full_name = customer_name(body);
    if (present(body, "phone")) {
      customer.phone = customer_phone(body);
      if (customers.phone_taken(scope.provider_id, store::phone_digits(*customer.phone), id)) {
        throw ApiError(409, "Số điện thoại này đã có trong danh sách khách hàng của phòng khám.");
      }
    }
    if (present(body, "email")) customer.email = customer_email(body);
    // Kept as typed: staff format their notes with blank lines and indentation.
    if (note != body.end()) {
      customer.note.reset();
      if (note->is_string()) {
        customer.note = note->get<std::string>();
        check_length(*customer.note, "Ghi chú", kMaxNoteLength);
      }
    }
    customers.update(customer);
  });
}

// Every fact of a walk-in customer's pet; only the clinical facts once the owner has claimed it.
void correct_pet(Context& c, const ClinicScope& scope, const std::string& customer_id,
                 const std::string& pet_id, const Json& body) {
  store::CustomerRepository customers(c.db);
  c.db.transaction([&] {
    auto customer = find_customer(c, scope, customer_id);
    auto pet = std::find_if(customer.pets.begin(), customer.pets.end(),
                            [&](const store::Pet& p) { return p.id == pet_id; });
    if (pet == customer.pets.end()) throw ApiError(404, "Không tìm thấy thú cưng.");
    bool any = false;
    for (const auto& [key, value] : body.items()) {
      if (!known_pet_fact(key)) continue;
      any = true;
      if (customer.status != "UNCLAIMED" && !clinical_pet_fact(key)) {
        throw ApiError(409,
                       "Khách hàng đã kích hoạt tài khoản app; phòng khám chỉ sửa được cân nặng, "
                       "dị ứng và tình trạng sức khỏe của thú cưng.");
      }
    }
    if (!any) throw ApiError(400, "Vui lòng gửi thông tin cần cập nhật.");
    apply_pet_facts(body, *pet);
    require_pet_facts(*pet);
    customers.update_pet(*pet);
  });
}

}  // namespace

void register_customer_routes(http::Router& router, Context& context) {
  Context* c = &context;

  router.add(Verb::get, "/api/v1/provider/customers", [c](Request& r) {
    auto scope = c->require_clinic(r);
    store::CustomerQuery query;
    if (auto it = r.query.find("search"); it != r.query.end()) {
      query.search = trimmed(it->second);
      check_length(query.search, "Từ khóa tìm kiếm", kMaxSearchLength);
    }
    if (auto it = r.query.find("unclaimedOnly"); it != r.query.end() && !it->second.empty()) {
      if (it->second != "true" && it->second != "false")
        throw ApiError(400, "Tham số unclaimedOnly không hợp lệ.");
      query.unclaimed_only = it->second == "true";
    }
    std::tie(query.page, query.size) = paging(r);
    auto page = store::CustomerRepository(c->db).list(scope.provider_id, query);
    return Response::json(
        page_json(page, [c](const store::Customer& x) { return customer_json(*c, x, false); }));
  });

  router.add(Verb::post, "/api/v1/provider/customers", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = new_customer(r.json(), scope.provider_id);
    store::CustomerRepository customers(c->db);
    c->db.transaction([&] {
      if (customers.phone_taken(scope.provider_id, store::phone_digits(*customer.phone))) {
        throw ApiError(409, "Số điện thoại này đã có trong danh sách khách hàng của phòng khám.");
      }
      customers.create(customer);
    });
    return Response::json(customer_json(*c, find_customer(*c, scope, customer.id), true), 201);
  });

  router.add(Verb::get, "/api/v1/provider/customers/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(customer_json(*c, find_customer(*c, scope, r.param("id")), true));
  });

  router.add(Verb::patch, "/api/v1/provider/customers/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    correct_customer(*c, scope, r.param("id"), r.json());
    return Response::json(customer_json(*c, find_customer(*c, scope, r.param("id")), true));
  });

  router.add(Verb::patch, "/api/v1/provider/customers/{customerId}/pets/{petId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    correct_pet(*c, scope, r.param("customerId"), r.param("petId"), r.json());
    return Response::json(pet_json(*c, find_pet(*c, scope, r.param("petId")), true));
  });

  router.add(Verb::post, "/api/v1/provider/customers/{id}/pets", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = find_customer(*c, scope, r.param("id"));
    if (customer.status != "UNCLAIMED") {
      throw ApiError(
          409, "Khách hàng đã kích hoạt tài khoản app; thú cưng do chủ nuôi tự thêm trên app.");
    }
    auto pet = new_pet(r.json(), customer.id);
    store::CustomerRepository(c->db).add_pet(pet);
    return Response::json(pet_json(*c, find_pet(*c, scope, pet.id), true), 201);
  });

  router.add(Verb::post, "/api/v1/provider/customers/{id}/claim-token", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = find_customer(*c, scope, r.param("id"));
    if (customer.status != "UNCLAIMED")
      throw ApiError(409, "Khách hàng này đã kích hoạt tài khoản app.");
    auto token = crypto::random_token(24);
    auto now = jwt::unix_now();
    auto expires_at = store::iso_from_unix(now + kClaimTokenSeconds);
    store::CustomerRepository(c->db).store_claim_token(customer.id, crypto::sha256_hex(token),
                                                       store::iso_from_unix(now), expires_at);
    return Response::json({{"token", token}, {"expiresAt", expires_at}});
  });

  router.add(Verb::get, "/api/v1/provider/pets", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json pets = Json::array();
    for (const auto& pet : store::CustomerRepository(c->db).clinic_pets(scope.provider_id)) {
      pets.push_back(pet_json(*c, pet, true));
    }
    return Response::json(pets);
  });

  router.add(Verb::get, "/api/v1/provider/pets/{petId}/medical-record-history", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto pet = find_pet(*c, scope, r.param("petId"));
    auto [page, size] = paging(r);
    auto history = store::RecordRepository(c->db).history(pet.id, page, size);
    return Response::json(page_json(history, [&](const store::RecordSummary& record) {
      Json entry = notes_json(record.own);
      entry["providerId"] = record.provider_id;
      entry["providerName"] = optional_json(record.provider_name);
      entry["petId"] = pet.id;
      entry["petName"] = pet.name;
      entry["petSpecies"] = pet.species;
      entry["recordType"] = record.record_type;
      entry["vetName"] = optional_json(record.vet_name);
      Json visits = Json::array();
      for (const auto& visit : record.visits) {
        Json v = notes_json(visit);
        v["appointmentId"] = optional_json(visit.appointment_id);
        visits.push_back(std::move(v));
      }
      entry["visits"] = visits;
      return entry;
    }));
  });

  router.add(Verb::get, "/api/v1/provider/pets/{petId}/service-history", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto pet = find_pet(*c, scope, r.param("petId"));
    auto [page, size] = paging(r);
    auto history =
        store::AppointmentRepository(c->db).service_history(scope.provider_id, pet.id, page, size);
    return Response::json(page_json(history, [](const store::ServiceEntry& e) -> Json {
      return {{"id", e.id}, {"date", e.date}, {"type", e.type}, {"status", e.status}};
    }));
  });
}

}  // namespace ternova::service::api
