/*
 * Builds a table that maps each code of the port library to its message text, once, and looks
 * texts up by code. kRanges lists every code as inclusive ranges of magnitudes with a sign, and
 * kTexts supplies the texts that exist. build_table expands every range, attaches the text with
 * the same signed code (an empty string when there is none) and sorts the rows by absolute code.
 * PkMessageNumberLookup keeps the result for the life of the program, and LookupMessageText
 * binary-searches it by magnitude, so every lookup depends on that sort order.
 */
#include "ports/pk_str_map.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace PkStrMap {

namespace {

// Code ranges of the table, inclusive, with the sign the codes carry.
struct CodeRange {
    // Both bounds are inclusive magnitudes, and each is multiplied by sign. For example, {2, 6,
    // -1} yields the codes -2, -3, -4, -5 and -6.
    int32_t first, last; // absolute values
    // Every entry of kRanges uses 1 or -1, so a range covers one sign only.
    int sign;
};

// A code gets a row only if some range covers it. The ranges are not in magnitude order: {13933,
// 13933, 1} comes after ranges that reach 13980. That is why build_table must sort before any
// binary search.
constexpr CodeRange kRanges[] = {
    {0, 0, 1},
    // file and device errors
    {2, 6, -1}, {8, 8, -1}, {15, 15, -1}, {18, 18, -1}, {100, 105, -1}, {150, 162, -1},
    {1001, 1009, -1},                 // general
    {2001, 2012, -1},                 // opening a port
    {3001, 3010, -1},                 // serial I/O
    {4001, 4017, -1}, {4020, 4021, -1}, // modem
    {4101, 4101, 1},                  // confirmation
    {4200, 4213, 1},                  // modem dialer states
    {4301, 4312, 1},                  // dialer progress
    {4401, 4403, 1},                  // phonebook
    {4500, 4523, 1}, {4550, 4553, 1}, {4599, 4599, 1}, // remote-access states
    {4600, 4611, 1}, {4630, 4633, 1}, {4660, 4671, 1}, // paging states
    {4700, 4728, 1}, {4730, 4730, 1}, // file-transfer protocol status
    {4801, 4808, 1}, {4820, 4828, 1}, {4830, 4832, 1}, {4840, 4843, 1}, // fax status
    {5001, 5003, -1},                 // triggers
    {5501, 5506, -1},                 // data packets
    {6001, 6016, -1},                 // file-transfer protocols
    {7001, 7014, -1},                 // INI database
    {7500, 7502, -1},                 // state machine
    {8001, 8005, -1}, {8050, 8055, -1}, {8060, 8075, -1}, {8080, 8083, -1}, {8085, 8085, -1},
    {8087, 8092, -1},                 // fax errors
    {8100, 8103, -1}, {8300, 8305, -1}, {8310, 8318, -1}, {8320, 8322, -1}, {8330, 8332, -1},
    {8340, 8340, -1}, {8500, 8500, -1}, // SMS and GSM
    {9001, 9007, 1},                  // socket library
    {10000, 10000, 1}, {10004, 10004, 1}, {10009, 10009, 1}, {10013, 10014, 1}, {10022, 10022, 1},
    {10024, 10024, 1}, {10035, 10071, 1}, {10091, 10093, 1}, {10101, 10101, 1},
    {11001, 11004, 1},                // socket errors
    {13501, 13516, 1}, {13533, 13557, 1}, {13565, 13565, 1}, {13597, 13601, 1},
    {13650, 13670, 1},                // TAPI call and line states
    {13801, 13803, -1}, {13805, 13848, -1}, {13850, 13886, -1}, {13928, 13932, -1},
    {13934, 13945, -1}, {13950, 13959, -1}, {13980, 13980, -1}, // TAPI errors
    {13933, 13933, 1},                // TAPI in a 16-bit environment
    {15001, 15021, 1}, {15100, 15356, 1}, // dispatch-log type and subtype names
    {15501, 15502, 1},                // dispatch-log headings
    {15601, 15608, 1},                // modem-status names
    {15700, 15742, 1},                // telnet option names
};

// Texts of the rows the port library meets; every other row reads "".
struct CodeText {
    // The code is signed and is matched exactly against the signed codes of the ranges. A text
    // filed under 2 instead of -2 would never reach the table, even though lookups ignore the
    // sign.
    int32_t code;
    const char* text;
};

// The order here does not matter, because the entries go into a map. A text whose code lies in no
// range is dropped.
constexpr CodeText kTexts[] = {
    {0, "OK"},
    {-2, "File not found"}, {-3, "Path not found"}, {-4, "Too many open files"},
    {-5, "File access denied"}, {-6, "Invalid file handle"}, {-8, "Insufficient memory"},
    {-15, "Invalid drive"}, {-18, "No more files"},
    {-100, "Attempt to read beyond end of file"}, {-101, "Disk is full"},
    {-102, "File/device not assigned"}, {-103, "File/device not open"},
    {-104, "File/device not open for input"}, {-105, "File/device not open for output"},
    {-150, "Disk is write-protected"}, {-151, "Unknown disk unit"}, {-152, "Drive is not ready"},
    {-153, "Unknown command"}, {-154, "Data error"}, {-155, "Bad request structure length"},
    {-156, "Seek error"}, {-157, "Unknown media type"}, {-158, "Disk sector not found"},
    {-159, "Printer is out of paper"}, {-160, "Device write error"}, {-161, "Device read error"},
    {-162, "General failure"},
    {-1001, "Bad handle passed to com function"}, {-1002, "Bad argument passed to function"},
    {-1003, "Got quit message"}, {-1004, "Terminal buffer greater than 65521"},
    {-1005, "ComPort component not assigned"}, {-1006, "Internal error creating window class"},
    {-1007, "Modem component not assigned"}, {-1008, "Phonebook component not assigned"},
    {-1009, "Component not compatible with WinSock"},
    {-2001, "ie_BadId - Specified comport doesn't exist"},
    {-2002, "ie_Baudrate - unsupported baud rate"}, {-2003, "ie_Bytesize - invalid byte size"},
    {-2004, "ie_Default - error in default parameters"},
    {-2005, "ie_Hardware - Specified comport in use"},
    {-2006, "ie_Memory - unable to allocate queues"}, {-2007, "ie_NOpen - device not open"},
    {-2008, "ie_Open - device already open"}, {-2009, "No more handles, can't open port"},
    {-2010, "No timers available"},
    {-2011, "The ComNumber property of the TPkComPort has not been set"},
    {-2012, "Comport was not opened by Tapi"},
    {-3001, "No device layer specified"}, {-3002, "Function not supported by driver"},
    {-3003, "EnableCommNotification failed"}, {-3004, "Failed to put entire block"},
    {-3005, "Failed to get entire block"}, {-3006, "Output buffer too small for block"},
    {-3007, "Buffer is empty"}, {-3008, "Tracing not enabled"}, {-3009, "Logging not enabled"},
    {-3010, "Base address not set"},
    {-5001, "No more trigger slots"}, {-5002, "Data trigger too long"},
    {-5003, "Bad trigger handle"},
    {-5501, "Start string is empty"}, {-5502, "Packet size cannot be smaller than start string"},
    {-5503, "CharCount packets must have an end-condition"}, {-5504, "End string is empty"},
    {-5505, "Packet size cannot be zero"}, {-5506, "Packet too long"},
    {9001, "Pkit Error"},
    {9002, "Error loading Winsock DLL"}, {9003, "Incorrect version of Winsock"},
    {9004, "Winsock not initialized - %s"}, {9005, "Specified port is not valid"},
    {9006, "Cannot change parameter while socket is connected"},
    {9007, "Cannot resolve destination address"},
    {10035, "Warning : the socket would block on this call"},
    {10039, "The destination address is required for this operation"},
    {10052, "The network has been reset"},
    {10053, "The virtual circuit has been aborted due to timeout, etc"},
    {10054, "The virtual circuit has been reset by the partner"},
    {10061, "The attempt to connect was forcibly refused"},
    {13501, "Line is idle"}, {13502, "Offering line..."}, {13503, "Accepting call..."},
    {13504, "Dialtone detected"}, {13505, "Dialing..."}, {13506, "Ringback detected"},
    {13507, "Called number is busy"}, {13508, "Special info"}, {13509, "Connected!"},
    {13510, "Proceeding..."}, {13511, "On hold..."}, {13512, "Call conferenced"},
    {13513, "On hold pending conference..."}, {13514, "On hold pending transfer..."},
    {13515, "Call disconnected (%s)"}, {13516, "Unknown state"},
    {13565, "TAPI line reply"},
    {13597, "TAPI state change"}, {13598, "Called number is busy"},
    {13599, "Dial failed/no connection"}, {13600, "Waiting for retry in %d seconds"},
    {13601, "Device is in use by another application"},
    {13650, "Reason Unspecified"}, {13651, "Normal Hangup by Remote"}, {13652, "Reason Unknown"},
    {13653, "Remote Rejected Call"}, {13654, "Call Picked Up Elsewhere"},
    {13655, "Call was Forwarded"}, {13656, "Line was Busy"}, {13657, "No Answer by Remote"},
    {13658, "Invalid Destination Address"}, {13659, "Remote Unreachable"},
    {13660, "Network Congestion"}, {13661, "Remote Equipment Incompatible"},
    {13662, "Reason Unavailable"}, {13663, "No Dialtone"}, {13664, "Number Changed"},
    {13665, "Out of Order"}, {13666, "Temporary Failure"}, {13667, "Quality of Service Unavail"},
    {13668, "Blocked"}, {13669, "Do Not Disturb"}, {13670, "Cancelled"},
    {-13805, "Call unavailable"}, {-13808, "Dial failed"},
    {-13815, "Device busy: another program (such as the desktop's modem manager) holds the modem"},
    {-13864, "Line mapper failed"}, {-13866, "No device"}, {-13867, "No driver"}, {-13868, "No memory"},
    {-13870, "Not owner"}, {-13872, "Operation failed"},
    {-13875, "Permission denied on the modem's device. Add the user to the dialout group and log in again."},
    {-13882, "Reinit failed"},
    {-13928, "TAPI already open, dialing or answering"},
    {-13929, "TapiMode not set in TPkComPort"}, {-13930, "No TAPI device selected"},
    {-13931, "Failed to find/load TAPI.DLL"},
    {-13934, "Unexpected TAPI error"},
    {-13935, "TAPI device does not support voice extensions"},
    {15002, "Dispatch"}, {15003, "Trigger"}, {15004, "Error"}, {15005, "Thread"},
    {15006, "TrigAllc"}, {15007, "TrigDisp"}, {15008, "TrgHdAlc"}, {15009, "TrgHdDsp"},
    {15010, "TrDatChg"},
    {15101, "ReadCom"}, {15102, "WriteCom"}, {15103, "Line status"}, {15104, "Modem status"},
    {15105, "Avail"}, {15106, "Timer"}, {15107, "Data"}, {15108, "Status"}, {15109, "Start"},
    {15110, "Exit"}, {15111, "Sleep"}, {15112, "Wake"}, {15113, "Data"}, {15114, "Timer"},
    {15115, "Status"}, {15116, "Avail"}, {15117, "Window"}, {15118, "Procedure"},
    {15119, "Method"},
    {15601, "DCTS "}, {15602, "DDSR "}, {15603, "TERI "}, {15604, "DDCD "},
    {15605, "CTS "}, {15606, "DSR "}, {15607, "RI "}, {15608, "DCD "},
};

std::vector<PkMessageNumberLookupRecord> build_table()
{
    // Keyed by signed code, so each generated row finds its text in logarithmic time. If a code
    // were listed twice, the later entry would overwrite the earlier one.
    std::map<int32_t, const char*> texts;
    for (const CodeText& t : kTexts)
        texts[t.code] = t.text;
    std::vector<PkMessageNumberLookupRecord> rows;
    // This only reserves capacity: the number of rows comes from the ranges, not from
    // kMessageRows.
    rows.reserve(kMessageRows);
    // Every value from first to last is visited, so a one-code range such as {8, 8, -1} adds
    // exactly one row.
    for (const CodeRange& r : kRanges)
        for (int32_t a = r.first; a <= r.last; ++a) {
            // With r = {100, 105, -1} and a = 101, the code is -101, which finds "Disk is full".
            const int32_t code = r.sign * a;
            auto it = texts.find(code);
            // The empty literal and all the texts are string literals with static storage. The
            // const char* in each row therefore stays valid for as long as the program runs.
            rows.push_back({code, it == texts.end() ? "" : it->second});
        }
    // Sorting by magnitude lets a signed code and its key share one ordering: -2 sorts between 0
    // and 8.
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
        return std::abs(x.MessageNumber) < std::abs(y.MessageNumber);
    });
    return rows;
}

} // namespace

// Callers get a reference to the same vector every time; nothing ever modifies it after it is
// built.
const std::vector<PkMessageNumberLookupRecord>& PkMessageNumberLookup()
{
    // A function-local static is built on the first call only. Since C++11, concurrent first calls
    // still initialise it exactly once.
    static const std::vector<PkMessageNumberLookupRecord> table = build_table();
    return table;
}

std::string LookupMessageText(int32_t code)
{
    // The key is the absolute value taken as a 16-bit signed number.
    const int64_t magnitude = code < 0 ? -int64_t(code) : int64_t(code);
    // For -2, the magnitude is 2 and the key is 2, which finds "File not found". For 40000, the
    // masked value 40000 becomes -25536 as int16_t. A negative key can never equal an absolute
    // value, so the lookup yields "".
    const int32_t key = int16_t(uint16_t(magnitude & 0xFFFF));
    const auto& rows = PkMessageNumberLookup();
    // std::lower_bound requires the rows to be ordered by this same comparison, which the sort in
    // build_table guarantees. It returns the first row whose magnitude is at least the key.
    auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const auto& row, int32_t k) {
        return std::abs(row.MessageNumber) < k;
    });
    // A missing code lands on the next larger row. For key 7, no range covers 7, so the search
    // stops at -8; since 8 != 7, the result is empty.
    if (it == rows.end() || std::abs(it->MessageNumber) != key)
        return {};
    // The text is copied and cut to at most 255 characters; shorter texts come back whole.
    return std::string(it->MessageString).substr(0, 255);
}

} // namespace PkStrMap
