/*
 * Writes a timestamped history line for each telephony event and keeps a per-process handle entry
 * in an ini file. UpdateLog appends each line to the history file, placed in the data folder
 * unless its name is absolute, and raises any failed open, write or close through PkExcept. The
 * TapiRegistry functions reopen the ini file on each call and work inside the TAPI group.
 */
#include "platform/data_folder.h"
#include "ports/pk_except.h"
#include "ports/pk_tapi.h"
#include "util/quor_utils_file.h"

#include <QDateTime>
#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace PkTapi {

namespace {

const char* event_text(TTapiLogCode log)
{
    static const char* const texts[] = {
        "",           "call started", "call finished", "  dialing ", "  accepting",   "  answering",
        "  connected", "  cancelled",  "  dropped",     "  busy",      "  dial failed", "  received digit",
    };
    // A code past the table gives an empty text instead of reading out of range.
    return log < std::size(texts) ? texts[log] : "";
}

std::string in_data_folder(const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : platform::data_path(name);
}

constexpr const char kGroup[] = "TAPI";

std::string handle_key()
{
    char key[16];
    // The key is "$" followed by the process id in eight hex digits: pid 1234 gives "$000004D2",
    // so each process keeps its own entry.
    std::snprintf(key, sizeof key, "$%08X", unsigned(::getpid()));
    return key;
}

} // namespace

void TPkTapiLog::UpdateLog(TTapiLogCode log)
{
    if (log == ltapiNone || !TapiDevice || TapiHistoryName.empty())
        return;
    std::string line =
        QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString() + " : " + event_text(log);
    if (log == ltapiDial)
        line += TapiDevice->Number();
    // A finished call ends with a blank line, which separates one call from the next in the
    // history.
    line += log == ltapiCallFinish ? "\n\n" : "\n";
    // A line that did not reach the file is raised, as every failure of the library is.
    QuorUtils::FileHandle h =
        QuorUtils::file_open(in_data_folder(TapiHistoryName), QuorUtils::access_read_write, QuorUtils::share_read);
    bool written = h && QuorUtils::file_write_string(h, line, 0, QuorUtils::from_end);
    // errno is taken before file_close can change it; a close failure replaces it only when the
    // write succeeded, so the first failure is the one reported.
    int err = written ? 0 : errno;
    if (!QuorUtils::file_close(h) && written) {
        written = false;
        err = errno;
    }
    if (!written)
        PkExcept::RaiseForErrorCode(this, PkExcept::ecGeneralFailure, err);
}

namespace TapiRegistry {

std::string FileName() { return platform::data_path("pkit_tapi.ini"); }

void ClearValues()
{
    QSettings settings(QString::fromStdString(FileName()), QSettings::IniFormat);
    // This drops the whole group, every process's key included.
    settings.remove(kGroup);
}

void StoreHandle(uint32_t app)
{
    QSettings settings(QString::fromStdString(FileName()), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.setValue(QString::fromStdString(handle_key()), app);
}

void RemoveHandle()
{
    QSettings settings(QString::fromStdString(FileName()), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.remove(QString::fromStdString(handle_key()));
}

} // namespace TapiRegistry

} // namespace PkTapi
