// The clinic's register of pet owners and their pets, and claim codes for walk-in records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/appointments.h"
#include "store/database.h"
#include "store/page.h"

namespace ternova::service::store {

// A customer row belongs to one clinic.
inline constexpr const char* kCustomersSchema = R"sql(
CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  full_name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  phone TEXT,
  phone_digits TEXT,
  email TEXT COLLATE NOCASE,
  avatar_url TEXT,
  status TEXT NOT NULL CHECK (status IN ('UNCLAIMED', 'ACTIVE')),
  note TEXT,
  last_seen_at TEXT,
  winback_sent_at TEXT,
  monthly_report_sent INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX customers_provider ON customers (provider_id, created_at);
CREATE UNIQUE INDEX customers_provider_phone ON customers (provider_id, phone_digits) WHERE phone_digits IS NOT NULL;
CREATE TABLE pets (
  id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  species TEXT NOT NULL,
  breed TEXT,
  gender TEXT NOT NULL CHECK (gender IN ('MALE', 'FEMALE', 'UNKNOWN')),
  dob TEXT,
  weight_kg REAL CHECK (weight_kg IS NULL OR weight_kg > 0),
  sterilized INTEGER NOT NULL DEFAULT 0,
  allergies TEXT,
  health_status TEXT NOT NULL DEFAULT 'STABLE' CHECK (health_status IN ('STABLE', 'MONITORING', 'AT_RISK')),
  avatar_url TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX pets_customer ON pets (customer_id, created_at);
CREATE TABLE customer_claim_tokens (
  token_hash TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX customer_claim_tokens_customer ON customer_claim_tokens (customer_id);
)sql";

// The customer register's search index: the folded name, the phone digits (a +84… number also
// in its national 0… form) and the e-mail of each customer, under the customer's rowid, kept in
// step by triggers whoever writes the row. Prefix indexes serve the one to three letters typed
// first. Names folded before đ folded to d still hold it in name_key, hence the replace().
inline constexpr const char* kCustomerSearchSchema = R"sql(
CREATE VIRTUAL TABLE customer_search USING fts5(name, phone, email, tokenize = 'unicode61', prefix = '1 2 3');
CREATE TRIGGER customers_search_insert AFTER INSERT ON customers BEGIN
  INSERT INTO customer_search (rowid, name, phone, email) VALUES (new.rowid, replace(new.name_key, 'đ', 'd'),
    coalesce(new.phone_digits, '') || CASE WHEN new.phone_digits LIKE '84%' AND length(new.phone_digits) >= 11
      THEN ' 0' || substr(new.phone_digits, 3) ELSE '' END, coalesce(new.email, ''));
END;
CREATE TRIGGER customers_search_update AFTER UPDATE OF name_key, phone_digits, email ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = old.rowid;
  INSERT INTO customer_search (rowid, name, phone, email) VALUES (new.rowid, replace(new.name_key, 'đ', 'd'),
    coalesce(new.phone_digits, '') || CASE WHEN new.phone_digits LIKE '84%' AND length(new.phone_digits) >= 11
      THEN ' 0' || substr(new.phone_digits, 3) ELSE '' END, coalesce(new.email, ''));
END;
CREATE TRIGGER customers_search_delete AFTER DELETE ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = old.rowid;
END;
INSERT INTO customer_search (rowid, name, phone, email)
  SELECT rowid, replace(name_key, 'đ', 'd'), coalesce(phone_digits, '') || CASE WHEN phone_digits LIKE '84%'
    AND length(phone_digits) >= 11 THEN ' 0' || substr(phone_digits, 3) ELSE '' END, coalesce(email, '')
  FROM customers;
)sql";

// The search index again, now also holding each customer's clinic and claim status, so that a
// search counts its matches within the index instead of looking up every matching row: the
// commonest surname is a fifth of a register.
inline constexpr const char* kCustomerSearchByClinicSchema = R"sql(
DROP TRIGGER customers_search_insert;
DROP TRIGGER customers_search_update;
DROP TRIGGER customers_search_delete;
DROP TABLE customer_search;
CREATE VIRTUAL TABLE customer_search USING fts5(name, phone, email, clinic, status,
  tokenize = 'unicode61', prefix = '1 2 3');
CREATE VIEW customer_search_rows AS
  SELECT rowid AS customer_rowid, replace(name_key, 'đ', 'd') AS name,
    coalesce(phone_digits, '') || CASE WHEN phone_digits LIKE '84%' AND length(phone_digits) >= 11
      THEN ' 0' || substr(phone_digits, 3) ELSE '' END AS phone,
    coalesce(email, '') AS email, replace(provider_id, '-', '') AS clinic, lower(status) AS status
  FROM customers;
CREATE TRIGGER customers_search_insert AFTER INSERT ON customers BEGIN
  INSERT INTO customer_search (rowid, name, phone, email, clinic, status)
    SELECT * FROM customer_search_rows WHERE customer_rowid = new.rowid;
END;
CREATE TRIGGER customers_search_update
AFTER UPDATE OF name_key, phone_digits, email, provider_id, status ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = old.rowid;
  INSERT INTO customer_search (rowid, name, phone, email, clinic, status)
    SELECT * FROM customer_search_rows WHERE customer_rowid = new.rowid;
END;
CREATE TRIGGER customers_search_delete AFTER DELETE ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = old.rowid;
END;
INSERT INTO customer_search (rowid, name, phone, email, clinic, status)
  SELECT * FROM customer_search_rows;
)sql";

// Customers and unclaimed walk-ins per clinic, kept by triggers, so that a page of a register of
// 100,000 customers does not count them all for its total.
inline constexpr const char* kCustomerCountsSchema = R"sql(
CREATE TABLE clinic_customer_counts (
  provider_id TEXT PRIMARY KEY REFERENCES providers(id) ON DELETE CASCADE,
  customers INTEGER NOT NULL,
  unclaimed INTEGER NOT NULL
);
INSERT INTO clinic_customer_counts (provider_id, customers, unclaimed)
  SELECT provider_id, COUNT(*), SUM(status = 'UNCLAIMED') FROM customers GROUP BY provider_id;
CREATE TRIGGER customers_count_insert AFTER INSERT ON customers BEGIN
  INSERT INTO clinic_customer_counts (provider_id, customers, unclaimed)
    VALUES (new.provider_id, 1, new.status = 'UNCLAIMED')
    ON CONFLICT (provider_id) DO UPDATE SET customers = customers + 1,
      unclaimed = unclaimed + (new.status = 'UNCLAIMED');
END;
CREATE TRIGGER customers_count_update AFTER UPDATE OF status ON customers BEGIN
  UPDATE clinic_customer_counts
    SET unclaimed = unclaimed + (new.status = 'UNCLAIMED') - (old.status = 'UNCLAIMED')
    WHERE provider_id = new.provider_id;
END;
CREATE TRIGGER customers_count_delete AFTER DELETE ON customers BEGIN
  UPDATE clinic_customer_counts
    SET customers = customers - 1, unclaimed = unclaimed - (old.status = 'UNCLAIMED')
    WHERE provider_id = old.provider_id;
END;
)sql";

// The digits of a phone number, which decide whether two numbers are the same.
std::string phone_digits(const std::string& phone);
// The full-text query for what a user typed into the customer search: each word as a prefix of a
// folded name, e-mail or phone word; a phone number however it is written (0912.345.678,
// +84 912 345 678). Empty when nothing searchable was typed.
std::string customer_search_query(const std::string& typed);
// A clinic as one word of a full-text index: its id without the dashes the tokenizer splits at.
std::string clinic_search_word(const std::string& provider_id);

struct Pet {
  std::string id;
  std::string customer_id;
  std::string name;
  std::string species;
  std::optional<std::string> breed;
  std::string gender = "UNKNOWN";
  std::optional<std::string> dob;
  std::optional<double> weight_kg;
  bool sterilized = false;
  std::optional<std::string> allergies;
  std::string health_status = "STABLE";
  std::optional<std::string> avatar_url;
  std::optional<std::string> owner_name;  // filled by the clinic-wide pet list
  std::vector<HistoryEntry> history;      // filled for the customer detail
};

struct Customer {
  std::string id;
  std::string provider_id;
  std::string full_name;
  std::optional<std::string> phone, email, avatar_url;
  std::string status = "UNCLAIMED";
  std::optional<std::string> note, last_seen_at, winback_sent_at;
  std::optional<std::int64_t> monthly_report_sent;
  std::string created_at;
  std::int64_t pets_count = 0;
  std::int64_t visits_count = 0;
  std::vector<Pet> pets;
};

enum class ClaimOutcome { kClaimed, kUnknownToken, kExpired, kAlreadyClaimed };

struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::kUnknownToken;
  std::string customer_id;  // known for every outcome but kUnknownToken
};

struct CustomerQuery {
  std::string search;  // trimmed; empty for none
  std::optional<bool> unclaimed_only;
  std::int64_t page = 0;
  std::int64_t size = 10;
};

class CustomerRepository {
 public:
  explicit CustomerRepository(Database& db) : db_(db) {}

  // Newest first; each item carries its pets in short form and its counts.
  Page<Customer> list(const std::string& provider_id, const CustomerQuery& query);
  // The rowids of the clinic's customers the search finds, in ascending order.
  std::vector<std::int64_t> search(const std::string& provider_id, const CustomerQuery& query);
  // The newest `size` of the customers `found` by search(), as list() gives them.
  std::vector<Customer> newest_of(const std::string& provider_id, const std::vector<std::int64_t>& found,
                                  std::int64_t size);
  // With full pets and their booking history at this clinic.
  std::optional<Customer> find(const std::string& provider_id, const std::string& customer_id);
  // The clinic that holds the customer's record.
  std::optional<std::string> clinic_of(const std::string& customer_id);
  // A customer of the clinic, other than `except_id`, whose phone digits equal these.
  bool phone_taken(const std::string& provider_id, const std::string& digits,
                   const std::string& except_id = {});
  void create(const Customer& customer);
  // Name, phone, e-mail and note of a customer of `customer.provider_id`.
  void update(const Customer& customer);

  void add_pet(const Pet& pet);
  // Every fact of the pet except its owner, avatar and history.
  void update_pet(const Pet& pet);
  std::vector<Pet> clinic_pets(const std::string& provider_id);
  // The pet when its owner is a customer of the clinic.
  std::optional<Pet> find_clinic_pet(const std::string& provider_id, const std::string& pet_id);

  // Replaces earlier codes of the customer; only the hash is stored.
  void store_claim_token(const std::string& customer_id, const std::string& token_hash,
                         const std::string& created_at, const std::string& expires_at);
  // Hands the walk-in record behind a claim code to the owner's app account under `email`: the
  // record becomes ACTIVE with that address (and that user, when one has signed in with it),
  // its pets and history with it. A code works once, and only until it expires.
  ClaimResult redeem_claim_token(const std::string& token_hash, const std::string& email,
                                 std::int64_t now);


 private:
  // The rowids of one page of `found` in list order (newest first).
  std::vector<std::int64_t> newest_first(const std::string& provider_id,
                                         const std::vector<std::int64_t>& found, std::int64_t skip,
                                         std::int64_t size);
  // The customers of `rows` in that order, each with its pets in short form and its counts.
  std::vector<Customer> load(const std::vector<std::int64_t>& rows);
  std::vector<Pet> pets_of(const std::vector<std::string>& customer_ids, bool full);
  Database& db_;
};

}  // namespace ternova::service::store
