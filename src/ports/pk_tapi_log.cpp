#include "platform/data_folder.h"
#include "ports/pk_tapi.h"

#include <QDateTime>
#include <QSettings>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace PkTapi {

namespace {

const char* event_text(TTapiLogCode log)
{
    static const char* const texts[] = {
        "",           "call started", "call finished", "  dialing ", "  accepting",   "  answering",
        "  connected", "  cancelled",  "  dropped",     "  busy",      "  dial failed", "  received digit",
    };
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
    std::snprintf(key, sizeof key, "$%08X", unsigned(::getpid()));
    return key;
}

} // namespace

void TPkTapiLog::UpdateLog(TTapiLogCode log)
{
    if (log == ltapiNone || !TapiDevice || TapiHistoryName.empty())
        return;
    std::ofstream out(in_data_folder(TapiHistoryName), std::ios::app);
    if (!out)
        return;
    out << QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString() << " : " << event_text(log);
    if (log == ltapiDial)
        out << TapiDevice->Number();
    out << '\n';
    if (log == ltapiCallFinish)
        out << '\n';
}

namespace TapiRegistry {

std::string FileName() { return platform::data_path("pkit_tapi.ini"); }

void ClearValues()
{
    QSettings settings(QString::fromStdString(FileName()), QSettings::IniFormat);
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
