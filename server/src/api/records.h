// What other API groups write of medical records: the pet's history (customers) lists records
// and their visits in the same shape as the records group itself.
#pragma once

#include "api/context.h"
#include "store/records.h"

namespace ternova::service::api {

// The members a record and each of its visits share: id, date, title and the five texts.
Json notes_json(const store::VisitNotes& notes);
// A visit without its lines and photos: its notes and the appointment it belongs to.
Json visit_notes_json(const store::VisitNotes& visit);

}  // namespace ternova::service::api
