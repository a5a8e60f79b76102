// The shared catalogue of template services and the first demo clinic's services: which
// templates it offers, at what price, with which commission, plus services of its own.
#pragma once

#include <string>

#include "store/database.h"

namespace ternova::service::seed {

// A template the demo clinic offers and tests change: "Khám tổng quát".
inline constexpr const char* kCheckupTemplateId = "5a9c2e10-0000-4000-8000-000000000001";

void seed_service_catalogue(store::Database& db);
void seed_clinic_services(store::Database& db, const std::string& provider_id);

}  // namespace ternova::service::seed
