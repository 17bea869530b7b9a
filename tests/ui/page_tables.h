#pragma once
// The checks every bound table of a page must pass, run over every table a
// registry holds, so that each page is covered the day it registers:
//  - check_rows finds nothing;
//  - a fill then a store changes no byte (of the record as it is, and of a
//    record whose every field holds odd values, where only a written
//    fallback may rewrite its field);
//  - changing a row's widget changes only its own field's bytes;
//  - a value a row's widget cannot show survives an edit of another widget.
// The sections' own fill then read-back must change no record byte either.

#include "ui/bind/page_registry.h"

#include <string>

namespace uitest {

void expect_sound_table(const binding::BoundTable& table, const std::string& where);
// Every table of every section; `sections_too`: also each section's own fill
// then read-back over the working configuration.
void expect_sound_pages(const binding::PageRegistry& registry, bool sections_too = true);

} // namespace uitest
