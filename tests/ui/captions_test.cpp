// The check boxes of the pages and of the entry dialog carry the captions the
// records name their flags by.

#include "ui_fixture.h"

#include "ui/dialogs/ipdev_cfg_gui.h"

#include <QCheckBox>

using namespace uitest;

namespace {

// What a button shows of its text: "&&" is one ampersand, a single "&" marks
// the shortcut letter and is not shown.
QString shown(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand that is not the last character is dropped and the character after it is
        // copied as is, so "System Control && Tests" becomes "System Control & Tests" and "&Full"
        // becomes "Full"; a trailing "&" is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Uses the WindowTest fixture as it stands; the test reaches the window and its entry dialog
// through w.
class Captions : public WindowTest {};

TEST_F(Captions, CheckBoxesShowTheRecordsCaptions)
{
    struct Case {
        const char* widget;
        const char* caption; // as the operator reads it
    };
    // Each case pairs a check box's object name with its caption as shown, ampersand shortcut
    // markers already removed.
    const Case cases[] = {
        {"cb_log_user_activity", "Enable Logs for User Activity"},
        {"cb_enable_eac_logs", "Enable Logs for Network Devices"},
        {"cb_enable_cap_server", "Enable the EAS-CAP Server to deliver EAS messages to external clients"},
        {"cb_deliver_local_msg", "Deliver locally generated EAS messages"},
        {"cb_deliver_non_eas_msg", "Deliver Non-EAS messages"},
        {"cb_ftp_alert_files", "Ensure alert files are available via FTP"},
        {"cb_use_dur", "Use the EAS Duration"},
        {"cb_use_ean_text", "Include text file with an EAN"},
        {"cb_disable_eom_abort", "Disable EOM Abort messages"},
        {"cb_scte18_disable_abort", "Disable Abort Messages"},
        {"cb_scte18_send_twice", "Send message twice"},
        {"cb_scte18_no_text", "Exclude crawl text"},
        {"cb_scte18_no_start_time", "Exclude Event start time"},
        {"cb_scte18_use_audio_dur", "Determine duration from the audio"},
        {"cb_scte18_use_discontinuity", "Use Discontinuity Indicator"},
        {"cb_lumen_stream_audio", "Use streaming audio for open ended audio"},
        {"cb_lumen_gpi2", "Use Input Trigger (GPI-2)"},
        {"cb_lumen_gpi4", "Use Hold-off Input (GPI-4)"},
        {"cb_full_screen", "Full screen replacement"},
        {"cb_alert_image", "Show EAS Alert Image"},
        {"cb_show_station_id", "Show Station ID Logo"},
        {"cbShowEventText", "Show EAS Event Static Text"},
        {"cb_enable_snmp", "ENABLE SNMP"},
        {"cb_snmp_config", "Allow Configuration via SNMP"},
        {"cb_snmp_tests", "Allow System Control & Tests"},
        {"cb_snmp_aborts", "Allow Alerts to be Aborted"},
        {"cb_snmp_encode", "Allow Alerts to be Encoded"},
        {"cb_snmp_heartbeat", "Enable Heartbeat Trap Messages"},
        {"cb_snmp_faults", "Enable Fault & Status Trap Messages"},
        {"cb_eas_traps", "Enable EAS Activation Trap Messages"},
        {"cb_log_traps", "Enable EAS Logging Trap Messages"},
        {"cb_eas_ready_traps", "Send Traps when an EAS Alert is Ready"},
    };
    for (const Case& c : cases) {
        // Tags any failure in this pass with the widget name, so a failing row of the table can be
        // told apart.
        SCOPED_TRACE(c.widget);
        const QString name = QString::fromLatin1(c.widget);
        QList<QCheckBox*> found = w->findChildren<QCheckBox*>(name);
        // Boxes are gathered from the window and from the entry dialog, and a box already gathered
        // is skipped, so one box reached both ways counts once.
        for (QCheckBox* b : w->ipdev_dialog().findChildren<QCheckBox*>(name))
            if (!found.contains(b))
                found += b;
        // An ASSERT failure here returns from the whole test, so the remaining cases in the table
        // go unchecked.
        ASSERT_EQ(found.size(), 1) << "one box of that name in the window and its dialog";
        // The caption is compared after shown(), so adding or moving a shortcut ampersand in a
        // caption does not break this check.
        EXPECT_EQ(shown(found.front()->text()).toStdString(), c.caption);
    }
}

} // namespace
