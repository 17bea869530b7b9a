#pragma once
// The groups of pages that a configuration download refills, one per group of
// records. Pages register under their group.

namespace qdeck {

enum class ConfigPage {
    system,          // the General page
    audio,           // audio, audio levels and radios
    devices,         // GPIO, character generator, COM ports and telephone
    events,          // the events grid and the event editor
    counties,        // the FIPS grid
    users,           // the user list
    nic_comm,        // the network board's communications
    nic_network,     // the network settings
    sntp,
    digital_audio,
    video_overlay,   // display, colours and devices
    servers,         // EAC, middleware and splicer servers
    scte18,
    snmp,
    ip_switches,
    main_comm,       // the Main page's communication settings (never uploaded)
};

} // namespace qdeck
