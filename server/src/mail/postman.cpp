/*
 * Sends a message by writing its wire form to an outbox folder, to an SMTP server through libcurl,
 * or to both, depending on which of the two is set. send fills in the sender, builds the wire text
 * once and passes the same text to keep and send_smtp. The settings are fixed at construction; the
 * mutex covers the outbox writes, and each SMTP sending has its own curl handle.
 */
#include "mail/postman.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "auth/crypto.h"

namespace ternova::service::mail {

namespace {

// An unset variable reads as empty, and send_smtp takes an empty user name to mean no sign-in.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Holds a reference, so the wire text must outlive the transfer; sent counts the bytes already
// handed to curl.
struct Upload {
  const std::string& data;
  std::size_t sent = 0;
};

// curl calls this until it returns 0, which marks the end of the message. With room for 16384
// bytes a call, a 40000-byte message goes as 16384, 16384 and 7232, then 0.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
  std::memcpy(buffer, upload->data.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

SmtpSettings smtp_settings_from_environment(std::string url, std::string from) {
  SmtpSettings settings;
  settings.url = std::move(url);
  settings.from = std::move(from);
  settings.username = environment("TERNOVA_SMTP_USER");
  settings.password = environment("TERNOVA_SMTP_PASSWORD");
  return settings;
}

// from_ is read out of smtp_ after the move into it, so smtp_ must stay declared before from_ in
// the class.
Postman::Postman(std::optional<SmtpSettings> smtp, std::optional<std::filesystem::path> outbox, std::string fallback_from)
    : smtp_(std::move(smtp)), outbox_(std::move(outbox)), from_(smtp_ ? smtp_->from : std::move(fallback_from)) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (outbox_) std::filesystem::create_directories(*outbox_);
}

bool Postman::send(Message message) {
  if (!plain_address(message.to)) return false;
  message.from = from_;
  auto id = crypto::random_uuid();
  auto wire = to_wire(message, rfc5322_now(), id + "@ternova");
  // Kept before the SMTP attempt, so a failed sending still leaves its copy. Without SMTP settings
  // the result is false even when the copy was written.
  if (outbox_) keep(wire, id);
  return smtp_ && send_smtp(message, wire);
}

void Postman::keep(const std::string& wire, const std::string& id) {
  std::lock_guard lock(outbox_mutex_);
  // Named by the time and our own id, so the folder lists in sending order and nothing of the
  // request reaches the path.
  auto name = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count()) + "-" + id + ".eml";
  std::ofstream out(*outbox_ / name, std::ios::binary);
  out << wire;
  if (!out) std::cerr << "ternova-service: could not write the outbox message " << name << '\n';
}

bool Postman::send_smtp(const Message& message, const std::string& wire) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  std::string from = "<" + message.from + ">";
  // curl_slist_append copies the string, so the temporary may go, but curl does not copy the list
  // itself: recipients must live until curl_easy_perform returns.
  std::unique_ptr<curl_slist, SlistDeleter> recipients(curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
  Upload upload{wire};
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, smtp_->url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its time-outs, which does not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(smtp_->connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(smtp_->timeout.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (!smtp_->username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, smtp_->username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, smtp_->password.c_str());
    // A password never crosses the network in clear: without TLS the sending fails.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    // With no password at stake, TLS is used if the server offers it and the message goes in clear
    // otherwise.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    std::cerr << "ternova-service: e-mail to " << message.to << " not sent: "
              << (error[0] ? error : curl_easy_strerror(result)) << '\n';
    return false;
  }
  return true;
}

}  // namespace ternova::service::mail
