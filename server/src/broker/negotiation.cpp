/*
 * Settles each of a client's opening offers on one value. The choosers keep the best match seen so
 * far, so the order in which a client lists its offers does not matter. For the version and the
 * heart-beat a missing header means a default, while a header that matches nothing or does not
 * parse gives nullopt, which the session answers with an ERROR. The two heart-beat numbers then go
 * through agree, once for each direction.
 */
#include "negotiation.h"

#include <algorithm>
#include <array>
#include <boost/beast/core/string.hpp>
#include <charconv>
#include <string_view>

#include "text.h"

namespace ternova::service::broker {

namespace http = boost::beast::http;

namespace {

// Subprotocols in order of preference; each names the STOMP version it carries.
constexpr std::array<std::string_view, 3> kSubprotocols{"v12.stomp", "v11.stomp", "v10.stomp"};

// An empty item between commas is visited but a trailing comma adds none: "a,,b" visits "a", ""
// and "b", while "a," visits only "a".
template <typename Visit>
void for_each_item(std::string_view list, Visit visit) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    visit(text::trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string choose_subprotocol(const http::request<http::string_body>& upgrade) {
  std::size_t best = kSubprotocols.size();
  const auto [first, last] = upgrade.equal_range(http::field::sec_websocket_protocol);
  for (auto field = first; field != last; ++field) {
    for_each_item(field->value(), [&](std::string_view offered) {
      // Only better entries are tried: once v11.stomp (index 1) is found, just index 0 can replace
      // it.
      for (std::size_t i = 0; i < best; ++i) {
        if (offered == kSubprotocols[i]) best = i;
      }
    });
  }
  return best < kSubprotocols.size() ? std::string(kSubprotocols[best]) : std::string();
}

std::optional<Version> choose_version(const Frame& connect) {
  const auto* accepted = connect.header("accept-version");
  if (accepted == nullptr) return Version::v1_0;
  std::optional<Version> best;
  for_each_item(*accepted, [&](std::string_view offered) {
    std::optional<Version> version;
    if (offered == "1.0") version = Version::v1_0;
    if (offered == "1.1") version = Version::v1_1;
    if (offered == "1.2") version = Version::v1_2;
    if (version && (!best || *version > *best)) best = version;
  });
  return best;
}

std::optional<HeartBeat> parse_heart_beat(const std::string* header) {
  if (header == nullptr) return HeartBeat{};
  const auto comma = header->find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto number = [](std::string_view part) -> std::optional<std::uint64_t> {
    part = text::trim(part);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end check rejects "5x" and also "1,2,3", whose second part is "2,3". Overflow arrives
    // through ec.
    if (ec != std::errc{} || end != part.data() + part.size() || part.empty()) return std::nullopt;
    return value;
  };
  const auto send = number(std::string_view(*header).substr(0, comma));
  const auto receive = number(std::string_view(*header).substr(comma + 1));
  if (!send || !receive) return std::nullopt;
  return HeartBeat{*send, *receive};
}

std::chrono::milliseconds agree(std::uint64_t client_ms, std::chrono::milliseconds server) {
  // Zero must be handled before the max below, which would otherwise let the other side's interval
  // win.
  if (client_ms == 0 || server.count() == 0) return std::chrono::milliseconds{0};
  // Beyond a day a heart-beat means nothing; the cap keeps the arithmetic in range.
  constexpr std::uint64_t kDay = 24ull * 60 * 60 * 1000;
  return std::max(std::chrono::milliseconds(std::min(client_ms, kDay)), server);
}

const std::string* authorization_of(const Frame& connect) {
  // The result points into connect, so it must not outlive the frame.
  for (const auto& [name, value] : connect.headers) {
    if (boost::beast::iequals(name, "authorization")) return &value;
  }
  return nullptr;
}

}  // namespace ternova::service::broker
