// A clinic's care guides: short articles on pet care that staff write or let the writer draft,
// then publish to pet owners or withdraw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// `source` says how a guide was made (`MANUAL`, `AI`, `AI_DAILY`); `published_at` is the last
// time it went out, kept when it is withdrawn.
inline constexpr const char* kCareGuidesSchema = R"sql(
CREATE TABLE care_guides (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  summary TEXT,
  content TEXT,
  species TEXT NOT NULL CHECK (species IN ('ALL', 'DOG', 'CAT')),
  age_stage TEXT NOT NULL CHECK (age_stage IN ('ALL', 'YOUNG', 'ADULT', 'SENIOR')),
  category TEXT NOT NULL CHECK (category IN ('GENERAL', 'NUTRITION', 'HEALTH', 'BEHAVIOR', 'GROOMING')),
  read_minutes INTEGER NOT NULL CHECK (read_minutes > 0),
  cover_image_url TEXT,
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'PUBLISHED')),
  source TEXT NOT NULL,
  created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  published_at TEXT
);
CREATE INDEX care_guides_provider ON care_guides (provider_id, created_at);
CREATE INDEX care_guides_cover ON care_guides (cover_image_url);
)sql";

struct CareGuideFields {
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::string species = "ALL";
  std::string age_stage = "ALL";
  std::string category = "GENERAL";
  std::int64_t read_minutes = 3;
};

struct CareGuide {
  std::string id;
  CareGuideFields fields;  // content is left empty in lists
  std::optional<std::string> cover_image_url;
  std::string status;
  std::string source;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> published_at;
};

struct NewCareGuide {
  CareGuideFields fields;
  std::optional<std::string> cover_image_url;
  std::string status = "DRAFT";
  std::string source = "MANUAL";
  std::string created_by;
};

class CareGuideRepository {
 public:
  explicit CareGuideRepository(Database& db) : db_(db) {}

  // The clinic's guides without their content, newest first.
  std::vector<CareGuide> list(const std::string& provider_id);
  std::optional<CareGuide> find(const std::string& provider_id, const std::string& id);
  std::string create(const std::string& provider_id, const NewCareGuide& guide);
  // False when the clinic has no such guide.
  bool update(const std::string& provider_id, const std::string& id, const CareGuideFields& fields);
  bool set_cover(const std::string& provider_id, const std::string& id, const std::optional<std::string>& cover);
  bool set_published(const std::string& provider_id, const std::string& id, bool published);
  bool remove(const std::string& provider_id, const std::string& id);

  // True when `path` is a file this user uploaded that no guide shows yet: the only covers a
  // guide may take, so one guide never shows another clinic's file and each cover has one owner.
  bool cover_available(const std::string& path, const std::string& user_id);
  // Covers below `prefix` this user uploaded before `before` (ISO) that no guide took: an editor
  // closed without saving leaves them behind.
  std::vector<std::string> abandoned_covers(const std::string& prefix, const std::string& user_id,
                                            const std::string& before);

 private:
  std::vector<CareGuide> select(const std::string& condition, const std::vector<Value>& params, bool with_content);

  Database& db_;
};

}  // namespace ternova::service::store
