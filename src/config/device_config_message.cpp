// The station identification message settings.
#include "config/device_config.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"

namespace device_config {

void message_set_defaults(tMessageSettings& rec)
{
    // A zeroed record with mode 0, setting2 12 and setting4 30.
    rec = tMessageSettings{};
    rec.setting2 = 12;
    rec.setting4 = 30;
}

void message_validate(tMessageSettings& rec)
{
    if (rec.mode > 2)
        rec.mode = 0;
    // A hidden message, or an out-of-range mode, resets every field, including the text.
    if (rec.mode == 0) {
        message_set_defaults(rec);
        return;
    }
    // Values 1..11 are kept; 0 and anything above become 12.
    if (rec.setting2 == 0 || rec.setting2 > 11)
        rec.setting2 = 12;
    if (rec.setting3 > 2)
        rec.setting3 = 0;
    if (rec.setting4 == 0 || rec.setting4 > 240)
        rec.setting4 = 30;
    const std::string text = record_text::get(rec.text);
    // Only the static caption (mode 1) is cut to 25 characters; the crawl keeps its full text.
    if (rec.mode == 1 && text.size() > kCaptionLength)
        record_text::set(rec.text, text.substr(0, kCaptionLength));
}

qcall_config_file::WriteResult message_save_to_site_file(tMessageSettings& rec, bool& changed,
                                                         const qcall_config_file::tConfigFileContext& ctx,
                                                         const std::string& file_name, bool update)
{
    return record_family::save_record(rec, changed, ctx, file_name, update, kMessageSection, message_validate);
}

const RecordUnit& message_record_unit()
{
    // The loader ignores the file context. It resets the working settings and clears their
    // modified flag.
    static const RecordUnit unit{
        "message settings", &kMessageSection,
        [] { message_set_defaults(config::working_config().message_settings.rec); },
        // Never read back: a load starts the settings afresh.
        [](const qcall_config_file::tConfigFileContext&) {
            auto& w = config::working_config().message_settings;
            message_set_defaults(w.rec);
            w.modified = false;
        },
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().message_settings;
            return message_save_to_site_file(w.rec, w.modified, ctx, file, update);
        },
        false};
    return unit;
}

} // namespace device_config
