#pragma once

#include <QString>

namespace vasorel {

// Tahoma from Wine's fonts, the console's face. Each file is registered with the application
// once, on first use; the family is empty when the file is missing or unreadable. Both files
// name the family "Tahoma": once the bold one is registered, every bold Tahoma text in the
// application takes it. Needs a QGuiApplication. UI thread only.
QString TahomaFamily();
QString TahomaBoldFamily();

}  // namespace vasorel
