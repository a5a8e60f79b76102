#pragma once

// The reference service for the shell's end-to-end tests: started fresh with the demo clinic
// and development identity on the demo profile's port, under the lock every user of that port
// takes first.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ternova::shell::testing {

// The demo build profile points the shell at the service on port 8080; every test that
// starts the service there takes the shared lock first.
constexpr const char* kServiceLock = "/tmp/ternova-e2e.lock";

class ServiceLock {
 public:
  ServiceLock() : fd_(::open(kServiceLock, O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ServiceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;

 private:
  int fd_;
};

// The reference service on the demo profile's port, with a fresh demo database.
class Service {
 public:
  explicit Service(const std::filesystem::path& data) {
    std::vector<std::string> args = {TERNOVA_SERVICE, "--data", data.string(),
                                     "--seed",        "demo",   "--dev-identity"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &output_, nullptr, &error)) {
      failure_ = error->message;
      g_error_free(error);
      pid_ = 0;
    }
  }
  ~Service() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) ::close(output_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Waits for the service to say it listens, so that a stranger already holding the port is
  // never mistaken for it; the error when it did not come up.
  std::optional<std::string> wait_until_ready() {
    if (pid_ == 0) return "service did not start: " + failure_;
    std::string said;
    char c = 0;
    while (said.find("listening on") == std::string::npos) {
      if (::read(output_, &c, 1) != 1) return "service ended before listening:\n" + said;
      said.push_back(c);
    }
    // Keep its later output flowing so it never blocks on a full pipe.
    reader_ = std::thread([fd = output_] {
      std::array<char, 512> chunk{};
      while (::read(fd, chunk.data(), chunk.size()) > 0) {
      }
    });
    return std::nullopt;
  }

 private:
  GPid pid_ = 0;
  int output_ = -1;
  std::string failure_;
  std::thread reader_;
};

}  // namespace ternova::shell::testing
