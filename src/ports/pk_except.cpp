/*
 * Maps the library's error codes to message texts and exception classes. A table from negative
 * code to a thrower function is built once, and ThrowForCode consults it after a few codes with
 * special handling and the range that becomes EInOutError; any code matching none of these raises
 * a plain EPkException. A message comes from the string map, or else from the system text for the
 * low 16 bits of the code. PortCodeFromErrno folds errno values into the few codes the port layer
 * reports. RaiseForErrorCode is the caller's entry point: it returns non-negative codes, and any
 * code met while a component is loading, unchanged.
 */
#include "ports/pk_except.h"

#include "ports/pk_misc.h"
#include "ports/pk_str_map.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <new>

namespace PkExcept {

namespace {

using Thrower = void (*)(int32_t);

template <typename E>
[[noreturn]] void throw_for(int32_t code)
{
    // The text is looked up by magnitude, so -2002 asks for 2002, while the exception keeps the
    // code as passed.
    throw E(MessageForCode(code < 0 ? -code : code), code);
}

struct ClassRow {
    int32_t code;
    Thrower thrower;
};

const std::map<int32_t, Thrower>& class_table()
{
    // A function-local static, built on first use; C++ makes that first initialisation safe when
    // threads race to it.
    static const std::map<int32_t, Thrower> table = [] {
        std::map<int32_t, Thrower> t;
        const ClassRow rows[] = {
            {-1002, throw_for<EBadArgument>}, {-1003, throw_for<EGotQuitMsg>}, {-1004, throw_for<EBufferTooBig>},
            {-1005, throw_for<EPortNotAssigned>}, {-1006, throw_for<EInternal>}, {-7003, throw_for<EInternal>},
            {-7006, throw_for<EInternal>}, {-7012, throw_for<EInternal>}, {-1007, throw_for<EModemNotAssigned>},
            {-1008, throw_for<EPhonebookNotAssigned>}, {-1009, throw_for<ECannotUseWithWinSock>},
            {-2001, throw_for<EBadId>}, {-2002, throw_for<EBaudRate>}, {-2003, throw_for<EByteSize>},
            {-2004, throw_for<EDefault>}, {-2005, throw_for<EHardware>}, {-2006, throw_for<EMemory>},
            {-2007, throw_for<ECommNotOpen>}, {-2008, throw_for<EAlreadyOpen>}, {-2009, throw_for<ENoHandles>},
            {-2010, throw_for<ENoTimers>}, {-2011, throw_for<ENoPortSelected>},
            {-2012, throw_for<ENotOpenedByTapi>},
            // An open refused for want of permission belongs with the open failures.
            {ecPermissionDenied, throw_for<EOpenComm>},
            {-3001, throw_for<ENullApi>}, {-3003, throw_for<ERegisterHandlerFailed>},
            {-3004, throw_for<EPutBlockFail>}, {-3005, throw_for<EGetBlockFail>},
            {-3006, throw_for<EOutputBufferTooSmall>}, {-3007, throw_for<EBufferIsEmpty>},
            {-3008, throw_for<ETracingNotEnabled>}, {-3009, throw_for<ELoggingNotEnabled>},
            {-3010, throw_for<EBaseAddressNotSet>},
            {-4001, throw_for<EModemNotStarted>}, {-4002, throw_for<EModemBusy>},
            {-4003, throw_for<EModemNotDialing>}, {-4004, throw_for<ENotDialing>},
            {-4005, throw_for<EAlreadyDialing>}, {-4006, throw_for<EModemNotResponding>},
            {-4007, throw_for<EModemRejectedCommand>}, {-4008, throw_for<EModemStatusMismatch>},
            {-5001, throw_for<ENoMoreTriggers>}, {-5002, throw_for<ETriggerTooLong>},
            {-5003, throw_for<EBadTriggerHandle>},
            // The packet property checks raise these.
            {-5501, throw_for<EPacket>}, {-5502, throw_for<EPacket>}, {-5503, throw_for<EPacket>},
            {-5504, throw_for<EPacket>}, {-5505, throw_for<EPacket>},
            {-6006, throw_for<EProtocol>}, {-6008, throw_for<EProtocol>}, {-6009, throw_for<EProtocol>},
            {-7001, throw_for<EKeyTooLong>}, {-7002, throw_for<EDataTooLarge>}, {-7004, throw_for<EIniWrite>},
            {-7005, throw_for<EIniRead>}, {-7007, throw_for<ERecordExists>}, {-7008, throw_for<ERecordNotFound>},
            {-7010, throw_for<EDatabaseFull>}, {-7011, throw_for<EDatabaseEmpty>},
            {-7013, throw_for<EBadFieldList>}, {-7014, throw_for<EBadFieldForIndex>},
            {-8001, throw_for<EFaxBadFormat>}, {-8002, throw_for<EBadGraphicsFormat>},
            {-8003, throw_for<EConvertAbort>}, {-8004, throw_for<EUnpackAbort>},
            {-8005, throw_for<ECantMakeBitmap>}, {-8053, throw_for<EInvalidPageNumber>},
            {-8060, throw_for<EFaxBadMachine>}, {-8061, throw_for<EFaxBadModemResult>},
            {-8062, throw_for<EFaxTrainError>}, {-8063, throw_for<EFaxInitError>}, {-8064, throw_for<EFaxBusy>},
            {-8065, throw_for<EFaxVoiceCall>}, {-8066, throw_for<EFaxDataCall>},
            {-8067, throw_for<EFaxNoDialTone>}, {-8068, throw_for<EFaxNoCarrier>},
            {-8069, throw_for<EFaxSessionError>}, {-8070, throw_for<EFaxPageError>},
            {-13928, throw_for<ETapiBusy>}, {-13929, throw_for<ETapiNotSet>}, {-13930, throw_for<ETapiNoSelect>},
            {-13931, throw_for<ETapiLoadFail>}, {-13932, throw_for<ETapiGetAddrFail>},
            // The modem device raises the unexpected-error code as a TAPI failure.
            {-13934, throw_for<ETapi>},
            {-13935, throw_for<ETapiVoiceNotSupported>}, {-13936, throw_for<ETapiWaveFail>},
            {-13942, throw_for<ETapiTranslateFail>}, {-13980, throw_for<ERasLoadFail>},
        };
        for (const ClassRow& r : rows)
            t[r.code] = r.thrower;
        // TAPI errors -13801..-13886 without -13804 and -13849, one class each in code order.
        const Thrower tapi[] = {
#define PK_TAPI_THROWER(Name) throw_for<Name>,
            PK_TAPI_LEAVES(PK_TAPI_THROWER)
#undef PK_TAPI_THROWER
        };
        // Codes are handed out downwards: the first thrower takes -13801, the next -13802, then
        // -13803; at -13804 the code steps on, so the fourth takes -13805.
        int32_t code = -13801;
        for (Thrower th : tapi) {
            if (code == -13804 || code == -13849)
                --code;
            t[code--] = th;
        }
        return t;
    }();
    return table;
}

// Runs of blanks collapse to one; control characters count as blanks.
std::string tidy(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The cast to unsigned keeps bytes of 128 and above, such as UTF-8 text, from being read
        // as control characters.
        const char ch = (unsigned char)c < 32 ? ' ' : c;
        if (ch == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += ch;
    }
    return out;
}

const char kPermissionText[] =
    "Permission denied: the serial port cannot be opened. Add the user to the dialout group and log in again.";

std::string system_message(int err)
{
    // Permission failures get fixed advice text instead of the system's wording.
    if (err == EACCES)
        return kPermissionText;
    char buf[256];
    // The assignment compiles only with the GNU form of strerror_r, which returns a pointer that
    // may point into buf or at a static string.
    const char* text = strerror_r(err, buf, sizeof buf);
    // An empty result lets callers fall back to their own text or skip the system detail.
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return {};
    return tidy(text);
}

} // namespace

int32_t PortCodeFromErrno(int err)
{
    switch (err) {
    case 0:
        return ecOK;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case ENOTTY: // a path that is there but is no terminal
    case EISDIR:
        return ecBadId;
    case EBUSY:
    case EWOULDBLOCK:
    case ETXTBSY:
        return ecAlreadyOpen;
    case EACCES:
    case EPERM:
        return ecPermissionDenied;
    case ENOMEM:
        return ecOutOfMemory;
    default:
        return ecGeneralFailure;
    }
}

std::string MessageForCode(int32_t code)
{
    std::string text = PkStrMap::LookupMessageText(code);
    if (!text.empty())
        return text;
    // The magnitude is taken in 64 bits so negating the smallest int32 cannot overflow; for
    // example, -13 gives 13, which is EACCES, and so the permission text.
    const int64_t magnitude = code < 0 ? -int64_t(code) : int64_t(code);
    return system_message(int(uint16_t(magnitude & 0xFFFF)));
}

void ThrowForCode(int32_t code, int system_error)
{
    // Out of memory is raised as the standard std::bad_alloc, not as a library class.
    if (code == ecOutOfMemory)
        throw std::bad_alloc();
    const auto& table = class_table();
    // This is checked before the range test below, which would otherwise turn -13 into
    // EInOutError; the thrower raises EOpenComm and never returns.
    if (code == ecPermissionDenied)
        table.at(code)(code);
    // For example, -162 with errno 5 gives the table text, a colon and the system text, with code
    // 162; with no usable system text it falls through to the range rule.
    if (code == ecGeneralFailure && system_error > 0) {
        const std::string text = system_message(system_error);
        if (!text.empty())
            throw EInOutError(MessageForCode(code) + ": " + text, -code);
    }
    // The remaining codes from -2 to -162 become EInOutError carrying the positive code, so -160
    // gives 160.
    if (code >= -162 && code <= -2)
        throw EInOutError(MessageForCode(code), -code);
    if (auto it = table.find(code); it != table.end())
        it->second(code);
    throw EPkException::CreatePlain("Pkit exception");
}

int32_t RaiseForErrorCode(const PkMisc::TPkBaseComponent* component, int32_t code, int system_error)
{
    // While a component is loading from its stored form, failures come back as codes so that
    // loading does not stop on an exception.
    if (code >= 0 || (component && component->Loading()))
        return code;
    ThrowForCode(code, system_error);
}

std::string DescribeCurrentException()
{
    try {
        // This rethrows the exception being handled, so it must be called inside a catch handler;
        // with none in flight, the rethrow calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace PkExcept
