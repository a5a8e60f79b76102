// Reviews written through the owner's-app stand-in and read by the clinic: one per completed
// appointment, ratings 1 to 5, each clinic seeing only its own.
#include <gtest/gtest.h>

#include "seed/demo.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

const std::string kClinic1 = seed::kFirstClinicId;

class Reviews : public ::testing::Test {
 protected:
  void SetUp() override { owner_ = s_.sign_in("owner@demo.test")["accessToken"].get<std::string>(); }

  // Returns a value, so the status check has to be an EXPECT: on a failure the test goes on with
  // whatever the body holds.
  Json list(const std::string& clinic = kClinic1) {
    auto answer = s_.get("/api/v1/provider/reviews", bearer(owner_, clinic));
    EXPECT_EQ(answer.status, 200u) << answer.body;
    return answer.json();
  }
  // The first appointment of the demo clinic in `status` that nobody has reviewed yet.
  Json unreviewed(const std::string& status) {
    // The reviewed ids are collected first and then subtracted from the appointments, since the
    // demo data already holds reviews and a second one for the same visit would be refused.
    std::set<std::string> reviewed;
    for (const auto& r : list()) {
      if (r["appointmentId"].is_string()) reviewed.insert(r["appointmentId"].get<std::string>());
    }
    // Just one page is read, so the search covers at most 100 appointments of the status.
    auto page = s_.get("/api/v1/appointments?size=100&status=" + status, bearer(owner_, kClinic1)).json();
    for (const auto& a : page["items"]) {
      if (!reviewed.contains(a["id"].get<std::string>())) return a;
    }
    // The failure is recorded without stopping the caller, which receives null in place of an
    // appointment.
    ADD_FAILURE() << "no unreviewed " << status << " appointment in the demo clinic";
    return nullptr;
  }
  // Sent without a token: the review comes from the pet owner's side, not from a clinic member.
  HttpResult post(const Json& body) { return s_.post_json("/dev/owner/reviews", body); }

  TestService s_;
  std::string owner_;
};

TEST_F(Reviews, ACompletedAppointmentIsRatedOnceAndListedNewestFirst) {
  auto appointment = unreviewed("COMPLETED");
  auto id = appointment["id"].get<std::string>();
  auto created = post({{"appointmentId", id}, {"rating", 4}, {"comment", "Bác sĩ tận tình"}});
  ASSERT_EQ(created.status, 201u) << created.body;

  auto reviews = list();
  ASSERT_FALSE(reviews.empty());
  const auto& newest = reviews[0];
  EXPECT_EQ(newest["appointmentId"], id);
  EXPECT_EQ(newest["rating"], 4);
  EXPECT_EQ(newest["comment"], "Bác sĩ tận tình");
  EXPECT_EQ(newest["authorName"], appointment["customer"]["fullName"]);
  EXPECT_EQ(newest["petName"], appointment["pet"]["name"]);
  // The visit time is the confirmed one if there is one, otherwise the requested one.
  EXPECT_EQ(newest["appointmentAt"], appointment["confirmedAt"].is_string() ? appointment["confirmedAt"]
                                                                              : appointment["requestedAt"]);
  EXPECT_TRUE(newest["createdAt"].is_string());

  auto again = post({{"appointmentId", id}, {"rating", 5}});
  EXPECT_EQ(again.status, 409u) << again.body;
  // A refused second rating must neither add a review nor replace the first, so the count is
  // compared with the one before it.
  EXPECT_EQ(list().size(), reviews.size());
  EXPECT_EQ(list(seed::kSecondClinicId).size(), 0u) << "another clinic's reviews stay there";
}

TEST_F(Reviews, RefusesWhatTheAppShouldNeverSend) {
  auto completed = unreviewed("COMPLETED")["id"].get<std::string>();
  auto pending = unreviewed("PENDING")["id"].get<std::string>();
  struct Case {
    Json body;
    unsigned status;
  };
  // A fraction or a numeric string is refused, not rounded or converted, and 2001 characters is
  // one past what a comment may hold. An unknown appointment gives 404, while one that exists but
  // is not completed gives 409.
  for (const auto& c : std::vector<Case>{
           {{{"appointmentId", completed}, {"rating", 0}}, 400},
           {{{"appointmentId", completed}, {"rating", 6}}, 400},
           {{{"appointmentId", completed}, {"rating", 4.5}}, 400},
           {{{"appointmentId", completed}, {"rating", "5"}}, 400},
           {{{"appointmentId", completed}}, 400},
           {{{"appointmentId", completed}, {"rating", 5}, {"comment", std::string(2001, 'a')}}, 400},
           {{{"rating", 5}}, 400},
           {{{"appointmentId", "no-such-appointment"}, {"rating", 5}}, 404},
           {{{"appointmentId", pending}, {"rating", 5}}, 409},
       }) {
    EXPECT_EQ(post(c.body).status, c.status) << c.body.dump();
  }
  // An appointment accepts one review, so a 201 here proves that no refused attempt used it up. It
  // also covers 1, the lowest rating allowed.
  EXPECT_EQ(post({{"appointmentId", completed}, {"rating", 1}}).status, 201u) << "none of the refusals wrote it";
}

TEST_F(Reviews, TheDemoClinicOpensWithReviewsOfItsCompletedVisits) {
  auto reviews = list();
  // Without this check an empty list would skip the loop and the test would pass without examining
  // a review.
  ASSERT_FALSE(reviews.empty());
  for (const auto& r : reviews) {
    EXPECT_GE(r["rating"].get<int>(), 1);
    EXPECT_LE(r["rating"].get<int>(), 5);
    EXPECT_TRUE(r["appointmentId"].is_string());
  }
  EXPECT_EQ(s_.get("/api/v1/provider/reviews").status, 401u);
}

}  // namespace
}  // namespace ternova::service::testing
