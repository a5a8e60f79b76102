// Transport behaviour: uploads and their limits, CORS, serving the portal and uploaded files,
// stopping on a signal and surviving kill -9.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "seed/demo.h"
#include "service_defaults.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// The length of 16 is given because the literal contains NUL bytes; without it the string would
// end at the first of them, after 8 bytes. With the filler this is 80 bytes: the start of a PNG
// and not a complete image, which is enough for a check on leading bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x01');

// File name, declared type and data are separate arguments so that a test can claim one thing and
// send another. The boundary in the header must be the one given to multipart_body.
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
  // The stored address is absolute. Cutting off the public URL leaves the path, which is then
  // requested from the test's own port.
  auto served = s.get(url.substr(s.service().public_url().size()));
  EXPECT_EQ(served.status, 200u);
  EXPECT_EQ(served.header("content-type"), "image/png");
  EXPECT_EQ(served.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(served.body, kPng);

  // In the first two cases the name and the declared type agree with each other but not with the
  // data, so a 415 shows that the bytes decide.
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
  // These image bytes were accepted above, so the 400 comes from how the part is labelled: it is
  // named "picture" and has no filename. The boundary appears in the header and twice in the body
  // and has to match in all three.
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
  // Content-Length states the size of a body that is not sent yet. Header and body are separate
  // writes so that the interim answer can be read between them.
  std::string head = "POST /api/v1/auth/avatar HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                     "\r\nContent-Type: multipart/form-data; boundary=b\r\nExpect: 100-continue\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(head));
  // Both reads share this buffer. The first may take in bytes beyond the interim header, and a
  // fresh buffer for the final answer would lose them.
  boost::beast::flat_buffer buffer;
  boost::beast::http::response_parser<boost::beast::http::empty_body> interim;
  // Reads the header alone, as a 100 answer has no body. This blocks until the service speaks, so
  // the body below is written only after it has agreed to take it.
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
  // Two cases declare more than they send: 11 MiB with 256 KiB sent, and 2 MiB with 64 KiB sent.
  // The chunked case has no Content-Length to judge; its chunk size is hexadecimal, and 200000
  // there is 2,097,152 bytes, all of which are sent. The last case passes 16,384 bytes with its
  // padding of 20,000 alone.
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
       "PATCH /api/v1/auth/profile HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n",
       0x200000, 413},
      {"headers over 16 KiB", "GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(20000, 'a') + "\r\n\r\n",
       0, 431},
  };
  for (const auto& c : cases) {
    // The filler is not valid JSON, which does not matter: the size has to be refused before the
    // content is parsed.
    auto answer = raw_request(s.port(), c.head + std::string(c.sent_body_bytes, '{'));
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name << ": " << answer.body;
  }
  // The service still answers afterwards.
  EXPECT_EQ(s.get("/api/v1/health").json()["status"], "ok");
}

TEST(Limits, BodiesAreJudgedByRouteAndCallerBeforeAnyByteIsRead) {
  TestService s;
  const std::string token = s.sign_in("letan@demo.test")["accessToken"];
  // Content-Length and the blank line come last, so every header passed in must end with its own
  // CRLF, as the three constants below do.
  auto head = [](const std::string& request_line, const std::string& headers, std::size_t length) {
    return request_line + " HTTP/1.1\r\nHost: x\r\n" + headers + "Content-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  const std::string caller = "Authorization: Bearer " + token + "\r\n";
  const std::string multipart = "Content-Type: multipart/form-data; boundary=b\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  // Only the header is sent: every answer must come without the body.
  struct Case {
    const char* name;
    std::string head;
    unsigned status;
  } cases[] = {
      {"upload without a caller", head("POST /api/v1/auth/avatar", multipart, 10'000'000), 401},
      {"upload with a forged caller", head("POST /api/v1/auth/avatar", "Authorization: Bearer x.y.z\r\n" + multipart, 10'000'000), 401},
      {"JSON route without a caller", head("PATCH /api/v1/auth/profile", json, 20), 401},
      {"multipart to a JSON route", head("PATCH /api/v1/auth/profile", caller + multipart, 5'000'000), 415},
      {"text to a JSON route", head("PATCH /api/v1/auth/profile", caller + "Content-Type: text/plain\r\n", 20), 415},
      {"JSON to an upload route", head("POST /api/v1/auth/avatar", caller + json, 20), 415},
      {"public JSON route over 1 MiB", head("POST /api/v1/auth/google", json, 2 * 1024 * 1024), 413},
      {"body on a route that takes none", head("GET /api/v1/auth/me", caller, 10), 413},
      {"body to no route", head("POST /api/v1/nothing-here", caller + json, 5'000'000), 404},
  };
  for (const auto& c : cases) {
    auto answer = raw_request(s.port(), c.head);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
  }
}

TEST(Limits, BodyBytesInFlightAcrossConnectionsAreCapped) {
  // The budget is lowered to 12 MiB so that one upload of the permitted size nearly fills it.
  TestService s({}, [](ServiceConfig& config) { config.limits.body_bytes_in_flight = 12 * 1024 * 1024; });
  const std::string token = s.sign_in("letan@demo.test")["accessToken"];
  auto upload_head = [&](std::size_t length) {
    return "POST /api/v1/auth/avatar HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: multipart/form-data; boundary=b\r\nExpect: 100-continue\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  };
  // Just under the 10 MiB upload limit: the 4,096 bytes left out make room for the 80 bytes of
  // kPng and the multipart framing. It starts with kPng so that it is still accepted as an image
  // at the end.
  auto big = multipart_body("b", "a.png", "image/png", kPng + std::string(10 * 1024 * 1024 - 4096, 'x'));

  // The first upload holds most of the budget while its body is on the way.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket first(io);
  first.connect({boost::asio::ip::make_address("127.0.0.1"), s.port()});
  boost::asio::write(first, boost::asio::buffer(upload_head(big.size())));
  boost::beast::flat_buffer buffer;
  boost::beast::http::response_parser<boost::beast::http::empty_body> proceed;
  boost::beast::http::read_header(first, buffer, proceed);  // the service took the budget
  ASSERT_EQ(proceed.get().result_int(), 100u);
  // About 10 MiB held and 4 MiB asked for make 14, over the budget of 12, though 4 MiB alone would
  // fit. The order matters: sent before the first upload's 100 answer, this request might find the
  // budget still free.
  auto second = raw_request(s.port(), upload_head(4 * 1024 * 1024));
  EXPECT_EQ(second.status, 503u) << second.body;
  EXPECT_EQ(second.header("retry-after"), "1");

  // The first upload must still complete, so refusing the second may not disturb a body already
  // admitted.
  boost::asio::write(first, boost::asio::buffer(big));
  boost::beast::http::response<boost::beast::http::string_body> answer;
  boost::beast::http::read(first, buffer, answer);
  EXPECT_EQ(answer.result_int(), 200u) << answer.body();
}

TEST(Limits, MalformedRequestsAnswer400BeforeClosing) {
  TestService s;
  const std::string json_post = "POST /api/v1/auth/google HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  // The NUL case gives its length, 53 bytes with the NUL counted, because the literal would
  // otherwise end at that byte; the number must follow any edit to the text. Length and chunked
  // are tried in both orders, as a check made header by header could catch just one. The
  // conflicting lengths come with six bytes, enough for either, and "zz" is no hexadecimal chunk
  // size.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bare LF line endings", "GET /api/v1/health HTTP/1.1\nHost: x\n\n"},
      {"NUL in a header", std::string("GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Note: a\0b\r\n\r\n", 53)},
      {"length and chunked", json_post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked and length", json_post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"},
      {"conflicting lengths", json_post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n{}{}{}"},
      {"broken chunk", json_post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Declared outside the macro, which runs its statement in a block of its own.
    HttpResult answer;
    ASSERT_NO_THROW(answer = raw_request(s.port(), c.bytes)) << c.name;
    EXPECT_EQ(answer.status, 400u) << c.name;
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
  }
}

TEST(Cors, AnswersOnlyConfiguredOrigins) {
  TestService s;
  // Origin must stay the first entry, because the refused case below replaces it by index.
  Headers preflight{{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "PATCH"},
                    {"Access-Control-Request-Headers", "authorization,x-provider-id,content-type"}};
  auto allowed = http_request(s.port(), verb::options, "/api/v1/auth/profile", "", preflight);
  EXPECT_EQ(allowed.status, 204u);
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "app://localhost");
  // The search is case-sensitive: the request names the header in lower case, and the answer has
  // to spell it X-Provider-Id.
  EXPECT_NE(allowed.header("access-control-allow-headers").find("X-Provider-Id"), std::string::npos);

  preflight[0].second = "https://evil.example";
  auto refused = http_request(s.port(), verb::options, "/api/v1/auth/profile", "", preflight);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.header("access-control-allow-origin"), "");

  EXPECT_EQ(s.get("/api/v1/health", {{"Origin", "app://localhost"}}).header("access-control-allow-origin"), "app://localhost");
  // For an ordinary GET the missing header is what counts: it makes the browser keep the answer
  // from the calling page.
  EXPECT_EQ(s.get("/api/v1/health", {{"Origin", "https://evil.example"}}).header("access-control-allow-origin"), "");
  // A 401 carries the CORS header too, so the portal can read it and renew its token.
  EXPECT_EQ(s.get("/api/v1/auth/me", {{"Origin", "app://localhost"}}).header("access-control-allow-origin"), "app://localhost");
}

TEST(Portal, ServesFilesWithTypesAndFallsBackToIndex) {
  // Declared before the service, so it is destroyed after it and the files outlast their server.
  // They are also written before the service starts.
  TempDir portal;
  std::filesystem::create_directories(portal.path() / "assets");
  std::ofstream(portal.path() / "index.html") << "<!doctype html><title>portal</title>";
  std::ofstream(portal.path() / "assets" / "app-1a2b.js") << "console.log(1)";
  std::ofstream(portal.path() / "assets" / "app-1a2b.css") << "body{}";
  TestService s(portal.path());

  // A path that matches no file gets the index page, so the portal can route it in the browser.
  // Missing names under /assets, unknown API routes and encoded ".." segments get a JSON 404
  // instead; a script tag with a stale name then fails plainly and does not receive HTML. Only the
  // start of the type is compared, which leaves room for a charset.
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
  // The portal's pages and files may not be framed or sniffed, and load only from here.
  for (const char* target : {"/", "/customers", "/assets/app-1a2b.js"}) {
    auto answer = s.get(target);
    auto policy = answer.header("content-security-policy");
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << target << ": " << policy;
    // The closing semicolon is part of the check: it shows that no further script source follows
    // these two.
    EXPECT_NE(policy.find("script-src 'self' " + s.service().public_url() + ";"), std::string::npos) << policy;
    EXPECT_EQ(answer.header("x-content-type-options"), "nosniff") << target;
  }
}

// How the real binary is started: extra flags, a descriptor limit, where its errors go.
struct Launch {
  // Assigning to this replaces the whole set, so a test that sets its own flags also drops the
  // demo seed.
  std::vector<std::string> flags{"--seed", "demo", "--dev-identity"};
  // When unset, the child keeps the limits of the test process.
  std::optional<rlimit> descriptors;
  std::filesystem::path error_log;  // empty: the test's own stderr
};

// Returns only in the parent, with the child's pid, or -1 if the fork failed. The child either
// becomes the service or exits with 127. Port 0 lets the system pick a free port, so the real one
// has to be read from what the service prints.
pid_t launch(const std::filesystem::path& data, const Launch& how, int stdout_fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(stdout_fd, STDOUT_FILENO);
  if (!how.error_log.empty()) {
    // Truncating gives each start an empty log, so a second launch with the same path is judged by
    // its own output. The directory must already exist.
    int log = open(how.error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDERR_FILENO);
  }
  // Set after the fork, so it binds the child and not the test process.
  if (how.descriptors) setrlimit(RLIMIT_NOFILE, &*how.descriptors);
  std::vector<std::string> args{TERNOVA_SERVICE_BINARY, "--port", "0", "--data", data.string()};
  args.insert(args.end(), how.flags.begin(), how.flags.end());
  // execv wants a null-terminated array of pointers. They point into args, which must be complete
  // by now, since growing it could move the strings.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(TERNOVA_SERVICE_BINARY, argv.data());
  // Leaves without running exit handlers or flushing the stream buffers copied from the test
  // process, which would print its pending output twice.
  _exit(127);
}

// A file that cannot be opened reads as empty text. Each call reads it anew, so a growing log is
// seen as it stands at that moment.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real binary, for what only a separate process shows: signals, crashes, descriptor limits.
class ServiceProcess {
 public:
  // Blocks until the service has printed its first line or ended. Once it returns, the port is
  // known; if no port was printed, it throws and leaves no process behind.
  explicit ServiceProcess(const std::filesystem::path& data, const Launch& how = {}) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = launch(data, how, out[1]);
    // The parent has to drop its copy of the write end; otherwise the read below would never see
    // end of file when the service dies without printing.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto colon = line.rfind(':');
    auto end = line.find(' ', colon);
    if (colon == std::string::npos) {
      // Done by hand because the destructor does not run for an object whose constructor throws.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      throw std::runtime_error("service did not start: " + line);
    }
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1, end - colon - 1)));
  }
  ~ServiceProcess() {
    // The guard matters beyond avoiding a second wait: kill with -1 would signal every process
    // this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends the signal and returns the exit status (or 128 + signal number).
  int signal_and_wait(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The process has been reaped and its number may be reused, so the destructor must not signal
    // it again.
    pid_ = -1;
    // An orderly exit gives its own code; death by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// What comes back is an ID token, which callers still have to exchange at /api/v1/auth/google for
// an access token. It is empty when the answer has no credential.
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
  // Zero shows that the service handled the signal and exited by itself; if the signal had simply
  // killed it, the result would be 128 + 15 = 143.
  EXPECT_EQ(process.signal_and_wait(SIGTERM), 0);
}

TEST(Process, DevelopmentIdentityWarnsAndStaysOnLoopback) {
  TempDir data;
  Launch how;
  how.error_log = data.path() / "errors.log";
  {
    // The inner scope ends this process before the next one starts on the same data directory. Its
    // log is read as soon as the constructor returns, so the warning must be written before the
    // line that announces the port.
    ServiceProcess process(data.path() / "data", how);
    EXPECT_NE(read_file(how.error_log).find("anyone who can reach this service can sign in as anyone"), std::string::npos);
  }
  how.flags = {"--host", "0.0.0.0", "--dev-identity"};
  // A refusal means exiting without announcing a port, which the constructor turns into this
  // exception. It has waited for the process by then, so the log is complete when it is read
  // below.
  EXPECT_THROW(ServiceProcess(data.path() / "data", how), std::runtime_error);
  EXPECT_NE(read_file(how.error_log).find("--dev-identity-public"), std::string::npos) << read_file(how.error_log);
}

TEST(Process, MoreConnectionsThanDescriptorsAreRefusedAtOnceAndQuietly) {
  TempDir data;
  Launch how;
  // Soft limit 128, hard limit 256.
  how.descriptors = rlimit{128, 256};
  how.error_log = data.path() / "errors.log";
  ServiceProcess process(data.path() / "data", how);
  // The soft limit was raised to the hard one at start.
  EXPECT_TRUE(std::regex_search(read_file("/proc/" + std::to_string(process.pid()) + "/limits"),
                                std::regex("Max open files +256 +256 ")));

  // More idle connections than the process may hold: those past its ceiling hear 503 at once
  // instead of waiting in the backlog while the service spins on failing accepts.
  boost::asio::io_context io;
  std::vector<boost::asio::ip::tcp::socket> idle;
  // Reserving keeps the sockets where they are while reads on them are outstanding.
  idle.reserve(300);
  std::vector<std::string> heard(300);
  // All reads are pending at the same time, so each needs its own buffer. 64 bytes are enough for
  // the status line, which is all that is compared.
  std::vector<std::array<char, 64>> buffers(heard.size());
  for (std::size_t i = 0; i < heard.size(); ++i) {
    idle.emplace_back(io).connect({boost::asio::ip::make_address("127.0.0.1"), process.port()});
    idle[i].async_read_some(boost::asio::buffer(buffers[i]), [&, i](boost::system::error_code ec, std::size_t n) {
      if (!ec) heard[i].assign(buffers[i].data(), n);
    });
  }
  // The time bound is needed because a connection that was accepted and sent no request has no
  // answer to wait for. Such entries stay empty in heard and are not counted as refused.
  io.run_for(std::chrono::seconds(3));
  auto refused = std::count_if(heard.begin(), heard.end(), [](const std::string& h) { return h.rfind("HTTP/1.1 503", 0) == 0; });
  EXPECT_GT(refused, 0);
  // With 300 connections, a ceiling under the old limit of 128 would refuse more than 172 of them.
  EXPECT_LT(refused, 150) << "the ceiling sits below the raised limit, not the old one";
  for (auto& socket : idle) socket.close();

  // Once they are gone the service answers again.
  unsigned status = 0;
  // Closing the sockets does not free the service's descriptors at once, so the request is
  // repeated every 100 ms for up to ten seconds.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       status != 200 && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    try {
      status = http_request(process.port(), verb::get, "/api/v1/health").status;
    } catch (const std::exception&) {
      // refused while the idle connections were still being closed
    }
  }
  EXPECT_EQ(status, 200u);
  auto log = read_file(how.error_log);
  // At least 44 of the 300 connections cannot fit into 256 descriptors, so a log line for each
  // refusal would go over this bound.
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 10) << log.substr(0, 2000);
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

    // Shared by two threads: the writer sets last_ok and clears writing, and the test sets stop.
    std::atomic<int> last_ok{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> writing{true};
    std::thread writer([&] {
      // Clears the flag on every way out of the thread, including the early return, so the wait
      // below cannot spin for ever after the writer has given up.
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
          // Recorded only once the answer has arrived, so last_ok never runs ahead of what the
          // service confirmed.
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
    // Joining first makes last_ok final, with any answer that arrived up to the kill, and ends the
    // use of the locals the thread captured.
    writer.join();
    acknowledged = last_ok;
  }

  sqlite3* db = nullptr;
  // Checked before the service runs again, so its start cannot have altered the file first. SQLite
  // itself recovers from a journal left by the kill when the database is first read.
  ASSERT_EQ(sqlite3_open((data.path() / "ternova.db").c_str(), &db), SQLITE_OK);
  std::string integrity;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        // Zero tells SQLite to go on. If the query fails without giving a row, the text stays
        // empty and the comparison below fails as well.
        return 0;
      },
      &integrity, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(integrity, "ok");

  // Started with the same flags, the demo seed among them, so the changed name has to survive that
  // too.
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
