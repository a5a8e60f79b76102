/*
 * Lets a client start a reminder pass and read the latest result, with POST and GET on one path.
 * Both handlers only call the dispatcher, which must outlive them because they hold a plain
 * pointer to it.
 */
#include "dev/reminder_pass_routes.h"

namespace ternova::service::dev {

namespace {

const http::BodyRule kAnyone{http::BodyKind::none, 0, true};

}  // namespace

void register_reminder_pass_routes(http::Router& router, reminders::Dispatcher& dispatcher) {
  reminders::Dispatcher* d = &dispatcher;
  // Answers at once: the pass runs on the dispatcher's thread, never on a request's.
  router.add(boost::beast::http::verb::post, "/dev/reminders/pass", [d](http::Request&) {
    // 202 says the pass was accepted, not finished; its outcome is read through the GET route.
    return http::Response::json({{"pass", d->wake()}}, 202);
  }, kAnyone);

  router.add(boost::beast::http::verb::get, "/dev/reminders/pass", [d](http::Request&) {
    auto status = d->status();
    // This refers into the local status copy, so the count and figures come from one status()
    // call.
    const auto& last = status.last;
    return http::Response::json({{"completed", status.completed},
                                 {"last",
                                  {{"reminders", last.reminders},
                                   {"lines", last.lines},
                                   {"retried", last.retried},
                                   {"abandoned", last.abandoned},
                                   {"milliseconds", last.took.count()}}}});
  }, kAnyone);
}

}  // namespace ternova::service::dev
