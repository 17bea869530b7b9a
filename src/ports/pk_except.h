#pragma once
// Turning port error codes into texts and raising them as the library's exceptions.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace PkMisc {
class TPkBaseComponent;
}

namespace PkExcept {

// Library codes the POSIX layer translates system errors into.
constexpr int32_t ecOK = 0;
constexpr int32_t ecOutOfMemory = -8;
constexpr int32_t ecDeviceWrite = -160;
constexpr int32_t ecDeviceRead = -161;
// Every system error without a code of its own: raised with the system's text.
constexpr int32_t ecGeneralFailure = -162;
constexpr int32_t ecBadArgument = -1002;
constexpr int32_t ecBadId = -2001;
constexpr int32_t ecNotOpen = -2007;
constexpr int32_t ecAlreadyOpen = -2008;
constexpr int32_t ecNoPortSelected = -2011;
constexpr int32_t ecNotOpenedByTapi = -2012;
constexpr int32_t ecNullApi = -3001;
constexpr int32_t ecPutBlockFail = -3004;
constexpr int32_t ecOutputBufferTooSmall = -3006;
constexpr int32_t ecBufferIsEmpty = -3007;
constexpr int32_t ecBaseAddressNotSet = -3010;
constexpr int32_t ecNoMoreTriggers = -5001;
constexpr int32_t ecTriggerTooLong = -5002;
constexpr int32_t ecBadTriggerHandle = -5003;
// Permission denied on a device: the negated system code, with its own text.
constexpr int32_t ecPermissionDenied = -13;

// The single translation of an open or I/O failure's errno into a library code.
// An errno it has no code for gives ecGeneralFailure, never a code of its own
// number (which could read as an unrelated row of the table).
int32_t PortCodeFromErrno(int err);

// The table text, or the system's message for the code (tidied to one line).
std::string MessageForCode(int32_t code);

class EPkException : public std::runtime_error {
public:
    EPkException(const std::string& message, int32_t code) : std::runtime_error(message), ErrorCode(code) {}
    static EPkException CreatePlain(const std::string& message) { return EPkException(message, 0); }
    int32_t ErrorCode;
};

// Stands in for the platform's input/output error of file and device codes.
class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& message, int32_t code) : std::runtime_error(message), ErrorCode(code) {}
    int32_t ErrorCode;
};

#define PK_EXCEPTION_CLASS(Name, Base)                                                                             \
    class Name : public Base {                                                                                     \
    public:                                                                                                        \
        using Base::Base;                                                                                          \
    };

#define PK_GROUPS(X)                                                                                               \
    X(EGeneral, EPkException) X(EOpenComm, EPkException) X(ESerialIO, EPkException) X(EModem, EPkException)        \
    X(ETrigger, EPkException) X(EPacket, EPkException) X(EProtocol, EPkException) X(EINI, EPkException)            \
    X(EFax, EPkException) X(ETapi, EPkException) X(ERas, EPkException)
PK_GROUPS(PK_EXCEPTION_CLASS)

#define PK_LEAVES(X)                                                                                               \
    X(EBadArgument, EGeneral) X(EGotQuitMsg, EGeneral) X(EBufferTooBig, EGeneral) X(EPortNotAssigned, EGeneral)    \
    X(EInternal, EGeneral) X(EModemNotAssigned, EGeneral) X(EPhonebookNotAssigned, EGeneral)                       \
    X(ECannotUseWithWinSock, EGeneral)                                                                             \
    X(EBadId, EOpenComm) X(EBaudRate, EOpenComm) X(EByteSize, EOpenComm) X(EDefault, EOpenComm)                    \
    X(EHardware, EOpenComm) X(EMemory, EOpenComm) X(ECommNotOpen, EOpenComm) X(EAlreadyOpen, EOpenComm)            \
    X(ENoHandles, EOpenComm) X(ENoTimers, EOpenComm) X(ENoPortSelected, EOpenComm) X(ENotOpenedByTapi, EOpenComm)  \
    X(ENullApi, ESerialIO) X(ERegisterHandlerFailed, ESerialIO) X(EPutBlockFail, ESerialIO)                        \
    X(EGetBlockFail, ESerialIO) X(EOutputBufferTooSmall, ESerialIO) X(EBufferIsEmpty, ESerialIO)                   \
    X(ETracingNotEnabled, ESerialIO) X(ELoggingNotEnabled, ESerialIO) X(EBaseAddressNotSet, ESerialIO)             \
    X(EModemNotStarted, EModem) X(EModemBusy, EModem) X(EModemNotDialing, EModem) X(ENotDialing, EModem)           \
    X(EAlreadyDialing, EModem) X(EModemNotResponding, EModem) X(EModemRejectedCommand, EModem)                     \
    X(EModemStatusMismatch, EModem)                                                                                \
    X(ENoMoreTriggers, ETrigger) X(ETriggerTooLong, ETrigger) X(EBadTriggerHandle, ETrigger)                       \
    X(EInvalidProperty, EPacket)                                                                                   \
    X(EKeyTooLong, EINI) X(EDataTooLarge, EINI) X(EIniWrite, EINI) X(EIniRead, EINI) X(ERecordExists, EINI)        \
    X(ERecordNotFound, EINI) X(EDatabaseFull, EINI) X(EDatabaseEmpty, EINI) X(EBadFieldList, EINI)                 \
    X(EBadFieldForIndex, EINI)                                                                                     \
    X(EFaxBadFormat, EFax) X(EBadGraphicsFormat, EFax) X(EConvertAbort, EFax) X(EUnpackAbort, EFax)                \
    X(ECantMakeBitmap, EFax) X(EInvalidPageNumber, EFax) X(EFaxBadMachine, EFax) X(EFaxBadModemResult, EFax)       \
    X(EFaxTrainError, EFax) X(EFaxInitError, EFax) X(EFaxBusy, EFax) X(EFaxVoiceCall, EFax)                        \
    X(EFaxDataCall, EFax) X(EFaxNoDialTone, EFax) X(EFaxNoCarrier, EFax) X(EFaxSessionError, EFax)                 \
    X(EFaxPageError, EFax)                                                                                         \
    X(ETapiBusy, ETapi) X(ETapiNotSet, ETapi) X(ETapiNoSelect, ETapi) X(ETapiLoadFail, ETapi)                      \
    X(ETapiGetAddrFail, ETapi) X(ETapiVoiceNotSupported, ETapi) X(ETapiWaveFail, ETapi)                            \
    X(ETapiTranslateFail, ETapi) X(ERasLoadFail, ERas)
PK_LEAVES(PK_EXCEPTION_CLASS)

// One class per TAPI error from -13801 to -13886 (without -13804 and -13849), in code order.
#define PK_TAPI_LEAVES(X)                                                                                          \
    X(ETapiAllocated) X(ETapiBadDeviceID) X(ETapiBearerModeUnavail) X(ETapiCallUnavail) X(ETapiCompletionOverrun)  \
    X(ETapiConferenceFull) X(ETapiDialBilling) X(ETapiDialDialtone) X(ETapiDialPrompt) X(ETapiDialQuiet)           \
    X(ETapiIncompatibleApiVersion) X(ETapiIncompatibleExtVersion) X(ETapiIniFileCorrupt) X(ETapiInUse)             \
    X(ETapiInvalAddress) X(ETapiInvalAddressID) X(ETapiInvalAddressMode) X(ETapiInvalAddressState)                 \
    X(ETapiInvalAppHandle) X(ETapiInvalAppName) X(ETapiInvalBearerMode) X(ETapiInvalCallComplMode)                 \
    X(ETapiInvalCallHandle) X(ETapiInvalCallParams) X(ETapiInvalCallPrivilege) X(ETapiInvalCallSelect)             \
    X(ETapiInvalCallState) X(ETapiInvalCallStatelist) X(ETapiInvalCard) X(ETapiInvalCompletionID)                  \
    X(ETapiInvalConfCallHandle) X(ETapiInvalConsultCallHandle) X(ETapiInvalCountryCode)                            \
    X(ETapiInvalDeviceClass) X(ETapiInvalDeviceHandle) X(ETapiInvalDialParams) X(ETapiInvalDigitList)              \
    X(ETapiInvalDigitMode) X(ETapiInvalDigits) X(ETapiInvalExtVersion) X(ETapiInvalGroupID)                        \
    X(ETapiInvalLineHandle) X(ETapiInvalLineState) X(ETapiInvalLocation) X(ETapiInvalMediaList)                    \
    X(ETapiInvalMediaMode) X(ETapiInvalMessageID) X(ETapiInvalParam) X(ETapiInvalParkID) X(ETapiInvalParkMode)     \
    X(ETapiInvalPointer) X(ETapiInvalPrivSelect) X(ETapiInvalRate) X(ETapiInvalRequestMode)                        \
    X(ETapiInvalTerminalID) X(ETapiInvalTerminalMode) X(ETapiInvalTimeout) X(ETapiInvalTone)                       \
    X(ETapiInvalToneList) X(ETapiInvalToneMode) X(ETapiInvalTransferMode) X(ETapiLineMapperFailed)                 \
    X(ETapiNoConference) X(ETapiNoDevice) X(ETapiNoDriver) X(ETapiNoMem) X(ETapiNoRequest) X(ETapiNotOwner)        \
    X(ETapiNotRegistered) X(ETapiOperationFailed) X(ETapiOperationUnavail) X(ETapiRateUnavail)                     \
    X(ETapiResourceUnavail) X(ETapiRequestOverrun) X(ETapiStructureTooSmall) X(ETapiTargetNotFound)                \
    X(ETapiTargetSelf) X(ETapiUninitialized) X(ETapiUserUserInfoTooBig) X(ETapiReinit) X(ETapiAddressBlocked)      \
    X(ETapiBillingRejected) X(ETapiInvalFeature) X(ETapiNoMultipleInstance)
#define PK_TAPI_CLASS(Name) PK_EXCEPTION_CLASS(Name, ETapi)
PK_TAPI_LEAVES(PK_TAPI_CLASS)
#undef PK_TAPI_CLASS

// Makes the exception a negative code raises (the class of its code, else plain).
// `system_error`, the errno behind the code, gives ecGeneralFailure its text.
[[noreturn]] void ThrowForCode(int32_t code, int system_error = 0);

// Raises for a negative code, unless the component is being loaded from a stored
// form; otherwise returns the code unchanged.
int32_t RaiseForErrorCode(const PkMisc::TPkBaseComponent* component, int32_t code, int system_error = 0);

// The text of an exception in flight, for reporting at a boundary (event loop, thread end).
std::string DescribeCurrentException();

} // namespace PkExcept
