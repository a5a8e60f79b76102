#include "api/context.h"

#include <iostream>

#include "http/multipart.h"
#include "store/files.h"
#include "store/staff.h"

namespace ternova::service::api {

namespace {

// Stops counting the room taken for an upload whose file could not be written.
void give_back_room(store::Database& db, const std::string& path) {
  try {
    store::UploadRepository(db).forget(path);
  } catch (const std::exception& error) {
    // The write's own failure is the one to answer with; this one only keeps the room taken.
    std::cerr << "ternova-service: the room taken for " << path << " stays counted: " << error.what() << '\n';
  }
}

}  // namespace

std::string Context::require_user(const Request& request) const {
  auto token = auth::bearer_token(request.header(boost::beast::http::field::authorization));
  if (!token) throw ApiError(401, "Bạn cần đăng nhập để tiếp tục.");
  auto user_id = access_tokens.verify(*token, jwt::unix_now());
  if (!user_id) throw ApiError(401, "Phiên đăng nhập đã hết hạn hoặc không hợp lệ.");
  return *user_id;
}

ClinicScope Context::require_clinic(const Request& request) const {
  auto user_id = require_user(request);
  std::string provider_id(request.header("X-Provider-Id"));
  if (provider_id.empty()) throw ApiError(403, "Vui lòng chọn phòng khám.");
  store::StaffRepository staff(db);
  auto role = staff.role_in(provider_id, user_id);
  if (!role) throw ApiError(403, "Bạn không có quyền truy cập phòng khám này.");
  return {std::move(user_id), std::move(provider_id), std::move(*role)};
}

Json Context::url(const std::optional<std::string>& stored) const {
  if (!stored || stored->empty()) return nullptr;
  if (stored->rfind("/files/", 0) == 0) return public_url + *stored;
  return *stored;
}

std::string Context::save_image_upload(const Request& request, std::string_view category,
                                       const std::string& user_id) const {
  auto file = http::find_form_file(request.header(boost::beast::http::field::content_type), request.body());
  if (!file) throw ApiError(400, "Vui lòng gửi tệp ảnh trong trường \"file\".");
  if (file->data.empty()) throw ApiError(400, "Tệp tải lên trống.");
  auto type = http::sniff_image(file->data);
  if (!type) throw ApiError(415, "Chỉ chấp nhận ảnh PNG, JPEG, GIF hoặc WebP.");
  store::UploadRepository uploads(db);
  auto size = static_cast<std::int64_t>(file->data.size());
  auto path = store::FileStore::new_path(category, type->extension);
  // The room is taken in the same transaction that finds it free, before the slow write, so
  // uploads arriving together cannot all fit into the same last megabytes.
  db.transaction([&] {
    if (uploads.bytes_of(user_id) + size > upload_quota_bytes) {
      throw ApiError(413, "Bạn đã dùng hết dung lượng lưu trữ " +
                              std::to_string(upload_quota_bytes / (1024 * 1024)) +
                              " MiB dành cho tệp tải lên. Hãy xoá bớt ảnh cũ rồi thử lại.");
    }
    uploads.record(path, user_id, size);
  });
  try {
    files.write(path, file->data);
  } catch (...) {
    give_back_room(db, path);
    throw;
  }
  return path;
}

void Context::discard_upload(const std::optional<std::string>& replaced) const {
  if (!replaced || replaced->rfind("/files/", 0) != 0) return;
  // A file that could not be removed is still kept, so it still counts.
  if (files.remove(*replaced)) store::UploadRepository(db).forget(*replaced);
}

}  // namespace ternova::service::api
