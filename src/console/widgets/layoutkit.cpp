#include "console/widgets/layoutkit.h"

#include "console/widgets/theme.h"

namespace vasorel::layout {

QFont FaceFont(TFace face) {
  switch (face) {
    case TFace::Regular:
      return ConsoleFont(FontPxRegular);
    case TFace::Bold:
      return ConsoleFont(FontPxRegular, true);
    case TFace::Big:
      return ConsoleFont(FontPxBig, true);
    case TFace::Value:
      return ConsoleFont(FontPxValue);
    case TFace::Field:
      return ConsoleFont(FontPxValue, true);
    case TFace::Line16:
      return ConsoleFont(FontPxBig);
  }
  return ConsoleFont(FontPxRegular);
}

TPanel* Panel(QWidget* parent, QRect place, QRgb color, TPanel::TBevelStyle bevel) {
  auto* panel = new TPanel(parent, color, bevel);
  panel->setGeometry(place);
  return panel;
}

TTitleStrip* TitleStrip(QWidget* panel, const QString& text, QRgb color) {
  auto* strip = new TTitleStrip(panel, color);
  strip->setGeometry(3, 3, panel->width() - 6, 24);
  strip->setFont(ConsoleFont(FontPxTitle, true));
  strip->setText(text);
  return strip;
}

TLabel* Caption(QWidget* parent, QRect place, const QString& text, Qt::Alignment align, TFace face,
                std::optional<QRgb> color) {
  auto* label = new TLabel(parent);
  label->setGeometry(place);
  label->setAlignment(align);
  if (face != TFace::Regular) label->setFont(FaceFont(face));
  if (color) label->SetOwnColor(*color);
  label->setText(text);
  label->FitTextToWidth();
  return label;
}

TLabel* ValueLabel(QWidget* parent, QPoint place) {
  TLabel* label = Caption(parent, QRect(place, QSize(50, 16)), QString(), Centre, TFace::Value);
  label->PaintPanelGround();
  return label;
}

TAutoSizeLabel* AutoSizeLabel(QWidget* parent, QPoint place, int height, const QString& text,
                              std::optional<QRgb> color) {
  auto* label = new TAutoSizeLabel(parent);
  label->setGeometry(QRect(place, QSize(0, height)));
  if (color) label->SetOwnColor(*color);
  label->setText(text);
  return label;
}

TSpeedButton* SpeedButton(QWidget* parent, QRect place, const QString& text, bool toggle) {
  auto* button = new TSpeedButton(parent, toggle);
  button->setGeometry(place);
  button->setText(text);
  return button;
}

TImageButton* ImageButton(QWidget* parent, QRect place, const QPixmap& picture, const QString& hint) {
  auto* button = new TImageButton(parent, picture, hint);
  button->setGeometry(place);
  return button;
}

QLineEdit* Edit(QWidget* parent, QRect place, bool enabled) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(place);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setEnabled(enabled);
  return edit;
}

QCheckBox* CheckBox(QWidget* parent, QRect place, const QString& text, bool checked) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(place);
  box->setChecked(checked);
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

QRadioButton* RadioButton(QWidget* parent, QRect place, const QString& text, bool checked) {
  auto* button = new QRadioButton(text, parent);
  button->setGeometry(place);
  button->setChecked(checked);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

TTrackBar* TrackBar(QWidget* parent, QPoint place, double divisor) {
  auto* bar = new TTrackBar(parent, divisor);
  bar->setGeometry(QRect(place, QSize(40, 220)));
  bar->PaintPanelGround();
  return bar;
}

TBevel* Bevel(QWidget* parent, QRect place, TBevel::TShape shape) {
  auto* bevel = new TBevel(parent, shape);
  bevel->setGeometry(place);
  return bevel;
}

TLedLamp* Led(QWidget* parent, QRect place, QSize lamp, QRgb color) {
  auto* led = new TLedLamp(parent, lamp, color);
  led->setGeometry(place);
  led->PaintPanelGround();
  return led;
}

TCylinderGauge* Gauge(QWidget* parent, QRect place, const TCylinderGauge::TColors& colors) {
  auto* gauge = new TCylinderGauge(parent, colors);
  gauge->setGeometry(place);
  return gauge;
}

}  // namespace vasorel::layout
