// Scripted stand-in for the user's web browser in the end-to-end sign-in test. The desktop's
// default-browser association points here, so the shell launches it with the authorization
// URL. It loads the identity provider's account chooser, submits the first account's form the
// way a click would, follows the redirect back to the shell's loopback listener and writes
// what it saw to the file named by TERNOVA_E2E_BROWSER_LOG.
#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "oauth/encoding.h"

namespace {

// A status of 0 means no HTTP response arrived. The error text covers transfer failures only, so a
// 404 leaves it empty.
struct Page {
  long status = 0;
  std::string url;
  std::string body;
  std::string error;
};

// Curl may deliver one body in several pieces, without a terminating zero, hence the append by
// length. Returning any other count would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

Page fetch(const std::string& url, bool follow_redirects) {
  Page page;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return {0, url, "", "curl_easy_init failed"};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page.body);
  const CURLcode code = curl_easy_perform(curl);
  // A failed transfer does not return early, so the status, URL and any partial body still reach
  // the log.
  if (code != CURLE_OK) page.error = curl_easy_strerror(code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  // The effective URL belongs to the curl handle, so it is copied before the cleanup below frees
  // it.
  page.url = effective != nullptr ? effective : url;
  curl_easy_cleanup(curl);
  return page;
}

// Decodes just these five entities. "&amp;" comes last so that "&amp;lt;" ends as the text "&lt;";
// decoded first, it would go on to become "<". Each replacement shortens the text, so the inner
// loop ends.
std::string html_unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::char_traits<char>::length(entity), character);
    }
  }
  return text;
}

std::string origin_of(const std::string& url) {
  const std::size_t host = url.find("://");
  return url.substr(0, url.find('/', host == std::string::npos ? 0 : host + 3));
}

// The query a browser would send for the first form that offers an account.
std::optional<std::string> first_account_submission(const std::string& chooser, std::string* action,
                                                    std::string* email) {
  // The patterns depend on the page's exact attribute order and double quotes. The lazy body match
  // spans line breaks and stops at the nearest closing tag, so neighbouring forms stay separate.
  const std::regex form_pattern(R"re(<form[^>]*action="([^"]*)"[^>]*>([\s\S]*?)</form>)re");
  const std::regex hidden_pattern(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
  const std::regex account_pattern(
      R"re(<button type="submit" name="login_hint" value="([^"]*)">)re");
  for (std::sregex_iterator form(chooser.begin(), chooser.end(), form_pattern), end; form != end;
       ++form) {
    // A named copy, since the match results and the field iterator below point into this string.
    const std::string inner = (*form)[2];
    std::smatch account;
    if (!std::regex_search(inner, account, account_pattern)) continue;
    std::string query;
    for (std::sregex_iterator field(inner.begin(), inner.end(), hidden_pattern); field != end;
         ++field) {
      // Values are unescaped before being URL-encoded; otherwise the entity text itself would be
      // sent.
      query += (query.empty() ? "" : "&") + ternova::shell::oauth::url_encode((*field)[1].str()) +
               "=" + ternova::shell::oauth::url_encode(html_unescape((*field)[2]));
    }
    *email = html_unescape(account[1]);
    *action = html_unescape((*form)[1]);
    return query + "&login_hint=" + ternova::shell::oauth::url_encode(*email);
  }
  return std::nullopt;
}

}  // namespace

// Exits with 2 on a wrong argument count or unset log variable, 1 when no account is found or the
// last response is not 200, and 0 otherwise.
int main(int argc, char** argv) {
  const char* log_path = std::getenv("TERNOVA_E2E_BROWSER_LOG");
  if (argc != 2 || log_path == nullptr) return 2;
  std::ofstream log(log_path);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // Redirects are not followed here, so a redirecting answer is searched for a form as it stands.
  const Page chooser = fetch(argv[1], false);
  log << "chooser " << chooser.status << " " << chooser.error << "\n";
  std::string action;
  std::string email;
  const std::optional<std::string> submission =
      first_account_submission(chooser.body, &action, &email);
  if (!submission) {
    log << "no account to choose\n" << chooser.body << "\n";
    return 1;
  }
  log << "chose " << email << "\n";
  // The action is appended directly to the origin, so it has to be a path starting with "/" and
  // without a query of its own. The status tested below is that of the last response after
  // redirects.
  const Page result = fetch(origin_of(chooser.url) + action + "?" + *submission, true);
  log << "result " << result.status << " " << result.url << " " << result.error << "\n"
      << result.body << "\n";
  return result.status == 200 ? 0 : 1;
}
