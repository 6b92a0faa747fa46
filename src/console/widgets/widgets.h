#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include "console/widgets/palette.h"

namespace vasorel {

// A rectangle with its own background and a 1-pixel bevel. It paints itself, so neither the
// theme's palette nor its style sheet can change the colour.
class TPanel : public QWidget {
 public:
  // None: a flat ground, for a window whose frame the window system draws.
  enum class TBevelStyle { Raised, Lowered, None };
  TPanel(QWidget* parent, QRgb color, TBevelStyle bevel = TBevelStyle::Raised);
  QColor Color() const { return FColor; }
  TBevelStyle BevelStyle() const { return FBevel; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FColor;
  TBevelStyle FBevel;
};

// The colour of the TPanel a widget stands on, where nothing else is under it: inside the panel's
// bevel, clear of every sibling made before it (those lie below). Invalid otherwise. A control
// there may paint that ground itself and be opaque, so its repaint leaves the panel alone.
QColor PlainGround(const QWidget* widget);

// A caption or value label: plain text, so an ampersand shows as itself. A label given a colour
// of its own keeps it whatever the theme says; the others use the theme's text colour.
class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* parent);
  void SetOwnColor(QRgb color);
  bool HasOwnColor() const { return FHasOwnColor; }
  // Tightens the letter spacing, by at most 1 pixel a letter, until the text fits the width:
  // the stand-in Tahoma runs a pixel or two wider than the fixed caption boxes. The fit is taken
  // again when the label paints with another text, width or font, since the face a font resolves
  // to (the bold Tahoma) may only be known once the window shows.
  void FitTextToWidth();
  // A label whose text comes at run time keeps its face as it is: no fitting.
  void KeepLetterSpacing();
  QColor OwnColor() const { return FOwnColor; }
  // A label on a TPanel's plain ground (inside its bevel, no sibling made before it under it)
  // paints that ground itself, so a new text repaints the label alone, not the panel behind it.
  // Elsewhere it stays transparent. Takes the label's geometry as it stands.
  void PaintPanelGround();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool FHasOwnColor = false;
  QColor FOwnColor;
  bool FFitToWidth = false;
  // What the last fit was taken for.
  QString FFittedText;
  int FFittedWidth = -1;
  QFont FFittedFont;
  // The letter spacing each text fitted with, for the width and plain face of FFitsFor: a value
  // label comes back to the same few hundred texts, each measured once.
  QHash<QString, qreal> FFits;
  QFont FFitsFor;
  int FFitsWidth = -1;
  QColor FGround;  // valid: the panel's colour, painted under the text
};

// The strip across the top of a panel: an opaque background of its own colour and its text
// centred both ways in black, both painted here.
class TTitleStrip : public QLabel {
 public:
  TTitleStrip(QWidget* parent, QRgb color);
  QColor Color() const { return FColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FColor;
};

// A label that reports a press and release of the left button inside it.
class TClickLabel : public TLabel {
  Q_OBJECT
 public:
  explicit TClickLabel(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool FPressed = false;
};

// A label whose width follows its text; the left edge and the height stay.
class TAutoSizeLabel : public TLabel {
 public:
  explicit TAutoSizeLabel(QWidget* parent);
  // Hides QLabel::setText so every new text set through this type resizes the label; the
  // current text again changes nothing.
  void setText(const QString& text);
  void FitWidth();
};

// A push button that never takes the keyboard focus. A toggle button is checkable and is
// "down" while checked.
class TSpeedButton : public QPushButton {
 public:
  TSpeedButton(QWidget* parent, bool toggle = false);
  bool Down() const { return isChecked(); }
};

// A flat button showing a 16 x 16 picture, framed only while the mouse is over it.
class TImageButton : public QToolButton {
 public:
  TImageButton(QWidget* parent, const QPixmap& picture, const QString& hint);
};

// A vertical slider 0..200 with the minimum at the top, ticks every 10 on both sides, starting
// at the bottom end; value() is the position. Its scale is given once, when it is made: the value
// it asks for grows upwards from 0 at the bottom end in steps of 1/divisor.
// The groove is coloured from the bottom (0 %) up to the thumb, like the gauge beside it. A wheel
// turn first gives the slider the focus, so it acts through the slider's handler like any other
// move of the operator's: thumb, label and process always agree.
class TTrackBar : public QSlider {
 public:
  TTrackBar(QWidget* parent, double divisor);
  double Divisor() const { return FDivisor; }
  // The value the slider asks for, whatever the slider's maximum.
  double Amount() const { return (maximum() - value()) / FDivisor; }
  // Puts the thumb at the position nearest a value (halves to even), as a program does: the
  // slider's handler, which acts only for the operator, writes nothing.
  void ShowAmount(double amount);
  // Where the groove's colour ends: the thumb's centre row (the widget's coordinates).
  QRect GrooveFill() const;
  // A slider on a TPanel's plain ground (as for TLabel) paints that ground itself: a moving
  // thumb repaints the slider alone, not the panel behind it.
  void PaintPanelGround();

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void KeepGroovePalette();
  void KeepOpaque();

  double FDivisor;
  QColor FGround;  // valid: the panel's colour, painted first
  // The palette the plain groove is drawn with, made once per palette: the style caches its
  // pictures by palette, so a fresh copy at every paint would add a picture to the cache each time.
  QPalette FGroovePalette;
};

// A slider's value typed in place of its value label: a click on the label (while the slider is
// enabled) opens a field with the slider's value; Intro moves the slider there as the operator's
// own move would, in one change however far it goes; Esc or leaving the field closes it unchanged.
// A text that is not a number, or one outside the slider's range, is refused with a message and
// moves nothing. UI thread only.
class TSliderEntry : public QLineEdit {
 public:
  // `name` and `unit` name the slider and its scale in the message of a value out of range
  // ("La consigna SP", " %").
  TSliderEntry(TTrackBar* track, QLabel* label, const QString& name, const QString& unit = QStringLiteral(" %"));
  void Open();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Commit();

  TTrackBar* FTrack;
  QLabel* FLabel;
  QString FName;
  QString FUnit;
};

// A 2-pixel lowered groove: a line (the longer side gives its direction) or a rectangular frame.
class TBevel : public QWidget {
 public:
  enum class TShape { Line, Frame };
  TBevel(QWidget* parent, TShape shape);
  TShape Shape() const { return FShape; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TShape FShape;
};

}  // namespace vasorel
