/*
 * Keeps window frames and the last student's details in QSettings between runs, behind one switch
 * that starts off. RememberWindowPlaces turns it on and sets the names under which the settings
 * are stored; until then loads return nothing and saves do nothing. The functions share that state
 * through Names() and open a short-lived QSettings per call, so no settings object outlives a
 * call. The state has no lock, so calls must stay on one thread.
 */
#include "console/widgets/settings.h"

#include <QSettings>

namespace vasorel {

namespace {

struct TSettingsNames {
  bool On = false;
  QString Organisation;
  QString Application;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
TSettingsNames& Names() {
  static TSettingsNames names;
  return names;
}

// The prefix puts window names in a group of their own, where they cannot collide with the
// student's keys.
QString Key(const QString& name) { return QStringLiteral("ventanas/") + name; }

}  // namespace

void RememberWindowPlaces(const QString& organisation, const QString& application) {
  Names() = {true, organisation, application};
}

// Clears only the switch: the names and what is already stored stay.
void ForgetWindowPlaces() { Names().On = false; }

bool WindowPlacesRemembered() { return Names().On; }

std::optional<QRect> SavedWindowPlace(const QString& name) {
  const TSettingsNames& names = Names();
  if (!names.On) return std::nullopt;
  const QSettings settings(names.Organisation, names.Application);
  const QVariant value = settings.value(Key(name));
  // A key never saved gives an invalid QVariant, which ends here as no place.
  if (!value.canConvert<QRect>()) return std::nullopt;
  const QRect frame = value.toRect();
  // A frame without width or height counts as not saved.
  if (!frame.isValid()) return std::nullopt;
  return frame;
}

void SaveWindowPlace(const QString& name, const QRect& frame) {
  const TSettingsNames& names = Names();
  // An invalid frame is dropped, so the place saved earlier survives.
  if (!names.On || !frame.isValid()) return;
  QSettings settings(names.Organisation, names.Application);
  settings.setValue(Key(name), frame);
}

TSavedStudent SavedStudent() {
  const TSettingsNames& names = Names();
  if (!names.On) return {};
  const QSettings settings(names.Organisation, names.Application);
  return {settings.value(QStringLiteral("estudiante/nombre")).toString(),
          settings.value(QStringLiteral("estudiante/identificador")).toString()};
}

// Empty fields are written too and replace what was stored.
void SaveStudent(const TSavedStudent& student) {
  const TSettingsNames& names = Names();
  if (!names.On) return;
  QSettings settings(names.Organisation, names.Application);
  settings.setValue(QStringLiteral("estudiante/nombre"), student.Name);
  settings.setValue(QStringLiteral("estudiante/identificador"), student.Id);
}

}  // namespace vasorel
