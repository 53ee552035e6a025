// Which field of a contact each vCard property fills: FN the name, N the
// first and last name, ORG the company, TITLE, TEL by its type (the phone,
// mobile, home phone or fax), the preferred EMAIL, ADR and URL, and NOTE.
// What has no field is counted in the mapping as left out.
#pragma once

#include "exchange/contact.h"
#include "exchange/mapping.h"
#include "exchange/problems.h"
#include "exchange/vcardreader.h"

namespace cmhost::exchange {

// Fills `contact` from `card`. False when the card is no contact (a group,
// or nothing cmhost keeps), which `problems` then notes.
bool contactFromCard(const VCard &card, Contact &contact, MappingReport &report, Problems &problems);

} // namespace cmhost::exchange
