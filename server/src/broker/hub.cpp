/*
 * Keeps the sessions and their routes in two maps guarded by one mutex. A session is added,
 * identified once its user is known, routed and unrouted as its subscriptions change, and finally
 * removed. Lookups return owning pointers copied under the lock, so callers act on sessions after
 * the mutex is released and those calls may come back into the hub.
 */
#include "hub.h"

namespace ternova::service::broker {

Hub::Hub(boost::asio::any_io_executor executor, BrokerHooks hooks, BrokerOptions options)
    : executor_(std::move(executor)), hooks_(std::move(hooks)), options_(options) {}

bool Hub::add_session(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  sessions_.emplace(session.get(), Entry{session, {}});
  return true;
}

// Both maps are keyed by address, so a session must leave them before its memory can be reused.
void Hub::remove_session(const Session* session) {
  std::lock_guard lock(mutex_);
  sessions_.erase(session);
  for (auto it = routes_.begin(); it != routes_.end();) {
    it->second.erase(session);
    it = it->second.empty() ? routes_.erase(it) : std::next(it);
  }
}

void Hub::identify(const Session* session, const std::string& user_id) {
  std::lock_guard lock(mutex_);
  if (const auto it = sessions_.find(session); it != sessions_.end()) it->second.user_id = user_id;
}

void Hub::route(const std::string& destination, const Session* session) {
  std::lock_guard lock(mutex_);
  // A new entry starts at zero: two subscriptions count 2 and need two unroute() calls.
  ++routes_[destination][session];
}

void Hub::unroute(const std::string& destination, const Session* session) {
  std::lock_guard lock(mutex_);
  const auto it = routes_.find(destination);
  if (it == routes_.end()) return;
  const auto entry = it->second.find(session);
  if (entry != it->second.end() && --entry->second == 0) it->second.erase(entry);
  if (it->second.empty()) routes_.erase(it);
}

std::vector<std::shared_ptr<Session>> Hub::subscribers(const std::string& destination) const {
  std::vector<std::shared_ptr<Session>> out;
  std::lock_guard lock(mutex_);
  const auto it = routes_.find(destination);
  if (it == routes_.end()) return out;
  for (const auto& [session, count] : it->second) {
    const auto known = sessions_.find(session);
    if (known == sessions_.end()) continue;
    // lock() gives null for a session that is already being destroyed.
    if (auto alive = known->second.session.lock()) out.push_back(std::move(alive));
  }
  return out;
}

std::vector<std::shared_ptr<Session>> Hub::sessions_of(std::string_view user_id) const {
  std::vector<std::shared_ptr<Session>> out;
  // Sessions that have not been identified hold an empty user_id and would all match.
  if (user_id.empty()) return out;
  std::lock_guard lock(mutex_);
  for (const auto& [key, entry] : sessions_) {
    if (entry.user_id != user_id) continue;
    if (auto alive = entry.session.lock()) out.push_back(std::move(alive));
  }
  return out;
}

std::vector<std::shared_ptr<Session>> Hub::stop() {
  std::vector<std::shared_ptr<Session>> open;
  std::lock_guard lock(mutex_);
  // Set under the same lock that collects the list, so a session is either in it or refused by
  // add_session(). Entries stay until remove_session().
  stopped_ = true;
  for (const auto& [key, entry] : sessions_) {
    if (auto alive = entry.session.lock()) open.push_back(std::move(alive));
  }
  return open;
}

std::size_t Hub::session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace ternova::service::broker
