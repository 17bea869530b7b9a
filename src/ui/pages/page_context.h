#pragma once
// What every page of the main window is built from: the window's state and
// the parts of the program the pages reach. The window owns all of it.

class TwndQDECKmsg;

namespace binding {
class PageRegistry;
}

namespace qdeck {

class ConfigTransfer;
class DeviceClockButtons;
class DeviceLink;
class OperationGuard;
class OperationView;
class WindowState;
struct SiteHost;

struct PageContext {
    WindowState& state;
    OperationGuard& guard; // one device operation or dialog exchange at a time
    DeviceLink& link;
    ConfigTransfer& transfer;
    OperationView& view;   // pages off and on, wait text, progress
    SiteHost& site_host;   // site switches, saves and imports
    binding::PageRegistry& registry; // each page's fills and read-backs
    TwndQDECKmsg& dialog;  // the wait dialog's own panels (site list, port type)
    DeviceClockButtons& clock; // set and show the device clock
};

} // namespace qdeck
