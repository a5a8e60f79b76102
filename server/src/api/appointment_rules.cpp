#include "api/appointment_rules.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <utility>

#include "store/customers.h"
#include "store/inventory.h"
#include "text.h"

namespace ternova::service::api {

namespace {

// The popups send the picked minute with seconds 0, and a save takes a moment to arrive; a
// time this little in the past is still "now".
constexpr std::int64_t kPastGraceSeconds = 5 * 60;

struct ActionRule {
  AppointmentAction action;
  const char* verb;  // as in "Không thể {verb} lịch hẹn …"
  std::array<const char*, 6> allowed_from;
};

constexpr std::array kActionRules{
    ActionRule{AppointmentAction::kConfirm, "xác nhận", {kPending}},
    ActionRule{AppointmentAction::kDecline, "từ chối", {kPending}},
    ActionRule{AppointmentAction::kCancel, "huỷ", {kPending, kConfirmed}},
    ActionRule{AppointmentAction::kComplete, "hoàn thành", {kConfirmed}},
    ActionRule{AppointmentAction::kNoShow, "đánh dấu khách không đến cho", {kConfirmed}},
    ActionRule{AppointmentAction::kEdit, "sửa", {kPending, kConfirmed, kCompleted, kDeclined, kNoShow}},
};

const char* status_phrase(std::string_view status) {
  if (status == kPending) return "đang chờ xác nhận";
  if (status == kConfirmed) return "đã xác nhận";
  if (status == kCompleted) return "đã hoàn thành";
  if (status == kCancelled) return "đã huỷ";
  if (status == kDeclined) return "đã bị từ chối";
  if (status == kNoShow) return "đã ghi nhận khách không đến";
  return "ở trạng thái này";
}

// Minutes since midnight of "HH:MM" or "HH:MM:SS" (only the first two fields count).
std::optional<int> minutes_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto colon = text->find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto end = text->find(':', colon + 1);
  int hours = 0, minutes = 0;
  auto h = std::from_chars(text->data(), text->data() + colon, hours);
  auto m = std::from_chars(text->data() + colon + 1, text->data() + (end == std::string::npos ? text->size() : end),
                           minutes);
  if (h.ec != std::errc() || m.ec != std::errc() || colon == 0) return std::nullopt;
  return hours * 60 + minutes;
}

std::string hh_mm(const std::optional<std::string>& text) { return text ? text->substr(0, 5) : std::string(); }

const char* weekday_label(int day_of_week) {
  static constexpr const char* kLabels[] = {"Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy", "Chủ Nhật"};
  return day_of_week >= 1 && day_of_week <= 7 ? kLabels[day_of_week - 1] : "";
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Phrases looked for in the owner's note, compared without tone marks as whole words, with the
// words shown back to staff.
struct Sign {
  const char* folded;
  const char* label;
};

// Signs that the pet may be getting worse fast.
constexpr std::array kUrgentSigns{
    Sign{"kho tho", "khó thở"},      Sign{"tho gap", "thở gấp"},     Sign{"co giat", "co giật"},
    Sign{"chay mau", "chảy máu"},    Sign{"ra mau", "ra máu"},       Sign{"ngo đoc", "ngộ độc"},
    Sign{"trung đoc", "trúng độc"},  Sign{"bat tinh", "bất tỉnh"},   Sign{"ngat", "ngất"},
    Sign{"tai nan", "tai nạn"},      Sign{"gay xuong", "gãy xương"}, Sign{"đe kho", "đẻ khó"},
    Sign{"khong tieu đuoc", "không tiểu được"},
};

// Signs worth watching closely.
constexpr std::array kWatchSigns{
    Sign{"non", "nôn"},          Sign{"oi mua", "ói mửa"},   Sign{"tieu chay", "tiêu chảy"},
    Sign{"bo an", "bỏ ăn"},      Sign{"an it", "ăn ít"},     Sign{"sot", "sốt"},
    Sign{"bi ho", "bị ho"},      Sign{"ho nhieu", "ho nhiều"}, Sign{"ngua", "ngứa"},
    Sign{"sung", "sưng"},        Sign{"lu đu", "lừ đừ"},     Sign{"met", "mệt"},
    Sign{"đau", "đau"},          Sign{"rung long", "rụng lông"}, Sign{"chay ghen", "chảy ghèn"},
};

std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : folded) {
    auto byte = static_cast<unsigned char>(ch);
    // Letters, digits and the bytes of non-ASCII letters (đ) build words; the rest separates.
    if (std::isalnum(byte) || byte >= 0x80) {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool contains_phrase(const std::vector<std::string>& words, std::string_view phrase) {
  auto wanted = words_of(phrase);
  if (wanted.empty() || wanted.size() > words.size()) return false;
  for (std::size_t i = 0; i + wanted.size() <= words.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < wanted.size() && match; ++k) match = words[i + k] == wanted[k];
    if (match) return true;
  }
  return false;
}

template <std::size_t N>
std::vector<std::string> found_signs(const std::vector<std::string>& words, const std::array<Sign, N>& signs) {
  std::vector<std::string> found;
  for (const auto& sign : signs) {
    if (contains_phrase(words, sign.folded)) found.emplace_back(sign.label);
  }
  return found;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

bool known_appointment_status(std::string_view status) {
  for (const char* known : {kPending, kConfirmed, kCompleted, kCancelled, kDeclined, kNoShow}) {
    if (status == known) return true;
  }
  return false;
}

std::string appointment_status_label(const std::string& status) {
  static const std::map<std::string, std::string, std::less<>> labels{
      {kPending, "Chờ xác nhận"}, {kConfirmed, "Đã xác nhận"}, {kCompleted, "Hoàn thành"},
      {kCancelled, "Đã huỷ"},     {kDeclined, "Bị từ chối"},   {kNoShow, "Không đến"}};
  auto it = labels.find(status);
  return it == labels.end() ? status : it->second;
}

std::optional<std::string> transition_refusal(std::string_view status, AppointmentAction action) {
  for (const auto& rule : kActionRules) {
    if (rule.action != action) continue;
    for (const char* from : rule.allowed_from) {
      if (from && status == from) return std::nullopt;
    }
    return std::string("Không thể ") + rule.verb + " lịch hẹn " + status_phrase(status) + ".";
  }
  return "Thao tác không hợp lệ.";
}

std::optional<std::string> booking_time_problem(std::int64_t at, std::int64_t now,
                                                const std::vector<store::WorkingDay>& schedule) {
  const std::int64_t local = at + kClinicUtcOffsetSeconds;
  const std::int64_t day = floor_div(local, 86400);
  if (at < now - kPastGraceSeconds) {
    if (day < floor_div(now + kClinicUtcOffsetSeconds, 86400)) return "Ngày hẹn không được là ngày trong quá khứ";
    return "Giờ hẹn đã qua, vui lòng chọn giờ khác";
  }
  // 1970-01-01 was a Thursday; Monday is 1 and Sunday 7.
  const int weekday = static_cast<int>(((day + 3) % 7 + 7) % 7) + 1;
  const int minute = static_cast<int>((local - day * 86400) / 60);
  const store::WorkingDay* entry = nullptr;
  for (const auto& d : schedule) {
    if (d.day_of_week == weekday) {
      entry = &d;
      break;
    }
  }
  if (!entry) return std::nullopt;
  if (entry->is_closed) {
    return std::string("Phòng khám đóng cửa vào ") + weekday_label(weekday) + ", vui lòng chọn ngày khác";
  }
  auto open = minutes_of(entry->open_time), close = minutes_of(entry->close_time);
  if (!open || !close) return std::nullopt;
  auto lunch_start = minutes_of(entry->lunch_start), lunch_end = minutes_of(entry->lunch_end);
  if (lunch_start && lunch_end && minute >= *lunch_start && minute < *lunch_end) {
    return "Phòng khám nghỉ trưa từ " + hh_mm(entry->lunch_start) + " đến " + hh_mm(entry->lunch_end) +
           ", vui lòng chọn giờ khác";
  }
  // The closing minute itself still takes a booking, as in the booking popups.
  if (minute < *open || minute > *close) {
    return "Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (" + hh_mm(entry->open_time) + " - " +
           hh_mm(entry->close_time) + ")";
  }
  return std::nullopt;
}

// The rule, kept simple and predictable so staff can tell why a request is flagged: the note is
// read without tone marks, word by word. Any urgent sign (breathing trouble, fits, bleeding,
// poisoning, fainting, an accident, a broken bone, a hard birth, no urine) makes it RED; else
// any sign to watch (vomiting, diarrhoea, not eating, fever, cough, itching, swelling, lethargy,
// pain, hair loss, eye discharge) makes it YELLOW; else it is GREEN. The summary names the signs
// found.
RiskAssessment assess_owner_note(const std::optional<std::string>& note) {
  auto words = words_of(note ? text::fold_search_text(*note) : std::string());
  if (auto urgent = found_signs(words, kUrgentSigns); !urgent.empty()) {
    return {"RED", "Chủ nuôi mô tả dấu hiệu nguy cơ cao: " + joined(urgent) +
                       ". Nên ưu tiên khám ngay khi bé tới và chuẩn bị sẵn cấp cứu."};
  }
  if (auto watch = found_signs(words, kWatchSigns); !watch.empty()) {
    return {"YELLOW", "Chủ nuôi mô tả triệu chứng cần theo dõi: " + joined(watch) +
                          ". Nên khám đúng hẹn và hỏi thêm về diễn tiến."};
  }
  if (words.empty()) {
    return {"GREEN", "Chủ nuôi không để lại ghi chú; chưa thấy dấu hiệu bất thường."};
  }
  return {"GREEN", "Ghi chú của chủ nuôi không nêu triệu chứng đáng lo ngại."};
}

std::string species_label(const std::string& species) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kLabels{{
      {"DOG", "Chó"}, {"CAT", "Mèo"}, {"BIRD", "Chim"}, {"RABBIT", "Thỏ"}, {"FISH", "Cá"}, {"OTHER", "Khác"},
  }};
  for (const auto& [code, label] : kLabels) {
    if (species == code) return std::string(label);
  }
  return species;
}

std::optional<std::int64_t> supply_charge(std::int64_t quantity_milli, std::int64_t unit_price) {
  constexpr std::int64_t kMilli = store::kMilliPerUnit;
  if (quantity_milli < 0 || unit_price < 0) return std::nullopt;
  // Whole units and the fraction apart, so that a large quantity at a large price cannot wrap.
  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  if (__builtin_mul_overflow(quantity_milli / kMilli, unit_price, &whole) ||
      __builtin_mul_overflow(quantity_milli % kMilli, unit_price, &fraction)) {
    return std::nullopt;
  }
  std::int64_t charge = 0;
  auto fraction_dong = fraction / kMilli + (fraction % kMilli >= kMilli / 2 ? 1 : 0);
  if (__builtin_add_overflow(whole, fraction_dong, &charge)) return std::nullopt;
  return charge;
}

}  // namespace ternova::service::api
