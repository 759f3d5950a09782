#pragma once

#include <QString>

namespace kv {

// Why the Qt platform that a new QGuiApplication of this process would load cannot start (no
// plugin of that name, no X server or Wayland compositor to connect to), or an empty text when
// one of the platforms asked for can. Qt ends the whole process when its platform fails, so
// whoever creates the application object asks first.
QString GuiPlatformUnavailable();

} // namespace kv
