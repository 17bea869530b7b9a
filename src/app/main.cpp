#include "config/legacy_config_db.h"
#include "platform/prompts.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "ui/dialogs/selection_prompts.h"
#include "ui/qdeck.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // One program per data folder; a second start leaves the first alone and creates nothing.
    platform::InstanceLock lock;
    if (!lock.held()) {
        std::fprintf(stderr, "quordeck: %s\n", lock.error().c_str());
        return 1;
    }

    // A site file that turns out to be an older configuration database is imported.
    qcall_config_file::set_legacy_importer(qcall_config_file::import_legacy_site_file);

    QApplication app(argc, argv);
    QtDialogPrompts dialogs(qdeck::application_title);
    platform::ScopedPrompts use_dialogs(dialogs);

    // Termination by the session or `kill` goes through the window's own close.
    // Installed before anything is created, so no signal finds the program half made.
    TQuorDeckWnd* main_window = nullptr;
    // It saves the changed records without asking: nobody may be there to answer.
    platform::TerminationSignals on_termination([&](int) {
        if (!main_window)
            QApplication::quit();
        else
            main_window->close_from_signal();
    });

    TQuorDeckWnd window;
    main_window = &window;
    window.FormCreate();
    window.show();
    const int status = app.exec();
    main_window = nullptr;
    return status;
}
