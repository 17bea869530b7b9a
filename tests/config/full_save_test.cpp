#include "util/byte_order.h"
#include "config/qcall_config_file.h"
#include "config/working_config.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

// A full save writes one section per record except the message settings, in
// file order, behind a header that always says 17.
TEST(FullSave, WritesFourteenSectionsInFileOrder)
{
    testsupport::TempDataFolder dir;
    config::reset_working_config();
    const std::string path = dir.file("Configs/full.cfg");
    std::filesystem::create_directories(dir.file("Configs"));
    ASSERT_TRUE(qcall_config_file::save_site_file(path));

    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    struct Section {
        uint32_t magic_a, magic_b, version, size;
    };
    const Section expected[] = {
        {0x436F6E46, 0x4D61694E, 1, 256},    {0x64496E46, 0x624F6152, 1, 60},     {0x456D2B49, 0x53597374, 3, 176},
        {0x6F634647, 0x41754449, 1, 64},     {0x56496365, 0x512B6465, 2, 176},    {0x56656E54, 0x65417345, 1, 1536},
        {0x54694573, 0x436F556E, 1, 1536},   {0x61635453, 0x70704C45, 1, 4100},   {0x434F6E66, 0x514C616E, 2, 436},
        {0x73313638, 0x53614476, 1, 8584},   {0x4F6E4367, 0x4C754D6E, 1, 13832},  {0x652D3138, 0x69534374, 2, 100616},
        {0x436F6E46, 0x734E4D70, 1, 112},    {0x4F644576, 0x49704770, 1, 8808},
    };
    ASSERT_EQ(file.size(), 32u + 14u * 16u + 140292u);
    EXPECT_EQ(bytes::get_le32(file, 28), 17u);
    size_t pos = 32;
    for (const Section& s : expected) {
        EXPECT_EQ(bytes::get_le32(file, pos), s.magic_a) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 4), s.magic_b) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 8), s.version) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 12), s.size) << pos;
        pos += 16 + s.size;
    }
    EXPECT_EQ(pos, file.size());
}
