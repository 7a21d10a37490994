#include "platform/ui/ScreenlessOptions.h"

#include <QByteArray>
#include <QtGlobal>

void UseNoScreenFor(int argc, char* argv[], std::initializer_list<const char*> options)
{
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (qstrcmp(argv[i], option) == 0)
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
}
