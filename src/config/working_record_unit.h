#pragma once
// Builds the record-unit entry of a record whose whole-file operations are its
// unit's own set-defaults, load and save, applied to its working instance.

#include "config/record_unit.h"
#include "config/working_config.h"

template <class T>
using SiteLoad = void (*)(T&, bool&, const qcall_config_file::tConfigFileContext&);
template <class T>
using SiteSave = qcall_config_file::WriteResult (*)(T&, bool&, const qcall_config_file::tConfigFileContext&,
                                                    const std::string&, bool);

template <class T, config::WorkingRecord<T> config::WorkingConfig::*Member, void (*SetDefaults)(T&),
          SiteLoad<T> Load, SiteSave<T> Save>
RecordUnit working_record_unit(const char* name, const SectionId& section)
{
    return RecordUnit{
        name, &section, [] { SetDefaults((config::working_config().*Member).rec); },
        [](const qcall_config_file::tConfigFileContext& ctx) {
            auto& w = config::working_config().*Member;
            Load(w.rec, w.modified, ctx);
        },
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().*Member;
            return Save(w.rec, w.modified, ctx, file, update);
        },
        true};
}
