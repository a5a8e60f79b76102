/*
 * Keeps the clinics' bookings in SQLite and reads them back as pages, single records, rankings and
 * histories. Full reads share one column list and one row mapper; list() and find() then attach
 * services and attachments through fill_details(). Larger reads first pick row ids from as few
 * tables as they can and join the rest for the picked rows. create() and update() write a booking
 * and its services in one transaction, while log_change() is a separate call left to the caller.
 */
#include "store/appointments.h"

#include <algorithm>

#include "store/customers.h"
#include "store/time.h"
#include "text.h"

namespace ternova::service::store {

namespace {

// A booking's place in time: the confirmed time once there is one, otherwise the requested time.
// It names the alias a, so a query that uses it must call the appointments table that.
constexpr const char* kTime = "COALESCE(a.confirmed_at, a.requested_at)";

// appointment_from() reads these by position, 0 to 27, so a column added in the middle shifts the
// numbers after it. The no-show count spans all bookings of the customer record, and the record id
// is that of the earliest visit when a booking has several.
constexpr const char* kColumns =
    "a.id, a.provider_id, a.status, a.requested_at, a.confirmed_at, "
    "p.id, p.name, p.species, p.avatar_url, "
    "c.id, c.full_name, c.phone, c.email, "
    "(SELECT COUNT(*) FROM appointments n WHERE n.customer_id = a.customer_id AND n.status = 'NO_SHOW'), "
    "a.customer_note, a.provider_note, a.price_adjustment_amount, a.price_adjustment_reason, a.assigned_staff_id, "
    "a.record_requested, "
    "(SELECT v.record_id FROM record_visits v WHERE v.appointment_id = a.id ORDER BY v.visit_date LIMIT 1), "
    "a.ai_risk_level, a.ai_summary, a.commitment_accepted_at, a.booked_by, a.completed_at, a.created_at, "
    "a.updated_at";

constexpr const char* kFrom =
    " FROM appointments a JOIN customers c ON c.id = a.customer_id JOIN pets p ON p.id = a.pet_id";

// Keeps a missing amount apart from a stored zero.
std::optional<std::int64_t> optional_integer(const Row& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.integer(column);
}

// The indexes follow kColumns. Services and attachments live in tables of their own and are left
// empty here.
Appointment appointment_from(const Row& row) {
  Appointment a;
  a.id = row.text(0);
  a.provider_id = row.text(1);
  a.status = row.text(2);
  a.requested_at = row.text(3);
  a.confirmed_at = row.optional_text(4);
  a.pet.id = row.text(5);
  a.pet.name = row.text(6);
  a.pet.species = row.text(7);
  a.pet.avatar_url = row.optional_text(8);
  a.customer.id = row.text(9);
  a.customer.full_name = row.text(10);
  a.customer.phone = row.optional_text(11);
  a.customer.email = row.optional_text(12);
  a.customer.no_show_count = row.integer(13);
  a.customer_note = row.optional_text(14);
  a.provider_note = row.optional_text(15);
  a.price_adjustment_amount = optional_integer(row, 16);
  a.price_adjustment_reason = row.optional_text(17);
  a.assigned_staff_id = row.optional_text(18);
  a.record_requested = row.integer(19) != 0;
  a.medical_record_id = row.optional_text(20);
  a.ai_risk_level = row.optional_text(21);
  a.ai_summary = row.optional_text(22);
  a.commitment_accepted_at = row.optional_text(23);
  a.booked_by = row.text(24);
  a.completed_at = row.optional_text(25);
  a.created_at = row.text(26);
  a.updated_at = row.text(27);
  return a;
}

// Both ends of a date filter are included.
void within_dates(const AppointmentQuery& query, std::string& where, std::vector<Value>& params) {
  // Each condition and its parameter are added together, because the placeholders are bound in the
  // order they appear in the text. The same holds for the filters callers add afterwards.
  if (query.date_from) {
    where += std::string(" AND ") + kTime + " >= ?";
    params.emplace_back(*query.date_from);
  }
  if (query.date_to) {
    where += std::string(" AND ") + kTime + " <= ?";
    params.emplace_back(*query.date_to);
  }
}

}  // namespace

// Builds one WHERE clause and uses it twice, first for the total and then for the page. Pages
// count from zero and run from the newest booking to the oldest.
Page<Appointment> AppointmentRepository::list(const std::string& provider_id, const AppointmentQuery& query) {
  // A pet's or a customer's few bookings are found through their own index; the unary + keeps
  // the planner from walking the clinic's whole book in time order to pick them out.
  std::string where = query.pet_id || query.customer_id ? " WHERE +a.provider_id = ?" : " WHERE a.provider_id = ?";
  std::vector<Value> params{provider_id};
  within_dates(query, where, params);
  // The column name is pasted into the SQL, so it must be a fixed string from this code; the value
  // is bound as a parameter.
  auto equal = [&](const char* column, const std::optional<std::string>& value) {
    if (!value) return;
    where += std::string(" AND ") + column + " = ?";
    params.emplace_back(*value);
  };
  equal("a.status", query.status);
  equal("a.customer_id", query.customer_id);
  equal("a.pet_id", query.pet_id);
  if (query.medical_record_id) {
    where += " AND a.id IN (SELECT v.appointment_id FROM record_visits v WHERE v.record_id = ?)";
    params.emplace_back(*query.medical_record_id);
  }
  // The customer's name is matched in its folded form, the pet's name as typed. The brackets keep
  // the OR terms together; without them a match on a pet's name would bypass the clinic filter.
  if (!query.search.empty()) {
    where += " AND (c.name_key LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\'";
    params.emplace_back(like_pattern(text::fold_search_text(query.search)));
    params.emplace_back(like_pattern(query.search));
    // Fewer than three digits would match too many phone numbers: "Milo 2" searches names alone,
    // while "0912" searches phone numbers as well.
    if (auto digits = phone_digits(query.search); digits.size() >= 3) {
      where += " OR c.phone_digits LIKE ? ESCAPE '\\'";
      params.emplace_back(like_pattern(digits));
    }
    where += ")";
  }

  // Every booking has its customer and pet, so only a search needs them to count; counting a
  // clinic's million bookings through the joins would read every customer and pet row.
  const std::string from = query.search.empty() ? " FROM appointments a" : kFrom;
  // The id settles ties, so bookings at the same time keep their order from one page to the next
  // and none is repeated or skipped between them.
  const std::string order = std::string(" ORDER BY ") + kTime + " DESC, a.id";
  Page<Appointment> page;
  // Runs before the limit and offset are added, since this statement has no placeholders for them.
  db_.query("SELECT COUNT(*)" + from + where, params, [&](const Row& row) { page.total = row.integer(0); });
  // The page is picked from the bookings alone; only its rows meet their owners, pets, no-show
  // counts and records, instead of every booking the sort passes over.
  params.emplace_back(query.size);
  params.emplace_back(query.page * query.size);
  // The number of rows to expect: with 45 bookings and a size of 20, page 2 starts at 40 and holds
  // 5, and page 3 gives 45 - 60 = -15, raised to 0. The size must not be negative, as clamp needs
  // its bounds in order.
  auto rows = std::clamp(page.total - query.page * query.size, std::int64_t{0}, query.size);
  page.items.reserve(static_cast<std::size_t>(rows));
  // The order appears twice: inside it decides which rows make the page, outside it sorts them,
  // because IN keeps no order.
  db_.query(std::string("SELECT ") + kColumns + kFrom + " WHERE a.rowid IN (SELECT a.rowid" + from + where + order +
                " LIMIT ? OFFSET ?)" + order,
            params, [&](const Row& row) { page.items.push_back(appointment_from(row)); });
  fill_details(page.items);
  return page;
}

// Ranks service names over the latest query.size bookings of the clinic. Of the query, only the
// dates and the size are used; the other filters and the page have no effect.
ServiceRanking AppointmentRepository::rank_services(const std::string& provider_id, const AppointmentQuery& query,
                                                   std::int64_t top) {
  std::string where = " WHERE a.provider_id = ?";
  std::vector<Value> params{provider_id};
  within_dates(query, where, params);
  params.emplace_back(query.size);
  params.emplace_back(top);
  // A booking names at most a few services, so its position orders them within the booking.
  // The category of MIN()'s row is that of the name's first booking.
  ServiceRanking ranking;
  // ord numbers the bookings from the newest, so "first" points at the latest use of a name:
  // position 2 in booking 1 gives 1002, position 0 in booking 2 gives 2000, and the lower wins a
  // tie. A name listed twice in one booking counts once. The parameters must stay in the order
  // clinic, dates, size, top.
  db_.query(std::string(R"sql(
      WITH picked AS (
        SELECT a.id, )sql") + kTime + " AS at FROM appointments a" + where + " ORDER BY " + kTime +
                R"sql( DESC, a.id LIMIT ?),
      ordered AS (SELECT id, row_number() OVER (ORDER BY at DESC, id) AS ord FROM picked),
      named AS (
        SELECT s.name, s.category, MIN(o.ord * 1000 + s.position) AS first, COUNT(DISTINCT o.ord) AS bookings
        FROM ordered o JOIN appointment_services s ON s.appointment_id = o.id
        WHERE s.name <> ''
        GROUP BY s.name)
      SELECT name, COALESCE(category, ''), bookings, SUM(bookings) OVER () FROM named
      ORDER BY bookings DESC, first LIMIT ?)sql",
            params, [&](const Row& row) {
              ranking.top.push_back({row.text(0), row.text(1), row.integer(2)});
              // The window sum is taken before LIMIT, so it includes names that miss the top. With
              // counts 3, 2 and 1 and a top of 2, it is still 6. Each row carries the same value;
              // with no rows the field keeps its initial value.
              ranking.all_bookings = row.integer(3);
            });
  return ranking;
}

// The clinic is part of the condition, so an id that belongs to another clinic gives nullopt, just
// like an unknown one.
std::optional<Appointment> AppointmentRepository::find(const std::string& provider_id, const std::string& id) {
  std::vector<Appointment> found;
  db_.query(std::string("SELECT ") + kColumns + kFrom + " WHERE a.provider_id = ? AND a.id = ?", {provider_id, id},
            [&](const Row& row) { found.push_back(appointment_from(row)); });
  if (found.empty()) return std::nullopt;
  fill_details(found);
  return std::move(found.front());
}

// Like CustomerRepository::newest_first: walking the clinic's book from `from` in time order costs
// a step per booking and finds a common name's bookings at once; looking up each customer's
// bookings costs several steps per customer and suits a phone number or a rare name. The walk
// goes first and gives way once it has cost what the lookups would.
std::vector<Appointment> AppointmentRepository::upcoming_of(const std::string& provider_id,
                                                            const std::vector<std::int64_t>& customers,
                                                            const std::string& from, std::int64_t size) {
  // Sets the budget of the walk. With 3 customers it may read 24 bookings; the 25th takes
  // steps_left to -1 and the lookups take over.
  constexpr std::int64_t kStepsPerCustomer = 8;
  constexpr const char* kLive = "a.status NOT IN ('CANCELLED', 'DECLINED')";
  std::vector<Appointment> out;
  if (customers.empty()) return out;
  std::vector<std::int64_t> rows;
  auto steps_left = kStepsPerCustomer * static_cast<std::int64_t>(customers.size());
  bool gave_up = false;
  // Reads just the two row ids, leaving the full columns for the bookings that are kept. It ends
  // at the end of the book, at size matches or when the budget is spent.
  db_.query_while(std::string("SELECT a.rowid, c.rowid FROM appointments a JOIN customers c ON c.id = a.customer_id "
                              "WHERE a.provider_id = ? AND ") +
                      kTime + " >= ? AND " + kLive + " ORDER BY " + kTime + ", a.id",
                  {provider_id, from}, [&](const Row& row) {
                    if (--steps_left < 0) {
                      gave_up = true;
                      return false;
                    }
                    // The binary search needs the customers' row ids in ascending order; an
                    // unsorted list would silently miss bookings.
                    if (std::binary_search(customers.begin(), customers.end(), row.integer(1)))
                      rows.push_back(row.integer(0));
                    return static_cast<std::int64_t>(rows.size()) < size;
                  });
  // The walk's partial finds are dropped because the second query starts again from the same time
  // and would add them twice. Both routes share the conditions and the order, so they select the
  // same bookings.
  if (gave_up) {
    rows.clear();
    db_.query(std::string("SELECT a.rowid FROM customers c JOIN appointments a ON a.customer_id = c.id "
                          "WHERE c.rowid IN (SELECT value FROM json_each(?)) AND +a.provider_id = ? AND ") +
                  kTime + " >= ? AND " + kLive + " ORDER BY " + kTime + ", a.id LIMIT ?",
              {json_list(customers), provider_id, from, size}, [&](const Row& row) { rows.push_back(row.integer(0)); });
  }
  if (rows.empty()) return out;
  // Loads the chosen bookings in full and sorts them again, as the list of ids does not decide the
  // order of the rows.
  db_.query(std::string("SELECT ") + kColumns + kFrom + " WHERE a.rowid IN (SELECT value FROM json_each(?)) ORDER BY " +
                kTime + ", a.id",
            {json_list(rows)}, [&](const Row& row) { out.push_back(appointment_from(row)); });
  return out;
}

// Fetches the services and attachments of all given bookings with two queries, instead of two for
// each booking. It appends to the lists, so they must be empty on entry; a second call would
// double them.
void AppointmentRepository::fill_details(std::vector<Appointment>& appointments) {
  if (appointments.empty()) return;
  std::map<std::string, Appointment*> by_id;
  std::vector<std::string> ids;
  for (auto& a : appointments) {
    // Points into the caller's vector, which must not grow or be reordered while the map is in
    // use.
    by_id[a.id] = &a;
    ids.push_back(a.id);
  }
  auto id_list = json_list(ids);
  db_.query(
      "SELECT appointment_id, provider_service_id, name, price, category FROM appointment_services "
      "WHERE appointment_id IN (SELECT value FROM json_each(?)) ORDER BY appointment_id, position",
      {id_list}, [&](const Row& row) {
        // at() finds its booking because the query returns rows for the listed ids alone. Sorting
        // by position restores the order in which the services were saved.
        by_id.at(row.text(0))->services.push_back(
            {row.optional_text(1), row.text(2), row.integer(3), row.optional_text(4)});
      });
  db_.query(
      "SELECT appointment_id, id, file_url, file_type FROM appointment_attachments "
      "WHERE appointment_id IN (SELECT value FROM json_each(?)) ORDER BY appointment_id, position",
      {id_list}, [&](const Row& row) {
        by_id.at(row.text(0))->attachments.push_back({row.text(1), row.text(2), row.text(3)});
      });
}

// Stores the booking, its services and its attachments together. The caller supplies the ids; the
// customer and pet come from the arguments, not from the nested objects in a. The no-show count
// and the medical record id are not written, since reads derive them from other tables.
void AppointmentRepository::create(const Appointment& a, const std::string& customer_id, const std::string& pet_id) {
  // A creation time already set is kept and also becomes the first updated_at; an empty one means
  // now.
  auto now = a.created_at.empty() ? iso_now() : a.created_at;
  db_.transaction([&] {
    db_.execute(
        "INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, confirmed_at, "
        "customer_note, provider_note, price_adjustment_amount, price_adjustment_reason, assigned_staff_id, "
        "record_requested, ai_risk_level, ai_summary, commitment_accepted_at, booked_by, completed_at, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {a.id, a.provider_id, customer_id, pet_id, a.status, a.requested_at, optional(a.confirmed_at),
         optional(a.customer_note), optional(a.provider_note), optional(a.price_adjustment_amount),
         optional(a.price_adjustment_reason), optional(a.assigned_staff_id),
         static_cast<std::int64_t>(a.record_requested), optional(a.ai_risk_level), optional(a.ai_summary),
         optional(a.commitment_accepted_at), a.booked_by, optional(a.completed_at), now, now});
    write_services(a);
    for (std::size_t i = 0; i < a.attachments.size(); ++i) {
      const auto& file = a.attachments[i];
      db_.execute(
          "INSERT INTO appointment_attachments (id, appointment_id, position, file_url, file_type) "
          "VALUES (?, ?, ?, ?, ?)",
          {file.id, a.id, static_cast<std::int64_t>(i), file.file_url, file.file_type});
    }
  });
}

// Rewrites the fields that change during a booking's life. Customer, pet, customer note, AI
// fields, creation data and attachments stay as they were stored, whatever a holds.
void AppointmentRepository::update(const Appointment& a) {
  db_.transaction([&] {
    db_.execute(
        "UPDATE appointments SET status = ?, requested_at = ?, confirmed_at = ?, provider_note = ?, "
        "price_adjustment_amount = ?, price_adjustment_reason = ?, assigned_staff_id = ?, completed_at = ?, "
        "updated_at = ? WHERE provider_id = ? AND id = ?",
        {a.status, a.requested_at, optional(a.confirmed_at), optional(a.provider_note),
         optional(a.price_adjustment_amount), optional(a.price_adjustment_reason), optional(a.assigned_staff_id),
         optional(a.completed_at), iso_now(), a.provider_id, a.id});
    // The services are replaced as a whole, so a must carry its complete list: one passed in with
    // no services loses those it had.
    db_.execute("DELETE FROM appointment_services WHERE appointment_id = ?", {a.id});
    write_services(a);
  });
}

// The index in the vector becomes the stored position, which the reads sort by. Name and price are
// stored with the booking and read back from there, not looked up through provider_service_id.
// Both callers run this inside their transaction.
void AppointmentRepository::write_services(const Appointment& a) {
  for (std::size_t i = 0; i < a.services.size(); ++i) {
    const auto& s = a.services[i];
    db_.execute(
        "INSERT INTO appointment_services (appointment_id, position, provider_service_id, name, price, category) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {a.id, static_cast<std::int64_t>(i), optional(s.provider_service_id), s.name, s.price, optional(s.category)});
  }
}

// Adds one line to the booking's log, stamped with the current time. Neither create() nor update()
// calls it, so a caller that wants a change on record has to do so itself. A missing user or
// reason is stored as null.
void AppointmentRepository::log_change(const std::string& appointment_id, const std::optional<std::string>& user_id,
                                       const std::string& action, const std::string& status,
                                       const std::optional<std::string>& reason) {
  db_.execute(
      "INSERT INTO appointment_changes (appointment_id, changed_at, user_id, action, status, reason) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {appointment_id, iso_now(), optional(user_id), action, status, optional(reason)});
}

// Lists a pet's bookings at one clinic, newest first and whatever their status, so cancelled ones
// count too. Pages start at zero: page 1 with size 10 skips 10 rows.
Page<ServiceEntry> AppointmentRepository::service_history(const std::string& provider_id,
                                                          const std::string& pet_id,
                                                          std::int64_t page, std::int64_t size) {
  Page<ServiceEntry> out;
  db_.query("SELECT COUNT(*) FROM appointments WHERE provider_id = ? AND pet_id = ?",
            {provider_id, pet_id}, [&](const Row& row) { out.total = row.integer(0); });
  db_.query(
      R"sql(
      SELECT a.id, COALESCE(a.confirmed_at, a.requested_at), a.status,
             (SELECT group_concat(name, ', ') FROM (SELECT s.name FROM appointment_services s
                WHERE s.appointment_id = a.id ORDER BY s.position))
      FROM appointments a
      WHERE +a.provider_id = ? AND a.pet_id = ?
      ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC, a.id
      LIMIT ? OFFSET ?)sql",
      {provider_id, pet_id, size, page * size}, [&](const Row& row) {
        // The names arrive joined in position order, such as "A, B". A booking without services
        // gives null there, and the default service type takes its place.
        out.items.push_back({row.text(0), row.text(1),
                             row.optional_text(3).value_or(kDefaultServiceType), row.text(2)});
      });
  return out;
}

// Answers for many pets with one query. The joins keep only bookings at the clinic that holds the
// pet's customer record. A pet without such bookings has no entry in the map, so callers should
// look it up with find() rather than at().
std::map<std::string, std::vector<HistoryEntry>> AppointmentRepository::bookings_of_pets(
    const std::vector<std::string>& pet_ids) {
  std::map<std::string, std::vector<HistoryEntry>> by_pet;
  if (pet_ids.empty()) return by_pet;
  db_.query(R"sql(
      SELECT a.pet_id, a.id, a.status, COALESCE(a.confirmed_at, a.requested_at)
      FROM appointments a
      JOIN pets p ON p.id = a.pet_id
      JOIN customers c ON c.id = p.customer_id
      WHERE a.pet_id IN (SELECT value FROM json_each(?)) AND a.provider_id = c.provider_id
      ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC)sql",
            {json_list(pet_ids)}, [&](const Row& row) {
              // Rows come newest first across all pets, and appending keeps that order within each
              // pet's list.
              by_pet[row.text(0)].push_back({row.text(1), row.text(2), row.text(3)});
            });
  return by_pet;
}

}  // namespace ternova::service::store
