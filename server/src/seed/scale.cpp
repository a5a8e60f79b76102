/*
 * Generates a large clinic with its customers and pets from counters instead of a random source,
 * so names, breeds and phone numbers repeat exactly from run to run. seed_scale first makes sure
 * the demo data is there, then fills the clinic step by step inside one transaction. The order
 * matters: customers belong to the clinic, and the history and reminder steps read the pets back
 * from the database. Each generated row scrambles its counter once and takes its various traits
 * from different bits of the result.
 */
#include "seed/scale.h"

#include <array>
#include <cstdio>
#include <string>

#include "seed/demo.h"
#include "seed/inventory.h"
#include "store/customers.h"
#include "store/providers.h"
#include "store/staff.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

// Family names roughly as often as they occur in Vietnam: a search for "nguyen" finds a third of
// the register, "dang" about one in fifty.
constexpr std::array kFamily{"Nguyễn", "Nguyễn", "Nguyễn", "Nguyễn", "Nguyễn", "Nguyễn", "Nguyễn",
                             "Trần",   "Trần",   "Trần",   "Lê",     "Lê",     "Lê",     "Phạm",
                             "Phạm",   "Hoàng",  "Huỳnh",  "Phan",   "Vũ",     "Võ",     "Đặng",
                             "Bùi",    "Đỗ",     "Hồ",     "Ngô",    "Dương",  "Lý",     "Đinh",
                             "Trương", "Lâm",    "Mai",    "Trịnh",  "Đoàn",   "Cao",    "Tô"};
constexpr std::array kMiddle{"Thị", "Văn",  "Minh", "Ngọc", "Quang", "Thanh", "Hữu",
                             "Đức", "Xuân", "Thu",  "Hoài", "Bảo",   "Gia",   "Kim"};
constexpr std::array kGiven{"An",     "Anh",   "Bình",  "Châu", "Chi",  "Cường", "Dũng",  "Duy",
                            "Giang",  "Hà",    "Hạnh",  "Hải",  "Hiếu", "Hoa",   "Hùng",  "Hương",
                            "Huy",    "Khánh", "Khoa",  "Lan",  "Linh", "Lộc",   "Long",  "Mai",
                            "Minh",   "My",    "Nam",   "Nga",  "Ngân", "Nhung", "Phong", "Phúc",
                            "Phương", "Quân",  "Quyên", "Sơn",  "Tâm",  "Thảo",  "Thắng", "Thủy",
                            "Trang",  "Trung", "Tú",    "Tuấn", "Uyên", "Vân",   "Việt",  "Yến"};
constexpr std::array kMobilePrefix{"03", "05", "07", "08", "09"};

// The array has a fixed four places; nullptr fills those without a breed and yields a pet with no
// breed recorded.
struct SpeciesBreeds {
  const char* species;
  std::array<const char*, 4> breeds;
};
// Species are drawn by row, so the two rows each for DOG and CAT make them twice as likely as the
// others.
constexpr std::array kSpecies{
    SpeciesBreeds{"DOG", {"Poodle", "Pomeranian", "Corgi", "Chó ta"}},
    SpeciesBreeds{"CAT", {"British Shorthair", "Mèo ta", "Ba Tư", nullptr}},
    SpeciesBreeds{"DOG", {"Golden Retriever", "Husky Sibir", "Phú Quốc", "Shiba Inu"}},
    SpeciesBreeds{"CAT", {"Munchkin", "Xiêm", "Ragdoll", "Scottish Fold"}},
    SpeciesBreeds{"BIRD", {"Vẹt Yến Phụng", "Chào Mào", nullptr, nullptr}},
    SpeciesBreeds{"RABBIT", {"Thỏ Lop", "Thỏ Hà Lan", nullptr, nullptr}},
    SpeciesBreeds{"Hamster", {"Hamster Bear", "Winter White", nullptr, nullptr}},
};
constexpr std::array kPetNames{"Mít",  "Bơ",    "Lu",   "Miu", "Cam",   "Bông",  "Sữa",   "Na",
                               "Xoài", "Mochi", "Tiêu", "Ốc",  "Bắp",   "Kem",   "Đậu",   "Gấu",
                               "Mun",  "Muối",  "Su",   "Cốm", "Tôm",   "Bi",    "Lucky", "Milo",
                               "Coca", "Nâu",   "Vàng", "Bin", "Chanh", "Khoai", "Mực",   "Nấm"};
// Repeats act as weights: four of six places are STABLE.
constexpr std::array kHealth{"STABLE", "STABLE", "STABLE", "MONITORING", "STABLE", "AT_RISK"};

// Takes any n, since the remainder keeps the index in range; a value listed several times is drawn
// that much more often.
template <std::size_t N>
const char* pick(const std::array<const char*, N>& list, std::uint64_t n) {
  return list[n % N];
}

// A fixed scramble, so neighbouring customers do not share names.
std::uint64_t mix(std::uint64_t n) {
  // Each step can be undone, so different inputs never give the same result. Zero maps to zero,
  // which is why customers are numbered from 1 here. The multiplication wraps modulo 2^64, as
  // unsigned arithmetic does.
  n ^= n >> 33;
  n *= 0xff51afd7ed558ccdULL;
  n ^= n >> 33;
  return n;
}

// Zero padding makes text order equal to number order for counters from 0 up to twelve digits. The
// later steps sort pets by id and so meet them in the order they were created.
std::string scale_id(const char* prefix, int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s-5ca1-4000-8000-%012d", prefix, n);
  return buffer;
}

// Distinct for every n below 10^8: 7919 is prime to 10^8.
std::string scale_phone(int n) {
  // n = 0 gives 0320240000 and n = 1 gives 0520247919. At n = 10072 the sum reaches 100000168 and
  // wraps to 00000168, giving 0700000168. The product is 64-bit so that large n does not overflow.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%08lld",
                pick(kMobilePrefix, static_cast<std::uint64_t>(n)),
                (20240000LL + static_cast<long long>(n) * 7919) % 100000000LL);
  return buffer;
}

}  // namespace

bool seed_scale(store::Database& db, int customers) {
  // Runs before the transaction opens, because the clinic below is given to the demo owner.
  seed_demo(db);
  return db.transaction([&] {
    bool exists = false;
    db.query("SELECT 1 FROM providers WHERE id = ?", {kScaleClinicId},
             [&](const store::Row&) { exists = true; });
    // The provider row is written in the same transaction as everything after it, so its presence
    // stands for the whole data set. A repeated call adds nothing, even with another customer
    // count.
    if (exists) return false;
    seed_scale_clinic(db);
    seed_scale_customers(db, customers, store::unix_now());
    seed_scale_inventory(db, kScaleClinicId, store::unix_now());
    seed_scale_history(db, store::unix_now());
    seed_scale_reminders(db, store::unix_now());
    return true;
  });
}

void seed_scale_clinic(store::Database& db) {
  store::Provider clinic;
  clinic.id = kScaleClinicId;
  clinic.name = "Chuỗi Phòng khám Thú y Phương Nam";
  clinic.email = "lienhe@phuongnam.demo.test";
  clinic.phone = "028 3822 1234";
  clinic.address = "120 Nguyễn Thị Minh Khai, phường Võ Thị Sáu";
  clinic.province = "TP. Hồ Chí Minh";
  clinic.district = "Quận 3";
  clinic.is_verified = true;
  for (int d = 1; d <= 7; ++d) {
    // These hours are repeated as slot constants in scale_history.cpp; change both together, or
    // bookings fall outside opening time.
    clinic.working_hours.push_back({d, false, "07:30", "21:00", std::nullopt, std::nullopt});
  }
  store::ProviderRepository(db).create(clinic);
  store::StaffRepository(db).add_member(kScaleClinicId, kDemoOwnerId, "OWNER");
}

void seed_scale_customers(store::Database& db, int customers, std::int64_t now) {
  store::CustomerRepository repo(db);
  int pet_counter = 0;
  for (int i = 0; i < customers; ++i) {
    // The name parts use shifted copies of r so that they do not change in step with one another.
    auto r = mix(static_cast<std::uint64_t>(i) + 1);
    store::Customer c;
    c.id = scale_id("c0570000", i);
    c.provider_id = kScaleClinicId;
    c.full_name =
        std::string(pick(kFamily, r)) + " " + pick(kMiddle, r >> 8) + " " + pick(kGiven, r >> 16);
    c.phone = scale_phone(i);
    c.email = "khach" + std::to_string(i) + "@phuongnam.demo.test";
    // One new customer every ten minutes, the newest first in the list.
    c.created_at = store::iso_from_unix(now - static_cast<std::int64_t>(customers - i) * 600);
    c.status = i % 4 == 1 ? "UNCLAIMED" : "ACTIVE";
    // UNCLAIMED customers keep no last visit time; the others were seen 0 to 59 days ago.
    if (c.status == "ACTIVE") c.last_seen_at = store::iso_from_unix(now - (i % 60) * 86400);
    repo.create(c);

    // Two pets for even i and three for odd, hence 250,000 for 100,000 customers. pet_counter runs
    // on across customers because it forms the pet id.
    for (int k = 0, count = i % 2 == 0 ? 2 : 3; k < count; ++k, ++pet_counter) {
      // The offset keeps pet inputs apart from the small numbers used for customers, so a pet's
      // traits do not mirror some customer's.
      auto p = mix(static_cast<std::uint64_t>(pet_counter) + 0x9e3779b9ULL);
      const auto& species = kSpecies[p % kSpecies.size()];
      store::Pet pet;
      pet.id = scale_id("7e7a0000", pet_counter);
      pet.customer_id = c.id;
      pet.name = pick(kPetNames, p >> 8);
      pet.species = species.species;
      if (const char* breed = species.breeds[(p >> 16) % species.breeds.size()]) pet.breed = breed;
      // With q = p >> 20, q = 9 leaves 4 and is UNKNOWN, q = 6 is MALE and q = 7 is FEMALE.
      pet.gender = (p >> 20) % 5 == 4 ? "UNKNOWN" : (p >> 20) % 2 == 0 ? "MALE" : "FEMALE";
      // Ages run from 60 to 5059 days, about two months to almost fourteen years.
      pet.dob =
          store::iso_from_unix(now - static_cast<std::int64_t>(60 + (p >> 24) % 5000) * 86400);
      // Gives 0.2 to 40.1 kg in steps of 0.1, whatever the species.
      pet.weight_kg = 0.2 + static_cast<double>((p >> 32) % 400) / 10.0;
      pet.sterilized = (p >> 40) % 3 == 0;
      pet.health_status = pick(kHealth, p >> 44);
      repo.add_pet(pet);
    }
  }
}

}  // namespace ternova::service::seed
