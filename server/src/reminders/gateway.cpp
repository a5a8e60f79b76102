/*
 * Keeps each text message as a file, written under a temporary name first and then renamed.
 */
#include "reminders/gateway.h"

#include <fstream>
#include <iostream>

#include "text.h"

namespace ternova::service::reminders {

OutboxGateway::OutboxGateway(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

bool OutboxGateway::send(const TextMessage& message) {
  // The key and channel are the service's own (a line id, a known channel), never request data.
  const auto name = text::lower(message.channel) + "-" + message.key + ".txt";
  const auto partial = folder_ / (name + ".part");
  {
    // The inner scope closes the file before the rename, and the flush brings write errors to
    // light while the final name is still untouched, so a failed write leaves an earlier copy
    // intact.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "Kênh: " << message.channel << "\nĐến: " << message.to << "\n\n" << message.text << "\n";
    if (!out.flush()) {
      std::cerr << "ternova-service: could not write the outbox message " << name << '\n';
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, folder_ / name, error);
  if (error) std::cerr << "ternova-service: could not keep the outbox message " << name << ": " << error.message() << '\n';
  return !error;
}

}  // namespace ternova::service::reminders
