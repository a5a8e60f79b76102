/*
 * Holds the shared service catalogue and one standard price list for a clinic, and writes each
 * through the service repository. seed_service_catalogue stores the templates, which belong to no
 * clinic. seed_clinic_services then configures a choice of them for the given clinic and adds two
 * services of its own. The two tables are joined only by template id, so the catalogue is meant to
 * be in place first.
 */
#include "seed/services.h"

#include "store/services.h"

namespace ternova::service::seed {

namespace {

// description may be nullptr, as for the ultrasound entry.
struct Template {
  const char* id;
  const char* name;
  const char* description;
  const char* category;
};

// The ids are fixed because kOffers repeats them as plain text. Nothing ties the two when
// compiling, so an id changed here must be changed there too.
constexpr Template kTemplates[] = {
    {kCheckupTemplateId, "Khám tổng quát", "Khám lâm sàng toàn thân, tư vấn dinh dưỡng và chăm sóc", "CHECKUP"},
    {"5a9c2e10-0000-4000-8000-000000000002", "Tái khám", "Kiểm tra lại sau điều trị theo lịch hẹn", "CHECKUP"},
    {"5a9c2e10-0000-4000-8000-000000000003", "Khám chuyên khoa da liễu", "Soi da, cạo da tìm nấm và ký sinh trùng",
     "CHECKUP"},
    {"5a9c2e10-0000-4000-8000-000000000004", "Tiêm phòng dại", "Vắc-xin dại nhắc lại hằng năm", "VACCINE"},
    {"5a9c2e10-0000-4000-8000-000000000005", "Tiêm vắc-xin 7 bệnh cho chó",
     "Phòng Care, Parvo, viêm gan, ho cũi, phó cúm, Lepto và Corona", "VACCINE"},
    {"5a9c2e10-0000-4000-8000-000000000006", "Tiêm vắc-xin 4 bệnh cho mèo",
     "Phòng giảm bạch cầu, viêm mũi khí quản, Calici và Chlamydia", "VACCINE"},
    {"5a9c2e10-0000-4000-8000-000000000007", "Tắm vệ sinh", "Tắm, sấy, vệ sinh tai và cắt móng", "GROOMING"},
    {"5a9c2e10-0000-4000-8000-000000000008", "Cắt tỉa lông tạo kiểu", "Cắt tỉa theo giống hoặc theo yêu cầu",
     "GROOMING"},
    {"5a9c2e10-0000-4000-8000-000000000009", "Lưu trú qua đêm", "Chuồng riêng, ăn hai bữa, dắt đi dạo", "BOARDING"},
    {"5a9c2e10-0000-4000-8000-00000000000a", "Xét nghiệm máu tổng quát", "Công thức máu và sinh hoá cơ bản",
     "LAB_TEST"},
    {"5a9c2e10-0000-4000-8000-00000000000b", "Siêu âm ổ bụng", nullptr, "LAB_TEST"},
    {"5a9c2e10-0000-4000-8000-00000000000c", "Khám tại nhà", "Bác sĩ đến khám trong nội thành", "HOME_VISIT"},
    {"5a9c2e10-0000-4000-8000-00000000000d", "Đưa đón thú cưng", "Xe đưa đón trong bán kính 10 km", "TRANSPORT"},
    {"5a9c2e10-0000-4000-8000-00000000000e", "Triệt sản", "Phẫu thuật triệt sản, gồm gây mê và thuốc sau mổ",
     "OTHER"},
};

// One clinic's terms for a template. commission is written as a fraction, 0.05 to 0.2 where there
// is one, and minutes reaches 1440 for a stay of a whole day. The CONTACT entry has price 0, as it
// names no amount.
struct Offer {
  const char* template_id;
  std::int64_t price;
  const char* price_type;
  std::int64_t minutes;
  double commission;
  // An inactive offer is still configured for the clinic, but scale_history.cpp leaves it out when
  // it draws services for bookings.
  bool active;
};

// Most of the catalogue, a few templates left for the clinic to switch on, one switched off.
constexpr Offer kOffers[] = {
    {kCheckupTemplateId, 150000, "FIXED", 30, 0.1, true},
    {"5a9c2e10-0000-4000-8000-000000000002", 80000, "FIXED", 20, 0.05, true},
    {"5a9c2e10-0000-4000-8000-000000000004", 120000, "FIXED", 15, 0.05, true},
    {"5a9c2e10-0000-4000-8000-000000000005", 350000, "FIXED", 20, 0.08, true},
    {"5a9c2e10-0000-4000-8000-000000000006", 300000, "FIXED", 20, 0.08, true},
    {"5a9c2e10-0000-4000-8000-000000000007", 200000, "FROM", 60, 0.15, true},
    {"5a9c2e10-0000-4000-8000-000000000008", 350000, "FROM", 90, 0.2, true},
    {"5a9c2e10-0000-4000-8000-000000000009", 250000, "FIXED", 1440, 0, false},
    {"5a9c2e10-0000-4000-8000-00000000000a", 450000, "FIXED", 45, 0, true},
    {"5a9c2e10-0000-4000-8000-00000000000e", 0, "CONTACT", 120, 0.1, true},
};

}  // namespace

void seed_service_catalogue(store::Database& db) {
  store::ServiceRepository services(db);
  for (const auto& t : kTemplates) {
    // The nullopt stands where create_custom below passes a provider id, which marks the entry as
    // owned by no clinic. The description is tested first because a std::string must not be built
    // from a null pointer.
    services.add_template({t.id, std::nullopt, t.name,
                           t.description ? std::optional<std::string>(t.description) : std::nullopt, t.category});
  }
}

// Usable for any clinic: the demo terms are the same and only provider_id changes. The large
// clinic gets its services this way before its bookings are generated.
void seed_clinic_services(store::Database& db, const std::string& provider_id) {
  store::ServiceRepository services(db);
  for (const auto& o : kOffers) {
    // The braces are filled by position, so their order has to follow the settings type: price,
    // price type, minutes, commission, active.
    services.upsert_configuration(provider_id, o.template_id, {o.price, o.price_type, o.minutes, o.commission, o.active});
  }
  // This service has no template behind it, so its name, description and category are given here.
  // The second pair of braces holds the terms in the same order as above: from 400000, 60 minutes,
  // 0.12 commission, active.
  services.create_custom(provider_id,
                         {"", provider_id, "Lấy cao răng bằng siêu âm", "Cạo vôi răng, đánh bóng, kiểm tra nướu",
                          "OTHER"},
                         {400000, "FROM", 60, 0.12, true});
  // Listed under CHECKUP, so it falls in the same category as the catalogue's examinations.
  services.create_custom(provider_id, {"", provider_id, "Gói chăm sóc mèo con", "Khám, tẩy giun và tư vấn dinh dưỡng",
                                       "CHECKUP"},
                         {250000, "FIXED", 40, 0.1, true});
}

}  // namespace ternova::service::seed
