// The demo clinic: fixed accounts, two clinics and a pending invitation, filled into an empty
// database with dates relative to today.
#pragma once

#include <vector>

#include "auth/identity_provider.h"
#include "store/database.h"

namespace ternova::service::seed {

inline constexpr const char* kDemoInviteToken = "demo-invite-moi-nhanvien";
inline constexpr const char* kFirstClinicId = "0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f01";
inline constexpr const char* kSecondClinicId = "0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f02";
// The account of owner@demo.test, who owns the first clinic (and the scale clinic).
inline constexpr const char* kDemoOwnerId = "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2001";

// The accounts offered by the development identity provider's chooser.
std::vector<auth::DemoAccount> demo_accounts();
// Fills the demo data when the database holds no clinic yet; true when it did.
bool seed_demo(store::Database& db);

}  // namespace ternova::service::seed
