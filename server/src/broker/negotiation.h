#pragma once

// What a client and the broker agree on as a connection opens: the WebSocket subprotocol, the
// STOMP version, the heart-beat intervals and the credentials CONNECT carries. Pure functions.

// clang-format off
#include <utility>  // before Asio: g++ 12 needs it for std::exchange in Asio's headers
// clang-format on

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "frame.h"

namespace ternova::service::broker {

// The subprotocol to answer the upgrade with (the newest STOMP version the client offers), or
// empty when it offers none of ours.
std::string choose_subprotocol(
    const boost::beast::http::request<boost::beast::http::string_body>& upgrade);

// The newest version both sides speak; 1.0 when CONNECT names none, nullopt when none matches.
std::optional<Version> choose_version(const Frame& connect);

struct HeartBeat {
  std::uint64_t send_ms = 0;     // what the client can send
  std::uint64_t receive_ms = 0;  // what the client wants to receive
};

// The CONNECT frame's heart-beat header; no header means none either way.
std::optional<HeartBeat> parse_heart_beat(const std::string* header);

// Agreed interval: none when either side does not take part, else the slower of the two.
std::chrono::milliseconds agree(std::uint64_t client_ms, std::chrono::milliseconds server);

// CONNECT's Authorization header, whatever the case of its name.
const std::string* authorization_of(const Frame& connect);

}  // namespace ternova::service::broker
