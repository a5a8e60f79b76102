// Group `customers`: the clinic's pet owners and their pets, walk-in records with their claim
// codes, and the pets' record and booking histories. Every path acts on the caller's clinic.
#include "store/customers.h"

#include "api/body.h"
#include "api/clinic_rules.h"
#include "api/export.h"
#include "api/paging.h"
#include "api/records.h"
#include "auth/crypto.h"
#include "auth/jwt.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// Added to the issuing time by the claim-token route: 300 seconds, so a code issued at 10:00:00 is
// stored and reported as expiring at 10:05:00.
constexpr std::int64_t kClaimTokenSeconds = 5 * 60;
// The limit handed to paging for what a client may ask for. The export also reads its query
// through list_query, but each_listed then sets its own page number and page size on that query.
constexpr std::int64_t kMaxPageSize = 200;
// Above any animal a veterinary clinic weighs; larger values are typing slips.
constexpr double kMaxWeightKg = 1000;
// Phone numbers and e-mail addresses; the rules that check them allow far less.
constexpr std::size_t kMaxContactLength = 254;

// Builds the short form first and stops there unless `full` is set, so list rows stay small while
// detail answers carry the clinical facts and the status history.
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
  // Sent just for pets the store loaded with an owner name; otherwise the key is left out rather
  // than sent as null.
  if (p.owner_name) pet["ownerName"] = *p.owner_name;
  return pet;
}

// `detail` governs two things: whether the note and the outreach dates are added, and whether the
// nested pets are written in full. The two counts come from the record itself, not from the length
// of `pets`.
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

// Looks up by clinic and id together, so an id not found under the caller's clinic ends in a 404.
// Routes that later write with just the customer's id rely on this call having come first.
store::Customer find_customer(Context& c, const ClinicScope& scope, const std::string& id) {
  auto customer = store::CustomerRepository(c.db).find(scope.provider_id, id);
  if (!customer) throw ApiError(404, "Không tìm thấy khách hàng.");
  return *customer;
}

// The counterpart of find_customer for paths that name a pet without its owner. It returns a copy,
// so changes to it reach the store only through a repository call.
store::Pet find_pet(Context& c, const ClinicScope& scope, const std::string& id) {
  auto pet = store::CustomerRepository(c.db).find_clinic_pet(scope.provider_id, id);
  if (!pet) throw ApiError(404, "Không tìm thấy thú cưng.");
  return *pet;
}

// The contact facts a walk-in record is created with and corrected through, each checked the
// way the customer form checks it.
std::string customer_name(const Body& body) {
  return body.member("fullName", "Họ tên").required_text(kMaxNameLength, "Vui lòng nhập họ tên khách hàng");
}

// Presence and length are checked before the pattern, so a missing phone gets the request to enter
// one and not the message about an invalid number.
std::string customer_phone(const Body& body) {
  auto phone = body.member("phone", "Số điện thoại").required_text(kMaxContactLength, "Vui lòng nhập số điện thoại");
  if (!valid_phone(phone)) throw ApiError(400, "Số điện thoại không hợp lệ");
  return phone;
}

std::string customer_email(const Body& body) {
  auto email = body.member("email", "Email").required_text(kMaxContactLength, "Vui lòng nhập email");
  if (!valid_email(email)) throw ApiError(400, "Email không hợp lệ");
  return email;
}

// The three contact facts are all required here, and the first one that fails, in the order name,
// phone, e-mail, decides the error. The record starts UNCLAIMED, the state that lets the clinic
// edit contacts, add pets and issue a claim code.
store::Customer new_customer(const Body& body, const std::string& provider_id) {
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

// Must list the facts that apply_pet_facts can set. correct_pet skips keys missing from this list,
// so a fact added there but not here would escape the check for claimed customers and would not
// count as a change.
bool known_pet_fact(const std::string& key) {
  return clinical_pet_fact(key) || key == "name" || key == "species" || key == "breed" ||
         key == "gender" || key == "dob" || key == "sterilized";
}

const std::array<std::string_view, 3> kGenders{"MALE", "FEMALE", "UNKNOWN"};
const std::array<std::string_view, 3> kHealthStatuses{"STABLE", "MONITORING", "AT_RISK"};

// Sets the facts present in `body` on `pet`, each checked as the pet form checks it; null or
// empty clears an optional fact. Required facts are checked afterwards by require_pet_facts.
void apply_pet_facts(const Body& body, store::Pet& pet) {
  // A null name becomes an empty text rather than being ignored, so that require_pet_facts refuses
  // it. Species and gender work the same way; a fact absent from the body keeps the value `pet`
  // already has.
  if (body.has("name")) pet.name = body.member("name", "Tên thú cưng").text(kMaxNameLength).value_or("");
  // A code of the species list or any species the staff typed.
  if (body.has("species")) pet.species = body.member("species", "Loài").text(kMaxLabelLength).value_or("");
  if (body.has("gender")) pet.gender = body.member("gender", "Giới tính").one_of(kGenders).value_or("");
  // A given date is refused when it lies after the present moment, then stored in the one ISO form
  // that iso_from_unix writes, whatever form was sent. Null drops the stored date.
  if (body.has("dob")) {
    auto dob = body.member("dob", "Ngày sinh");
    auto born = dob.instant();
    if (born && *born > store::unix_now()) dob.refuse("không được ở tương lai");
    pet.dob = born ? std::optional(store::iso_from_unix(*born)) : std::nullopt;
  }
  if (body.has("weightKg")) {
    pet.weight_kg = body.member("weightKg", "Cân nặng").refused_as("Vui lòng nhập cân nặng hợp lệ").number(0, kMaxWeightKg, true);
  }
  if (body.has("breed")) pet.breed = body.member("breed", "Giống").text(kMaxLabelLength);
  if (body.has("allergies")) {
    pet.allergies = body.member("allergies", "Dị ứng").text(kMaxListTextLength, TextKind::kTrimmed);
  }
  // Needs no has() test: when the member yields no boolean, the pet keeps its current value, since
  // this fact has no cleared state.
  if (auto sterilized = body.member("sterilized", "Triệt sản").boolean()) pet.sterilized = *sterilized;
  // Checked on the spot because require_pet_facts does not look at the health status. A null would
  // come out as an empty text, which is refused here; leaving the key out keeps the present
  // status.
  if (body.has("healthStatus")) {
    auto status = body.member("healthStatus", "Tình trạng sức khỏe");
    pet.health_status = status.one_of(kHealthStatuses).value_or("");
    if (pet.health_status.empty()) status.refuse("không hợp lệ");
  }
}

// Looks at the finished pet, not at the body, so it serves both a new pet and a corrected one: a
// correction may omit the name but cannot blank it.
void require_pet_facts(const store::Pet& pet) {
  if (pet.name.empty()) throw ApiError(400, "Vui lòng nhập tên thú cưng");
  if (pet.species.empty()) throw ApiError(400, "Vui lòng chọn loài");
  if (pet.gender.empty()) throw ApiError(400, "Vui lòng chọn giới tính");
}

store::Pet new_pet(const Body& body, const std::string& customer_id) {
  store::Pet pet;
  pet.id = crypto::random_uuid();
  pet.customer_id = customer_id;
  // Drops whatever gender a fresh store::Pet starts with. Without this, a default could stand in
  // for a gender the body left out, and require_pet_facts would not ask for it.
  pet.gender.clear();
  apply_pet_facts(body, pet);
  require_pet_facts(pet);
  return pet;
}

// Name, phone and e-mail of a walk-in record (the app account owns them once claimed), and the
// clinic's note on any customer.
void correct_customer(Context& c, const ClinicScope& scope, const std::string& id, const Body& body) {
  // Remembered apart from the note because contact facts are tied to the UNCLAIMED state while the
  // note is not. A body with a note and a phone for a claimed customer is refused whole, note
  // included.
  bool contact = body.has("fullName") || body.has("phone") || body.has("email");
  if (!contact && !body.has("note")) throw ApiError(400, "Vui lòng gửi thông tin cần cập nhật.");
  // Kept as typed: staff format their notes with blank lines and indentation.
  auto note = body.member("note", "Ghi chú").text(kMaxNoteLength, TextKind::kAsTyped);
  store::CustomerRepository customers(c.db);
  // The record is read, checked and written in one transaction. An error thrown at any step comes
  // before update, so no part of a refused correction is stored.
  c.db.transaction([&] {
    auto customer = find_customer(c, scope, id);
    if (contact && customer.status != "UNCLAIMED") {
      throw ApiError(409,
                     "Khách hàng đã kích hoạt tài khoản app; họ tên, số điện thoại và email do "
                     "chủ nuôi tự cập nhật trên app.");
    }
    if (body.has("fullName")) customer.full_name = customer_name(body);
    if (body.has("phone")) {
      customer.phone = customer_phone(body);
      // Numbers are compared through phone_digits rather than as typed. The record's own id goes
      // along, unlike at creation, because here the record is already in the register.
      if (customers.phone_taken(scope.provider_id, store::phone_digits(*customer.phone), id)) {
        throw ApiError(409, "Số điện thoại này đã có trong danh sách khách hàng của phòng khám.");
      }
    }
    if (body.has("email")) customer.email = customer_email(body);
    // Tested with has() because an absent note and a cleared one both leave `note` without a
    // value; only a note that was sent may replace the stored one.
    if (body.has("note")) customer.note = note;
    customers.update(customer);
  });
}

// Every fact of a walk-in customer's pet; only the clinical facts once the owner has claimed it.
void correct_pet(Context& c, const ClinicScope& scope, const std::string& customer_id,
                 const std::string& pet_id, const Body& body) {
  store::CustomerRepository customers(c.db);
  c.db.transaction([&] {
    auto customer = find_customer(c, scope, customer_id);
    // Searches among this customer's pets, so a pet of another customer gives a 404 even within
    // the same clinic. `pet` points into `customer.pets`, and the changes below are made in place
    // there.
    auto pet = std::find_if(customer.pets.begin(), customer.pets.end(),
                            [&](const store::Pet& p) { return p.id == pet_id; });
    if (pet == customer.pets.end()) throw ApiError(404, "Không tìm thấy thú cưng.");
    bool any = false;
    // Goes through the keys before anything is applied. For a claimed customer, a body with
    // weightKg and name passes the first key and is refused with 409 at the second, leaving the
    // weight unchanged too. Unknown keys are skipped, and a body of nothing else ends in the 400
    // below.
    for (const auto& key : body.keys()) {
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

// Reads the filters shared by the screen's list and its export, so both select the same customers.
// An empty unclaimedOnly counts as absent; otherwise only the exact texts "true" and "false" are
// accepted.
store::CustomerQuery list_query(const Request& r) {
  store::CustomerQuery query;
  if (auto it = r.query.find("search"); it != r.query.end()) {
    query.search = trimmed(it->second);
    check_length(query.search, "Từ khóa tìm kiếm", kMaxSearchLength);
  }
  if (auto it = r.query.find("unclaimedOnly"); it != r.query.end() && !it->second.empty()) {
    if (it->second != "true" && it->second != "false") throw ApiError(400, "Tham số unclaimedOnly không hợp lệ.");
    query.unclaimed_only = it->second == "true";
  }
  std::tie(query.page, query.size) = paging(r, kMaxPageSize);
  return query;
}

}  // namespace

// Handlers copy the pointer `c`, not the local variable's address, so they can run after this
// function returns. The context itself must outlive the router.
void register_customer_routes(http::Router& router, Context& context) {
  Context* c = &context;

  router.add(Verb::get, "/api/v1/provider/customers", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto page = store::CustomerRepository(c->db).list(scope.provider_id, list_query(r));
    return Response::json(
        page_json(page, [c](const store::Customer& x) { return customer_json(*c, x, false); }));
  });

  // Before "/{id}", which would take the name for an id.
  router.add(Verb::get, "/api/v1/provider/customers/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto query = list_query(r);
    // Holds the clinic's id by value, because the CSV rows are read after this handler has
    // returned, when `r` and `scope` are gone. The same function serves the count and the rows,
    // which keeps their filters alike.
    auto list = [c, clinic = scope.provider_id](const store::CustomerQuery& q) {
      return store::CustomerRepository(c->db).list(clinic, q);
    };
    ExportSheet sheet{"Khách hàng",
                      {{"Khách hàng"},
                       {"Số điện thoại"},
                       {"Email"},
                       {"Thú cưng", CellKind::kNumber},
                       {"Lượt đặt lịch hẹn", CellKind::kNumber},
                       {"Trạng thái"}},
                      [query, list](ExportRows& rows) {
                        each_listed(query, list, [&](const store::Customer& x) {
                          rows.add({x.full_name, text_cell(x.phone), text_cell(x.email), x.pets_count,
                                    x.visits_count, x.status == "UNCLAIMED" ? "Chưa kích hoạt" : "Đã kích hoạt"});
                        });
                      }};
    // The count is a separate query run before the rows are read, so the number reported to the
    // client can differ from the rows in the file if customers are added or removed meanwhile.
    return export_response(r, {"khach-hang", listed_count(query, list), {std::move(sheet)}});
  });

  router.add(Verb::post, "/api/v1/provider/customers", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = new_customer(Body::of(r), scope.provider_id);
    store::CustomerRepository customers(c->db);
    // The duplicate check and the insert share a transaction, so a taken phone ends the request
    // before anything is created.
    c->db.transaction([&] {
      if (customers.phone_taken(scope.provider_id, store::phone_digits(*customer.phone))) {
        throw ApiError(409, "Số điện thoại này đã có trong danh sách khách hàng của phòng khám.");
      }
      customers.create(customer);
    });
    // Read back rather than answered from `customer`, which holds just the facts set by
    // new_customer; the pet and visit counts come from the store.
    return Response::json(customer_json(*c, find_customer(*c, scope, customer.id), true), 201);
  });

  router.add(Verb::get, "/api/v1/provider/customers/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(customer_json(*c, find_customer(*c, scope, r.param("id")), true));
  });

  router.add(Verb::patch, "/api/v1/provider/customers/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    correct_customer(*c, scope, r.param("id"), Body::of(r));
    // Read again once the transaction has ended, so the answer shows the stored record and not the
    // values as sent.
    return Response::json(customer_json(*c, find_customer(*c, scope, r.param("id")), true));
  });

  router.add(Verb::patch, "/api/v1/provider/customers/{customerId}/pets/{petId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    correct_pet(*c, scope, r.param("customerId"), r.param("petId"), Body::of(r));
    // find_pet checks the clinic alone; that the pet belongs to the customer in the path was
    // settled by correct_pet.
    return Response::json(pet_json(*c, find_pet(*c, scope, r.param("petId")), true));
  });

  router.add(Verb::post, "/api/v1/provider/customers/{id}/pets", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = find_customer(*c, scope, r.param("id"));
    if (customer.status != "UNCLAIMED") {
      throw ApiError(
          409, "Khách hàng đã kích hoạt tài khoản app; thú cưng do chủ nuôi tự thêm trên app.");
    }
    // The pet takes the id of the customer just found, not one from the body. add_pet is given no
    // clinic, so the lookup above is what ties this write to the caller's clinic.
    auto pet = new_pet(Body::of(r), customer.id);
    store::CustomerRepository(c->db).add_pet(pet);
    return Response::json(pet_json(*c, find_pet(*c, scope, pet.id), true), 201);
  });

  router.add(Verb::post, "/api/v1/provider/customers/{id}/claim-token", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = find_customer(*c, scope, r.param("id"));
    if (customer.status != "UNCLAIMED")
      throw ApiError(409, "Khách hàng này đã kích hoạt tài khoản app.");
    // The plain token appears only in this answer; the store receives its SHA-256 hash. It cannot
    // be shown again later, and a client that loses it has to ask for a new one.
    auto token = crypto::random_token(24);
    // Read once, so the stored issuing time and expiry lie exactly kClaimTokenSeconds apart, and
    // the client is told the same expiry as the one stored.
    auto now = jwt::unix_now();
    auto expires_at = store::iso_from_unix(now + kClaimTokenSeconds);
    store::CustomerRepository(c->db).store_claim_token(customer.id, crypto::sha256_hex(token),
                                                       store::iso_from_unix(now), expires_at);
    return Response::json({{"token", token}, {"expiresAt", expires_at}});
  });

  router.add(Verb::get, "/api/v1/provider/pets", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json pets = Json::array();
    // Not paged: the clinic's pets go out in one answer, in full form.
    for (const auto& pet : store::CustomerRepository(c->db).clinic_pets(scope.provider_id)) {
      pets.push_back(pet_json(*c, pet, true));
    }
    return Response::json(pets);
  });

  router.add(Verb::get, "/api/v1/provider/pets/{petId}/medical-record-history", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto pet = find_pet(*c, scope, r.param("petId"));
    auto [page, size] = paging(r, kMaxPageSize);
    // The history is asked for by pet alone, without the clinic, so find_pet above is the check
    // that this clinic may read it. Hence the provider's id and name on the entries.
    auto history = store::RecordRepository(c->db).history(pet.id, page, size);
    return Response::json(page_json(history, [&](const store::RecordSummary& record) {
      // The record's own notes form the base object; the facts about provider, pet and visits are
      // then set on it. The pet's name and species come from the pet loaded above, so they are the
      // current ones, not those at the time of the record.
      Json entry = notes_json(record.own);
      entry["providerId"] = record.provider_id;
      entry["providerName"] = optional_json(record.provider_name);
      entry["petId"] = pet.id;
      entry["petName"] = pet.name;
      entry["petSpecies"] = pet.species;
      entry["recordType"] = record.record_type;
      entry["vetName"] = optional_json(record.vet_name);
      Json visits = Json::array();
      for (const auto& visit : record.visits) visits.push_back(visit_notes_json(visit));
      entry["visits"] = visits;
      return entry;
    }));
  });

  router.add(Verb::get, "/api/v1/provider/pets/{petId}/service-history", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto pet = find_pet(*c, scope, r.param("petId"));
    auto [page, size] = paging(r, kMaxPageSize);
    // Takes the clinic as well as the pet, unlike the medical records above, so the bookings asked
    // for are those of this clinic.
    auto history =
        store::AppointmentRepository(c->db).service_history(scope.provider_id, pet.id, page, size);
    // The return type is spelled out because a lambda cannot deduce one from a braced list.
    return Response::json(page_json(history, [](const store::ServiceEntry& e) -> Json {
      return {{"id", e.id}, {"date", e.date}, {"type", e.type}, {"status", e.status}};
    }));
  });
}

}  // namespace ternova::service::api
