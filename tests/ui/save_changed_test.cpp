// Writing the changed records back into the current site file, section by section.

#include "ui_fixture.h"

#include "config/system_config.h"
#include "util/quor_utils_file.h"

#include <cstring>

using namespace uitest;

namespace {

// Where a section lies in a file's bytes: the position of its header.
size_t section_at(const std::string& bytes, const SectionId& id)
{
    // The key is the two 4-byte magic words copied in memory order, so it matches the header bytes
    // as the file holds them. The search starts at byte 32, so nothing in the file's first 32
    // bytes is taken for a section. A miss records a failure but still returns npos.
    char key[8];
    std::memcpy(key, &id.magic_a, 4);
    std::memcpy(key + 4, &id.magic_b, 4);
    const size_t at = bytes.find(std::string(key, 8), 32);
    EXPECT_NE(at, std::string::npos);
    return at;
}

// Each test starts on site "alpha", made with port 1111 and opened, so the working configuration
// and the file on disk agree before any edit.
class SaveChanged : public SiteTest {
protected:
    void SetUp() override
    {
        SiteTest::SetUp();
        make_site("alpha", 1111);
        open_site("alpha");
        // The bytes of the file straight after opening: the tests compare the saved file against
        // this byte for byte.
        before = read_file(cfg("alpha"));
    }

    // An edit of the system record as a page makes it.
    void edit_system()
    {
        // The record's modified flag and state.config_changed are both set, because a save with
        // only the record flag writes nothing (see the next test).
        auto& w = config::working_config();
        // 321 fits in a signed 16-bit value, which is how the read-back check reads it.
        w.system.rec.clock_correction = 321;
        w.system.modified = true;
        state.config_changed = true;
    }

    std::string before;
};

} // namespace

TEST_F(SaveChanged, RewritesOnlyTheChangedSections)
{
    edit_system();
    const qdeck::SaveOutcome out = qdeck::save_changed_config(host);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_FALSE(state.config_changed);
    EXPECT_FALSE(config::working_config().system.modified);

    const std::string after = read_file(cfg("alpha"));
    // A section that is rewritten in place keeps the file's length.
    ASSERT_EQ(after.size(), before.size());
    const size_t sys = section_at(after, system_config::kSection);
    // The section runs from its header through a 16-byte header and then kSection.size record
    // bytes. Everything before and after that span must be unchanged, and the span itself must
    // differ.
    const size_t sys_end = sys + 16 + system_config::kSection.size;
    EXPECT_EQ(after.substr(0, sys), before.substr(0, sys));
    EXPECT_EQ(after.substr(sys_end), before.substr(sys_end));
    EXPECT_NE(after.substr(sys, sys_end - sys), before.substr(sys, sys_end - sys));

    // Reset first, so the value checked below can only come from the reloaded file.
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(cfg("alpha")));
    EXPECT_EQ(int16_t(config::working_config().system.rec.clock_correction), 321);
}

TEST_F(SaveChanged, NothingWithoutTheChangedFlagAndTheMainRecordReadsBackFirst)
{
    // Only the record flag is set and config_changed is not: the file stays byte-identical and no
    // read-back happens.
    config::working_config().system.modified = true;
    ASSERT_TRUE(qdeck::save_changed_config(host).ok);
    EXPECT_EQ(read_file(cfg("alpha")), before);
    EXPECT_EQ(comm_read_backs, 0);

    auto& w = config::working_config();
    w.main.rec.tcp_port = 2222;
    w.main.modified = true;
    state.config_changed = true;
    ASSERT_TRUE(qdeck::save_changed_config(host).ok);
    // Saving the main record reads back once. Its modified flag clears only after the save goes
    // through.
    EXPECT_EQ(comm_read_backs, 1);
    EXPECT_FALSE(w.main.modified);
    // The default file took the main record too.
    config::reset_working_config();
    // site_files_for with an empty name gives the default file; it must hold the new port as well.
    ASSERT_TRUE(qcall_config_file::load_site_file(qdeck::site_files_for(state, "").cfg_file));
    EXPECT_EQ(config::working_config().main.rec.tcp_port, 2222);
}

TEST_F(SaveChanged, AFailedSaveKeepsEveryFlag)
{
    const struct {
        const char* what;
        QuorUtils::FileOp op;
        int err;
    } cases[] = {
        {"folder or file may not be written", QuorUtils::FileOp::open_write, EACCES},
        {"write fails", QuorUtils::FileOp::write, EIO},
        {"flush fails", QuorUtils::FileOp::fsync, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit_system();
        config::working_config().audio.modified = true;
        {
            // The fault hook returns the case's errno for its one operation and 0 for every other.
            // The guard ends before the retry below, so that save meets no fault.
            QuorUtils::ScopedFileFaults faults([&](QuorUtils::FileOp op) { return op == c.op ? c.err : 0; });
            const qdeck::SaveOutcome out = qdeck::save_changed_config(host);
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.file, cfg("alpha"));
            EXPECT_FALSE(out.error.empty());
        }
        EXPECT_TRUE(state.config_changed);
        EXPECT_TRUE(config::working_config().system.modified);
        EXPECT_TRUE(config::working_config().audio.modified);
        // After a failed flush the bytes may already be on disk, so the file's contents are
        // compared only for the other two faults.
        if (c.op != QuorUtils::FileOp::fsync) {
            EXPECT_EQ(read_file(cfg("alpha")), before);
        }
        // Written once the file can take it.
        ASSERT_TRUE(qdeck::save_changed_config(host).ok);
        EXPECT_FALSE(state.config_changed);
        EXPECT_FALSE(config::working_config().system.modified);
        // The snapshot is renewed so the next case compares against this successful save.
        before = read_file(cfg("alpha"));
    }
}

TEST_F(SaveChanged, ASectionThatDoesNotFitGoesThroughAFullSave)
{
    // The system section stored 24 bytes longer than the record.
    std::string bytes = before;
    // The stored length lies at byte 12 of the header. Setting it to the record size plus 24 and
    // inserting 24 zero bytes after the record keeps the file consistent, and it still loads.
    const size_t sys = section_at(bytes, system_config::kSection);
    const uint32_t longer = system_config::kSection.size + 24;
    std::memcpy(bytes.data() + sys + 12, &longer, 4);
    bytes.insert(sys + 16 + system_config::kSection.size, std::string(24, '\0'));
    write_text(cfg("alpha"), bytes);
    ASSERT_TRUE(qcall_config_file::load_site_file(cfg("alpha")));

    edit_system();
    // The section's span no longer matches the record, so the save cannot patch it in place.
    // Afterwards the stored length equals the record size again, the value reads back, and the
    // main site name is still alpha.
    ASSERT_TRUE(qdeck::save_changed_config(host).ok);
    EXPECT_FALSE(state.config_changed);
    EXPECT_FALSE(config::working_config().system.modified);
    const std::string after = read_file(cfg("alpha"));
    uint32_t stored = 0;
    std::memcpy(&stored, after.data() + section_at(after, system_config::kSection) + 12, 4);
    EXPECT_EQ(stored, system_config::kSection.size);
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(cfg("alpha")));
    EXPECT_EQ(int16_t(config::working_config().system.rec.clock_correction), 321);
    EXPECT_EQ(main_site_name(), "alpha");
}
