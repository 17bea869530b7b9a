/*
 * Turns a device result code into the message shown to the operator, wording the link-specific
 * texts from the link state's TCP and modem flags. Listed codes get fixed texts, any other
 * negative code gets a generic processing error, and non-negative codes get an empty string so
 * callers can fall back to their own block text.
 */
#include "link/coms.h"

namespace coms {
namespace {

// The TCP flag is tested first, so it decides the wording when both flags are set; with neither
// set the link is taken as serial.
const char* medium_word(const LinkState& link)
{
    if (link.tcp_link)
        return "the TCP Port";
    if (link.modem_link)
        return "the MODEM interface";
    return "the serial port";
}

// Same precedence as medium_word: TCP, then modem, then the serial COM port.
const char* connect_error(const LinkState& link)
{
    if (link.tcp_link)
        return "Error Connecting to the TCP Socket\n\nVerify the PC and Encoder/Decoder are connected to the "
               "network\nMake sure the Encoder/Decoder IP Address & TCP Port are correct";
    if (link.modem_link)
        return "Error Connecting to the MODEM Port\n\nVerify that the MODEM is not in use by another process and "
               "make\nsure it's connected to a telephone line and there's a dial tone";
    return "Error Connecting to the COM Port\n\nVerify the COM Port is not in use by another process and\nmake "
           "sure a NULL MODEM DB9 cable is connected between the\nPC's COM port and the Encoder/Decoder's COM1 "
           "serial port.";
}

} // namespace

std::string error_text(int32_t code, const LinkState& link)
{
    switch (code) {
    // Both codes mean the device rejected the payload, so they share one text.
    case -2:
    case -4:
        return "Command Payload Error\n\nCommand was rejected because of a bad parameter or checksum";
    case -3:
        return "Encoder/Decoder Busy Error\n\nThe Encoder/Decoder is busy processing an alert";
    case -6:
        return "User Password Error\n\nThe Encoder/Decoder rejected the user password\nEnter a valid user "
               "password and try again";
    case -7:
        return "User Permissions Error\n\nThe user does not have permission to perform the requested action";
    // The text ends with the medium, e.g. "...not allowed from the TCP Port" on a TCP link.
    case -8:
        return std::string("Interface Permissions Error\n\nThe requested command is not allowed from ") +
               medium_word(link);
    case -10:
        return "Error - No User Sessions Avaliable\n\nThe maximum number of user sessions has been reached\nWait "
               "for a user to logoff and then try again";
    case -11:
        return std::string("User Interface Error\n\nThe user does not have permission to use ") + medium_word(link);
    case kConnectFailed:
        return connect_error(link);
    case kNotOnAsciiLink:
        return "Command Not Supported Error\n\nThe Encoder/Decoder firmware does not support this command\nUpgrade "
               "the Encoder/Decoder to the Current Firmware Version and try again";
    case kNoReply:
        return "No Reply from Encoder/Decoder Error\n\nNo Reply was received from the Encoder/Decoder \nVerify "
               "that the communications interface is connected\nand that power is applied to the Encoder/Decoder";
    // Success codes such as 0 or 3 return an empty string.
    default:
        return code >= 0 ? std::string()
                         : "Command Processing Error\n\nEncoder/Decoder encountered an error while processing the "
                           "command";
    }
}

} // namespace coms
