// The care-guide writer of this service. It has no language model: it composes a Vietnamese
// draft from curated passages for each category, species and age stage, and it publishes the
// article of the day only from a plan an operator writes (see README, "Care guides").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ternova::service::api {

inline constexpr std::array<std::string_view, 3> kGuideSpecies{"ALL", "DOG", "CAT"};
inline constexpr std::array<std::string_view, 4> kGuideAgeStages{"ALL", "YOUNG", "ADULT", "SENIOR"};
inline constexpr std::array<std::string_view, 5> kGuideCategories{"GENERAL", "NUTRITION", "HEALTH", "BEHAVIOR",
                                                                  "GROOMING"};

// What a guide is to be about; the three codes are among the lists above.
struct GuideChoice {
  std::string species = "ALL";
  std::string age_stage = "ALL";
  std::string category = "GENERAL";
  std::string topic;  // one line, may be empty
};

struct ComposedGuide {
  std::string title;
  std::string summary;
  std::string content;  // markdown
  std::int64_t read_minutes = 1;
};

ComposedGuide compose_care_guide(const GuideChoice& choice);

// Reading time at about 200 words a minute, at least 1 and at most 30 minutes.
std::int64_t reading_minutes(std::string_view markdown);

// Today's entry of a daily plan: {"dates": {"2026-12-24": choice}, "weekdays": {"mon": choice}},
// each choice {"species", "ageStage", "category", "topic"}. A date entry wins over its weekday's.
// `date` is the clinic's calendar day ("2026-12-24") and `weekday` its ISO number (Monday 1).
// Nothing when the plan has no entry for the day; a malformed entry throws std::invalid_argument.
std::optional<GuideChoice> planned_choice(const nlohmann::json& plan, std::string_view date, int weekday);

}  // namespace ternova::service::api
