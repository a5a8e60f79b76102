/*
 * Reads and writes a clinic's care guides in SQLite. The methods that read or change a guide match
 * provider_id as well as id, so another clinic's id behaves like one that does not exist. Both
 * reads go through select; the updates and the delete tell from the changed-row count whether a
 * guide was there. The two cover queries at the end start from uploads and count a file as taken
 * once a guide of any clinic shows it.
 */
#include "store/care_guides.h"

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

// `condition` is pasted into the SQL text, so it must be a fixed string whose ? marks `params`
// fills in order. Without content the query selects NULL in its place, which keeps the later
// columns at the same indexes. rowid breaks ties between guides created at the same time.
std::vector<CareGuide> CareGuideRepository::select(const std::string& condition, const std::vector<Value>& params,
                                                   bool with_content) {
  std::vector<CareGuide> out;
  db_.query(std::string("SELECT id, title, summary, ") + (with_content ? "content" : "NULL") +
                ", species, age_stage, category, read_minutes, cover_image_url, status, source, created_at, "
                "updated_at, published_at FROM care_guides WHERE " +
                condition + " ORDER BY created_at DESC, rowid DESC",
            params, [&](const Row& row) {
              CareGuide g;
              g.id = row.text(0);
              g.fields.title = row.text(1);
              g.fields.summary = row.optional_text(2);
              g.fields.content = row.optional_text(3);
              g.fields.species = row.text(4);
              g.fields.age_stage = row.text(5);
              g.fields.category = row.text(6);
              g.fields.read_minutes = row.integer(7);
              g.cover_image_url = row.optional_text(8);
              g.status = row.text(9);
              g.source = row.text(10);
              g.created_at = row.text(11);
              g.updated_at = row.text(12);
              g.published_at = row.optional_text(13);
              out.push_back(std::move(g));
            });
  return out;
}

std::vector<CareGuide> CareGuideRepository::list(const std::string& provider_id) {
  return select("provider_id = ?", {provider_id}, false);
}

std::optional<CareGuide> CareGuideRepository::find(const std::string& provider_id, const std::string& id) {
  auto found = select("provider_id = ? AND id = ?", {provider_id, id}, true);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::string CareGuideRepository::create(const std::string& provider_id, const NewCareGuide& guide) {
  auto id = crypto::random_uuid();
  // One timestamp fills all the date columns, so a guide created as PUBLISHED has equal created_at
  // and published_at; a draft gets NULL for the latter.
  auto now = iso_now();
  const auto& f = guide.fields;
  db_.execute(
      "INSERT INTO care_guides (id, provider_id, title, summary, content, species, age_stage, category, "
      "read_minutes, cover_image_url, status, source, created_by, created_at, updated_at, published_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, provider_id, f.title, optional(f.summary), optional(f.content), f.species, f.age_stage, f.category,
       f.read_minutes, optional(guide.cover_image_url), guide.status, guide.source, guide.created_by, now, now,
       guide.status == "PUBLISHED" ? Value(now) : Value(nullptr)});
  return id;
}

// Replaces the text and classification as a whole: a summary or content left unset overwrites the
// stored one. Cover, status and published_at are not touched.
bool CareGuideRepository::update(const std::string& provider_id, const std::string& id,
                                 const CareGuideFields& f) {
  db_.execute(
      "UPDATE care_guides SET title = ?, summary = ?, content = ?, species = ?, age_stage = ?, category = ?, "
      "read_minutes = ?, updated_at = ? WHERE provider_id = ? AND id = ?",
      {f.title, optional(f.summary), optional(f.content), f.species, f.age_stage, f.category, f.read_minutes,
       iso_now(), provider_id, id});
  // SQLite counts the rows the WHERE matched, even when the new values equal the old ones, so
  // saving without a change still returns true.
  return db_.changes() > 0;
}

bool CareGuideRepository::set_cover(const std::string& provider_id, const std::string& id,
                                    const std::optional<std::string>& cover) {
  db_.execute("UPDATE care_guides SET cover_image_url = ?, updated_at = ? WHERE provider_id = ? AND id = ?",
              {optional(cover), iso_now(), provider_id, id});
  return db_.changes() > 0;
}

// Publishing a guide that is already out moves published_at to now; the withdrawing statement
// leaves that column out, which is how the last date survives.
bool CareGuideRepository::set_published(const std::string& provider_id, const std::string& id, bool published) {
  auto now = iso_now();
  if (published) {
    db_.execute(
        "UPDATE care_guides SET status = 'PUBLISHED', published_at = ?, updated_at = ? "
        "WHERE provider_id = ? AND id = ?",
        {now, now, provider_id, id});
  } else {
    db_.execute("UPDATE care_guides SET status = 'DRAFT', updated_at = ? WHERE provider_id = ? AND id = ?",
                {now, provider_id, id});
  }
  return db_.changes() > 0;
}

bool CareGuideRepository::remove(const std::string& provider_id, const std::string& id) {
  db_.execute("DELETE FROM care_guides WHERE provider_id = ? AND id = ?", {provider_id, id});
  return db_.changes() > 0;
}

bool CareGuideRepository::cover_available(const std::string& path, const std::string& user_id) {
  bool available = false;
  db_.query(
      "SELECT 1 FROM uploads u WHERE u.path = ? AND u.user_id = ? "
      "AND NOT EXISTS (SELECT 1 FROM care_guides g WHERE g.cover_image_url = u.path)",
      {path, user_id}, [&](const Row&) { available = true; });
  return available;
}

std::vector<std::string> CareGuideRepository::abandoned_covers(const std::string& prefix, const std::string& user_id,
                                                               const std::string& before) {
  std::vector<std::string> paths;
  // The prefix is compared with substr rather than LIKE, so % and _ in it stand for themselves.
  // created_at is compared as text, which gives time order only while both sides use the same ISO
  // format.
  db_.query(
      "SELECT u.path FROM uploads u WHERE u.user_id = ? AND substr(u.path, 1, length(?)) = ? AND u.created_at < ? "
      "AND NOT EXISTS (SELECT 1 FROM care_guides g WHERE g.cover_image_url = u.path)",
      {user_id, prefix, prefix, before}, [&](const Row& row) { paths.push_back(row.text(0)); });
  return paths;
}

}  // namespace ternova::service::store
