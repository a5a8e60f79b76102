#include <gtest/gtest.h>

#include <future>

#include "seed/demo.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/providers.h"
#include "store/staff.h"
#include "test_client.h"

namespace ternova::service::store {
namespace {

std::string pragma(Database& db, const char* sql) {
  std::string value;
  db.query(sql, {}, [&](const Row& row) { value = row.text(0); });
  return value;
}

TEST(Store, OpensInWalWithForeignKeysAndMigratesOnce) {
  testing::TempDir dir;
  {
    Database db(dir.path() / "t.db");
    EXPECT_EQ(pragma(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma(db, "PRAGMA foreign_keys"), "1");
    EXPECT_TRUE(seed::seed_demo(db));
    // A membership for a clinic that does not exist is refused by the foreign key.
    StaffRepository staff(db);
    EXPECT_THROW(staff.add_member("no-such-clinic", "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2002", "VET"), std::exception);
  }
  Database reopened(dir.path() / "t.db");
  EXPECT_EQ(pragma(reopened, "SELECT COUNT(*) FROM schema_migrations"), std::to_string(migrations().size()));
  EXPECT_FALSE(seed::seed_demo(reopened)) << "seeding twice must not duplicate the demo";
  EXPECT_EQ(pragma(reopened, "SELECT COUNT(*) FROM providers"), "2");
}

TEST(Store, FailedTransactionLeavesNothingBehind) {
  testing::TempDir dir;
  Database db(dir.path() / "t.db");
  seed::seed_demo(db);
  ProviderRepository providers(db);
  EXPECT_THROW(db.transaction([&] {
    providers.replace_working_hours(seed::kFirstClinicId, {});
    throw std::runtime_error("abort");
  }),
               std::runtime_error);
  EXPECT_EQ(providers.find(seed::kFirstClinicId)->working_hours.size(), 7u);
}

// A read outside a transaction runs beside an open one: it neither waits for it nor sees its
// writes, while a read inside the transaction does.
TEST(Store, ReadsRunBesideAnOpenTransaction) {
  testing::TempDir dir;
  Database db(dir.path() / "t.db");
  seed::seed_demo(db);
  const char* count = "SELECT COUNT(*) FROM providers";
  std::promise<void> written, read;
  auto writer = std::async(std::launch::async, [&] {
    db.transaction([&] {
      db.execute("INSERT INTO providers (id, name, created_at, updated_at) VALUES ('p3', 'Ba', 'x', 'x')");
      EXPECT_EQ(pragma(db, count), "3");
      written.set_value();
      // Bounded, so that a read blocked behind this transaction fails the test instead of hanging it.
      EXPECT_EQ(read.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
  });
  written.get_future().wait();
  EXPECT_EQ(pragma(db, count), "2");
  read.set_value();
  writer.get();
  EXPECT_EQ(pragma(db, count), "3");
}

}  // namespace
}  // namespace ternova::service::store
