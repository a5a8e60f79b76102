#include "store/customers.h"

#include <cctype>
#include <map>
#include <string_view>

#include "store/time.h"

namespace ternova::service::store {

namespace {

// Base letter of a precomposed Latin letter with Vietnamese marks, or 0 when it has none.
char32_t base_letter(char32_t c) {
  // U+1EA0..U+1EF9 holds every letter with a tone mark, in runs by base vowel.
  if (c >= 0x1EA0 && c <= 0x1EF9) {
    if (c <= 0x1EB7) return 'a';
    if (c <= 0x1EC7) return 'e';
    if (c <= 0x1ECB) return 'i';
    if (c <= 0x1EE3) return 'o';
    if (c <= 0x1EF1) return 'u';
    return 'y';
  }
  if (c >= 0xC0 && c <= 0xFF) {
    // U+00C0..U+00FF; '-' marks the letters and signs without a plain base letter.
    static constexpr std::string_view kLatin1 =
        "aaaaaa-ceeeeiiii-nooooo-ouuuuy--aaaaaa-ceeeeiiii-nooooo-ouuuuy-y";
    char base = kLatin1[c - 0xC0];
    return base == '-' ? 0 : static_cast<char32_t>(base);
  }
  switch (c) {
    case 0x102:
    case 0x103:
      return 'a';
    case 0x128:
    case 0x129:
      return 'i';
    case 0x168:
    case 0x169:
      return 'u';
    case 0x1A0:
    case 0x1A1:
      return 'o';
    case 0x1AF:
    case 0x1B0:
      return 'u';
    default:
      return 0;
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Pet pet_from(const Row& row) {
  Pet p;
  p.id = row.text(0);
  p.customer_id = row.text(1);
  p.name = row.text(2);
  p.species = row.text(3);
  p.breed = row.optional_text(4);
  p.gender = row.text(5);
  p.dob = row.optional_text(6);
  p.weight_kg = row.optional_real(7);
  p.sterilized = row.integer(8) != 0;
  p.allergies = row.optional_text(9);
  p.health_status = row.text(10);
  p.avatar_url = row.optional_text(11);
  return p;
}

constexpr const char* kPetColumns =
    "p.id, p.customer_id, p.name, p.species, p.breed, p.gender, p.dob, p.weight_kg, p.sterilized, "
    "p.allergies, "
    "p.health_status, p.avatar_url";

constexpr const char* kCustomerColumns =
    "c.id, c.provider_id, c.full_name, c.phone, c.email, c.avatar_url, c.status, c.note, "
    "c.last_seen_at, "
    "c.winback_sent_at, c.monthly_report_sent, c.created_at, "
    "(SELECT COUNT(*) FROM pets p WHERE p.customer_id = c.id), "
    "(SELECT COUNT(*) FROM appointments a WHERE a.customer_id = c.id AND a.provider_id = "
    "c.provider_id)";

Customer customer_from(const Row& row) {
  Customer c;
  c.id = row.text(0);
  c.provider_id = row.text(1);
  c.full_name = row.text(2);
  c.phone = row.optional_text(3);
  c.email = row.optional_text(4);
  c.avatar_url = row.optional_text(5);
  c.status = row.text(6);
  c.note = row.optional_text(7);
  c.last_seen_at = row.optional_text(8);
  c.winback_sent_at = row.optional_text(9);
  if (!row.is_null(10)) c.monthly_report_sent = row.integer(10);
  c.created_at = row.text(11);
  c.pets_count = row.integer(12);
  c.visits_count = row.integer(13);
  return c;
}

}  // namespace

std::string fold_search_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80           ? 1
                 : (byte >> 5) == 0x6  ? 2
                 : (byte >> 4) == 0xE  ? 3
                 : (byte >> 3) == 0x1E ? 4
                                       : 1;
    if (i + length > text.size()) length = 1;
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c >= 0x300 && c <= 0x36F) continue;  // combining marks of decomposed input
    if (c == 0x110 || c == 0x111) c = 'd';   // Đ, đ: a letter of its own, read as d
    if (char32_t base = base_letter(c)) c = base;
    if (c < 0x80) c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    append_utf8(out, c);
  }
  return out;
}

std::string phone_digits(const std::string& phone) {
  std::string digits;
  for (char ch : phone) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  return digits;
}

std::string customer_search_query(const std::string& typed) {
  // A phone number typed with spaces, dots, dashes or a +84 prefix: its digits, and for +84 also
  // the national form the clinic usually stores.
  auto digits = phone_digits(typed);
  if (!digits.empty() && typed.find_first_not_of("+0123456789 -.()") == std::string::npos) {
    std::string query = "\"" + digits + "\"*";
    if (digits.rfind("84", 0) == 0 && digits.size() > 2)
      query += " OR \"0" + digits.substr(2) + "\"*";
    return query;
  }
  // Words as the index's tokenizer splits them: ASCII letters and digits, and any other
  // (non-ASCII) letter; each becomes a quoted prefix, so no FTS syntax comes from the user.
  std::string query, word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!query.empty()) query += ' ';
    query += "\"" + word + "\"*";
    word.clear();
  };
  for (char ch : fold_search_text(typed)) {
    auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || byte >= 0x80) {
      word += ch;
    } else {
      flush();
    }
  }
  flush();
  return query;
}

Page<Customer> CustomerRepository::list(const std::string& provider_id,
                                        const CustomerQuery& query) {
  std::string where = " FROM customers c WHERE c.provider_id = ?";
  std::vector<Value> params{provider_id};
  if (!query.search.empty()) {
    auto match = customer_search_query(query.search);
    if (match.empty()) return {};
    // From the index's matches to their rows (CROSS JOIN keeps that order), not through every
    // customer of the clinic: a search costs what it finds, not the size of the register.
    where =
        " FROM customer_search CROSS JOIN customers c ON c.rowid = customer_search.rowid "
        "WHERE customer_search MATCH ? AND c.provider_id = ?";
    params.insert(params.begin(), match);
  }
  if (query.unclaimed_only)
    where += *query.unclaimed_only ? " AND c.status = 'UNCLAIMED'" : " AND c.status <> 'UNCLAIMED'";

  Page<Customer> page;
  if (query.search.empty()) {
    db_.query("SELECT customers, unclaimed FROM clinic_customer_counts WHERE provider_id = ?",
              {provider_id}, [&](const Row& row) {
                auto unclaimed = row.integer(1);
                page.total = !query.unclaimed_only   ? row.integer(0)
                             : *query.unclaimed_only ? unclaimed
                                                     : row.integer(0) - unclaimed;
              });
  } else {
    db_.query("SELECT COUNT(*)" + where, params,
              [&](const Row& row) { page.total = row.integer(0); });
  }
  auto paged = params;
  paged.push_back(query.size);
  paged.push_back(query.page * query.size);
  db_.query(std::string("SELECT ") + kCustomerColumns + where +
                " ORDER BY c.created_at DESC, c.rowid DESC LIMIT ? OFFSET ?",
            paged, [&](const Row& row) { page.items.push_back(customer_from(row)); });

  std::vector<std::string> ids;
  for (const auto& c : page.items) ids.push_back(c.id);
  std::map<std::string, std::vector<Pet>> by_owner;
  for (auto& pet : pets_of(ids, false)) by_owner[pet.customer_id].push_back(std::move(pet));
  for (auto& c : page.items) c.pets = std::move(by_owner[c.id]);
  return page;
}

std::vector<Pet> CustomerRepository::pets_of(const std::vector<std::string>& customer_ids,
                                             bool full) {
  std::vector<Pet> pets;
  if (customer_ids.empty()) return pets;
  db_.query(std::string("SELECT ") + kPetColumns +
                " FROM pets p WHERE p.customer_id IN (SELECT value FROM json_each(?)) ORDER BY "
                "p.created_at, p.rowid",
            {json_list(customer_ids)}, [&](const Row& row) { pets.push_back(pet_from(row)); });
  if (!full || pets.empty()) return pets;
  std::vector<std::string> pet_ids;
  for (const auto& p : pets) pet_ids.push_back(p.id);
  auto bookings = AppointmentRepository(db_).bookings_of_pets(pet_ids);
  for (auto& p : pets) p.history = std::move(bookings[p.id]);
  return pets;
}

std::optional<Customer> CustomerRepository::find(const std::string& provider_id,
                                                 const std::string& customer_id) {
  std::optional<Customer> customer;
  db_.query(std::string("SELECT ") + kCustomerColumns +
                " FROM customers c WHERE c.provider_id = ? AND c.id = ?",
            {provider_id, customer_id}, [&](const Row& row) { customer = customer_from(row); });
  if (customer) customer->pets = pets_of({customer->id}, true);
  return customer;
}

std::optional<std::string> CustomerRepository::clinic_of(const std::string& customer_id) {
  std::optional<std::string> provider_id;
  db_.query("SELECT provider_id FROM customers WHERE id = ?", {customer_id},
            [&](const Row& row) { provider_id = row.text(0); });
  return provider_id;
}

bool CustomerRepository::phone_taken(const std::string& provider_id, const std::string& digits,
                                     const std::string& except_id) {
  bool taken = false;
  db_.query("SELECT 1 FROM customers WHERE provider_id = ? AND phone_digits = ? AND id <> ?",
            {provider_id, digits, except_id}, [&](const Row&) { taken = true; });
  return taken;
}

void CustomerRepository::create(const Customer& c) {
  auto created = c.created_at.empty() ? iso_now() : c.created_at;
  std::optional<std::string> digits;
  if (c.phone) digits = phone_digits(*c.phone);
  db_.execute(
      "INSERT INTO customers (id, provider_id, full_name, name_key, phone, phone_digits, email, "
      "avatar_url, status, "
      "note, last_seen_at, winback_sent_at, monthly_report_sent, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {c.id, c.provider_id, c.full_name, fold_search_text(c.full_name), optional(c.phone),
       optional(digits), optional(c.email), optional(c.avatar_url), c.status, optional(c.note),
       optional(c.last_seen_at), optional(c.winback_sent_at), optional(c.monthly_report_sent),
       created, created});
}

void CustomerRepository::update(const Customer& c) {
  std::optional<std::string> digits;
  if (c.phone) digits = phone_digits(*c.phone);
  db_.execute(
      "UPDATE customers SET full_name = ?, name_key = ?, phone = ?, phone_digits = ?, email = ?, "
      "note = ?, updated_at = ? WHERE provider_id = ? AND id = ?",
      {c.full_name, fold_search_text(c.full_name), optional(c.phone), optional(digits),
       optional(c.email), optional(c.note), iso_now(), c.provider_id, c.id});
}

void CustomerRepository::add_pet(const Pet& p) {
  auto now = iso_now();
  db_.execute(
      "INSERT INTO pets (id, customer_id, name, species, breed, gender, dob, weight_kg, "
      "sterilized, allergies, "
      "health_status, avatar_url, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)",
      {p.id, p.customer_id, p.name, p.species, optional(p.breed), p.gender, optional(p.dob),
       optional(p.weight_kg), static_cast<std::int64_t>(p.sterilized), optional(p.allergies),
       p.health_status, optional(p.avatar_url), now, now});
}

void CustomerRepository::update_pet(const Pet& p) {
  db_.execute(
      "UPDATE pets SET name = ?, species = ?, breed = ?, gender = ?, dob = ?, weight_kg = ?, "
      "sterilized = ?, allergies = ?, health_status = ?, updated_at = ? WHERE id = ?",
      {p.name, p.species, optional(p.breed), p.gender, optional(p.dob), optional(p.weight_kg),
       static_cast<std::int64_t>(p.sterilized), optional(p.allergies), p.health_status, iso_now(),
       p.id});
}

std::vector<Pet> CustomerRepository::clinic_pets(const std::string& provider_id) {
  std::vector<Pet> pets;
  db_.query(std::string("SELECT ") + kPetColumns +
                ", c.full_name FROM pets p JOIN customers c ON c.id = p.customer_id WHERE "
                "c.provider_id = ? "
                "ORDER BY p.name COLLATE NOCASE, p.id",
            {provider_id}, [&](const Row& row) {
              auto pet = pet_from(row);
              pet.owner_name = row.optional_text(12);
              pets.push_back(std::move(pet));
            });
  return pets;
}

std::optional<Pet> CustomerRepository::find_clinic_pet(const std::string& provider_id,
                                                       const std::string& pet_id) {
  std::optional<Pet> pet;
  db_.query(std::string("SELECT ") + kPetColumns +
                " FROM pets p JOIN customers c ON c.id = p.customer_id WHERE c.provider_id = ? AND "
                "p.id = ?",
            {provider_id, pet_id}, [&](const Row& row) { pet = pet_from(row); });
  return pet;
}

void CustomerRepository::store_claim_token(const std::string& customer_id,
                                           const std::string& token_hash,
                                           const std::string& created_at,
                                           const std::string& expires_at) {
  db_.transaction([&] {
    db_.execute("DELETE FROM customer_claim_tokens WHERE customer_id = ?", {customer_id});
    db_.execute(
        "INSERT INTO customer_claim_tokens (token_hash, customer_id, created_at, expires_at) "
        "VALUES (?, ?, ?, ?)",
        {token_hash, customer_id, created_at, expires_at});
  });
}

}  // namespace ternova::service::store
