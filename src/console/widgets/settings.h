#pragma once

#include <QRect>
#include <QString>

#include <optional>

// The program's own settings between runs, in the user's settings folder (QSettings; on Linux
// ~/.config/Vasorel/Tanque.conf): where its windows were left and who did the last exercise. Off
// unless the program turns it on, so a test or a tool that builds the console reads and writes
// nothing of a user's. UI thread only.

namespace vasorel {

inline constexpr char SettingsOrganisation[] = "Vasorel";
inline constexpr char SettingsApplication[] = "Tanque";

// Turns the remembered places on, under the given names (tests give their own).
void RememberWindowPlaces(const QString& organisation = QString::fromLatin1(SettingsOrganisation),
                          const QString& application = QString::fromLatin1(SettingsApplication));
void ForgetWindowPlaces();
bool WindowPlacesRemembered();

// The frame a window was left at, under its name; none when off or never saved.
std::optional<QRect> SavedWindowPlace(const QString& name);
// Keeps a window's frame under its name; nothing when off.
void SaveWindowPlace(const QString& name, const QRect& frame);

// The student's name and ID as the exercise panel last took them; empty when off or never saved.
struct TSavedStudent {
  QString Name;
  QString Id;
};
TSavedStudent SavedStudent();
void SaveStudent(const TSavedStudent& student);  // nothing when off

}  // namespace vasorel
