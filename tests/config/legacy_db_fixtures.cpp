/*
 * Builds the older databases that the import tests read. It lays out fixed-size rows for counties,
 * telephone users and event defaults, then a main-board section set for a given minor version, and
 * two generation sets, 6.90 and 6.35, that add network, server, overlay and device sections. Every
 * field is placed at a hand-chosen offset with Row, and database() writes a section set into a
 * Database with the chosen header and version.
 */
#include "legacy_db_fixtures.h"

#include "config/eas_config.h"

namespace legacydb {

namespace {

Bytes counties()
{
    // There are 64 county rows of 98 bytes. Only the first three are filled, and the rest stay
    // zero.
    Row r(64 * 98);
    r.le32(0 * 98, kFirstCounty).le16(0 * 98 + 8, 0x1FF);
    r.le32(1 * 98, kLicenceCounty).le16(1 * 98 + 8, 0x0003).le16(1 * 98 + 56, 7).le16(1 * 98 + 96, 1);
    r.le32(2 * 98, kOutOfRangeCounty);
    return r.b;
}

Bytes telephone_users()
{
    Row r(24 * 72);
    // There are 24 user rows of 72 bytes. Each number is stored shifted left by three, so 1234 is
    // stored as 9872.
    r.le32(0, 1234u << 3).le32(4, 1).le32(8, kLicenceCounty).text(40, "Alice Smith");
    r.le32(72, 4321u << 3).le32(72 + 4, 2).le32(72 + 8, kFirstCounty).text(72 + 40, "Bob Jones");
    return r.b;
}

Bytes events()
{
    // There are 62 event rows of 98 bytes, one per EventDefaults entry in that order. Each row
    // gets its code text at the start and its priority at 57.
    Row r(62 * 98);
    for (size_t i = 0; i < 62; ++i) {
        r.text(i * 98, std::string(eas_config::EventDefaults[i].code));
        r.u8(i * 98 + 57, eas_config::EventDefaults[i].priority);
    }
    r.u8(3 * 98 + 48, 0x81); // RWT enabled, tune-to display
    return r.b;
}

} // namespace

Sections main_board_sections(uint16_t minor)
{
    Sections s;
    // MAININFO stores 6 and the given minor as its first two words, so one builder serves both
    // generations.
    s["MAININFO"] = Row(269).le16(0, 6).le16(2, minor).u8(4, 2).le16(6, 5).text(14, "Direct to COM5").b;
    s["SYSTEMRC"] = Row(57).u8(8, 1).le16(10, 1234).le16(24, 2).le16(26, 7).b;
    s["EAS CNFG"] = Row(33).u8(6, 3).text(8, "WXR").text(13, "KXYZ/FM").u8(28, 1).u8(29, 2).u8(30, 8).u8(31, 6).u8(32, 17).b;
    s["AUDIODAT"] = Row(18).u8(0, 1).u8(1, 2).u8(2, 40).u8(3, 50).b;
    s["EXPAUDIO"] = Row(16).u8(0, 2).u8(1, 1).u8(2, 3).b;
    s["CHARGENR"] = Row(5).u8(0, 1).u8(1, 1).u8(2, 2).u8(3, 3).u8(4, 0x25).b;
    s["Quor TEL"] = Row(10).u8(0, 1).u8(1, 1).u8(2, 60).u8(3, 10).u8(5, 3).u8(8, 1).b;
    s["EVENTSDB"] = events();
    s["COUNTIES"] = counties();
    s["TELUSERS"] = telephone_users();
    return s;
}

Sections generation_690_sections()
{
    Sections s = main_board_sections(90);
    // The 6.90 network section is 436 bytes, with the address and mask stored in dotted byte order
    // at 244 and 248.
    Row nic(436);
    nic.le32(8, kControlPort690);
    nic.ip(244, 10, 1, 2, 3).ip(248, 255, 255, 255, 0);
    nic.le32(400, 1).le32(408, kSntpPrimary690).le32(416, 7200);
    s["QLANMAIN"] = nic.b;

    // The file holds room for 16 server rows of 536 bytes, 64 SCTE-18 rows of 1572 and 8 overlay
    // rows of 564. Only the first row of each is filled.
    Row servers(16 * 536);
    servers.ip(4, 10, 1, 2, 10).le32(8, 4098).le32(20, 1).text(376, "EAC One");
    s["DVS-168"] = servers.b;

    Row scte(64 * 1572);
    scte.ip(4, 10, 1, 2, 20).le16(8, 5000).le16(10, 0x100).le16(12, 1316).text(1540, "Scte One");
    s["SCTE-18"] = scte.b;

    s["LUMN DSP"] = Row(268).le32(136, 0x2).b;
    s["LMN DEVS"] = Row(8 * 564).ip(4, 10, 1, 2, 30).le32(8, 6000).text(380, "Overlay One").b;
    return s;
}

Sections generation_635_sections()
{
    Sections s = main_board_sections(35);
    // In 6.35 the address and mask sit in DIGTLEAS rather than in QLANMAIN, and the control port
    // is a 16-bit field at 6.
    s["DIGTLEAS"] = Row(32).ip(0, 10, 9, 8, 7).ip(8, 255, 255, 255, 0).le16(6, uint16_t(kControlPort635)).u8(24, 64).u8(25, 16).b;

    Row qlan(252);
    qlan.le32(48, 1).le32(56, kSntpPrimary635).le32(64, 7200);
    // SNMP: enabled, permission and trap bits in one word, devices 1 and 32.
    qlan.le32(80, 1).le32(88, 0x7FFF).le32(92, 1u << 1).le32(96, 1u << 0);
    // IP switches: no port (the default), devices 2 and 33.
    qlan.le32(132, 0).le32(144, 1u << 2).le32(148, 1u << 1);
    s["QLANMAIN"] = qlan.b;

    // There are 64 device rows of 256 bytes. Only the listed rows get an address, so a row such as
    // 3 keeps address 0.
    Row devices(64 * 256);
    for (uint32_t k : {0u, 1u, 2u, 5u, 6u, 32u, 33u})
        devices.le32(k * 256, device_address(k));
    devices.le32(0 * 256 + 24, 0b011).le32(0 * 256 + 16, 0b01);  // counties 0 and 1, user 0
    devices.le32(1 * 256 + 24, 0b101);                            // the out-of-range county, then county 0
    devices.le32(2 * 256 + 28, 1u << 31);                         // county 63: none there
    devices.le32(32 * 256 + 16, 0b10);                            // user 1
    s["DVS DEVS"] = devices.b;

    Row rows(8 * 1024);
    // A recipient row puts its kind at 0, its port at 4, a 64-bit device mask split across 668 and
    // 672, an in-use byte of 1 at 992, and its name at 996.
    const auto recipient = [&](size_t n, uint32_t kind, uint32_t port, uint32_t mask_low, uint32_t mask_high,
                               const std::string& name) {
        const size_t at = n * 1024;
        rows.le32(at, kind).le32(at + 4, port).le32(at + 668, mask_low).le32(at + 672, mask_high).u8(at + 992, 1);
        rows.text(at + 996, name);
    };
    // EAC server with the EAS-duration option and FTP login; device 3 has no address.
    recipient(0, 0, 4098, 0b1001, 0, "Head End");
    rows.le32(20, 0x04).text(772, "ftpuser").text(804, "secret");
    // Middleware server.
    recipient(1, 5, 4099, 0b10, 0, "Middle");
    // SCTE-18 over DSG: devices 2 and 32, exceptions, vendor descriptor, a name longer than the row holds.
    recipient(2, 2, 5000, 0b100, 1u << 0, "");
    {
        const size_t at = 2 * 1024;
        rows.le16(at + 8, 0x100).le16(at + 10, 1316).le16(at + 12, 11).le16(at + 14, 12).le16(at + 16, 13)
            .le16(at + 18, 14);
        rows.le32(at + 20, 0x01 | 0x02 | 0x10 | 0x40);
        rows.le32(at + 32, 0).le16(at + 36, 100);                     // out of band
        rows.le32(at + 40, 1).le16(at + 44, 5).le16(at + 46, 2);      // in band
        rows.le32(at + 48, 2).le16(at + 52, 1).le16(at + 54, 1);      // neither: skipped
        rows.u8(at + 604, 'X').u8(at + 605, 'V').u8(at + 606, 'C').u8(at + 607, 0).u8(at + 608, 0xE1);
        rows.le16(at + 612, 0x200).le16(at + 614, 5001).le16(at + 616, 2).le16(at + 618, 7);
        rows.ip(at + 620, 239, 1, 1, 1).ip(at + 624, 10, 0, 0, 1);
        // The length byte claims 31 characters, but only 27 fit between 997 and the row's end at
        // 1024.
        rows.u8(at + 996, 31);
        for (size_t i = 0; i < 27; ++i)
            rows.u8(at + 997 + i, uint8_t('A' + i % 26));
    }
    recipient(3, 6, 4100, 1u << 5, 0, "Kind Six");     // no such kind: nothing
    recipient(4, 0, 0, 1u << 6, 0, "No Port");         // in use without a port: nothing
    recipient(5, 8, 4101, 1u << 6, 0, "Not In Use");
    // The recipient helper always marks a row in use, so this row is cleared afterwards.
    rows.u8(5 * 1024 + 992, 0);
    s["MESSGDVS"] = rows.b;
    return s;
}

Bytes database(const Sections& sections, uint16_t major, uint16_t minor, const std::string& header)
{
    // Sections are written in the order the Sections container yields them, each with the default
    // value 1.
    Database db(header, major, minor);
    for (const auto& [name, data] : sections)
        db.section(name, data);
    return db.bytes();
}

Bytes database_690() { return database(generation_690_sections(), 6, 90); }
Bytes database_635() { return database(generation_635_sections(), 6, 35, kCallHeader); }

} // namespace legacydb
