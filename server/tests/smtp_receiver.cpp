/*
 * Runs aiosmtpd as a child process on a loopback port and reads back the mail it stored. The
 * constructor picks a port, spawns the child and waits until the port accepts; the destructor ends
 * it. Messages pass through the file system: the child writes them under the temporary folder,
 * files_in returns them as stored, and decoded_body extracts the text. A failed start does not
 * throw, so a test has to ask running() before relying on the receiver.
 */
#include "smtp_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "auth/crypto.h"

extern char** environ;

namespace ternova::service::testing {

namespace {

bool accepts(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

unsigned short free_port() {
  // The port in the address stays 0, so the kernel picks a free one and getsockname reads it back.
  // The socket is closed before returning because the caller has to bind the port itself.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// aiosmtpd's Mailbox handler: every message it accepts lands in maildir/new.
SmtpReceiver::SmtpReceiver() : port_(free_port()) {
  std::string listen = "127.0.0.1:" + std::to_string(port_);
  std::string maildir = dir_.path() / "maildir";
  std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen,
                                   "-c", "aiosmtpd.handlers.Mailbox", maildir};
  // These pointers refer to the strings in args, so args must stay unchanged until the spawn; the
  // list ends with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn returns its error instead of setting errno. A pid_ of 0 then means "no child" to
  // the wait below, running() and the destructor.
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 50 ms for up to 20 s, since the child needs time to start listening.
  while (pid_ && !accepts(port_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SmtpReceiver::~SmtpReceiver() {
  if (pid_) {
    kill(pid_, SIGTERM);
    // Reaps the child, so it has stopped writing before dir_, destroyed after this body, goes
    // away.
    waitpid(pid_, nullptr, 0);
  }
}

bool SmtpReceiver::running() const { return pid_ && accepts(port_); }

std::vector<std::string> SmtpReceiver::files_in(const std::filesystem::path& folder) {
  std::vector<std::string> texts;
  // With the error code, a folder that does not exist yields an empty list instead of an
  // exception.
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

mail::SmtpSettings smtp_to(const std::string& url) {
  mail::SmtpSettings settings;
  settings.url = url;
  settings.from = "moi@phongkham.test";
  return settings;
}

std::string decoded_body(const std::string& wire) {
  auto start = wire.find("\r\n\r\n");
  if (start == std::string::npos) start = wire.find("\n\n");
  std::string encoded;
  // start points at the blank line itself; its line breaks are dropped together with those that
  // wrap the Base64 text.
  for (char c : wire.substr(start)) {
    if (c != '\r' && c != '\n') encoded += c;
  }
  std::string standard = encoded;
  // Changes to the URL alphabet that base64url_decode takes, so "a+/=" becomes "a-_" once the
  // padding is gone. Input it rejects comes back as an empty string.
  for (auto& c : standard) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!standard.empty() && standard.back() == '=') standard.pop_back();
  return crypto::base64url_decode(standard).value_or("");
}

}  // namespace ternova::service::testing
