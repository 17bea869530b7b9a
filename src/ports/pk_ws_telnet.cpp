/*
 * Converts between the telnet wire stream and the application's bytes. Receive runs a byte state
 * machine (in_) that carries over between calls. It passes data to out, answers option commands
 * through Option and Reply into replies, and collects sub-negotiations in sub_. Encode works in
 * the other direction: it doubles IAC and pads CR unless binary mode is agreed, and stops at the
 * space limit. Only three options keep state in state_, and every command or reply is reported
 * through Log.
 */
#include "ports/pk_ws_telnet.h"

namespace PkWnsock {

namespace {
constexpr uint8_t kCR = 13, kLF = 10, kNUL = 0;
// Dispatch-log subtypes: replies WILL..DONT, received WILL..DONT, other commands, terminal type.
constexpr uint16_t kLogReplyWill = 20, kLogReceivedWill = 24, kLogOther = 28, kLogTerminalType = 29;
} // namespace

int TTelnetCodec::Index(uint8_t option) const
{
    // Options outside these three return -1, so they read as off and SetOptionState ignores them.
    switch (option) {
    case kOptBinary: return 0;
    case kOptEcho: return 1;
    case kOptSuppressGoAhead: return 2;
    default: return -1;
    }
}

uint8_t TTelnetCodec::OptionState(uint8_t option) const
{
    const int i = Index(option);
    return i < 0 ? uint8_t(tsOff) : state_[i];
}

void TTelnetCodec::SetOptionState(uint8_t option, uint8_t state)
{
    if (const int i = Index(option); i >= 0)
        state_[i] = state;
}

void TTelnetCodec::Reset()
{
    in_ = In::data;
    state_[0] = state_[1] = state_[2] = tsOff;
    sub_.clear();
    cr_sent_last_ = false;
}

void TTelnetCodec::Note(uint16_t subtype, uint8_t option)
{
    if (Log)
        Log(subtype, option);
}

void TTelnetCodec::Reply(uint8_t command, uint8_t option, std::vector<uint8_t>& replies)
{
    replies.insert(replies.end(), {kIAC, command, option});
    // The subtype is the base plus the command's offset from WILL: a WILL reply gives 20, WONT 21,
    // DO 22 and DONT 23.
    Note(uint16_t(kLogReplyWill + (command - kWILL)), option);
}

void TTelnetCodec::Option(uint8_t command, uint8_t option, std::vector<uint8_t>& replies)
{
    Note(uint16_t(kLogReceivedWill + (command - kWILL)), option);
    const int i = Index(option);
    if (option == kOptTerminalType) {
        // Terminal type is not tracked: DO gets WILL, DONT gets WONT, and a peer's WILL or WONT
        // gets DONT.
        Reply(command == kDO ? kWILL : (command == kDONT ? kWONT : kDONT), option, replies);
        return;
    }
    if (i < 0) {
        // Untracked options are refused: WILL or WONT gets DONT, and DO or DONT gets WONT.
        Reply(command == kWILL || command == kWONT ? kDONT : kWONT, option, replies);
        return;
    }
    uint8_t& s = state_[i];
    switch (command) {
    case kWILL:
        // A WILL that answers our own request only records agreement, with no reply. Otherwise it
        // is answered with DO, and only binary becomes agreed.
        if (s == tsRequested)
            s = tsAgreed;
        else {
            Reply(kDO, option, replies);
            if (option == kOptBinary)
                s = tsAgreed;
        }
        break;
    case kWONT:
        // Answered unless it answers our request; either way, the option ends off.
        if (s != tsRequested)
            Reply(kDONT, option, replies);
        s = tsOff;
        break;
    case kDO:
        // DO echo is always refused, and the echo state is left as it was.
        if (option == kOptEcho) {
            Reply(kWONT, option, replies);
        } else if (s == tsRequested) {
            s = tsAgreed;
        } else if (option == kOptBinary) {
            Reply(kWILL, option, replies);
            s = tsAgreed;
        } else if (s == tsAgreed) {
            Reply(kWILL, option, replies);
        } else {
            Reply(kWONT, option, replies);
        }
        break;
    default: // DONT
        if (option == kOptEcho) {
            Reply(kWONT, option, replies);
        } else {
            if (s != tsRequested)
                Reply(kWONT, option, replies);
            s = tsOff;
        }
        break;
    }
}

void TTelnetCodec::EndSubnegotiation(std::vector<uint8_t>& replies)
{
    // Only a terminal-type sub-negotiation gets a reply. With the default "vt100", the reply is 11
    // bytes: 4 leading bytes, the name, then IAC SE.
    if (!sub_.empty() && sub_[0] == kOptTerminalType) {
        replies.insert(replies.end(), {kIAC, kSB, kOptTerminalType, 0});
        replies.insert(replies.end(), TerminalType.begin(), TerminalType.end());
        replies.insert(replies.end(), {kIAC, kSE});
        Note(kLogTerminalType, kOptTerminalType);
    }
    sub_.clear();
}

void TTelnetCodec::Receive(const uint8_t* in, size_t n, std::vector<uint8_t>& out, std::vector<uint8_t>& replies)
{
    for (size_t k = 0; k < n; ++k) {
        const uint8_t b = in[k];
        switch (in_) {
        case In::cr:
            in_ = In::data;
            // In cr state, a NUL after CR is dropped, and any other byte falls through and is
            // treated as data.
            if (b == kNUL)
                break; // CR NUL is a plain CR
            [[fallthrough]];
        case In::data:
            if (b == kIAC) {
                in_ = In::iac;
            } else {
                out.push_back(b);
                // A CR arms cr state only while binary mode is not agreed.
                if (b == kCR && !BinaryAgreed())
                    in_ = In::cr;
            }
            break;
        case In::iac:
            if (b == kIAC) {
                out.push_back(kIAC);
                in_ = In::data;
            } else if (b >= kWILL && b <= kDONT) {
                command_ = b;
                in_ = In::option;
            } else if (b == kSB) {
                sub_.clear();
                in_ = In::sub;
            } else {
                // Other commands are logged and dropped.
                Note(kLogOther, b);
                in_ = In::data;
            }
            break;
        case In::option:
            Option(command_, b, replies);
            in_ = In::data;
            break;
        case In::sub:
            if (b == kIAC) {
                in_ = In::sub_iac;
            } else if (sub_.size() >= kMaxSubnegotiation) {
                sub_.clear(); // never ended: given up, the stream goes on as data
                in_ = In::data;
            } else {
                sub_.push_back(b);
            }
            break;
        case In::sub_iac:
            if (b == kSE) {
                EndSubnegotiation(replies);
                in_ = In::data;
            } else {
                // IAC IAC inside a sub-negotiation keeps one 255 byte; any other byte after IAC is
                // dropped.
                if (b == kIAC)
                    sub_.push_back(kIAC);
                in_ = In::sub;
            }
            break;
        }
    }
}

size_t TTelnetCodec::Encode(const uint8_t* in, size_t n, size_t space, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    // Counts only the bytes appended in this call against space.
    auto room = [&](size_t need) { return out.size() - start + need <= space; };
    size_t k = 0;
    // A NUL owed for the last write's CR comes first. Without room for it, nothing is taken and
    // the flag stays set, so the next call tries again.
    if (n > 0 && cr_sent_last_) {
        if (in[0] != kLF && !BinaryAgreed()) {
            if (!room(1))
                return 0;
            out.push_back(kNUL);
        }
        cr_sent_last_ = false;
    }
    for (; k < n; ++k) {
        const uint8_t b = in[k];
        if (b == kIAC) {
            if (!room(2))
                break;
            out.insert(out.end(), {kIAC, kIAC});
        } else if (b == kCR && !BinaryAgreed()) {
            if (k + 1 == n) {
                if (!room(1))
                    break;
                out.push_back(kCR);
                cr_sent_last_ = true; // the next write tells whether LF follows
            } else if (in[k + 1] == kLF) {
                if (!room(1))
                    break;
                out.push_back(kCR);
            } else {
                if (!room(2))
                    break;
                out.insert(out.end(), {kCR, kNUL});
            }
        } else {
            if (!room(1))
                break;
            out.push_back(b);
        }
    }
    // Returns the input bytes consumed. With space 3 and input 'a', 255, 'b': 'a' uses 1, IAC IAC
    // uses 2, 'b' does not fit, so the result is 2.
    return k;
}

} // namespace PkWnsock
