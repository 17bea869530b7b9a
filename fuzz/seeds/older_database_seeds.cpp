// The older databases of the import tests' fixtures, in the fuzz targets' forms.
#include "seeds.h"

#include "config/legacy_dvs_config.h"
#include "legacy_db_fixtures.h"

namespace seeds {

namespace {

Bytes cat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

Named older_config_database()
{
    // The target reads the file whole (choice 0, no header made for it); the
    // largest section of a 6.90 database is left out to stay within the input limit.
    legacydb::Sections recent = legacydb::generation_690_sections();
    recent.erase("SCTE-18");
    const legacydb::Sections older = legacydb::generation_635_sections();
    Bytes sections{1}; // the conversion alone: the three sections one after another
    for (const char* name : {"QLANMAIN", "DVS DEVS", "MESSGDVS"})
        sections = cat(sections, older.at(name));
    return {
        {"database_635", cat({0, 0}, legacydb::database_635())},
        {"database_690", cat({0, 0}, legacydb::database(recent, 6, 90))},
        {"sections_635", sections},
    };
}

Named older_site_database()
{
    std::vector<Bytes> rows{legacydb::Row(128).le16(0, 77).le16(2, 59911).text(96, "Base").b};
    for (uint16_t i = 1; i < 20; ++i)
        rows.push_back(legacydb::Row(128).le16(0, i).le16(2, uint16_t(59911 + i)).text(96, "Site " + std::to_string(i)).b);
    Bytes rows_only{1, 1}; // a header made by the target, version 1
    for (const Bytes& r : rows)
        rows_only = cat(rows_only, r);
    return {
        {"quorcall_sites", cat({0}, legacydb::site_database(rows))},
        {"quordeck_sites", cat({0}, legacydb::site_database(rows, legacydb::kDeckSites, 4))},
        {"rows", rows_only},
    };
}

} // namespace seeds
