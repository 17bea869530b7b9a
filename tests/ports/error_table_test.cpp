#include "ports/pk_except.h"
#include "ports/pk_misc.h"
#include "ports/pk_str_map.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <set>

using namespace PkExcept;
using PkStrMap::LookupMessageText;

TEST(ErrorTable, HasEveryRowOnceInOrderOfMagnitude)
{
    const auto& rows = PkStrMap::PkMessageNumberLookup();
    ASSERT_EQ(rows.size(), size_t(PkStrMap::kMessageRows));
    std::set<int32_t> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(seen.insert(std::abs(rows[i].MessageNumber)).second) << rows[i].MessageNumber;
        if (i > 0) {
            EXPECT_LT(std::abs(rows[i - 1].MessageNumber), std::abs(rows[i].MessageNumber));
        }
    }
    EXPECT_EQ(rows.front().MessageNumber, 0);
    EXPECT_EQ(rows.back().MessageNumber, 15742);
}

TEST(ErrorTable, LookupIgnoresTheSignAndKnowsTheLinkTexts)
{
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "OK"},
        {-2011, "The ComNumber property of the TPkComPort has not been set"},
        {2011, "The ComNumber property of the TPkComPort has not been set"},
        {-3004, "Failed to put entire block"},
        {-5003, "Bad trigger handle"},
        {15606, "DSR "},
        {15002, "Dispatch"},
        {15119, "Method"},
        {10061, "The attempt to connect was forcibly refused"},
        {4200, ""},
        {7, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupMessageText(c.code), c.text) << c.code;
}

TEST(ErrorTable, MessageForCodeFallsBackToTheSystemTextOnOneLine)
{
    const std::string text = MessageForCode(7); // not in the table: errno 7
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("  "), std::string::npos);
    EXPECT_EQ(MessageForCode(-2007), "ie_NOpen - device not open");
    EXPECT_EQ(MessageForCode(30000), ""); // neither table nor system knows it
}

TEST(ErrorTable, PermissionDeniedNamesTheDialoutGroup)
{
    EXPECT_EQ(PortCodeFromErrno(EACCES), ecPermissionDenied);
    EXPECT_NE(MessageForCode(ecPermissionDenied).find("dialout"), std::string::npos);
    try {
        RaiseForErrorCode(nullptr, ecPermissionDenied);
        FAIL();
    } catch (const EOpenComm& e) {
        EXPECT_EQ(e.ErrorCode, ecPermissionDenied);
        EXPECT_NE(std::string(e.what()).find("dialout"), std::string::npos);
    }
}

TEST(ErrorTable, ErrnoTranslation)
{
    struct Case {
        int err;
        int32_t code;
    } cases[] = {{0, 0}, {ENOENT, -2001}, {ENODEV, -2001}, {ENXIO, -2001}, {EBUSY, -2008},
                 {EWOULDBLOCK, -2008}, {EPERM, ecPermissionDenied}, {ENOMEM, -8}, {EIO, -162}};
    for (const Case& c : cases)
        EXPECT_EQ(PortCodeFromErrno(c.err), c.code) << c.err;
}

namespace {

// Which class a code raises, checked by catching it.
template <typename E>
bool raises_as(int32_t code, int32_t expected_code)
{
    try {
        RaiseForErrorCode(nullptr, code);
    } catch (const E& e) {
        return e.ErrorCode == expected_code;
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace

TEST(ErrorTable, RaiseForErrorCodePicksTheClassOfTheCode)
{
    struct Case {
        int32_t code;
        std::function<bool(int32_t)> check;
    } cases[] = {
        {-2007, [](int32_t c) { return raises_as<ECommNotOpen>(c, c); }},
        {-2001, [](int32_t c) { return raises_as<EBadId>(c, c); }},
        {-2008, [](int32_t c) { return raises_as<EAlreadyOpen>(c, c); }},
        {-3004, [](int32_t c) { return raises_as<EPutBlockFail>(c, c); }},
        {-5001, [](int32_t c) { return raises_as<ETrigger>(c, c); }},
        {-7012, [](int32_t c) { return raises_as<EInternal>(c, c); }},
        {-6008, [](int32_t c) { return raises_as<EProtocol>(c, c); }},
        {-13801, [](int32_t c) { return raises_as<ETapiAllocated>(c, c); }},
        {-13805, [](int32_t c) { return raises_as<ETapiCallUnavail>(c, c); }},
        {-13848, [](int32_t c) { return raises_as<ETapiInvalMessageID>(c, c); }},
        {-13850, [](int32_t c) { return raises_as<ETapiInvalParam>(c, c); }},
        {-13886, [](int32_t c) { return raises_as<ETapiNoMultipleInstance>(c, c); }},
        {-13934, [](int32_t c) { return raises_as<ETapi>(c, c); }},
        {-5502, [](int32_t c) { return raises_as<EPacket>(c, c); }},
        {-13980, [](int32_t c) { return raises_as<ERasLoadFail>(c, c); }},
        {-101, [](int32_t c) { return raises_as<EInOutError>(c, -c); }},
        {-1001, [](int32_t) { return raises_as<EPkException>(-1001, 0); }},
        {-3002, [](int32_t) { return raises_as<EPkException>(-3002, 0); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.check(c.code)) << c.code;
    EXPECT_THROW(RaiseForErrorCode(nullptr, -8), std::bad_alloc);
}

TEST(ErrorTable, RaisedMessagesAndPassThrough)
{
    try {
        RaiseForErrorCode(nullptr, -2007);
    } catch (const ECommNotOpen& e) {
        EXPECT_STREQ(e.what(), "ie_NOpen - device not open");
    }
    try {
        RaiseForErrorCode(nullptr, -1001);
    } catch (const EPkException& e) {
        EXPECT_STREQ(e.what(), "Pkit exception");
        EXPECT_EQ(e.ErrorCode, 0);
    }
    EXPECT_EQ(RaiseForErrorCode(nullptr, 5), 5);
    EXPECT_EQ(RaiseForErrorCode(nullptr, 0), 0);
    PkMisc::TPkBaseComponent loading;
    loading.SetLoading(true);
    EXPECT_EQ(RaiseForErrorCode(&loading, -2007), -2007);
    EXPECT_EQ(loading.Version(), "v4.07");
}
