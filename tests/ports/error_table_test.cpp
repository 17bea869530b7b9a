/*
 * Tests the message-number table and the error translations built on it. It checks the table's
 * size and order by magnitude, the rows where each family starts and ends, and text lookup that
 * ignores the sign. It also checks errno-to-port-code mapping, and how RaiseForErrorCode picks the
 * exception class, code and text or hands a code back unraised.
 */
#include "ports/pk_except.h"
#include "ports/pk_misc.h"
#include "ports/pk_str_map.h"

#include <cerrno>
#include <cstring>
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
        // Inserting absolute values catches a code that appears under both signs as well as a
        // plain duplicate.
        EXPECT_TRUE(seen.insert(std::abs(rows[i].MessageNumber)).second) << rows[i].MessageNumber;
        if (i > 0) {
            // Strictly increasing magnitudes also rule out duplicates next to each other.
            EXPECT_LT(std::abs(rows[i - 1].MessageNumber), std::abs(rows[i].MessageNumber));
        }
    }
    EXPECT_EQ(rows.front().MessageNumber, 0);
    EXPECT_EQ(rows.back().MessageNumber, 15742);
}

// The first and last row of every family, at the row it must hold (counted
// from the family sizes), with the sign the code carries.
TEST(ErrorTable, EveryFamilyStartsAndEndsAtItsRow)
{
    struct Row {
        size_t index;
        int32_t code;
    } rows[] = {
        {0, 0},         {1, -2},        {27, -162},     {28, -1001},    {36, -1009},    {37, -2001},
        {48, -2012},    {49, -3001},    {58, -3010},    {59, -4001},    {77, -4021},    {78, 4101},
        {79, 4200},     {92, 4213},     {93, 4301},     {104, 4312},    {105, 4401},    {107, 4403},
        {108, 4500},    {136, 4599},    {137, 4600},    {164, 4671},    {165, 4700},    {194, 4730},
        {195, 4801},    {218, 4843},    {219, -5001},   {221, -5003},   {222, -5501},   {227, -5506},
        {228, -6001},   {243, -6016},   {244, -7001},   {257, -7014},   {258, -7500},   {260, -7502},
        {261, -8001},   {298, -8092},   {299, -8100},   {325, -8500},   {326, 9001},    {332, 9007},
        {333, 10000},   {384, 11004},   {385, 13501},   {452, 13670},   {453, -13801},  {541, -13932},
        {542, 13933},   {543, -13934},  {565, -13980},  {566, 15001},   {843, 15356},   {844, 15501},
        {845, 15502},   {846, 15601},   {853, 15608},   {854, 15700},   {896, 15742},
    };
    const auto& table = PkStrMap::PkMessageNumberLookup();
    for (const Row& r : rows) {
        ASSERT_LT(r.index, table.size());
        // Unlike lookup, this comparison requires the exact sign each row carries.
        EXPECT_EQ(table[r.index].MessageNumber, r.code) << "row " << r.index;
    }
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
    // -2011 and 2011 give the same text; 4200 is a row (index 79) whose text is empty, and 7 has
    // no row, so both give "".
    for (const Case& c : cases)
        EXPECT_EQ(LookupMessageText(c.code), c.text) << c.code;
}

TEST(ErrorTable, MessageForCodeFallsBackToTheSystemTextOnOneLine)
{
    // Codes without a row take the system's text, which must come back on one line without doubled
    // spaces; 30000 is known to neither and yields "".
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
        // Reached only when RaiseForErrorCode returns instead of raising.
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
    } known[] = {{0, 0},          {ENOENT, -2001}, {ENODEV, -2001},   {ENXIO, -2001},
                 {ENOTDIR, -2001}, {ENOTTY, -2001}, {EISDIR, -2001},   {EBUSY, -2008},
                 {EWOULDBLOCK, -2008}, {ETXTBSY, -2008}, {EACCES, ecPermissionDenied},
                 {EPERM, ecPermissionDenied}, {ENOMEM, -8}, {EIO, ecGeneralFailure}};
    // The listed errno values map as shown; ENOMEM becomes -8, which RaiseForErrorCode turns into
    // std::bad_alloc.
    for (const Case& c : known)
        EXPECT_EQ(PortCodeFromErrno(c.err), c.code) << c.err;
    // Any other errno is the general failure, never a code of its own number
    // (errno 8 would raise out-of-memory, 100 "Attempt to read beyond end of file").
    for (int err = 1; err < 200; ++err) {
        bool is_known = false;
        for (const Case& c : known)
            is_known = is_known || c.err == err;
        if (!is_known) {
            EXPECT_EQ(PortCodeFromErrno(err), ecGeneralFailure) << err;
        }
    }
}

TEST(ErrorTable, TheGeneralFailureKeepsTheSystemsText)
{
    char buf[256];
    // Uses the form of strerror_r that returns the text, so the expected message can be built from
    // it.
    const std::string system_text = strerror_r(EPROTO, buf, sizeof buf);
    try {
        RaiseForErrorCode(nullptr, ecGeneralFailure, EPROTO);
        FAIL() << "nothing raised";
    } catch (const EInOutError& e) {
        // The raised class carries the positive code 162, and its text ends with the system's
        // description of the errno passed in.
        EXPECT_EQ(e.ErrorCode, 162);
        EXPECT_EQ(std::string(e.what()), "General failure: " + system_text);
    }
    try {
        // Without an errno, the text is "General failure" alone, with no colon.
        RaiseForErrorCode(nullptr, ecGeneralFailure);
        FAIL() << "nothing raised";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "General failure");
    }
}

namespace {

// Which class a code raises, checked by catching it.
template <typename E>
bool raises_as(int32_t code, int32_t expected_code)
{
    // Returns true only when exactly E is thrown with the expected code; any other exception, or
    // no exception at all, gives false.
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

// Each code must raise its own class. -101 raises EInOutError with the code negated, 101, while
// -1001 and -3002 raise the base EPkException with code 0.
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
    // Out-of-memory is raised as the standard std::bad_alloc rather than a port exception.
    EXPECT_THROW(RaiseForErrorCode(nullptr, -8), std::bad_alloc);
}

TEST(ErrorTable, RaisedMessagesAndPassThrough)
{
    try {
        RaiseForErrorCode(nullptr, -2007);
        FAIL() << "nothing raised for -2007";
    } catch (const ECommNotOpen& e) {
        EXPECT_STREQ(e.what(), "ie_NOpen - device not open");
    }
    try {
        RaiseForErrorCode(nullptr, -1001);
        FAIL() << "nothing raised for -1001";
    } catch (const EPkException& e) {
        EXPECT_STREQ(e.what(), "Pkit exception");
        EXPECT_EQ(e.ErrorCode, 0);
    }
    // Codes that are not negative are returned, not raised.
    EXPECT_EQ(RaiseForErrorCode(nullptr, 5), 5);
    EXPECT_EQ(RaiseForErrorCode(nullptr, 0), 0);
    PkMisc::TPkBaseComponent loading;
    loading.SetLoading(true);
    // While the component is loading, RaiseForErrorCode returns the error code instead of raising
    // it.
    EXPECT_EQ(RaiseForErrorCode(&loading, -2007), -2007);
    EXPECT_EQ(loading.Version(), "v4.07");
}
