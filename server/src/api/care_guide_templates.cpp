/*
 * Composes Vietnamese care guides from fixed passages and picks the day's choice out of an
 * operator's plan. The category selects one template, while species and age stage select the tips,
 * the age note and the phrase put in place of {pet}; the result is a title, a summary, a markdown
 * body and a reading time. The plan reader checks codes and fills in defaults, so its result can
 * go straight to the composer. The composer itself does not refuse unknown codes but falls back to
 * general wording.
 */
#include "api/care_guide_templates.h"

#include <algorithm>
#include <stdexcept>

namespace ternova::service::api {

namespace {

// Every passage may name the pet with {pet} ("chó con", "mèo lớn tuổi", "chó mèo").
struct CategoryTemplate {
  // Compared with the choice's category, so it must be spelled as in kGuideCategories.
  std::string_view code;
  std::string_view title;
  std::string_view summary;
  std::string_view intro;
  std::array<std::string_view, 3> shared_tips;
  // A guide for both species uses only the first dog tip and the first cat tip, so the first of
  // each has to make sense alone.
  std::array<std::string_view, 3> dog_tips;
  std::array<std::string_view, 3> cat_tips;
  // Indexed by age_index, so the order must follow kGuideAgeStages; a new stage there needs a new
  // note here.
  std::array<std::string_view, 4> age_notes;  // ALL, YOUNG, ADULT, SENIOR
  // Copied into the draft as written, without the {pet} replacement.
  std::array<std::string_view, 3> warning_signs;
};

// GENERAL has to stay first, because template_for returns the front entry for a category it
// doesn't find.
constexpr std::array<CategoryTemplate, 5> kTemplates{{
    {"GENERAL",
     "Cẩm nang chăm sóc {pet}",
     "Những việc cơ bản mỗi ngày để {pet} ăn ngon, ngủ yên và luôn khoẻ mạnh.",
     "Chăm sóc tốt bắt đầu từ những việc nhỏ lặp lại mỗi ngày: ăn uống đúng cách, vận động, vệ sinh và "
     "theo dõi sức khoẻ. Dưới đây là những điều quan trọng nhất khi nuôi {pet}.",
     {"Cho ăn đúng giờ và luôn có nước sạch.", "Giữ chỗ ngủ sạch sẽ, khô ráo và thoáng mát.",
      "Tiêm phòng, tẩy giun đúng lịch và khám sức khoẻ định kỳ."},
     {"Dắt chó đi dạo ít nhất hai lần mỗi ngày.", "Đeo vòng cổ có thông tin liên lạc khi ra ngoài.",
      "Cất gọn thuốc, hoá chất và đồ vật nhỏ mà chó có thể nuốt phải."},
     {"Giữ mèo trong nhà hoặc lắp lưới ban công để tránh ngã và đi lạc.",
      "Cho mèo đồ chơi và trụ cào để vận động mỗi ngày.", "Cất gọn hoa ly và các loại cây độc với mèo."},
     {"Mỗi giai đoạn tuổi có nhu cầu riêng; hãy trao đổi với bác sĩ thú y để điều chỉnh cách chăm sóc cho phù hợp.",
      "Những tháng đầu đời cần nhiều bữa nhỏ, giấc ngủ đủ và lịch tiêm phòng cơ bản; đây cũng là lúc dạy "
      "những thói quen tốt.",
      "Ở tuổi trưởng thành, hãy giữ cân nặng hợp lý, vận động đều đặn và khám sức khoẻ mỗi năm một lần.",
      "Thú lớn tuổi cần chỗ nằm êm và ấm, thức ăn dễ tiêu và khám sức khoẻ mỗi 6 tháng."},
     {"Bỏ ăn, li bì hoặc sốt.", "Nôn hoặc tiêu chảy kéo dài hơn một ngày.",
      "Khó thở, đi lại khó khăn hoặc đau khi chạm vào."}},
    {"NUTRITION",
     "Dinh dưỡng hợp lý cho {pet}",
     "Những nguyên tắc ăn uống giúp {pet} khoẻ mạnh, giữ cân nặng ổn định và ít bệnh vặt.",
     "Chế độ ăn là nền tảng của sức khoẻ. Một khẩu phần cân đối giúp {pet} có bộ lông đẹp, hệ tiêu hoá "
     "ổn định và đủ năng lượng cho cả ngày.",
     {"Cho ăn đúng giờ, chia thành các bữa cố định thay vì để sẵn thức ăn cả ngày.",
      "Luôn có nước sạch và thay nước ít nhất hai lần mỗi ngày.",
      "Đổi loại thức ăn từ từ trong 7–10 ngày, trộn dần thức ăn mới với thức ăn cũ."},
     {"Không cho chó ăn sô-cô-la, nho, hành, tỏi và xương gà đã nấu chín.",
      "Điều chỉnh khẩu phần theo mức vận động: chó ít đi dạo cần ít năng lượng hơn.",
      "Đồ ăn vặt không nên vượt quá một phần mười năng lượng mỗi ngày."},
     {"Mèo là loài ăn thịt: chọn thức ăn giàu đạm động vật và có taurine.",
      "Cho thêm pate hoặc thức ăn ướt để mèo uống đủ nước, bảo vệ thận và đường tiết niệu.",
      "Không cho mèo uống sữa bò, không cho ăn hành, tỏi và cá sống thường xuyên."},
     {"Nhu cầu dinh dưỡng thay đổi theo từng giai đoạn; hãy chọn thức ăn ghi rõ độ tuổi phù hợp trên bao bì.",
      "Con non cần nhiều đạm và năng lượng để lớn: chia 3–4 bữa nhỏ mỗi ngày và dùng thức ăn dành riêng "
      "cho giai đoạn tăng trưởng.",
      "Ở tuổi trưởng thành, mục tiêu là giữ cân nặng ổn định: cân định kỳ mỗi tháng và giảm khẩu phần khi "
      "thấy tăng cân.",
      "Thú lớn tuổi cần thức ăn dễ tiêu, ít năng lượng hơn nhưng đủ đạm chất lượng; nếu ăn kém hay sụt cân, "
      "hãy đưa đi khám sớm."},
     {"Bỏ ăn quá một ngày, nhất là ở mèo.", "Nôn hoặc tiêu chảy kéo dài hơn một ngày.",
      "Sụt cân hoặc tăng cân nhanh không rõ lý do."}},
    {"HEALTH",
     "Giữ {pet} khoẻ mạnh mỗi ngày",
     "Tiêm phòng, tẩy giun và khám định kỳ: những việc đơn giản giúp {pet} tránh được nhiều bệnh nguy hiểm.",
     "Phòng bệnh luôn nhẹ nhàng và ít tốn kém hơn chữa bệnh. Chỉ cần theo dõi đều đặn, bạn sẽ sớm nhận ra "
     "những thay đổi bất thường ở {pet}.",
     {"Tiêm phòng đầy đủ và đúng lịch theo hướng dẫn của bác sĩ thú y.", "Tẩy giun và phòng ve, bọ chét định kỳ.",
      "Khám sức khoẻ tổng quát ít nhất mỗi năm một lần."},
     {"Tiêm phòng dại hằng năm để bảo vệ cả chó và gia đình bạn.",
      "Phòng giun tim hằng tháng, nhất là ở nơi có nhiều muỗi.",
      "Kiểm tra bàn chân và kẽ ngón sau mỗi lần đi dạo."},
     {"Mèo giỏi che giấu bệnh: để ý những thay đổi nhỏ trong thói quen ăn uống và đi vệ sinh.",
      "Tiêm vắc-xin phòng giảm bạch cầu và các bệnh đường hô hấp ở mèo.",
      "Cân nhắc triệt sản để giảm nguy cơ bệnh sinh sản và thói quen đánh dấu lãnh thổ."},
     {"Lịch tiêm phòng và khám định kỳ khác nhau theo độ tuổi; hãy hỏi bác sĩ để có lịch phù hợp.",
      "Con non cần các mũi tiêm cơ bản từ 6–8 tuần tuổi, nhắc lại mỗi 3–4 tuần cho đến khi đủ liều; hạn chế "
      "tiếp xúc với thú lạ trước khi tiêm đủ.",
      "Ở tuổi trưởng thành, hãy tiêm nhắc hằng năm và khám tổng quát định kỳ, kể cả khi trông hoàn toàn khoẻ.",
      "Thú lớn tuổi nên khám mỗi 6 tháng, kèm xét nghiệm máu để phát hiện sớm bệnh thận, gan và tim."},
     {"Li bì, bỏ ăn, sốt hoặc thở gấp.", "Nôn hoặc tiêu chảy có máu.",
      "Đi tiểu khó, tiểu ra máu hoặc không đi tiểu được."}},
    {"BEHAVIOR",
     "Hiểu hành vi của {pet}",
     "Đọc đúng tín hiệu cơ thể và tạo thói quen tốt giúp {pet} vui vẻ, gắn bó và dễ sống chung hơn.",
     "Phần lớn những hành vi gây phiền đều có lý do: buồn chán, lo lắng hoặc chưa được hướng dẫn. Hiểu nhu "
     "cầu của {pet} là bước đầu tiên để thay đổi.",
     {"Khen thưởng ngay khi thú cưng làm đúng; tránh la mắng hay đánh phạt.",
      "Giữ lịch sinh hoạt ổn định: ăn, chơi và ngủ vào giờ cố định.",
      "Dành ít nhất 15–20 phút mỗi ngày để chơi cùng thú cưng."},
     {"Cho chó đi dạo đủ để xả năng lượng; chó thiếu vận động thường sủa nhiều và cắn phá.",
      "Dạy các lệnh cơ bản như ngồi, nằm, chờ bằng những buổi tập ngắn khoảng 5 phút.",
      "Cho chó làm quen dần với người lạ, tiếng ồn và những chú chó khác."},
     {"Đặt trụ cào móng gần chỗ mèo hay ngủ để bảo vệ đồ đạc.",
      "Giữ khay cát sạch và đặt ở nơi yên tĩnh; mèo đi vệ sinh bậy thường do khay bẩn hoặc căng thẳng.",
      "Cho mèo chỗ trốn và chỗ trèo cao để mèo thấy an toàn."},
     {"Thói quen có thể hình thành ở bất kỳ tuổi nào; kiên nhẫn và nhất quán quan trọng hơn tuổi tác.",
      "Từ 3 đến 14 tuần tuổi là thời điểm vàng để làm quen với con người và môi trường; hãy cho con non trải "
      "nghiệm nhẹ nhàng và tích cực.",
      "Thú trưởng thành vẫn học được thói quen mới; hãy chia bài tập thành từng bước nhỏ và thưởng đều đặn.",
      "Thú lớn tuổi có thể đổi tính nết vì đau khớp, kém mắt hoặc lãng tai; hãy kiên nhẫn và đưa đi khám nếu "
      "thấy thay đổi đột ngột."},
     {"Bỗng trở nên hung dữ hoặc sợ hãi.", "Liếm hoặc cắn liên tục một chỗ trên cơ thể.",
      "Đi vệ sinh sai chỗ dù trước đây đã quen."}},
    {"GROOMING",
     "Vệ sinh và chăm sóc lông cho {pet}",
     "Chải lông, tắm, cắt móng và vệ sinh tai, răng đúng cách giúp {pet} sạch sẽ và ít bệnh da.",
     "Vệ sinh đều đặn không chỉ giúp {pet} thơm tho mà còn là dịp để bạn kiểm tra da, lông, tai và răng, "
     "phát hiện sớm những dấu hiệu bất thường.",
     {"Chải lông vài lần mỗi tuần để loại bỏ lông rụng và tránh lông vón cục.",
      "Cắt móng khi móng chạm đất hoặc cong dài; tránh cắt vào phần hồng có mạch máu.",
      "Làm sạch răng bằng bàn chải và kem đánh răng dành riêng cho thú cưng."},
     {"Tắm cho chó mỗi 2–4 tuần bằng sữa tắm dành cho chó; tắm quá nhiều làm khô da.",
      "Lau khô tai sau khi tắm hoặc bơi để phòng viêm tai.",
      "Giống chó lông dài nên được cắt tỉa định kỳ, nhất là vào mùa nóng."},
     {"Mèo tự liếm lông nên hiếm khi cần tắm; chỉ tắm khi thật bẩn.",
      "Chải lông thường xuyên giúp giảm búi lông trong dạ dày, nhất là với mèo lông dài.",
      "Dọn khay cát hằng ngày và thay toàn bộ cát mỗi tuần."},
     {"Hãy bắt đầu từ từ và thưởng sau mỗi lần chải lông hay cắt móng để thú cưng xem đó là việc dễ chịu.",
      "Tập cho con non quen với việc chạm vào chân, tai và miệng từ sớm; chỉ tắm khi đã đủ tuổi và tiêm "
      "phòng theo hướng dẫn của bác sĩ.",
      "Giữ lịch vệ sinh đều đặn và kiểm tra da, lông mỗi lần chải để phát hiện ve, nấm hay vết thương.",
      "Thú lớn tuổi khó tự vệ sinh hơn: chải lông nhẹ nhàng, giữ ấm sau khi tắm và cắt móng thường xuyên hơn."},
     {"Rụng lông thành mảng, da đỏ hoặc có vảy.", "Gãi hoặc lắc đầu liên tục, tai có mùi hôi.",
      "Hơi thở hôi, lợi sưng đỏ hoặc chảy máu."}},
}};

// The reference points into the constant table, so it stays valid after the call.
const CategoryTemplate& template_for(std::string_view category) {
  for (const auto& t : kTemplates) {
    if (t.code == category) return t;
  }
  return kTemplates.front();
}

std::size_t age_index(std::string_view age_stage) {
  auto it = std::find(kGuideAgeStages.begin(), kGuideAgeStages.end(), age_stage);
  // An unknown stage gives 0, the note for all ages, which keeps the index inside age_notes.
  // "SENIOR" gives 3, the last of the four.
  return it == kGuideAgeStages.end() ? 0 : static_cast<std::size_t>(it - kGuideAgeStages.begin());
}

// Vietnamese puts the age word after the noun, so the stage is appended: DOG with YOUNG gives "chó
// con", CAT with SENIOR gives "mèo lớn tuổi", and ALL with ALL gives just "chó mèo".
std::string pet_phrase(const GuideChoice& choice) {
  std::string pet = choice.species == "DOG" ? "chó" : choice.species == "CAT" ? "mèo" : "chó mèo";
  if (choice.age_stage == "YOUNG") return pet + " con";
  if (choice.age_stage == "ADULT") return pet + " trưởng thành";
  if (choice.age_stage == "SENIOR") return pet + " lớn tuổi";
  return pet;
}

std::string with_pet(std::string_view text, const std::string& pet) {
  std::string out(text);
  constexpr std::string_view kPet = "{pet}";
  // The search resumes after the inserted phrase, so replaced text is not scanned again and the
  // loop ends whatever the phrase contains.
  for (auto at = out.find(kPet); at != std::string::npos; at = out.find(kPet, at + pet.size())) {
    out.replace(at, kPet.size(), pet);
  }
  return out;
}

// The topic sits inside bold text of the draft; its own marks (stars, brackets, a tag) are
// escaped so it stays the plain words the staff member typed.
std::string markdown_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The backslash is in the list too, since a typed one would otherwise escape the character
    // after it. These marks are single ASCII bytes that never occur inside a multi-byte UTF-8
    // letter, so accented text passes through unchanged: "mèo*" becomes "mèo\*".
    if (c == '\\' || c == '*' || c == '_' || c == '`' || c == '#' || c == '[' || c == ']' || c == '<' ||
        c == '>' || c == '|' || c == '~') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string capitalised(std::string text) {
  // Only ASCII letters change: "tắm cho mèo" becomes "Tắm cho mèo", but a text starting with "đ"
  // stays as it is, since its first byte is outside a to z.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string text_field(const nlohmann::json& entry, const char* key, std::string fallback) {
  auto it = entry.find(key);
  // Null counts as absent and gives the fallback; another type than string throws, with the key
  // named in the message.
  if (it == entry.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

template <std::size_t N>
std::string code_field(const nlohmann::json& entry, const char* key, const std::array<std::string_view, N>& known) {
  // The list's first code is the default. An empty string is not treated as absent: it is looked
  // up like other values and refused.
  auto value = text_field(entry, key, std::string(known.front()));
  if (std::find(known.begin(), known.end(), value) == known.end()) {
    throw std::invalid_argument(std::string("unknown ") + key + " \"" + value + "\"");
  }
  return value;
}

}  // namespace

std::int64_t reading_minutes(std::string_view markdown) {
  std::int64_t words = 0;
  bool in_word = false;
  for (char c : markdown) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    // A word is counted at the step from blank to non-blank, so a run of blanks adds nothing.
    // Markdown marks standing alone, such as "-" or "##", count as words.
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  // Adding 199 rounds the division up: 200 words give 1 minute and 201 give 2. The clamp lifts an
  // empty text from 0 to 1 and holds anything beyond 6000 words at 30.
  return std::clamp<std::int64_t>((words + 199) / 200, 1, 30);
}

// Builds the body in reading order: intro, topic if there is one, tips, age note, warning signs,
// closing note. For DOG, YOUNG and NUTRITION without a topic, the title is "Dinh dưỡng hợp lý cho
// chó con" and the list holds six tips.
ComposedGuide compose_care_guide(const GuideChoice& choice) {
  const auto& t = template_for(choice.category);
  auto pet = pet_phrase(choice);
  ComposedGuide guide;
  // A topic replaces the template's title. It goes in unescaped, because backslashes are only
  // wanted in the markdown body.
  guide.title = choice.topic.empty() ? capitalised(with_pet(t.title, pet)) : capitalised(choice.topic);
  guide.summary = capitalised(with_pet(t.summary, pet));

  std::string md = capitalised(with_pet(t.intro, pet)) + "\n\n";
  if (!choice.topic.empty()) md += "Bài viết này tập trung vào: **" + markdown_line(choice.topic) + "**.\n\n";
  md += "## Điều nên làm\n\n";
  for (auto tip : t.shared_tips) md += "- " + with_pet(tip, pet) + "\n";
  // A single species gets the three shared tips and three of its own. Otherwise one tip for each
  // species follows the shared ones, five in all, labelled so the reader can tell them apart.
  if (choice.species == "DOG") {
    for (auto tip : t.dog_tips) md += "- " + with_pet(tip, pet) + "\n";
  } else if (choice.species == "CAT") {
    for (auto tip : t.cat_tips) md += "- " + with_pet(tip, pet) + "\n";
  } else {
    md += "- Với chó: " + std::string(t.dog_tips[0]) + "\n";
    md += "- Với mèo: " + std::string(t.cat_tips[0]) + "\n";
  }
  // The stage ALL gets a neutral heading, while the others name the pet, as in "Lưu ý cho mèo lớn
  // tuổi".
  md += choice.age_stage == "ALL" ? "\n## Theo từng độ tuổi\n\n" : "\n## Lưu ý cho " + pet + "\n\n";
  md += with_pet(t.age_notes[age_index(choice.age_stage)], pet) + "\n\n";
  md += "## Khi nào cần đưa đến phòng khám\n\n";
  for (auto sign : t.warning_signs) md += "- " + std::string(sign) + "\n";
  md += "\n*Bài viết mang tính tham khảo. Khi thấy dấu hiệu bất thường, hãy liên hệ phòng khám để được bác sĩ "
        "thú y tư vấn.*\n";
  guide.content = std::move(md);
  // Counted from guide.content because md has just been moved from; headings and the closing note
  // are included.
  guide.read_minutes = reading_minutes(guide.content);
  return guide;
}

std::optional<GuideChoice> planned_choice(const nlohmann::json& plan, std::string_view date, int weekday) {
  // Index 0 is Monday while `weekday` starts at 1, hence the subtraction below: 4 reads "thu".
  static constexpr std::array<const char*, 7> kWeekdays{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  if (!plan.is_object()) throw std::invalid_argument("the plan must be a JSON object");
  const nlohmann::json* entry = nullptr;
  // A section that is missing or is not an object is passed over, so a plan may hold just one of
  // the two.
  if (auto dates = plan.find("dates"); dates != plan.end() && dates->is_object()) {
    // A date key counts as an entry even when its value is null. It then hides the weekday's entry
    // and is refused by the object check below.
    if (auto it = dates->find(std::string(date)); it != dates->end()) entry = &*it;
  }
  // A weekday outside 1 to 7 skips the lookup, which keeps the array index in range.
  if (!entry && weekday >= 1 && weekday <= 7) {
    if (auto days = plan.find("weekdays"); days != plan.end() && days->is_object()) {
      if (auto it = days->find(kWeekdays[static_cast<std::size_t>(weekday - 1)]); it != days->end()) entry = &*it;
    }
  }
  if (!entry) return std::nullopt;
  if (!entry->is_object()) throw std::invalid_argument("each day of the plan must be a JSON object");
  GuideChoice choice;
  // Fields left out take their defaults, so an empty object {} plans a GENERAL guide for all
  // species and ages. An unknown code or a wrong type throws.
  choice.species = code_field(*entry, "species", kGuideSpecies);
  choice.age_stage = code_field(*entry, "ageStage", kGuideAgeStages);
  choice.category = code_field(*entry, "category", kGuideCategories);
  choice.topic = text_field(*entry, "topic", "");
  return choice;
}

}  // namespace ternova::service::api
