#include "config/endec_site_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using namespace endec_site_config;

using fixture::read_file;

namespace {
using Bytes = std::vector<uint8_t>;

void le(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes header(uint32_t version, uint16_t entry_size, uint16_t count)
{
    Bytes b;
    le(b, 0x53695465, 4);
    le(b, 0x51526978, 4);
    le(b, version, 4);
    le(b, entry_size, 2);
    le(b, count, 2);
    return b;
}

Bytes entry(uint32_t address, uint16_t port)
{
    Bytes b;
    le(b, 0x51724978, 4);
    le(b, address, 4);
    le(b, port, 2);
    b.resize(64, 0);
    return b;
}

void write_file(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
} // namespace

TEST(SiteList, LoadReadsNoMoreThanTheHeaderCount)
{
    testsupport::TempDataFolder dir;
    Bytes file = header(1, 64, 10);
    for (uint32_t i = 1; i <= 12; ++i) {
        const Bytes e = entry(0x0100000A + (i << 24), uint16_t(5000 + i));
        file.insert(file.end(), e.begin(), e.end());
    }
    write_file(dir.file(kFileName), file);
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    EXPECT_EQ(load_site_info(dir.file(kFileName), *table), 10);
    EXPECT_EQ(table->entries[9].port, 5010);
    EXPECT_EQ(table->entries[10].port, 59911);
}

TEST(SiteList, HeaderVariants)
{
    testsupport::TempDataFolder dir;
    struct Case {
        const char* what;
        Bytes head;
        int read;
    };
    const Case cases[] = {
        {"version 1", header(1, 64, 1), 1}, {"version 3", header(3, 64, 1), 1}, {"version 4", header(4, 64, 1), 0},
        {"version 0", header(0, 64, 1), 0}, {"entry size 63", header(1, 63, 1), 0}, {"count 0", header(1, 64, 0), 0},
    };
    for (const Case& c : cases) {
        Bytes file = c.head;
        const Bytes e = entry(0x0101A8C0, 80);
        file.insert(file.end(), e.begin(), e.end());
        write_file(dir.file(kFileName), file);
        auto table = std::make_unique<SiteAddressTable>();
        EXPECT_EQ(load_site_info(dir.file(kFileName), *table), c.read) << c.what;
    }
    write_file(dir.file("short"), header(1, 64, 1)); // 16 bytes: below 80
    auto table = std::make_unique<SiteAddressTable>();
    EXPECT_EQ(load_site_info(dir.file("short"), *table), 0);
    EXPECT_EQ(load_site_info(dir.file("absent"), *table), 0);
    EXPECT_EQ(load_site_info("", *table), 0);
}

TEST(SiteList, CountStopsAtTheFirstInvalidEntryAndReplacesIt)
{
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    for (int i = 0; i < 4; ++i) {
        table->entries[size_t(i)].address = 0x0100000A + uint32_t(i << 24);
        table->entries[size_t(i)].port = 100;
    }
    table->entries[2].port = 0;
    EXPECT_EQ(count_valid(*table), 2);
    EXPECT_EQ(table->entries[2].address, 0u);
    EXPECT_EQ(table->entries[2].port, 59911);
    EXPECT_EQ(table->entries[3].port, 100) << "entries behind the first invalid one are left alone";

    tSiteAddress e = template_entry();
    e.address = 0xFFFFFFFF;
    EXPECT_FALSE(validate_entry(e));
    e.address = 1;
    e.magic = 0;
    EXPECT_FALSE(validate_entry(e));
    EXPECT_EQ(e.magic, kEntryMagic);
}

TEST(SiteList, SaveWritesGoldenBytesThroughATemporaryFile)
{
    testsupport::TempDataFolder dir;
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    table->entries[0].address = 0x0101A8C0;
    table->entries[0].port = 59911;
    table->entries[1].address = 0x0200000A;
    table->entries[1].port = 23;
    const std::string path = dir.file(kFileName);
    ASSERT_TRUE(save_site_info(path, 2, *table));
    Bytes expected = header(1, 64, 2);
    for (const Bytes& e : {entry(0x0101A8C0, 59911), entry(0x0200000A, 23)})
        expected.insert(expected.end(), e.begin(), e.end());
    EXPECT_EQ(read_file(path), expected);
    EXPECT_FALSE(std::ifstream(path + ".new").good());

    EXPECT_FALSE(save_site_info(path, 0, *table));
    EXPECT_EQ(read_file(path), header(1, 64, 0));
    EXPECT_FALSE(save_site_info("", 1, *table));
}
