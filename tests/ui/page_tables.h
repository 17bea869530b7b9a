#pragma once
// The checks every bound table of a page must pass, run over every table a
// registry holds, so that each page is covered the day it registers:
//  - check_rows finds nothing;
//  - a fill then a store changes no byte (of the record as it is, and of a
//    record whose every field holds odd values, where only a written
//    fallback or a field the read-back writes whole may change), and a second
//    fill then store changes nothing at all;
//  - changing a row's widget changes only its own field's bytes (and fields
//    written whole);
//  - a value a row's widget cannot show survives an edit of another widget,
//    unless its row is one the read-back writes whole, where it must not.
// The sections' own fill then read-back may change only fields written whole
// (and the record's changed flag with them), and a second round nothing.

#include "ui/bind/page_registry.h"

#include <string>

namespace uitest {

void expect_sound_table(const binding::BoundTable& table, const std::string& where);
// Every table of every section; `sections_too`: also each section's own fill
// then read-back over the working configuration.
void expect_sound_pages(const binding::PageRegistry& registry, bool sections_too = true);

} // namespace uitest
