// Group `provider/reviews`: what owners said about the clinic, the whole list at once for any
// member of the clinic. Reviews are written from the owners' app, never here.
#include "store/reviews.h"

#include "api/context.h"
#include "api/export.h"

namespace ternova::service::api {

void register_review_routes(http::Router& router, Context& context) {
  // Both handlers keep this pointer, so the context must outlive the router.
  Context* c = &context;
  router.add(Verb::get, "/api/v1/provider/reviews", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Starts as an array, so a clinic without reviews gets [] and not null.
    Json list = Json::array();
    for (const auto& review : store::ReviewRepository(c->db).list(scope.provider_id)) {
      // The avatar passes through c->url, unlike the other fields, which go out as the store holds
      // them or through optional_json.
      list.push_back({{"id", review.id},
                      {"rating", review.rating},
                      {"authorName", optional_json(review.author_name)},
                      {"authorAvatarUrl", c->url(review.author_avatar_url)},
                      {"petName", optional_json(review.pet_name)},
                      {"comment", optional_json(review.comment)},
                      {"appointmentId", optional_json(review.appointment_id)},
                      {"appointmentAt", optional_json(review.appointment_at)},
                      {"createdAt", review.created_at}});
    }
    return Response::json(list);
  });

  router.add(Verb::get, "/api/v1/provider/reviews/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto reviews = store::ReviewRepository(c->db).list(scope.provider_id);
    // Taken before the list is moved into the sheet below; afterwards the size of the moved-from
    // vector could not be relied on.
    const auto count = static_cast<std::int64_t>(reviews.size());
    // The cells below follow the order of these columns. The sheet leaves out the pet's name, the
    // avatar and the appointment's id, which the JSON route sends.
    ExportSheet sheet{"Đánh giá",
                      {{"Khách hàng"},
                       {"Đánh giá", CellKind::kNumber},
                       {"Nhận xét"},
                       {"Buổi khám", CellKind::kDateTime},
                       {"Ngày", CellKind::kDate}},
                      [reviews = std::move(reviews)](ExportRows& rows) {
                        // The row function owns the reviews by move, so they stay alive with the
                        // sheet, and the rows keep the store's order.
                        for (const auto& review : reviews) {
                          rows.add({text_cell(review.author_name), review.rating, text_cell(review.comment),
                                    text_cell(review.appointment_at), review.created_at});
                        }
                      }};
    return export_response(r, {"danh-gia", count, {std::move(sheet)}});
  });
}

}  // namespace ternova::service::api
