#pragma once
// Shared set-up of the window tests: a temporary data folder, fresh records,
// the window state with its folders, and a site host that counts its calls.

#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "platform/data_folder.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"
#include "ui/pages/main_page.h"
#include "ui/qdeck.h"
#include "ui/site_names.h"
#include "ui/site_ops.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace uitest {

namespace fs = std::filesystem;

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The operator picks item `item` of the combo box.
inline void choose(QComboBox& c, int item)
{
    c.setCurrentIndex(item);
    emit c.activated(item);
}

// The operator types `text` over the edit.
inline void type(QLineEdit& e, const QString& text)
{
    e.setText(text);
    emit e.textEdited(text);
}

inline std::string main_site_name() { return record_text::peek(config::working_config().main.rec.site_name); }
inline std::string system_site_name() { return record_text::peek(config::working_config().system.rec.text144); }

// The page in tab `index`.
inline QWidget* tab_page(const TQuorDeckWnd& w, int index) { return w.pgcMain->widget(index); }

// The page of the window's tab control named `page`, as its class. A page
// that is missing or of another class fails the test, naming it.
template <class P = QWidget>
P& window_page(const TQuorDeckWnd& w, const char* page)
{
    for (int i = 0; i < w.pgcMain->count(); ++i)
        if (QWidget* tab = tab_page(w, i); tab->objectName() == QLatin1String(page)) {
            if (auto* typed = dynamic_cast<P*>(tab))
                return *typed;
            throw std::runtime_error(std::string("page ") + page + " is not of the class asked for");
        }
    throw std::runtime_error(std::string("no page ") + page);
}

// A widget of one page, by its name; a missing widget fails the test, naming it.
template <class W>
W& page_widget(const TQuorDeckWnd& w, const char* page, const char* name)
{
    if (auto* widget = window_page(w, page).findChild<W*>(QString::fromLatin1(name)))
        return *widget;
    throw std::runtime_error(std::string("no widget ") + name + " of that kind on page " + page);
}

// A widget of a dialog by its name; a missing widget fails the test, naming it.
template <class W>
W& dialog_widget(const QWidget& dialog, const char* name)
{
    if (auto* widget = dialog.findChild<W*>(QString::fromLatin1(name)))
        return *widget;
    throw std::runtime_error(std::string("no dialog widget ") + name);
}

// Runs `step` once the event loop turns again: when a modal dialog waits for the operator.
inline void later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

class SiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qt_app();
        config::reset_working_config();
        platform::ensure_data_folders();
        state.program_dir = platform::data_folder();
        state.configs_dir = platform::configs_folder();
        state.logs_dir = platform::logs_folder();
        host.disconnect_link = [this] { ++disconnects; };
        host.refresh_pages = [this] {
            ++refreshes;
            refreshed_while_blocked = state.edits_blocked();
        };
        host.store_comm_settings = [this] { ++comm_read_backs; };
    }
    void TearDown() override { config::reset_working_config(); }

    std::string cfg(const std::string& name) const { return qdeck::site_files_for(state, name).cfg_file; }

    // A box no test scripted fails the test; tests script theirs on prompts of their own.
    testsupport::FakePrompts unexpected_boxes;

    // A site file of that name whose records carry the name and a marker port.
    void make_site(const std::string& name, uint16_t port)
    {
        config::reset_working_config();
        qdeck::put_site_name(name);
        config::working_config().main.rec.tcp_port = port;
        ASSERT_TRUE(qcall_config_file::save_site_file(cfg(name)));
        config::reset_working_config();
    }

    // Makes `name` current as the site switch does.
    void open_site(const std::string& name) { qdeck::switch_site(host, name); }

    testsupport::TempDataFolder home;
    qdeck::WindowState state;
    qdeck::SiteHost host{state, {}, {}, {}, {}, {}, {}};
    int disconnects = 0, refreshes = 0, comm_read_backs = 0;
    bool refreshed_while_blocked = false;
};

// A main window after start-up and its first show, on a temporary data folder
// with fresh records.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qt_app();
        config::reset_working_config();
        w = std::make_unique<TQuorDeckWnd>();
        w->FormCreate();
        w->FormShow();
    }
    void TearDown() override
    {
        w.reset();
        config::reset_working_config();
    }

    template <class W>
    W& main_widget(const char* name) const
    {
        return page_widget<W>(*w, "tab_main", name);
    }
    qdeck::MainPage& main_page() const { return window_page<qdeck::MainPage>(*w, "tab_main"); }

    // A box no test scripted fails the test; tests script theirs on prompts of their own.
    testsupport::FakePrompts unexpected_boxes;
    testsupport::TempDataFolder home;
    std::unique_ptr<TQuorDeckWnd> w;
};

} // namespace uitest
