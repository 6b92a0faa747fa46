#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QString>

#include <optional>

#include "console/widgets/cylgauge.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/widgets.h"

// One call per control: each makes the control at its place, with its text and look.
namespace vasorel::layout {

// The fonts of captions: the window's, bold, big (16 px bold), value labels (13 px), field
// labels of the plant panel (13 px bold) and the About panel's lines (16 px regular).
enum class TFace { Regular, Bold, Big, Value, Field, Line16 };
QFont FaceFont(TFace face);

// Captions are top-aligned, as the console's labels always were.
inline constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignTop;
inline constexpr Qt::Alignment Centre = Qt::AlignHCenter | Qt::AlignTop;
inline constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignTop;

TPanel* Panel(QWidget* parent, QRect place, QRgb color, TPanel::TBevelStyle bevel = TPanel::TBevelStyle::Raised);
// Across the top of the panel at (3, 3), as wide as the panel less 6, 24 high.
TTitleStrip* TitleStrip(QWidget* panel, const QString& text, QRgb color);
TLabel* Caption(QWidget* parent, QRect place, const QString& text, Qt::Alignment align = Left,
                TFace face = TFace::Regular, std::optional<QRgb> color = std::nullopt);
// 50 x 16, centred, 13 px; the text comes at run time. On a TPanel it paints the panel's ground.
TLabel* ValueLabel(QWidget* parent, QPoint place);
TAutoSizeLabel* AutoSizeLabel(QWidget* parent, QPoint place, int height, const QString& text = QString(),
                              std::optional<QRgb> color = std::nullopt);
TSpeedButton* SpeedButton(QWidget* parent, QRect place, const QString& text, bool toggle = false);
TImageButton* ImageButton(QWidget* parent, QRect place, const QPixmap& picture, const QString& hint);
QLineEdit* Edit(QWidget* parent, QRect place, bool enabled = true);
QCheckBox* CheckBox(QWidget* parent, QRect place, const QString& text, bool checked);
QRadioButton* RadioButton(QWidget* parent, QRect place, const QString& text, bool checked);
// divisor: the slider's scale, see TTrackBar. On a TPanel it paints the panel's ground.
TTrackBar* TrackBar(QWidget* parent, QPoint place, double divisor);
TBevel* Bevel(QWidget* parent, QRect place, TBevel::TShape shape = TBevel::TShape::Line);
// On a TPanel it paints the panel's ground around the lamp.
TLedLamp* Led(QWidget* parent, QRect place, QSize lamp, QRgb color);
TCylinderGauge* Gauge(QWidget* parent, QRect place, const TCylinderGauge::TColors& colors);

// Gives a control its console name, by which tests and tools find it; returns the control.
template <class Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

}  // namespace vasorel::layout
