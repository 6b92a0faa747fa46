#include <QMouseEvent>

#include <algorithm>

#include "console/application.h"
#include "console/layoutkit.h"
#include "console/mainform.h"
#include "console/pictures.h"
#include "console/theme.h"

namespace vasorel {

using namespace layout;

QPoint KeepPanelReachable(QPoint place, QSize panel, QSize client) {
  const int x = std::clamp(place.x(), DragKeepWidth - panel.width(), client.width() - DragKeepWidth);
  const int y = std::clamp(place.y(), 0, client.height() - DragKeepHeight);
  return {x, y};
}

void TMainForm::BuildFloatingPanels() {
  // Made in their stacking order from the bottom up, all after the fixed panels.
  PeriodPanel = Panel(this, {190, 267, 113, 40}, ColorFloatPanel);
  PeriodLabel = AutoSizeLabel(PeriodPanel, {6, 6}, 13, QStringLiteral("Período:"));
  PeriodLabel->setToolTip(QStringLiteral("Período de la señal de error [ms]"));
  FreqLabel = AutoSizeLabel(PeriodPanel, {6, 21}, 13, QStringLiteral("Frecuencia:"));

  TuningPanel = Panel(this, {231, 122, 190, 224}, ColorPanel);
  Label25 = TitleStrip(TuningPanel, QStringLiteral("S I N T O N I Z A C I O N"), ColorStripTuning);
  Label3 = Caption(TuningPanel, {28, 41, 21, 19}, QStringLiteral("Kp"), Left, TFace::Big);
  KpValEdit = Edit(TuningPanel, {66, 40, 60, 21});
  ZnShowBt = SpeedButton(TuningPanel, {157, 36, 23, 22}, QStringLiteral("SL"));
  Label8 = Caption(TuningPanel, {28, 68, 16, 19}, QStringLiteral("Ki"), Left, TFace::Big);
  KiValEdit = Edit(TuningPanel, {66, 67, 60, 21}, false);
  AutoKCheck = CheckBox(TuningPanel, {132, 83, 45, 17}, QStringLiteral("Auto"), true);
  Label11 = Caption(TuningPanel, {28, 95, 21, 19}, QStringLiteral("Kd"), Left, TFace::Big);
  KdValEdit = Edit(TuningPanel, {66, 94, 60, 21}, false);
  Label2 = Caption(TuningPanel, {28, 122, 18, 19}, QStringLiteral("TI"), Left, TFace::Big);
  TIValEdit = Edit(TuningPanel, {66, 121, 60, 21});
  Label10 = Caption(TuningPanel, {136, 124, 21, 13}, QStringLiteral("[ms]"));
  Label5 = Caption(TuningPanel, {28, 149, 23, 19}, QStringLiteral("TD"), Left, TFace::Big);
  TDValEdit = Edit(TuningPanel, {66, 148, 60, 21});
  Label12 = Caption(TuningPanel, {136, 151, 21, 13}, QStringLiteral("[ms]"));
  SetTuningBt = SpeedButton(TuningPanel, {55, 185, 80, 22}, QStringLiteral("Aplicar"));
  SetTuningBt->setEnabled(false);
  setTabOrder(KpValEdit, KiValEdit);
  setTabOrder(KiValEdit, KdValEdit);
  setTabOrder(KdValEdit, AutoKCheck);
  setTabOrder(AutoKCheck, TIValEdit);
  setTabOrder(TIValEdit, TDValEdit);

  ZnPanel = Panel(this, {365, 250, 300, 170}, ColorFloatPanel);
  ZnLabel = Caption(ZnPanel, {10, 8, 219, 13}, QStringLiteral("Método de Sensibilidad Límite (Ziegler-Nichols)"));
  ZnCloseBt = ImageButton(ZnPanel, {275, 2, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar"));
  Bevel6 = Bevel(ZnPanel, {1, 27, 298, 2});
  ZnPRadio = RadioButton(ZnPanel, {84, 40, 40, 17}, QStringLiteral("P"), false);
  ZnPiRadio = RadioButton(ZnPanel, {130, 40, 40, 17}, QStringLiteral("PI"), false);
  ZnPidRadio = RadioButton(ZnPanel, {176, 40, 40, 17}, QStringLiteral("PID"), true);
  Label33 = Caption(ZnPanel, {29, 76, 21, 19}, QStringLiteral("Ku"), Left, TFace::Big);
  ZnKuEdit = Edit(ZnPanel, {56, 75, 60, 21});
  Label34 = Caption(ZnPanel, {29, 102, 21, 19}, QStringLiteral("Pu"), Left, TFace::Big);
  ZnPuEdit = Edit(ZnPanel, {56, 101, 60, 21});
  Label35 = Caption(ZnPanel, {122, 104, 21, 13}, QStringLiteral("[ms]"));
  Label37 = Caption(ZnPanel, {190, 73, 23, 13}, QStringLiteral("Kp ="), Right);
  ZnKpLabel = AutoSizeLabel(ZnPanel, {219, 73}, 13);
  Label40 = Caption(ZnPanel, {192, 92, 21, 13}, QStringLiteral("TI ="), Right);
  ZnTiLabel = AutoSizeLabel(ZnPanel, {219, 92}, 13);
  Label42 = Caption(ZnPanel, {189, 111, 24, 13}, QStringLiteral("TD ="), Right);
  ZnTdLabel = AutoSizeLabel(ZnPanel, {219, 111}, 13);
  ZnCalculateBt = SpeedButton(ZnPanel, {110, 138, 80, 22}, QStringLiteral("Calcular"));
  ZnUseCheck = CheckBox(ZnPanel, {196, 141, 60, 17}, QStringLiteral("Utilizar"), false);
  setTabOrder(ZnPRadio, ZnPiRadio);
  setTabOrder(ZnPiRadio, ZnPidRadio);
  setTabOrder(ZnPidRadio, ZnKuEdit);
  setTabOrder(ZnKuEdit, ZnPuEdit);
  setTabOrder(ZnPuEdit, ZnUseCheck);

  TkPanel = Panel(this, {355, 160, 320, 350}, ColorFloatPanel);
  Label19 = TitleStrip(TkPanel, QStringLiteral("D E F I N I C I O N   D E   L A   P L A N T A"), ColorStripControl);
  TkCloseBt = ImageButton(TkPanel, {296, 4, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar"));
  Label30 = Caption(TkPanel, {10, 33, 40, 13}, QStringLiteral("Tanque:"));
  Label20 = Caption(TkPanel, {87, 59, 55, 16}, QStringLiteral("Volumen"), Right, TFace::Field);
  TkVolumeEdit = Edit(TkPanel, {148, 58, 60, 21});
  Label45 = Caption(TkPanel, {214, 61, 21, 13}, QStringLiteral("[m³]"));
  Label27 = Caption(TkPanel, {83, 85, 59, 16}, QStringLiteral("Diámetro"), Right, TFace::Field);
  TkDiameterEdit = Edit(TkPanel, {148, 84, 60, 21});
  Label44 = Caption(TkPanel, {214, 87, 16, 13}, QStringLiteral("[m]"));
  Label47 = Caption(TkPanel, {65, 112, 77, 16}, QStringLiteral("Caudal máx."), Right, TFace::Field);
  TkFlowEdit = Edit(TkPanel, {148, 111, 60, 21});
  Label46 = Caption(TkPanel, {214, 114, 30, 13}, QStringLiteral("[m³/s]"));
  Label55 = Caption(TkPanel, {35, 139, 107, 16}, QStringLiteral("Caudal descarga"), Right, TFace::Field);
  TkConstantDischRadio = RadioButton(TkPanel, {148, 140, 72, 17}, QStringLiteral("Constante"), false);
  TkGravityDischRadio = RadioButton(TkPanel, {226, 140, 70, 17}, QStringLiteral("Gravedad"), false);
  Label28 = Caption(TkPanel, {21, 176, 40, 13}, QStringLiteral("Altura ="), Right);
  TkHeightLabel = AutoSizeLabel(TkPanel, {67, 176}, 13);
  Label54 = Caption(TkPanel, {135, 176, 106, 13}, QStringLiteral("Area tubo descarga ="), Right);
  TkPipeAreaLabel = AutoSizeLabel(TkPanel, {247, 176}, 13);
  Bevel8 = Bevel(TkPanel, {1, 207, 318, 2});
  Label56 = Caption(TkPanel, {10, 215, 189, 13}, QStringLiteral("Válvulas (Velocidad de acción 0-100%):"));
  Label57 = Caption(TkPanel, {46, 245, 17, 16}, QStringLiteral("V1"), Right, TFace::Field);
  V1SpeedEdit = Edit(TkPanel, {69, 244, 60, 21});
  Label58 = Caption(TkPanel, {135, 247, 14, 13}, QStringLiteral("[S]"));
  Label60 = Caption(TkPanel, {171, 246, 17, 16}, QStringLiteral("V2"), Right, TFace::Field);
  V2SpeedEdit = Edit(TkPanel, {194, 245, 60, 21});
  Label59 = Caption(TkPanel, {260, 248, 14, 13}, QStringLiteral("[S]"));
  Label61 = Caption(TkPanel, {92, 278, 50, 16}, QStringLiteral("V3 y V4"), Right, TFace::Field);
  V34SpeedEdit = Edit(TkPanel, {148, 277, 60, 21});
  Label62 = Caption(TkPanel, {214, 280, 14, 13}, QStringLiteral("[S]"));
  Bevel10 = Bevel(TkPanel, {1, 313, 318, 2});
  TkApplyBt = SpeedButton(TkPanel, {232, 321, 80, 22}, QStringLiteral("Aplicar"));
  setTabOrder(TkVolumeEdit, TkDiameterEdit);
  setTabOrder(TkDiameterEdit, TkFlowEdit);
  setTabOrder(TkFlowEdit, TkConstantDischRadio);
  setTabOrder(TkConstantDischRadio, TkGravityDischRadio);
  setTabOrder(TkGravityDischRadio, V1SpeedEdit);
  setTabOrder(V1SpeedEdit, V2SpeedEdit);
  setTabOrder(V2SpeedEdit, V34SpeedEdit);

  AboutPanel = Panel(this, {325, 210, 380, 250}, ColorFloatPanel);
  AboutCloseBt = ImageButton(AboutPanel, {355, 2, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar"));
  Bevel5 = Bevel(AboutPanel, {27, 21, 326, 126}, TBevel::TShape::Frame);
  LogoImage = new QLabel(AboutPanel);
  LogoImage->setGeometry(39, 31, 300, 107);
  LogoImage->setPixmap(LogoPicture());
  // The department, faculty and university are of our own invention.
  Label17 = Caption(AboutPanel, {27, 160, 326, 19}, QStringLiteral("Departamento de Ingeniería de Control"), Centre,
                    TFace::Line16, ColorAboutText);
  Label18 = Caption(AboutPanel, {27, 185, 326, 19}, QStringLiteral("Facultad de Ciencias Aplicadas"), Centre,
                    TFace::Line16, ColorAboutText);
  Label36 = Caption(AboutPanel, {27, 210, 326, 19}, QStringLiteral("Universidad Tecnológica de Vasorel"), Centre,
                    TFace::Line16, ColorAboutText);

  for (QWidget* panel : {PeriodPanel, TuningPanel, ZnPanel, TkPanel, AboutPanel}) panel->hide();
}

void TMainForm::WireFloatingPanels() {
  for (QLineEdit* edit : {KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit}) {
    BindHandler(edit, &QLineEdit::textChanged, this, &TMainForm::TunEditChange);
  }
  BindHandler(ZnShowBt, &QPushButton::clicked, this, &TMainForm::ZnShowBtClick);
  BindHandler(AutoKCheck, &QCheckBox::toggled, this, &TMainForm::AutoKCheckClick);
  BindHandler(SetTuningBt, &QPushButton::clicked, this, &TMainForm::SetTuningBtClick);
  BindHandler(ZnCloseBt, &QToolButton::clicked, this, &TMainForm::ZnCloseBtClick);
  BindHandler(ZnCalculateBt, &QPushButton::clicked, this, &TMainForm::ZnCalculateBtClick);
  BindHandler(TkCloseBt, &QToolButton::clicked, this, &TMainForm::TkCloseBtClick);
  BindHandler(TkApplyBt, &QPushButton::clicked, this, &TMainForm::TkApplyBtClick);
  BindHandler(AboutCloseBt, &QToolButton::clicked, this, &TMainForm::AboutCloseBtClick);

  for (QWidget* panel : {PeriodPanel, ZnPanel, TkPanel, AboutPanel}) AddGrabSurface(panel, panel, false);
  for (QWidget* label : std::initializer_list<QWidget*>{PeriodLabel, FreqLabel, Label25, ZnLabel, Label19, Label20,
                                                        Label27, Label30, Label47, Label55, Label56, Label57, Label60,
                                                        Label61, Label17, Label18, Label36}) {
    AddGrabSurface(label, label->parentWidget(), true);
  }
}

void TMainForm::AddGrabSurface(QWidget* surface, QWidget* panel, bool isLabel) {
  FGrabSurfaces.insert(surface, TGrabSurface{panel, isLabel});
  surface->installEventFilter(this);
}

void TMainForm::TogglePanel(QWidget* panel) {
  // isHidden is the panel's own flag, whether or not the window is on screen yet.
  panel->setVisible(panel->isHidden());
  if (!panel->isHidden()) panel->raise();
}

void TMainForm::PeriodBtClick() { TogglePanel(PeriodPanel); }

void TMainForm::ShowTuningBtClick() { TogglePanel(TuningPanel); }

void TMainForm::ZnShowBtClick() {
  TogglePanel(ZnPanel);
  if (!ZnPanel->isHidden()) ZnKuEdit->setFocus();
}

void TMainForm::ZnCloseBtClick() { ZnPanel->hide(); }

void TMainForm::PlantBtClick() { TogglePanel(TkPanel); }

void TMainForm::TkCloseBtClick() { TkPanel->hide(); }

void TMainForm::AboutBtClick() { TogglePanel(AboutPanel); }

void TMainForm::AboutCloseBtClick() { AboutPanel->hide(); }

void TMainForm::PanelMouseDown(QWidget* Sender, QPointF grabPoint) { StartDrag(Sender, grabPoint); }

void TMainForm::LabelMouseDown(QWidget* Sender, QPointF grabPoint) {
  StartDrag(Sender->parentWidget(), grabPoint);
}

void TMainForm::StartDrag(QWidget* panel, QPointF grabPoint) {
  panel->raise();
  FDrag = TDrag{panel, grabPoint, panel->pos()};
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if (press) {
    const auto surface = FGrabSurfaces.constFind(watched);
    if (surface == FGrabSurfaces.cend()) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    auto* pressed = static_cast<QWidget*>(watched);
    // A panel drags by its own background only: a press that a control on it let through
    // (a unit label, a bevel, the picture) does not move it.
    if (!surface->IsLabel && pressed->childAt(mouse->position().toPoint()) != nullptr) return false;
    const bool isLabel = surface->IsLabel;
    const QPointF grab = mouse->globalPosition();
    RunHandler([this, pressed, isLabel, grab] {
      if (isLabel) {
        LabelMouseDown(pressed, grab);
      } else {
        PanelMouseDown(pressed, grab);
      }
    });
    return true;
  }
  if (FDrag.Panel && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
      FGrabSurfaces.contains(watched)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint offset = (mouse->globalPosition() - FDrag.Grab).toPoint();
    FDrag.Panel->move(KeepPanelReachable(FDrag.Start + offset, FDrag.Panel->size(), size()));
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) FDrag = TDrag{};
    return true;
  }
  return false;
}

}  // namespace vasorel
