#include "console/application.h"
#include "console/layoutkit.h"
#include "console/mainform.h"
#include "console/pictures.h"
#include "console/theme.h"

namespace vasorel {

using namespace layout;

namespace {

// The three gauges of the control panel, round and shaded on the theme's button face.
TCylinderGauge::TColors ControlGauge(QRgb fill, QRgb line) {
  return {QColor(fill), QColor(line), QColor(), QColor(Qt::black), true};
}

// The valve gauges beside the V1 and V2 sliders: flat, on white.
TCylinderGauge::TColors ValveGauge() {
  return {QColor(0xFCC674), QColor(Qt::black), QColor(Qt::white), QColor(0x808080), false};
}

}  // namespace

void TMainForm::BuildFixedPanels() {
  // Made first, so every panel lies above it.
  AboutBt = ImageButton(this, {203, 26, 23, 23}, InfoPicture(), QStringLiteral("Acerca de..."));

  StartPanel = Panel(this, {7, 9, 180, 55}, ColorPanel, TPanel::TBevelStyle::Lowered);
  // The panel holds the keyboard focus whenever no control should keep it.
  StartPanel->setFocusPolicy(Qt::ClickFocus);
  StartLed = Led(StartPanel, {31, 19, 32, 17}, {30, 15}, 0x00FFFF);
  StartBt = SpeedButton(StartPanel, {69, 17, 80, 22}, QStringLiteral("Activar"));

  ControlPanel = Panel(this, {7, 70, 230, 285}, ColorPanel);
  Label22 = TitleStrip(ControlPanel, QStringLiteral("C O N T R O L"), ColorStripControl);
  Label6 = Caption(ControlPanel, {10, 36, 50, 13}, QStringLiteral("Set Point"), Centre, TFace::Regular, ColorSetPoint);
  Label7 = Caption(ControlPanel, {71, 36, 50, 13}, QStringLiteral("Entrada"), Centre, TFace::Regular, ColorInput);
  Label9 = Caption(ControlPanel, {132, 36, 50, 13}, QStringLiteral("Salida"), Centre, TFace::Regular, ColorOutput);
  SpValBar = Gauge(ControlPanel, {15, 55, 40, 200}, ControlGauge(0x3394FF, 0x0000FF));
  InValBar = Gauge(ControlPanel, {76, 55, 40, 200}, ControlGauge(0x79FF40, 0x006F00));
  OuValBar = Gauge(ControlPanel, {137, 55, 40, 200}, ControlGauge(0xFF3E43, 0x800000));
  SpValLabel = ValueLabel(ControlPanel, {10, 261});
  InValLabel = ValueLabel(ControlPanel, {71, 261});
  OuValLabel = ValueLabel(ControlPanel, {132, 261});
  ShowTuningBt = SpeedButton(ControlPanel, {186, 55, 35, 22}, QStringLiteral("Sint."));
  UpLed = Led(ControlPanel, {186, 125, 32, 17}, {30, 15}, 0xFFFF00);
  ZrLed = Led(ControlPanel, {186, 148, 32, 17}, {30, 15}, 0x00FF00);
  DwLed = Led(ControlPanel, {186, 171, 32, 17}, {30, 15}, 0xFFFF00);

  GraphPanel = Panel(this, {243, 9, 780, 346}, ColorPanel);
  Label24 = TitleStrip(GraphPanel, QStringLiteral("G R A F I C O"), ColorStripGraph);
  SetPointCheck = CheckBox(GraphPanel, {18, 40, 17, 17}, QString(), true);
  Label31 = Caption(GraphPanel, {35, 42, 51, 13}, QStringLiteral("Set Point"), Left, TFace::Bold, ColorSetPoint);
  InputCheck = CheckBox(GraphPanel, {99, 40, 17, 17}, QString(), true);
  Label29 = Caption(GraphPanel, {116, 42, 44, 13}, QStringLiteral("Entrada"), Left, TFace::Bold, ColorInput);
  OutputCheck = CheckBox(GraphPanel, {175, 40, 17, 17}, QString(), true);
  Label15 = Caption(GraphPanel, {192, 42, 34, 13}, QStringLiteral("Salida"), Left, TFace::Bold, ColorOutput);
  ErrorCheck = CheckBox(GraphPanel, {241, 40, 17, 17}, QString(), false);
  Label32 = Caption(GraphPanel, {258, 42, 45, 13}, QStringLiteral("Error x4"), Left, TFace::Bold, ColorLoopGrey);
  PauseBt = SpeedButton(GraphPanel, {352, 38, 100, 22}, QStringLiteral("Pausa"), true);
  SaveBt = SpeedButton(GraphPanel, {491, 38, 50, 22}, QStringLiteral("Guardar"), true);
  Bevel2 = Bevel(GraphPanel, {14, 72, 752, 252}, TBevel::TShape::Frame);
  GraphPaint32 = new TPaintBox32(GraphPanel, {750, 250});
  GraphPaint32->move(15, 73);
  SpeedLabel = new TClickLabel(GraphPanel);
  SpeedLabel->setGeometry(693, 326, 71, 13);
  SpeedLabel->setAlignment(Right);
  SpeedLabel->setFont(FaceFont(TFace::Bold));
  SpeedLabel->SetOwnColor(ColorLoopGrey);
  SpeedLabel->setCursor(Qt::PointingHandCursor);
  SpeedLabel->setText(QStringLiteral("30 segundos"));

  VariablesPanel = Panel(this, {203, 361, 382, 300}, ColorPanel);
  Label1 = TitleStrip(VariablesPanel, QStringLiteral("V A R I A B L E S"), ColorStripVariables);
  Label14 =
      Caption(VariablesPanel, {15, 31, 50, 13}, QStringLiteral("Set Point"), Centre, TFace::Regular, ColorSetPoint);
  Label51 = Caption(VariablesPanel, {15, 47, 50, 13}, QStringLiteral("SP"), Centre, TFace::Bold, ColorSetPoint);
  SPTrack = TrackBar(VariablesPanel, {20, 60});
  SpVal2Label = ValueLabel(VariablesPanel, {15, 277});
  Bevel1 = Bevel(VariablesPanel, {74, 31, 2, 265});
  Label13 =
      Caption(VariablesPanel, {90, 31, 50, 13}, QStringLiteral("Carga"), Centre, TFace::Regular, ColorManipulated);
  Label52 = Caption(VariablesPanel, {90, 47, 50, 13}, QStringLiteral("V1"), Centre, TFace::Bold, ColorManipulated);
  ChargeTrack = TrackBar(VariablesPanel, {89, 60});
  ChargeBar = Gauge(VariablesPanel, {127, 67, 15, 205}, ValveGauge());
  ChargeLabel = ValueLabel(VariablesPanel, {90, 277});
  Bevel4 = Bevel(VariablesPanel, {154, 31, 2, 265});
  Label16 =
      Caption(VariablesPanel, {170, 31, 50, 13}, QStringLiteral("Descarga"), Centre, TFace::Regular, ColorManipulated);
  Label53 = Caption(VariablesPanel, {170, 47, 50, 13}, QStringLiteral("V2"), Centre, TFace::Bold, ColorManipulated);
  DischargeTrack = TrackBar(VariablesPanel, {169, 60});
  DischargeBar = Gauge(VariablesPanel, {207, 67, 15, 205}, ValveGauge());
  DischargeLabel = ValueLabel(VariablesPanel, {170, 277});
  Bevel7 = Bevel(VariablesPanel, {235, 31, 2, 265});
  Label26 = Caption(VariablesPanel, {245, 31, 94, 13}, QStringLiteral("Caudal manipulado:"));
  ActChargeRadio = RadioButton(VariablesPanel, {268, 52, 70, 17}, QStringLiteral("Carga"), true);
  ActDischargeRadio = RadioButton(VariablesPanel, {268, 75, 70, 17}, QStringLiteral("Descarga"), false);
  PlantBt = SpeedButton(VariablesPanel, {253, 98, 100, 22}, QStringLiteral("Definición planta"));
  // Two lines: Qt draws a carriage return as a blank, so only the line feed separates them.
  AutoBt = SpeedButton(VariablesPanel, {253, 137, 70, 40}, QStringLiteral("ACTIVAR\nCONTROL"), true);
  AutoBt->setFont(FaceFont(TFace::Bold));
  AutoLed = Led(VariablesPanel, {329, 137, 24, 40}, {22, 38}, 0xFF3328);
  PeriodBt = SpeedButton(VariablesPanel, {253, 195, 100, 22}, QStringLiteral("Medición período"));
  ResetBt = SpeedButton(VariablesPanel, {253, 223, 100, 22}, QStringLiteral("Reinicio PID"));
  Label23 =
      Caption(VariablesPanel, {253, 260, 56, 13}, QStringLiteral("Frecuencia:"), Right, TFace::Regular, ColorLoopGrey);
  FrecUpdateLabel = AutoSizeLabel(VariablesPanel, {315, 260}, 13, QString(), ColorLoopGrey);
  Label21 =
      Caption(VariablesPanel, {249, 279, 60, 13}, QStringLiteral("Tiempo lazo:"), Right, TFace::Regular, ColorLoopGrey);
  ProcTimeLabel = AutoSizeLabel(VariablesPanel, {315, 279}, 13, QString(), ColorLoopGrey);

  DisturbPanel = Panel(this, {7, 361, 190, 300}, ColorPanel);
  Label38 = TitleStrip(DisturbPanel, QStringLiteral("P E R T U R B A C I O N E S"), ColorStripDisturb);
  Label4 = Caption(DisturbPanel, {10, 31, 50, 13}, QStringLiteral("Ruido"), Centre, TFace::Regular, ColorDisturbance);
  Label43 = Caption(DisturbPanel, {10, 47, 50, 13}, QStringLiteral("N"), Centre, TFace::Bold, ColorDisturbance);
  DisturbNoiseTrack = TrackBar(DisturbPanel, {15, 60});
  DisturbNoiseLabel = ValueLabel(DisturbPanel, {10, 277});
  Bevel9 = Bevel(DisturbPanel, {64, 31, 2, 265});
  Label41 = Caption(DisturbPanel, {70, 31, 50, 13}, QStringLiteral("Carga"), Centre, TFace::Regular, ColorDisturbance);
  Label49 = Caption(DisturbPanel, {70, 47, 50, 13}, QStringLiteral("V3"), Centre, TFace::Bold, ColorDisturbance);
  DisturbChargeTrack = TrackBar(DisturbPanel, {75, 60});
  DisturbChargeLabel = ValueLabel(DisturbPanel, {70, 277});
  Bevel3 = Bevel(DisturbPanel, {124, 31, 2, 265});
  Label48 =
      Caption(DisturbPanel, {130, 31, 50, 13}, QStringLiteral("Descarga"), Centre, TFace::Regular, ColorDisturbance);
  Label50 = Caption(DisturbPanel, {130, 47, 50, 13}, QStringLiteral("V4"), Centre, TFace::Bold, ColorDisturbance);
  DisturbDischargeTrack = TrackBar(DisturbPanel, {135, 60});
  DisturbDischargeLabel = ValueLabel(DisturbPanel, {130, 277});

  PipePanel = Panel(this, {591, 361, 432, 300}, ColorPanel);
  Label39 = TitleStrip(PipePanel, QStringLiteral("D I A G R A M A   P & I D"), ColorStripPipe);
  PipePaint32 = new TPaintBox32(PipePanel, {420, 260});
  PipePaint32->move(6, 33);
}

// Every control event goes through the guard, so an error ends only that handler.
void TMainForm::WireFixedPanels() {
  BindHandler(AboutBt, &QToolButton::clicked, this, &TMainForm::AboutBtClick);
  BindHandler(StartBt, &QPushButton::clicked, this, &TMainForm::StartBtClick);
  BindHandler(ShowTuningBt, &QPushButton::clicked, this, &TMainForm::ShowTuningBtClick);
  for (QCheckBox* box : {SetPointCheck, InputCheck, OutputCheck, ErrorCheck}) {
    BindHandler(box, &QCheckBox::toggled, this, &TMainForm::CheckClick);
  }
  BindHandler(SpeedLabel, &TClickLabel::clicked, this, &TMainForm::SpeedLabelClick);
  BindHandler(SPTrack, &QSlider::valueChanged, this, &TMainForm::SPTrackChange);
  BindHandler(ChargeTrack, &QSlider::valueChanged, this, &TMainForm::ChargeTrackChange);
  BindHandler(DischargeTrack, &QSlider::valueChanged, this, &TMainForm::DischargeTrackChange);
  BindHandler(DisturbNoiseTrack, &QSlider::valueChanged, this, &TMainForm::DisturbNoiseTrackChange);
  BindHandler(DisturbChargeTrack, &QSlider::valueChanged, this, &TMainForm::DisturbChargeTrackChange);
  BindHandler(DisturbDischargeTrack, &QSlider::valueChanged, this, &TMainForm::DisturbDischargeTrackChange);
  // Both radio buttons change together; the handler runs once per switch.
  BindHandler(ActChargeRadio, &QRadioButton::toggled, this, &TMainForm::ActChargeRadioClick);
  BindHandler(PlantBt, &QPushButton::clicked, this, &TMainForm::PlantBtClick);
  BindHandler(AutoBt, &QPushButton::clicked, this, &TMainForm::AutoBtClick);
  BindHandler(PeriodBt, &QPushButton::clicked, this, &TMainForm::PeriodBtClick);
  BindHandler(ResetBt, &QPushButton::clicked, this, &TMainForm::ResetBtClick);
}

}  // namespace vasorel
