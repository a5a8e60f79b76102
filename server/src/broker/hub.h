#pragma once

// The broker's routing table: the open sessions with the user each belongs to, and the
// destinations each listens to. Sessions register and route themselves from their strands;
// publishers and the service look sessions up from any thread.

// clang-format off
#include <utility>  // before Asio: g++ 12 needs it for std::exchange in Asio's headers
// clang-format on

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "broker.h"

namespace ternova::service::broker {

class Session;

class Hub {
 public:
  Hub(boost::asio::any_io_executor executor, BrokerHooks hooks, BrokerOptions options);

  const boost::asio::any_io_executor& executor() const { return executor_; }
  const BrokerHooks& hooks() const { return hooks_; }
  const BrokerOptions& options() const { return options_; }
  std::uint64_t next_message_id() { return next_message_id_++; }
  std::uint64_t next_session_id() { return next_session_id_++; }

  // False once the broker has stopped: the session must not open.
  bool add_session(const std::shared_ptr<Session>& session);
  void remove_session(const Session* session);
  // Records which user the session belongs to, once its CONNECT was accepted.
  void identify(const Session* session, const std::string& user_id);

  // A session may hold several subscriptions to one destination; each is counted.
  void route(const std::string& destination, const Session* session);
  void unroute(const std::string& destination, const Session* session);

  std::vector<std::shared_ptr<Session>> subscribers(const std::string& destination) const;
  std::vector<std::shared_ptr<Session>> sessions_of(std::string_view user_id) const;

  // Refuses new sessions from now on; the sessions still open.
  std::vector<std::shared_ptr<Session>> stop();
  std::size_t session_count() const;

 private:
  struct Entry {
    std::weak_ptr<Session> session;
    std::string user_id;  // empty until CONNECT is accepted
  };

  const boost::asio::any_io_executor executor_;
  const BrokerHooks hooks_;
  const BrokerOptions options_;
  std::atomic<std::uint64_t> next_message_id_{1};
  std::atomic<std::uint64_t> next_session_id_{1};

  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::unordered_map<const Session*, Entry> sessions_;
  // destination → the sessions subscribed to it, with their number of subscriptions there
  std::unordered_map<std::string, std::unordered_map<const Session*, std::size_t>> routes_;
};

}  // namespace ternova::service::broker
