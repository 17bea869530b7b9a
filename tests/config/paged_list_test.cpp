/*
 * Tests the paging of list records. page() clips a window to the list length. The builders write
 * an 8-byte header holding the body length and the byte offset of the first entry, and the first
 * page adds an 8-byte head. parse_reply checks a reply's length against its page.
 */
#include "config/paged_list.h"

#include <gtest/gtest.h>

using namespace paged_list;
using Bytes = std::vector<uint8_t>;

TEST(PagedList, PageBounds)
{
    // page(20, 10, 25) has 5 entries left; a start at or past 25 gives none.
    EXPECT_EQ(page(0, 10, 25).count, 10u);
    EXPECT_EQ(page(20, 10, 25).count, 5u);
    EXPECT_EQ(page(25, 10, 25).count, 0u);
    EXPECT_EQ(page(30, 10, 25).count, 0u);
}

TEST(PagedList, FirstPageCarriesTheHead)
{
    const Bytes entries{0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3};
    // Length 14 is the 8-byte head plus two 3-byte entries, at offset 0, followed by head words 1
    // and 2.
    const Bytes expected{0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3};
    EXPECT_EQ(build_program_page(page(0, 2, 9), 3, Head{1, 2}, entries), expected);
    EXPECT_EQ(build_query_page(page(0, 2, 9), 3), (Bytes{0, 0, 0, 14, 0, 0, 0, 0}));
}

TEST(PagedList, LaterPageGivesItsOffsetAndNoHead)
{
    // entries 100..101 of size 300: length 600, offset 100 * 300 + 8 = 30008 = 0x7538
    const Bytes entries(600, 0x5A);
    const Bytes page_bytes = build_program_page(page(100, 2, 102), 300, Head{1, 102}, entries);
    ASSERT_EQ(page_bytes.size(), 608u);
    EXPECT_EQ(Bytes(page_bytes.begin(), page_bytes.begin() + 8), (Bytes{0, 0, 0x02, 0x58, 0, 0, 0x75, 0x38}));
    EXPECT_EQ(page_bytes[8], 0x5A);
}

TEST(PagedList, ReplyLengthRule)
{
    const Page first = page(0, 2, 9);
    // A first-page reply needs the 8-byte head plus 2 * 3 entry bytes, 14 in all, so 13 fails; a
    // later page carries entries only.
    Bytes reply{0, 0, 0, 1, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6};
    auto r = parse_reply(reply, first, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->head->enabled, 1u);
    EXPECT_EQ(r->head->count, 7u);
    EXPECT_EQ(Bytes(r->entries.begin(), r->entries.end()), (Bytes{1, 2, 3, 4, 5, 6}));
    reply.pop_back();
    EXPECT_FALSE(parse_reply(reply, first, 3));
    const Bytes later{9, 9, 9};
    auto l = parse_reply(later, page(3, 1, 9), 3);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->head);
    EXPECT_EQ(l->entries.size(), 3u);
}
