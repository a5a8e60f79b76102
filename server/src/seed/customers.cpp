/*
 * Fills the customer registers of both demo clinics together with their pets. Values come from
 * small tables and remainders of a running index, so they repeat between runs while the dates
 * follow now. One pet counter runs through both clinics, which keeps pet ids distinct and lets
 * other seed code address a pet by number. The table sizes and the order of creation decide who
 * owns what, so changing either moves pets, names and records that depend on those numbers.
 */
#include "seed/customers.h"

#include <array>
#include <cstdio>
#include <string>

#include "seed/demo.h"
#include "store/customers.h"
#include "store/time.h"
#include "text.h"

namespace ternova::service::seed {

namespace {

constexpr std::array kFamily{"Nguyễn", "Trần", "Lê",  "Phạm", "Hoàng", "Vũ",
                             "Võ",     "Đặng", "Bùi", "Đỗ",   "Hồ",    "Ngô"};
constexpr std::array kMiddle{"Thị", "Văn", "Minh", "Ngọc", "Quang"};
constexpr std::array kGiven{"An",    "Bình",  "Châu", "Dũng", "Giang", "Hạnh", "Hiếu",
                            "Hương", "Khánh", "Linh", "Lộc",  "Mai",   "Nam",  "Nhung",
                            "Phúc",  "Quyên", "Sơn",  "Thảo", "Tuấn",  "Yến"};

struct SpeciesBreeds {
  const char* species;
  std::array<const char*, 4> breeds;  // nullptr: no breed written down
};

constexpr std::array kSpecies{
    SpeciesBreeds{"DOG", {"Poodle", "Pomeranian", "Corgi", "Chó ta"}},
    SpeciesBreeds{"CAT", {"British Shorthair", "Mèo ta", "Ba Tư", "Scottish Fold"}},
    SpeciesBreeds{"DOG", {"Golden Retriever", "Husky Sibir", "Phú Quốc", "Shiba Inu"}},
    SpeciesBreeds{"CAT", {"Munchkin", "Xiêm", "Ragdoll", nullptr}},
    SpeciesBreeds{"BIRD", {"Vẹt Yến Phụng", "Chào Mào", "Vẹt Xích", nullptr}},
    SpeciesBreeds{"RABBIT", {"Thỏ Lop", "Thỏ Hà Lan", "Thỏ ta", nullptr}},
    SpeciesBreeds{"FISH", {"Cá Betta", "Cá Vàng", "Cá Koi", nullptr}},
    SpeciesBreeds{"Hamster", {"Hamster Bear", nullptr, "Winter White", nullptr}},
};

constexpr std::array kPetNames{"Mít",  "Bơ",    "Lu",   "Miu", "Cam",   "Bông", "Sữa",   "Na",
                               "Xoài", "Mochi", "Tiêu", "Ốc",  "Bắp",   "Kem",  "Đậu",   "Gấu",
                               "Mun",  "Muối",  "Su",   "Cốm", "Tôm",   "Bi",   "Lucky", "Milo",
                               "Coca", "Nâu",   "Vàng", "Bin", "Chanh", "Khoai"};

// As long as kHealth and indexed by the same remainder, so allergy and health go together: pets
// with n % 6 == 4 have the chicken allergy and are AT_RISK.
constexpr std::array<const char*, 6> kAllergies{nullptr,         "Hải sản", nullptr,
                                                "Phấn hoa, Bụi", "Thịt gà", nullptr};
constexpr std::array kHealth{"STABLE", "STABLE", "MONITORING", "STABLE", "AT_RISK", "STABLE"};

// The prefix must be eight characters, which gives a 36-character id that fits the buffer.
// chat.cpp and records.cpp build the same ids to refer to these rows.
std::string seeded_id(const char* prefix, int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s-0000-4000-8000-%012d", prefix, n);
  return buffer;
}

// Steps of 7919 keep the numbers distinct: n = 0 gives 0912345678 and n = 1 gives 0912353597.
std::string phone_of(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "09%08d", 12345678 + n * 7919);
  return buffer;
}

// Drops whatever is not a to z after folding, spaces included, so that a name can form part of an
// e-mail address.
std::string ascii_key(const std::string& text) {
  std::string key;
  for (char ch : text::fold_search_text(text)) {
    if (ch >= 'a' && ch <= 'z') key += ch;
  }
  return key;
}

// The counter is passed by reference so that numbering continues with the next owner. For the
// first clinic, owner 0 gets pets 0 and 1, owner 1 gets pet 2, and owner 2 gets pets 3 and 4.
void add_pets(store::CustomerRepository& repo, const store::Customer& owner, int customer_index,
              std::int64_t now, int& pet_counter) {
  // Every second owner keeps two pets: sixty owners, ninety pets.
  int count = customer_index % 2 == 0 ? 2 : 1;
  for (int k = 0; k < count; ++k, ++pet_counter) {
    int n = pet_counter;
    const auto& species = kSpecies[static_cast<std::size_t>(n) % kSpecies.size()];
    store::Pet pet;
    pet.id = seeded_id("7e7a0000", n);
    pet.customer_id = owner.id;
    pet.name = kPetNames[static_cast<std::size_t>(n) % kPetNames.size()];
    pet.species = species.species;
    // The 8 equals the number of rows in kSpecies, so a full pass over the species moves on by one
    // breed. Pet 15 is row 7, breed 1, which is null, and its breed stays unset.
    if (const char* breed = species.breeds[static_cast<std::size_t>(n / 8) % species.breeds.size()])
      pet.breed = breed;
    // The test for UNKNOWN comes before the parity test, so pet 4 is UNKNOWN although it is even.
    pet.gender = n % 5 == 4 ? "UNKNOWN" : n % 2 == 0 ? "MALE" : "FEMALE";
    // Ages run from 120 to 3119 days. The remainder applies to n * 53 before 120 is added: pet 60
    // gives 3180 % 3000 + 120 = 300 days.
    pet.dob = store::iso_from_unix(now - (120 + static_cast<std::int64_t>(n) * 53 % 3000) * 86400);
    // Weights lie between 0.2 and 30.1 kg; pet 9 gets 0.2 + 33 / 10 = 3.5. Pets 10, 21 and so on
    // have none recorded.
    if (n % 11 != 10) pet.weight_kg = 0.2 + static_cast<double>(n * 37 % 300) / 10.0;
    pet.sterilized = n % 3 == 0;
    if (const char* allergies = kAllergies[static_cast<std::size_t>(n) % kAllergies.size()])
      pet.allergies = allergies;
    pet.health_status = kHealth[static_cast<std::size_t>(n) % kHealth.size()];
    repo.add_pet(pet);
  }
}

}  // namespace

void seed_customers(store::Database& db, std::int64_t now) {
  store::CustomerRepository repo(db);
  int pet_counter = 0;
  for (int i = 0; i < kFirstClinicCustomers; ++i) {
    store::Customer c;
    c.id = seeded_id("c0570000", i);
    c.provider_id = kFirstClinicId;
    // Family and given names repeat together only after 60 customers, the common multiple of 12
    // and 20, so those pairs are unique here. Customer 25 takes family 1, middle 2 and given 5.
    c.full_name = std::string(kFamily[i % kFamily.size()]) + " " +
                  kMiddle[(i / kFamily.size()) % kMiddle.size()] + " " + kGiven[i % kGiven.size()];
    c.phone = phone_of(i);
    // A few owners left no e-mail; the rest use a demo address built from their name.
    if (i % 9 != 8)
      c.email = ascii_key(kGiven[i % kGiven.size()]) + "." +
                ascii_key(kFamily[i % kFamily.size()]) + std::to_string(i) + "@khach.demo.test";
    c.created_at = store::iso_from_unix(now - (i + 1) * 3 * 3600);
    c.status = i % 4 == 1 ? "UNCLAIMED" : "ACTIVE";
    // Unclaimed customers get no last visit, win-back or report values; those are set just for
    // active ones.
    if (c.status == "ACTIVE") {
      c.last_seen_at = store::iso_from_unix(now - (i % 20) * 86400 - 3600);
      if (i % 6 == 0) c.winback_sent_at = store::iso_from_unix(now - (10 + i) * 86400);
      if (i % 3 == 0) c.monthly_report_sent = 202611;
    }
    if (i % 10 == 3) c.note = "Khách quen, thích được gọi điện nhắc lịch trước một ngày.";
    // The customer is stored before the pets that carry its id.
    repo.create(c);
    add_pets(repo, c, i, now, pet_counter);
  }

  // The second clinic's register shares a name and a phone number with the first on purpose,
  // so a search that leaks across clinics shows up.
  for (int i = 0; i < kSecondClinicCustomers; ++i) {
    store::Customer c;
    c.id = seeded_id("c0570002", i);
    c.provider_id = kSecondClinicId;
    c.full_name =
        i == 0 ? "Nguyễn Thị An" : std::string("Đinh Thu ") + kGiven[(i * 5) % kGiven.size()];
    // Apart from the shared first number, the offset of 1000 keeps these phones clear of the first
    // clinic's, which use 0 to 59.
    c.phone = i == 0 ? phone_of(0) : phone_of(1000 + i);
    c.email = "songhong.khach" + std::to_string(i) + "@khach.demo.test";
    c.created_at = store::iso_from_unix(now - (i + 1) * 3600);
    c.status = i % 2 == 0 ? "ACTIVE" : "UNCLAIMED";
    repo.create(c);
    // The fixed odd index 1 gives each of these owners one pet, whatever i is.
    add_pets(repo, c, 1, now, pet_counter);
  }
}

}  // namespace ternova::service::seed
