/*
 * Stores a clinic's customers and their pets, and finds customers by typed text. A list or search
 * first settles which rowids belong on the page and in what order, then load fetches those
 * customers and their pets in one query each. Search goes through the full-text table
 * customer_search; its ascending rowids are put into list order by newest_first. Two derived
 * columns, name_key and phone_digits, are recomputed whenever a customer is written. The claim
 * methods at the end store a hashed code and later exchange it for an ACTIVE record.
 */
#include "store/customers.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "store/time.h"
#include "text.h"

namespace ternova::service::store {

namespace {

// Expects the columns of kPetColumns at indexes 0 to 11. history and owner_name are not among them
// and are filled by the callers that need them.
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

constexpr const char* kPetColumns = R"sql(
    p.id, p.customer_id, p.name, p.species, p.breed, p.gender, p.dob, p.weight_kg, p.sterilized,
    p.allergies, p.health_status, p.avatar_url)sql";

// The booking count reads the customer's own bookings: the unary + keeps the planner off the
// clinic-wide covering index, which would walk every booking of the clinic for each customer.
constexpr const char* kCustomerColumns = R"sql(
    c.id, c.provider_id, c.full_name, c.phone, c.email, c.avatar_url, c.status, c.note,
    c.last_seen_at, c.winback_sent_at, c.monthly_report_sent, c.created_at,
    (SELECT COUNT(*) FROM pets p WHERE p.customer_id = c.id),
    (SELECT COUNT(*) FROM appointments a
       WHERE a.customer_id = c.id AND +a.provider_id = c.provider_id))sql";

// Reads indexes 0 to 13 in the order of kCustomerColumns, the last two being the counted pets and
// bookings. Pets themselves are loaded separately.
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
  // Assigned only when the column is set, so that NULL stays distinct from a stored 0.
  if (!row.is_null(10)) c.monthly_report_sent = row.integer(10);
  c.created_at = row.text(11);
  c.pets_count = row.integer(12);
  c.visits_count = row.integer(13);
  return c;
}

}  // namespace

// Drops everything but ASCII digits, so numbers typed in different styles compare equal: "090-123
// 45" becomes "09012345". The result is empty when there are no digits.
std::string phone_digits(const std::string& phone) {
  std::string digits;
  for (char ch : phone) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  return digits;
}

// Turns typed text into an FTS5 expression, or an empty string when it holds nothing to search
// for; search treats that as no match.
std::string customer_search_query(const std::string& typed) {
  // A phone number typed with spaces, dots, dashes or a +84 prefix: its digits, and for +84 also
  // the national form the clinic usually stores.
  auto digits = phone_digits(typed);
  // Taken only if there is a digit and nothing outside the characters of a phone number; a single
  // letter sends the text to the word search below.
  if (!digits.empty() && typed.find_first_not_of("+0123456789 -.()") == std::string::npos) {
    std::string query = "\"" + digits + "\"*";
    // "+84 901 234" gives "84901234"* OR "0901234"*. The length check keeps a bare 84 from adding
    // "0"*, which would match every number starting with 0.
    if (digits.rfind("84", 0) == 0 && digits.size() > 2)
      query += " OR \"0" + digits.substr(2) + "\"*";
    return query;
  }
  // Words as the index's tokenizer splits them: ASCII letters and digits, and any other
  // (non-ASCII) letter; each becomes a quoted prefix, so no FTS syntax comes from the user.
  std::string query, word;
  // Closes the current word, if there is one. Words are joined by a space, which FTS5 reads as
  // AND, so "lan 090" becomes "lan"* "090"* and both must be found.
  auto flush = [&] {
    if (word.empty()) return;
    if (!query.empty()) query += ' ';
    query += "\"" + word + "\"*";
    word.clear();
  };
  for (char ch : text::fold_search_text(typed)) {
    // std::isalnum is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes. Bytes from 0x80 up are kept, so a multi-byte UTF-8 letter is not cut apart.
    auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || byte >= 0x80) {
      word += ch;
    } else {
      flush();
    }
  }
  // The last word has no separator after it to close it.
  flush();
  return query;
}

// Leaves out hyphens, at which the tokenizer would split the id into several words, and doubles
// quotes as FTS5 strings require: ab-12 becomes "ab12".
std::string clinic_search_word(const std::string& provider_id) {
  std::string word = "\"";
  for (char ch : provider_id) {
    if (ch == '"') word += '"';
    if (ch != '-') word += ch;
  }
  return word + "\"";
}

// Without search text the total comes from the kept counts and the page straight from the table;
// with it, the total is the number of matches and only the page's share of them is loaded.
Page<Customer> CustomerRepository::list(const std::string& provider_id,
                                        const CustomerQuery& query) {
  Page<Customer> page;
  const std::int64_t skip = query.page * query.size;
  std::vector<std::int64_t> rows;  // the page's customers in list order
  if (query.search.empty()) {
    db_.query("SELECT customers, unclaimed FROM clinic_customer_counts WHERE provider_id = ?",
              {provider_id}, [&](const Row& row) {
                auto unclaimed = row.integer(1);
                // unclaimed_only has three states: unset counts everyone, true the unclaimed,
                // false the rest. With 120 customers of whom 15 are unclaimed, these give 120, 15
                // and 105.
                page.total = !query.unclaimed_only   ? row.integer(0)
                             : *query.unclaimed_only ? unclaimed
                                                     : row.integer(0) - unclaimed;
              });
    std::string status;
    if (query.unclaimed_only)
      status = *query.unclaimed_only ? " AND status = 'UNCLAIMED'" : " AND status <> 'UNCLAIMED'";
    db_.query("SELECT rowid FROM customers WHERE provider_id = ?" + status +
                  " ORDER BY created_at DESC, rowid DESC LIMIT ? OFFSET ?",
              {provider_id, query.size, skip}, [&](const Row& row) { rows.push_back(row.integer(0)); });
  } else {
    auto found = search(provider_id, query);
    page.total = static_cast<std::int64_t>(found.size());
    rows = newest_first(provider_id, found, skip, query.size);
  }
  page.items = load(rows);
  return page;
}

// `found` must be in ascending order, since newest_first looks rowids up by binary search.
std::vector<Customer> CustomerRepository::newest_of(const std::string& provider_id,
                                                    const std::vector<std::int64_t>& found, std::int64_t size) {
  return load(newest_first(provider_id, found, 0, size));
}

// Returns the customers in the order of `rows`. IN promises no order, so the results go through a
// map keyed by rowid; a rowid that no longer exists is skipped.
std::vector<Customer> CustomerRepository::load(const std::vector<std::int64_t>& rows) {
  std::vector<Customer> out;
  if (rows.empty()) return out;
  std::map<std::int64_t, Customer> by_row;
  // Index 14 is the rowid appended after the 14 columns of kCustomerColumns; a column added there
  // shifts it.
  db_.query(std::string("SELECT ") + kCustomerColumns +
                ", c.rowid FROM customers c WHERE c.rowid IN (SELECT value FROM json_each(?))",
            {json_list(rows)}, [&](const Row& row) { by_row.emplace(row.integer(14), customer_from(row)); });
  for (auto row : rows) {
    if (auto it = by_row.find(row); it != by_row.end()) out.push_back(std::move(it->second));
  }

  std::vector<std::string> ids;
  for (const auto& c : out) ids.push_back(c.id);
  std::map<std::string, std::vector<Pet>> by_owner;
  // One query fetches the pets of the whole page, without their booking history, and they are then
  // dealt out by owner. An owner without pets gets an empty list.
  for (auto& pet : pets_of(ids, false)) by_owner[pet.customer_id].push_back(std::move(pet));
  for (auto& c : out) c.pets = std::move(by_owner[c.id]);
  return out;
}

std::vector<std::int64_t> CustomerRepository::search(const std::string& provider_id,
                                                     const CustomerQuery& query) {
  std::vector<std::int64_t> found;
  auto words = customer_search_query(query.search);
  // Text such as "!?" leaves no words, and empty parentheses would not be a valid FTS5 expression.
  if (words.empty()) return found;
  std::string match = "clinic : " + clinic_search_word(provider_id) + " AND {name phone email} : (" + words + ")";
  // FTS5 binds NOT tighter than AND, so it removes unclaimed customers from the word matches
  // before the clinic is applied; the resulting set is the same.
  if (query.unclaimed_only)
    match += *query.unclaimed_only ? " AND status : \"unclaimed\"" : " NOT status : \"unclaimed\"";
  // The order is a requirement, not a convenience: newest_first runs a binary search over this
  // list.
  db_.query("SELECT rowid FROM customer_search WHERE customer_search MATCH ? ORDER BY rowid", {match},
            [&](const Row& row) { found.push_back(row.integer(0)); });
  return found;
}

// Walking the clinic's list in its order and keeping what was found costs a step per customer up to
// the page: a few for a common name spread over the whole list. Reading what was found and
// sorting it costs a row lookup per match, several steps each. The walk goes first and gives way
// to the sort once it has cost as much as the sort would: for a rare name, a phone number, or
// matches bunched at the old end of the list.
std::vector<std::int64_t> CustomerRepository::newest_first(const std::string& provider_id,
                                                           const std::vector<std::int64_t>& found,
                                                           std::int64_t skip, std::int64_t size) {
  constexpr std::int64_t kStepsPerLookup = 8;
  std::vector<std::int64_t> rows;
  if (found.empty()) return rows;
  // With 5 matches the walk may look at 40 customers; reaching a 41st makes it give up.
  auto steps_left = kStepsPerLookup * static_cast<std::int64_t>(found.size());
  // The walk counts down a copy, because the sort needs the full `skip` if it takes over.
  auto walk_skip = skip;
  bool gave_up = false;
  // Returning false ends the query for two reasons that gave_up tells apart: the budget ran out,
  // or the page is full. If the clinic's list simply ends first, the rows so far are the complete
  // answer, even when shorter than a page.
  db_.query_while("SELECT rowid FROM customers WHERE provider_id = ? ORDER BY created_at DESC, rowid DESC",
                  {provider_id}, [&](const Row& row) {
                    if (--steps_left < 0) {
                      gave_up = true;
                      return false;
                    }
                    auto rowid = row.integer(0);
                    if (!std::binary_search(found.begin(), found.end(), rowid)) return true;
                    if (walk_skip > 0) {
                      --walk_skip;
                      return true;
                    }
                    rows.push_back(rowid);
                    return static_cast<std::int64_t>(rows.size()) < size;
                  });
  if (!gave_up) return rows;
  // A page gathered in part is thrown away and the sort starts afresh. It uses the same order as
  // the walk, so both ways give the same page. It does not filter by clinic, so `found` must hold
  // only this clinic's customers.
  rows.clear();
  db_.query(
      "SELECT rowid FROM customers WHERE rowid IN (SELECT value FROM json_each(?)) "
      "ORDER BY created_at DESC, rowid DESC LIMIT ? OFFSET ?",
      {json_list(found), size, skip}, [&](const Row& row) { rows.push_back(row.integer(0)); });
  return rows;
}

// Pets come oldest record first. The ids travel as one JSON array, so a single parameter serves a
// list of any length. `full` also attaches each pet's bookings, at the price of a second query.
std::vector<Pet> CustomerRepository::pets_of(const std::vector<std::string>& customer_ids,
                                             bool full) {
  std::vector<Pet> pets;
  if (customer_ids.empty()) return pets;
  db_.query(std::string("SELECT ") + kPetColumns +
                R"sql( FROM pets p
                WHERE p.customer_id IN (SELECT value FROM json_each(?))
                ORDER BY p.created_at, p.rowid)sql",
            {json_list(customer_ids)}, [&](const Row& row) { pets.push_back(pet_from(row)); });
  if (!full || pets.empty()) return pets;
  std::vector<std::string> pet_ids;
  for (const auto& p : pets) pet_ids.push_back(p.id);
  auto bookings = AppointmentRepository(db_).bookings_of_pets(pet_ids);
  for (auto& p : pets) p.history = std::move(bookings[p.id]);
  return pets;
}

// Matching the clinic as well as the id makes another clinic's customer come back empty. Unlike
// the lists, this loads the pets with their booking history.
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

// `digits` must have the form phone_digits produces, as that is what the column holds. `except_id`
// lets a customer being edited keep their own number.
bool CustomerRepository::phone_taken(const std::string& provider_id, const std::string& digits,
                                     const std::string& except_id) {
  bool taken = false;
  db_.query("SELECT 1 FROM customers WHERE provider_id = ? AND phone_digits = ? AND id <> ?",
            {provider_id, digits, except_id}, [&](const Row&) { taken = true; });
  return taken;
}

void CustomerRepository::create(const Customer& c) {
  auto created = c.created_at.empty() ? iso_now() : c.created_at;
  // Stays unset without a phone. In SQL, NULL equals nothing, so customers without a number never
  // make phone_taken report a clash.
  std::optional<std::string> digits;
  if (c.phone) digits = phone_digits(*c.phone);
  db_.execute(
      R"sql(INSERT INTO customers (id, provider_id, full_name, name_key, phone, phone_digits, email,
          avatar_url, status, note, last_seen_at, winback_sent_at, monthly_report_sent, created_at,
          updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
      {c.id, c.provider_id, c.full_name, text::fold_search_text(c.full_name), optional(c.phone),
       optional(digits), optional(c.email), optional(c.avatar_url), c.status, optional(c.note),
       optional(c.last_seen_at), optional(c.winback_sent_at), optional(c.monthly_report_sent),
       created, created});
}

// Writes name, phone, email and note, with the two derived columns alongside so that searches and
// the phone check follow the edit. Status, avatar and the sent and seen dates in `c` are ignored.
// An unknown id changes nothing and is not reported.
void CustomerRepository::update(const Customer& c) {
  std::optional<std::string> digits;
  if (c.phone) digits = phone_digits(*c.phone);
  db_.execute(
      R"sql(UPDATE customers
      SET full_name = ?, name_key = ?, phone = ?, phone_digits = ?, email = ?, note = ?, updated_at = ?
      WHERE provider_id = ? AND id = ?)sql",
      {c.full_name, text::fold_search_text(c.full_name), optional(c.phone), optional(digits),
       optional(c.email), optional(c.note), iso_now(), c.provider_id, c.id});
}

void CustomerRepository::add_pet(const Pet& p) {
  auto now = iso_now();
  db_.execute(
      R"sql(INSERT INTO pets (id, customer_id, name, species, breed, gender, dob, weight_kg, sterilized,
          allergies, health_status, avatar_url, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
      {p.id, p.customer_id, p.name, p.species, optional(p.breed), p.gender, optional(p.dob),
       optional(p.weight_kg), static_cast<std::int64_t>(p.sterilized), optional(p.allergies),
       p.health_status, optional(p.avatar_url), now, now});
}

// The row is found by pet id alone. The owner and avatar_url in `p` are not written.
void CustomerRepository::update_pet(const Pet& p) {
  db_.execute(
      R"sql(UPDATE pets
      SET name = ?, species = ?, breed = ?, gender = ?, dob = ?, weight_kg = ?, sterilized = ?,
          allergies = ?, health_status = ?, updated_at = ?
      WHERE id = ?)sql",
      {p.name, p.species, optional(p.breed), p.gender, optional(p.dob), optional(p.weight_kg),
       static_cast<std::int64_t>(p.sterilized), optional(p.allergies), p.health_status, iso_now(),
       p.id});
}

// NOCASE ignores case for ASCII letters only. The id settles equal names, so the order stays the
// same between calls.
std::vector<Pet> CustomerRepository::clinic_pets(const std::string& provider_id) {
  std::vector<Pet> pets;
  db_.query(std::string("SELECT ") + kPetColumns +
                R"sql(, c.full_name
                FROM pets p
                JOIN customers c ON c.id = p.customer_id
                WHERE c.provider_id = ?
                ORDER BY p.name COLLATE NOCASE, p.id)sql",
            {provider_id}, [&](const Row& row) {
              auto pet = pet_from(row);
              // Index 12 is the owner's name, right after the 12 pet columns.
              pet.owner_name = row.optional_text(12);
              pets.push_back(std::move(pet));
            });
  return pets;
}

// The join to the owner is what ties a pet to a clinic, as pets are matched here through their
// customer. History and owner_name are left unfilled.
std::optional<Pet> CustomerRepository::find_clinic_pet(const std::string& provider_id,
                                                       const std::string& pet_id) {
  std::optional<Pet> pet;
  db_.query(std::string("SELECT ") + kPetColumns +
                R"sql( FROM pets p
                JOIN customers c ON c.id = p.customer_id
                WHERE c.provider_id = ? AND p.id = ?)sql",
            {provider_id, pet_id}, [&](const Row& row) { pet = pet_from(row); });
  return pet;
}

void CustomerRepository::store_claim_token(const std::string& customer_id,
                                           const std::string& token_hash,
                                           const std::string& created_at,
                                           const std::string& expires_at) {
  // A customer has one valid code at a time: a new one replaces the earlier. The transaction keeps
  // a failed insert from leaving the customer with none.
  db_.transaction([&] {
    db_.execute("DELETE FROM customer_claim_tokens WHERE customer_id = ?", {customer_id});
    db_.execute(
        R"sql(INSERT INTO customer_claim_tokens (token_hash, customer_id, created_at, expires_at)
        VALUES (?, ?, ?, ?))sql",
        {token_hash, customer_id, created_at, expires_at});
  });
}

// Checks and update share a transaction, so the status that was read still holds when the record
// is claimed. A used code is reported as already claimed even if it has expired since, because the
// status is checked first.
ClaimResult CustomerRepository::redeem_claim_token(const std::string& token_hash,
                                                  const std::string& email, std::int64_t now) {
  return db_.transaction([&] {
    ClaimResult result;
    std::string expires_at, status;
    db_.query(R"sql(SELECT t.customer_id, t.expires_at, c.status FROM customer_claim_tokens t
        JOIN customers c ON c.id = t.customer_id WHERE t.token_hash = ?)sql",
              {token_hash}, [&](const Row& row) {
                result.customer_id = row.text(0);
                expires_at = row.text(1);
                status = row.text(2);
              });
    // No row matched the hash; the outcome keeps the default of ClaimResult.
    if (result.customer_id.empty()) return result;
    // The record stops being UNCLAIMED only by a claim, so its code has then been used.
    if (status != "UNCLAIMED") {
      result.outcome = ClaimOutcome::kAlreadyClaimed;
      return result;
    }
    auto expires = parse_iso_instant(expires_at);
    // An expiry that cannot be parsed counts as expired, and so does one equal to `now`.
    if (!expires || *expires <= now) {
      result.outcome = ClaimOutcome::kExpired;
      return result;
    }
    // The email given at the claim replaces the stored one. user_id becomes NULL when no user has
    // that email. The token row stays, which lets a second attempt be answered with
    // kAlreadyClaimed.
    db_.execute(R"sql(UPDATE customers SET status = 'ACTIVE', email = ?,
        user_id = (SELECT id FROM users WHERE email = ?), updated_at = ? WHERE id = ?)sql",
                {email, email, iso_from_unix(now), result.customer_id});
    result.outcome = ClaimOutcome::kClaimed;
    return result;
  });
}

}  // namespace ternova::service::store
