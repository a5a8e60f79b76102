// Transport behaviour: uploads and their limits, CORS, serving the portal and uploaded files,
// stopping on a signal and surviving kill -9.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <fstream>
#include <thread>

#include "seed/demo.h"
#include "service_defaults.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x01');

HttpResult upload_avatar(TestService& s, const std::string& token, const std::string& filename,
                         const std::string& declared_type, const std::string& data) {
  auto headers = bearer(token);
  headers.emplace_back("Content-Type", "multipart/form-data; boundary=----b0undary");
  return http_request(s.port(), verb::post, "/api/v1/auth/avatar", multipart_body("----b0undary", filename, declared_type, data),
                      headers);
}

TEST(Uploads, StoresImagesByTheirBytesAndServesThemWithNosniff) {
  TestService s;
  auto token = s.sign_in("letan@demo.test")["accessToken"].get<std::string>();

  auto stored = upload_avatar(s, token, "avatar.png", "image/png", kPng);
  ASSERT_EQ(stored.status, 200u) << stored.body;
  std::string url = stored.json()["avatarUrl"];
  auto prefix = s.service().public_url() + "/files/avatars/";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  auto served = s.get(url.substr(s.service().public_url().size()));
  EXPECT_EQ(served.status, 200u);
  EXPECT_EQ(served.header("content-type"), "image/png");
  EXPECT_EQ(served.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(served.body, kPng);

  struct Case {
    const char* name;
    std::string filename, type, data;
    unsigned status;
  } refused[] = {
      {"PDF declared as PNG", "avatar.png", "image/png", "%PDF-1.7\n%\xE2\xE3\xCF\xD3 fake", 415},
      {"HTML declared as JPEG", "a.jpg", "image/jpeg", "<html><script>alert(1)</script></html>", 415},
      {"empty file", "a.png", "image/png", "", 400},
  };
  for (const auto& c : refused) {
    auto answer = upload_avatar(s, token, c.filename, c.type, c.data);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
  }
  auto wrong_field = bearer(token);
  wrong_field.emplace_back("Content-Type", "multipart/form-data; boundary=zz");
  EXPECT_EQ(http_request(s.port(), verb::post, "/api/v1/auth/avatar",
                         "--zz\r\nContent-Disposition: form-data; name=\"picture\"\r\n\r\n" + kPng + "\r\n--zz--\r\n",
                         wrong_field)
                .status,
            400u);
  // Names the store never makes are not served, whatever is on disk.
  EXPECT_EQ(s.get("/files/avatars/../ternova.db").status, 404u);
  EXPECT_EQ(s.get("/files/ternova.db").status, 404u);
}

TEST(Uploads, AnswersExpectContinueBeforeTheBodyIsSent) {
  TestService s;
  auto token = s.sign_in("letan@demo.test")["accessToken"].get<std::string>();
  auto body = multipart_body("b", "a.png", "image/png", kPng);
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), s.port()});
  std::string head = "POST /api/v1/auth/avatar HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                     "\r\nContent-Type: multipart/form-data; boundary=b\r\nExpect: 100-continue\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(head));
  boost::beast::flat_buffer buffer;
  boost::beast::http::response_parser<boost::beast::http::empty_body> interim;
  boost::beast::http::read_header(socket, buffer, interim);
  EXPECT_EQ(interim.get().result_int(), 100u);
  boost::asio::write(socket, boost::asio::buffer(body));
  boost::beast::http::response<boost::beast::http::string_body> final_answer;
  boost::beast::http::read(socket, buffer, final_answer);
  EXPECT_EQ(final_answer.result_int(), 200u) << final_answer.body();
}

TEST(Limits, OversizeBodiesAndHeadersAnswerWithJson) {
  TestService s;
  auto token = s.sign_in("letan@demo.test")["accessToken"].get<std::string>();
  struct Case {
    const char* name;
    std::string head;
    std::size_t sent_body_bytes;
    unsigned status;
  } cases[] = {
      {"upload over 10 MiB",
       "POST /api/v1/auth/avatar HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 11534336\r\n\r\n",
       256 * 1024, 413},
      {"JSON over 1 MiB",
       "PATCH /api/v1/auth/profile HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: 2097152\r\n\r\n",
       64 * 1024, 413},
      {"chunked JSON over 1 MiB",
       "PATCH /api/v1/auth/profile HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
       "200000\r\n",
       0x200000, 413},
      {"headers over 16 KiB", "GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(20000, 'a') + "\r\n\r\n",
       0, 431},
  };
  for (const auto& c : cases) {
    auto answer = raw_request(s.port(), c.head + std::string(c.sent_body_bytes, '{'));
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name << ": " << answer.body;
  }
  // The service still answers afterwards.
  EXPECT_EQ(s.get("/api/v1/health").json()["status"], "ok");
}

TEST(Cors, AnswersOnlyConfiguredOrigins) {
  TestService s;
  Headers preflight{{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "PATCH"},
                    {"Access-Control-Request-Headers", "authorization,x-provider-id,content-type"}};
  auto allowed = http_request(s.port(), verb::options, "/api/v1/auth/profile", "", preflight);
  EXPECT_EQ(allowed.status, 204u);
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "app://localhost");
  EXPECT_NE(allowed.header("access-control-allow-headers").find("X-Provider-Id"), std::string::npos);

  preflight[0].second = "https://evil.example";
  auto refused = http_request(s.port(), verb::options, "/api/v1/auth/profile", "", preflight);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.header("access-control-allow-origin"), "");

  EXPECT_EQ(s.get("/api/v1/health", {{"Origin", "app://localhost"}}).header("access-control-allow-origin"), "app://localhost");
  EXPECT_EQ(s.get("/api/v1/health", {{"Origin", "https://evil.example"}}).header("access-control-allow-origin"), "");
  // A 401 carries the CORS header too, so the portal can read it and renew its token.
  EXPECT_EQ(s.get("/api/v1/auth/me", {{"Origin", "app://localhost"}}).header("access-control-allow-origin"), "app://localhost");
}

TEST(Portal, ServesFilesWithTypesAndFallsBackToIndex) {
  TempDir portal;
  std::filesystem::create_directories(portal.path() / "assets");
  std::ofstream(portal.path() / "index.html") << "<!doctype html><title>portal</title>";
  std::ofstream(portal.path() / "assets" / "app-1a2b.js") << "console.log(1)";
  std::ofstream(portal.path() / "assets" / "app-1a2b.css") << "body{}";
  TestService s(portal.path());

  struct Case {
    const char* target;
    unsigned status;
    const char* type_prefix;
  } cases[] = {
      {"/", 200, "text/html"},
      {"/customers/42?tab=pets", 200, "text/html"},
      {"/invite/demo-invite-moi-nhanvien", 200, "text/html"},
      {"/assets/app-1a2b.js", 200, "text/javascript"},
      {"/assets/app-1a2b.css", 200, "text/css"},
      {"/assets/missing.js", 404, "application/json"},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, "application/json"},
      {"/api/v1/nothing-here", 404, "application/json"},
      {"/gsi/client", 200, "text/javascript"},
  };
  for (const auto& c : cases) {
    auto answer = s.get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.header("content-type").rfind(c.type_prefix, 0), 0u) << c.target << ": " << answer.header("content-type");
  }
  EXPECT_EQ(s.get("/customers").body, "<!doctype html><title>portal</title>");
}

// The real binary, for what only a separate process shows: signals and crashes.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::filesystem::path& data) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(TERNOVA_SERVICE_BINARY, TERNOVA_SERVICE_BINARY, "--port", "0", "--data", data.c_str(), "--seed", "demo",
            "--dev-identity", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto colon = line.rfind(':');
    auto end = line.find(' ', colon);
    if (colon == std::string::npos) throw std::runtime_error("service did not start: " + line);
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1, end - colon - 1)));
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  unsigned short port() const { return port_; }
  // Sends the signal and returns the exit status (or 128 + signal number).
  int signal_and_wait(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

std::string sign_in_token(unsigned short port, const std::string& email) {
  auto credential = http_request(port, verb::post, "/gsi/credential",
                                 Json{{"email", email}, {"client_id", defaults::kWebClientId}}.dump(),
                                 {{"Content-Type", "application/json"}});
  return credential.json().value("credential", "");
}

TEST(Process, StopsCleanlyOnSigterm) {
  TempDir data;
  ServiceProcess process(data.path());
  EXPECT_EQ(http_request(process.port(), verb::get, "/api/v1/health").status, 200u);
  EXPECT_EQ(process.signal_and_wait(SIGTERM), 0);
}

TEST(Process, KillNineLosesNoAcknowledgedWrite) {
  TempDir data;
  int acknowledged = 0;
  {
    ServiceProcess process(data.path());
    auto port = process.port();
    auto id_token = sign_in_token(port, "vet@demo.test");
    auto answer = http_request(port, verb::post, "/api/v1/auth/google", Json{{"idToken", id_token}}.dump(),
                               {{"Content-Type", "application/json"}});
    ASSERT_EQ(answer.status, 200u) << answer.body;
    std::string token = answer.json()["accessToken"];

    std::atomic<int> last_ok{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> writing{true};
    std::thread writer([&] {
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
      } done{writing};
      auto headers = bearer(token);
      headers.emplace_back("Content-Type", "application/json");
      for (int i = 1; !stop; ++i) {
        try {
          auto r = http_request(port, verb::patch, "/api/v1/auth/profile",
                                Json{{"fullName", "Bác sĩ " + std::to_string(i)}}.dump(), headers);
          if (r.status == 200) last_ok = i;
        } catch (const std::exception&) {
          return;  // the process is gone
        }
      }
    });
    while (last_ok < 25 && writing) std::this_thread::yield();
    ASSERT_GE(last_ok.load(), 25) << "the writes failed before the kill";
    EXPECT_EQ(process.signal_and_wait(SIGKILL), 128 + SIGKILL);
    stop = true;
    writer.join();
    acknowledged = last_ok;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data.path() / "ternova.db").c_str(), &db), SQLITE_OK);
  std::string integrity;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &integrity, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(integrity, "ok");

  ServiceProcess restarted(data.path());
  auto id_token = sign_in_token(restarted.port(), "vet@demo.test");
  auto answer = http_request(restarted.port(), verb::post, "/api/v1/auth/google", Json{{"idToken", id_token}}.dump(),
                             {{"Content-Type", "application/json"}});
  ASSERT_EQ(answer.status, 200u);
  std::string name = answer.json()["user"]["fullName"];
  ASSERT_EQ(name.rfind("Bác sĩ ", 0), 0u) << name;
  // The last acknowledged change, or a later one that committed before its answer went out.
  EXPECT_GE(std::stoi(name.substr(std::string("Bác sĩ ").size())), acknowledged);
}

}  // namespace
}  // namespace ternova::service::testing
