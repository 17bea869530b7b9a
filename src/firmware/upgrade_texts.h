/*
 * Holds every text the upgrade wizard shows, as constant C strings grouped by stage: start, the
 * connection panel, the entry choice, the run, and the network board's FTP login. Texts meant for
 * the run's memo break lines with CR LF, which UpgradeRunView::add_line splits at; texts for
 * message boxes and panel labels break with LF alone. Several end in a space or a comma so that a
 * number, address or error text can follow them directly. Each is a plain pointer to a literal, so
 * comparing or copying them costs nothing and none needs freeing.
 */
#pragma once
// The upgrade wizard's texts, as the operator sees them.

namespace upgrade_text {

// The wizard's window title, which the message boxes and panels can share.
inline constexpr const char* kTitle = "QuorDECK Firmware Upgrade";

// Start.
inline constexpr const char* kConfigureTitle = "Communications Device Must be Configured";
// A message box text, hence LF breaks; the runs of spaces before some breaks pad its lines to
// similar widths.
inline constexpr const char* kConfigureText =
    " The Communications Device must be configured on the Main Tab before continuing. \n The upgrade utility will "
    "use the configured communication device to retrieve    \n version information from the QuorDECK before the "
    "upgrade process can begin.     \n\n Select Cancel to abort the upgrade so that the correct communications "
    "device    \n can be configured -or- select OK to continue with the firmware upgrade. ";
inline constexpr const char* kNoModem = " QuorDECK Cannot be Upgraded from a MODEM         \n\n Select a Serial or "
                                        "Ethernet port on the Main Tab \n as the Communications Device and then try "
                                        "again. ";
inline constexpr const char* kCannotConnect =
    " Error - Cannot Connect to the QuorDECK\n\n A conection could not be established with the QuorDECK. \n Verify "
    "that the QuorDECK has power, the Communications \n Device on the Main Tab is correct, and the QuorDECK \n "
    "communications port is connected (COM-1 or Ethernet).";
// Shown first in the memo, so it uses CR LF breaks like every other memo text.
inline constexpr const char* kDefaultIntro =
    "QuorDECK Firmware Upgrade\r\n\r\nThis process will program new firmware into the QuorDECK. Do not stop the "
    "\r\nupgrade process or turn off the QuorDECK until the upgrade is complete. \r\nStopping the firmware upgrade "
    "before it's done can cause the firmware \r\nto be corrupted and may require the QuorDECK to be sent to the "
    "factory.\r\n\r\nThe upgrade process may damage configuration and logs. It's recommended \r\nthat the logs and "
    "configuration be retreived before applying the upgrade.";
// Title and text go together in one message box, as do the missing-files pair below.
inline constexpr const char* kCorruptTitle = "Corrupt Firmware Upgrade Files";
inline constexpr const char* kCorruptText =
    "QuorDECK Firmware Files are Corrupt\n\nDownload the latest QuorDECK application from the Corvantix \nWeb Site "
    "or contact Corvantix EAS Customer Support";
inline constexpr const char* kMissingTitle = "Cannot find Firmware Upgrade Files";
inline constexpr const char* kMissingText =
    "Cannot find the QuorDECK Upgrade Firmware Files\n\nDownload the latest QuorDECK application from the Corvantix "
    "\nWeb Site or contact Corvantix EAS Customer Support";

// The connection panel.
inline constexpr const char* kDirectToCom = "Direct to COM "; // the wizard's own field
// This and the next text are alternatives for the same panel label, chosen by whether a serial
// port is needed.
inline constexpr const char* kSerialNeeded =
    "Select the PC COM Port to use for the firmware upgrade\nthis must be connected to the QuorDECK COM-1 port";
inline constexpr const char* kSerialNotNeeded =
    "A serial port is not required for the QuorDECK upgrade\nThe Ethernet port can be used to upgrade all firmware";
// Two alternatives for the Ethernet label: one when only the network board can go over Ethernet,
// one when all firmware can.
inline constexpr const char* kEthernetForBoard =
    "Enter the IP Address and TCP port of the QuorDECK\nin order to upgrade the QuorLAN card firmware";
inline constexpr const char* kEthernetForAll =
    "Enter the IP Address and TCP port of the QuorDECK\nto upgrade the QuorDECK and QuorLAN firmware";
inline constexpr const char* kNoEthernet =
    "The Ethernet port cannot be used to upgrade\nthe QuorDECK, a serial port must be used";
// An error reported on the connection panel before any programming starts.
inline constexpr const char* kNoComPort =
    "Error - No COM Port Selected\nSelect a valid COM Port in order to upgrade the QuorDECK";
inline constexpr const char* kComPortSilent =
    "Error - Cannot Connect to the QuorDECK COM Port\nNo response was received from the QuorDECK COM Port.\n\nVerify "
    "that power is applied to the QuorDECK, and the\ncorrect PC COM Port is selected. Make sure that the\nPC COM "
    "Port is connected to the QuorDECK COM1 port.";
inline constexpr const char* kNoIpAddress =
    "Error - No IP Address Selected\nSelect a valid IP Address in order to upgrade the QuorDECK";
inline constexpr const char* kIpSilent =
    "Error - Cannot Connect to the QuorDECK IP Address\nNo response was received from the QuorDECK.\n\nVerify that "
    "power is applied to the QuorDECK and the\nEthernet ports on the PC and QuorDECK are connected.\nVerify the "
    "correct IP Address and TCP Port are selected.";
// Ends in a space so the address can be appended on the same line.
inline constexpr const char* kConnectingToIp = "... Wait a Moment ...\nConnecting to IP ";

// The entry choice.
inline constexpr const char* kNeedUpdate = "\r\nThe following QuorDECK firmware files need to be updated:\r\n\r\n";
// Starts and ends with blank lines, since the chosen entries are listed right after it in the
// memo.
inline constexpr const char* kUserSelected = "\r\nUser selected the following firmware files to upgrade:\r\n\r\n";
inline constexpr const char* kUpToDate =
    "\r\nAll Selected QuorDECK firmware files are up to date\r\n\r\nThere are no selected files that need to be "
    "upgraded";

// The run.
inline constexpr const char* kDashes =
    "--------------------------------------------------------------------------------";
// Heads the run in the memo; the dashes above serve as a separator line around such headings.
inline constexpr const char* kProgramming = "... Programming the QuorDECK Firmware Files ...";
inline constexpr const char* kFileProgress = "File Progress";
// Reported when the network board step fails, alongside the detailed reason built from the error
// head and list below.
inline constexpr const char* kBoardFailed = "!!! QuorLAN Firmware Upgrade Failed !!!";
// Used when the network board's image is planned but no Ethernet address is available to reach its
// FTP server.
inline constexpr const char* kBoardNeedsEthernet = "... The Ethernet port is not available, skipping QuorLAN upgrade ...";
inline constexpr const char* kWaitingForReboot = "Waiting for the QuorIX to Reboot";
inline constexpr const char* kCannotConnectCom =
    "... Cannot Connect to the QuorDECK COM Port, Cannot Upgrade Firmware ...";
// Ends in a space so the image's version can follow.
inline constexpr const char* kProgrammingBoard = "Programming QuorLAN Application Version ";
// Ends with a comma and space so one entry of kBoardErrors completes the sentence.
inline constexpr const char* kBoardErrorHead = "!!! Error upgrading the QuorLAN firmware, ";
// Four entries, matching upgrade_network_board's results 0 to 3; the empty first one goes with 0,
// which means done.
inline constexpr const char* kBoardErrors[] = {"", "could not extract file", "could not connect to the IP address",
                                               "could not program the firmware file"};
// A completion text for a run that programmed nothing.
inline constexpr const char* kNothingUpgraded = "No QuorDECK Firmware Files were Upgraded";
// The completion text after a successful upgrade, with the operator's next steps in CR LF lines.
inline constexpr const char* kUpgraded =
    "The QuorDECK firmware has been Upgraded\r\n\r\nPower-cycle the QuorDECK, making sure to leave the power "
    "\r\noff for 5 seconds before powering the unit back on.\r\n\r\nAfter the QuorDECK has booted up, verify that "
    "the configuration is \r\ncorrect and then press the \"Program Configuration\" button on the Main \r\ntab to "
    "upload the configuration to the QuorDECK. If SNTP is not enabled, \r\npress the \"Upload PC Time\" button on "
    "the MAIN tab to set the correct time.";
// Put on top of the memo when write_completion is given a nonzero error count.
inline constexpr const char* kErrorsOccurred = "Errors Occurred During the Upgrade, See Status Messages Below";

// The network board's FTP server.
inline constexpr const char* kFtpUser = "Corvantix";
inline constexpr const char* kFtpPassword = "quor";

} // namespace upgrade_text
