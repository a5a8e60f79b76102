/*
 * Turns a request path into a file under a root folder and answers with that file's bytes. The
 * constructor composes one Content-Security-Policy string, and serve attaches it through
 * with_policy to the files it finds; the 404 and 405 answers go out without it. serve checks the
 * method, rebuilds the path segment by segment, tries that file, then falls back to index.html
 * when the last segment has no dot. Files are read whole into memory on each call.
 */
#include "http/static_files.h"

#include <fstream>
#include <map>
#include <sstream>

namespace ternova::service::http {

std::string content_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes{
      {".html", "text/html; charset=utf-8"},     {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},             {".webmanifest", "application/manifest+json"},
      {".map", "application/json"},              {".svg", "image/svg+xml"},
      {".png", "image/png"},                     {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                   {".gif", "image/gif"},
      {".webp", "image/webp"},                   {".ico", "image/x-icon"},
      {".woff", "font/woff"},                    {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                      {".eot", "application/vnd.ms-fontobject"},
      {".txt", "text/plain; charset=utf-8"},     {".xml", "application/xml"},
      {".wasm", "application/wasm"}};
  // The extension is matched as written, so photo.PNG finds no entry and goes out as
  // application/octet-stream.
  auto it = kTypes.find(file.extension().string());
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::optional<Response> file_response(const std::filesystem::path& file, std::string cache_control) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // For an empty file this sets the stream's failbit, but content.str() still gives the empty body
  // that is wanted.
  content << in.rdbuf();
  Response response;
  response.content_type = content_type_for(file);
  response.body = content.str();
  response.headers.emplace_back("Cache-Control", std::move(cache_control));
  return response;
}

PortalSite::PortalSite(std::filesystem::path root, const std::string& service_url) : root_(std::move(root)) {
  auto live_url = (service_url.rfind("https:", 0) == 0 ? "wss:" : "ws:") + service_url.substr(service_url.find(':') + 1);
  // The runtime configuration is an inline JSON block, which is data and needs no script
  // allowance; styles are inline in places (Vue bindings, the sign-in chooser), scripts never.
  security_policy_ = "default-src 'self'; script-src 'self' " + service_url +
                     "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: " + service_url +
                     "; font-src 'self' data:; connect-src 'self' " + service_url + " " + live_url +
                     "; worker-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self' " + service_url +
                     "; frame-ancestors 'none'";
}

Response PortalSite::with_policy(Response response) const {
  response.headers.emplace_back("Content-Security-Policy", security_policy_);
  return response;
}

Response PortalSite::serve(const Request& request) const {
  if (request.method() != beast_http::verb::get && request.method() != beast_http::verb::head) {
    return Response::error(405, "Phương thức không được hỗ trợ.");
  }
  // Only plain names: no empty, "." or ".." segments and no backslashes can leave the root.
  std::filesystem::path relative;
  bool clean = request.path.find('\\') == std::string::npos && request.path.find('\0') == std::string::npos;
  std::string_view rest(request.path);
  // Each pass drops the leading slash and cuts one segment: /assets/app.js gives "assets" with
  // "/app.js" left, then "app.js" with nothing left. Doubled or trailing slashes give empty
  // segments, which are skipped.
  while (clean && !rest.empty()) {
    rest.remove_prefix(1);
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (segment.empty()) continue;
    if (segment == "." || segment == "..") clean = false;
    relative /= std::string(segment);
  }
  if (!clean) return Response::error(404, "Không tìm thấy.");

  std::error_code ec;
  auto file = root_ / relative;
  // relative is empty for "/", which goes on to index.html. With ec a file system error counts as
  // "no such file" instead of throwing.
  if (!relative.empty() && std::filesystem::is_regular_file(file, ec)) {
    // Vite names files under assets/ by their content, so they never change.
    bool hashed = relative.begin() != relative.end() && *relative.begin() == "assets";
    if (auto response = file_response(file, hashed ? "public, max-age=31536000, immutable" : "no-cache")) {
      return with_policy(std::move(*response));
    }
  }
  // /customers/12 has no dot in its last segment and gets index.html, while a missing
  // /assets/old.js gets a 404 rather than HTML in place of a script.
  bool names_a_file = relative.filename().string().find('.') != std::string::npos;
  if (!names_a_file) {
    if (auto index = file_response(root_ / "index.html", "no-cache")) return with_policy(std::move(*index));
  }
  return Response::error(404, "Không tìm thấy.");
}

}  // namespace ternova::service::http
