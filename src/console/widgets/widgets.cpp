#include "console/widgets/widgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

#include "console/support.h"
#include "console/widgets/application.h"
#include "model/globals.h"

namespace vasorel {

namespace {

// A 1-pixel edge: the top and left sides in one colour, the bottom and right in the other.
void DrawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
  painter.setPen(bottomRight);
  painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
}

}  // namespace

QColor PlainGround(const QWidget* widget) {
  const auto* panel = dynamic_cast<const TPanel*>(widget->parentWidget());
  if (panel == nullptr || !panel->rect().adjusted(1, 1, -1, -1).contains(widget->geometry())) return {};
  for (const QObject* child : panel->children()) {
    if (child == widget) break;
    const auto* sibling = qobject_cast<const QWidget*>(child);
    if (sibling != nullptr && !sibling->isWindow() && sibling->geometry().intersects(widget->geometry())) return {};
  }
  return panel->Color();
}

TPanel::TPanel(QWidget* parent, QRgb color, TBevelStyle bevel) : QWidget(parent), FColor(color), FBevel(bevel) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  const QColor light(ColorBevelLight);
  const QColor shadow(ColorBevelShadow);
  if (FBevel == TBevelStyle::Raised) {
    DrawEdge(painter, rect(), light, shadow);
  } else if (FBevel == TBevelStyle::Lowered) {
    DrawEdge(painter, rect(), shadow, light);
  }
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetOwnColor(QRgb color) {
  FHasOwnColor = true;
  FOwnColor = QColor(color);
  // A widget's own style sheet outranks the application's style sheet and palette: no theme
  // can give the label another text colour or a background.
  setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(FOwnColor.name()));
}

void TLabel::FitTextToWidth() {
  FFitToWidth = true;
  const QString caption = text();
  QFont fitted = font();
  fitted.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  if (width() != FFitsWidth || fitted != FFitsFor || fitted.letterSpacing() != FFitsFor.letterSpacing()) {
    FFits.clear();
    FFitsWidth = width();
    FFitsFor = fitted;
  }
  if (const auto known = FFits.constFind(caption); known != FFits.constEnd()) {
    fitted.setLetterSpacing(QFont::AbsoluteSpacing, *known);
  } else {
    for (int tenths = 1; tenths <= 10 && QFontMetricsF(fitted).horizontalAdvance(caption) > width(); ++tenths) {
      fitted.setLetterSpacing(QFont::AbsoluteSpacing, -0.1 * tenths);
    }
    // Bounded: a label whose texts never repeat starts again.
    if (FFits.size() >= 4096) FFits.clear();
    FFits.insert(caption, fitted.letterSpacing());
  }
  if (fitted != font() || fitted.letterSpacing() != font().letterSpacing()) setFont(fitted);
}

void TLabel::PaintPanelGround() {
  FGround = PlainGround(this);
  setAttribute(Qt::WA_OpaquePaintEvent, FGround.isValid());
}

void TLabel::KeepLetterSpacing() {
  FFitToWidth = false;
  QFont plain = font();
  plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  setFont(plain);
}

void TLabel::paintEvent(QPaintEvent* event) {
  // Measured with the face the text is about to be drawn in (a change repaints once more), and
  // again only when the text, the width or the font changed since.
  if (FFitToWidth && (text() != FFittedText || width() != FFittedWidth || font() != FFittedFont)) {
    FitTextToWidth();
    FFittedText = text();
    FFittedWidth = width();
    FFittedFont = font();
  }
  if (FGround.isValid()) {
    QPainter ground(this);
    ground.fillRect(rect(), FGround);
  }
  QLabel::paintEvent(event);
}

TTitleStrip::TTitleStrip(QWidget* parent, QRgb color) : QLabel(parent), FColor(color) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTitleStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  painter.setFont(font());
  painter.setPen(Qt::black);
  // No mnemonic flag: an ampersand is drawn as itself.
  painter.drawText(rect(), Qt::AlignCenter, text());
}

TClickLabel::TClickLabel(QWidget* parent) : TLabel(parent) {}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  event->accept();
  if (click) emit clicked();
}

TAutoSizeLabel::TAutoSizeLabel(QWidget* parent) : TLabel(parent) {}

void TAutoSizeLabel::setText(const QString& text) {
  if (text == this->text()) return;
  QLabel::setText(text);
  FitWidth();
}

void TAutoSizeLabel::FitWidth() {
  ensurePolished();
  resize(QFontMetrics(font()).horizontalAdvance(text()), height());
}

TSpeedButton::TSpeedButton(QWidget* parent, bool toggle) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoDefault(false);
  setCheckable(toggle);
}

TImageButton::TImageButton(QWidget* parent, const QPixmap& picture, const QString& hint) : QToolButton(parent) {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setIcon(QIcon(picture));
  setIconSize(picture.size());
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setCursor(Qt::PointingHandCursor);
  setToolTip(hint);
}

TTrackBar::TTrackBar(QWidget* parent, double divisor) : QSlider(Qt::Vertical, parent), FDivisor(divisor) {
  setRange(0, 200);
  setSingleStep(1);
  setPageStep(10);
  setTickPosition(QSlider::TicksBothSides);
  setTickInterval(10);
  // Minimum at the top; the keys and the wheel move the thumb the way the arrows point.
  setInvertedAppearance(true);
  setInvertedControls(true);
  setValue(200);
  KeepGroovePalette();
}

void TTrackBar::PaintPanelGround() {
  FGround = PlainGround(this);
  setAttribute(Qt::WA_OpaquePaintEvent, FGround.isValid());
}

void TTrackBar::ShowAmount(double amount) { setValue(maximum() - static_cast<int>(RoundHalfEven(FDivisor * amount))); }

void TTrackBar::KeepGroovePalette() {
  FGroovePalette = palette();
  FGroovePalette.setColor(QPalette::Highlight, FGroovePalette.color(QPalette::Window));
}

void TTrackBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) KeepGroovePalette();
  QSlider::changeEvent(event);
  KeepOpaque();
}

bool TTrackBar::event(QEvent* event) {
  const bool handled = QSlider::event(event);
  // The style's polish sets a slider's painting attributes again: the ground stays its own.
  if (event->type() == QEvent::Polish) KeepOpaque();
  return handled;
}

void TTrackBar::KeepOpaque() {
  if (FGround.isValid() && !testAttribute(Qt::WA_OpaquePaintEvent)) setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TTrackBar::GrooveFill() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const int top = std::clamp(handle.center().y(), groove.top(), groove.bottom());
  return QRect(QPoint(groove.left() + 1, top), QPoint(groove.right() - 1, groove.bottom() - 1));
}

void TTrackBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FGround.isValid()) painter.fillRect(rect(), FGround);
  QStyleOptionSlider option;
  initStyleOption(&option);
  // The style would colour the groove from the minimum, which stands at the top here: it draws
  // the groove plain, and the colour goes in from the bottom.
  QStyleOptionSlider groove = option;
  groove.subControls = QStyle::SC_SliderGroove;
  const QColor highlight = option.palette.color(QPalette::Highlight);
  groove.palette = FGroovePalette;
  style()->drawComplexControl(QStyle::CC_Slider, &groove, &painter, this);
  if (isEnabled() && value() < maximum()) {
    const QRect fill = GrooveFill();
    painter.fillRect(fill, highlight);
  }
  option.subControls = QStyle::SC_SliderTickmarks | QStyle::SC_SliderHandle;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void TTrackBar::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QSlider::wheelEvent(event);
}

TSliderEntry::TSliderEntry(TTrackBar* track, QLabel* label, const QString& name, const QString& unit)
    : QLineEdit(label->parentWidget()), FTrack(track), FLabel(label), FName(name), FUnit(unit) {
  setObjectName(track->objectName() + QStringLiteral("Entry"));
  setGeometry(label->geometry());
  setAlignment(Qt::AlignCenter);
  setFont(label->font());
  hide();
  label->installEventFilter(this);
  label->setCursor(Qt::IBeamCursor);
  label->setToolTip(QStringLiteral("Clic: escribir el valor (Intro lo aplica de una vez)"));
  connect(this, &QLineEdit::returnPressed, this, [this] { RunHandler([this] { Commit(); }); });
}

void TSliderEntry::Open() {
  if (!FTrack->isEnabled()) return;
  setText(FmtFloatExact(FTrack->Amount()));
  show();
  raise();
  setFocus(Qt::MouseFocusReason);
  selectAll();
}

bool TSliderEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FLabel && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Open();
    return true;
  }
  return QLineEdit::eventFilter(watched, event);
}

void TSliderEntry::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TSliderEntry::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  hide();
}

void TSliderEntry::Commit() {
  const QString typed = text();
  // Closed first: the error box takes the focus, and a refused text moves nothing.
  hide();
  // The exercise may have locked the slider while the field was open.
  if (!FTrack->isEnabled()) return;
  const double amount = ParseTypedReal(typed);
  const double top = FTrack->maximum() / FTrack->Divisor();
  if (!(amount >= 0 && amount <= top)) {
    throw RefusedInput(QStringLiteral("%1 va de 0 a %2%3: escriba un valor entre esos límites.")
                           .arg(FName, QLocale().toString(top), FUnit)
                           .toStdString());
  }
  // The operator's own move: the slider's handler acts for a focused slider.
  FTrack->setFocus(Qt::OtherFocusReason);
  FTrack->ShowAmount(amount);
}

TBevel::TBevel(QWidget* parent, TShape shape) : QWidget(parent), FShape(shape) {}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor shadow(ColorBevelShadow);
  const QColor light(ColorBevelLight);
  const int w = width();
  const int h = height();
  if (FShape == TShape::Frame) {
    // An etched rectangle: the shadow outline with the lit one a pixel down and right.
    painter.setPen(light);
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.setPen(shadow);
    painter.drawRect(0, 0, w - 2, h - 2);
    return;
  }
  if (w >= h) {
    painter.fillRect(0, 0, w, 1, shadow);
    painter.fillRect(0, 1, w, 1, light);
  } else {
    painter.fillRect(0, 0, 1, h, shadow);
    painter.fillRect(1, 0, 1, h, light);
  }
}

}  // namespace vasorel
