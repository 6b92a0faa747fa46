/*
 * Feeds a run's snapshots to a scrolling trend and shows it with a line of notes beneath.
 * Recording and drawing are separate steps: RecordRefresh only stores samples, while ShowRefresh
 * updates the note and draws, so samples can be gathered without a repaint. The states of the
 * trace, pause and save switches are copied into plain members by their signals, and the other
 * methods read those copies. RunStopped returns the panel to an empty grid.
 */
#include "console/panels/graphpanel.h"

#include <QStringList>

#include <string_view>

#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TGraphPanel::TGraphPanel(QWidget* window) : TPanel(window, ColorPanel), FGraph(std::make_unique<TTrendGraph>()) {
  setObjectName(QStringLiteral("GraphPanel"));
  setGeometry(243, 9, 780, 346);
  TitleStrip(this, QStringLiteral("G R A F I C O"), ColorStripGraph);
  SetPointCheck = Named(CheckBox(this, {18, 40, 17, 17}, QString(), true), "SetPointCheck");
  Caption(this, {35, 42, 51, 13}, QStringLiteral("Set Point"), Left, TFace::Bold, ColorSetPoint);
  InputCheck = Named(CheckBox(this, {99, 40, 17, 17}, QString(), true), "InputCheck");
  Caption(this, {116, 42, 44, 13}, QStringLiteral("Entrada"), Left, TFace::Bold, ColorInput);
  OutputCheck = Named(CheckBox(this, {175, 40, 17, 17}, QString(), true), "OutputCheck");
  Caption(this, {192, 42, 34, 13}, QStringLiteral("Salida"), Left, TFace::Bold, ColorOutput);
  ErrorCheck = Named(CheckBox(this, {241, 40, 17, 17}, QString(), false), "ErrorCheck");
  Caption(this, {258, 42, 45, 13}, QStringLiteral("Error x4"), Left, TFace::Bold, ColorLoopGrey);
  PauseBt = Named(SpeedButton(this, {352, 38, 100, 22}, QStringLiteral("Pausa"), true), "PauseBt");
  SaveBt = Named(SpeedButton(this, {491, 38, 50, 22}, QStringLiteral("Guardar"), true), "SaveBt");
  Bevel(this, {14, 72, 752, 252}, TBevel::TShape::Frame);
  // Painted straight from the trend's layers: no frame is composed.
  GraphPaint32 = Named(new TPaintBox32(this, {GraphBmpWidth, GraphBmpHeight},
                                       [this](QPainter& painter, const QRect& area) { FGraph->Paint(painter, area); }),
                       "GraphPaint32");
  // One pixel inside the frame at (14, 72), so the picture does not cover the frame's top and left
  // lines.
  GraphPaint32->move(15, 73);
  SpeedLabel = Named(new TClickLabel(this), "SpeedLabel");
  SpeedLabel->setGeometry(693, 326, 71, 13);
  SpeedLabel->setAlignment(Right);
  SpeedLabel->setFont(FaceFont(TFace::Bold));
  SpeedLabel->SetOwnColor(ColorLoopGrey);
  SpeedLabel->setCursor(Qt::PointingHandCursor);
  // Must agree with the grid of 30 drawn at the end of this constructor; later the text comes from
  // ToggleSpeed.
  SpeedLabel->setText(QStringLiteral("30 segundos"));
  NoteLabel = Named(Caption(this, {16, 326, 600, 13}, QString(), Left, TFace::Bold), "GraphNote");
  NoteLabel->KeepLetterSpacing();

  // The boxes got their initial states before any handler was connected, so the flags are copied
  // once by hand. The order is setpoint, input, output, error, as in CheckClick.
  FTraces = {SetPointCheck->isChecked(), InputCheck->isChecked(), OutputCheck->isChecked(), ErrorCheck->isChecked()};
  for (QCheckBox* box : {SetPointCheck, InputCheck, OutputCheck, ErrorCheck}) {
    BindHandler(box, &QCheckBox::toggled, this, &TGraphPanel::CheckClick);
  }
  connect(PauseBt, &QPushButton::toggled, this, [this](bool down) { FPaused = down; });
  // The toggled signal also follows setChecked, so HoldSaving changes FSaving through this
  // connection without setting it itself.
  connect(SaveBt, &QPushButton::toggled, this, [this](bool down) { FSaving = down; });
  BindHandler(SpeedLabel, &TClickLabel::clicked, this, &TGraphPanel::SpeedLabelClick);
  GraphPaint32->setContextMenuPolicy(Qt::CustomContextMenu);
  // The point arrives in the paint box's coordinates, so that widget, not the panel, must map it
  // to the screen.
  connect(GraphPaint32, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { emit menuRequested(GraphPaint32->mapToGlobal(at)); });
  FGraph->DrawGraphGrid(30);
}

TGraphPanel::~TGraphPanel() = default;

void TGraphPanel::PushSamples(double setpoint, double level, double output) {
  // Samples that arrive during a pause are dropped, not queued, so the time paused is missing from
  // the curves. The three lists are skipped or extended together, which keeps their entries in
  // step.
  if (Paused()) return;
  FGraph->PushSample(FGraph->SetpointList(), Tenths(setpoint));
  FGraph->PushSample(FGraph->InputList(), Tenths(level));
  FGraph->PushSample(FGraph->OutputList(), Tenths(output));
}

// Each source owns one slot, indexed by its enum value, and changes only that; the line is then
// rebuilt from both. A plain control note "A" and a process alarm "B" give "A  ·  B" in the
// warning colour. A further TGraphNote value needs larger FNotes and FNoteAlarms arrays.
void TGraphPanel::ShowNote(const QString& text, bool alarm, TGraphNote source) {
  const auto index = static_cast<std::size_t>(source);
  FNotes[index] = text;
  FNoteAlarms[index] = alarm;
  QStringList shown;
  bool anyAlarm = false;
  for (std::size_t k = 0; k < FNotes.size(); ++k) {
    // An empty note is passed over before its alarm flag is read, so a flag left at true cannot
    // colour the other source's text.
    if (FNotes[k].isEmpty()) continue;
    shown.append(FNotes[k]);
    anyAlarm = anyAlarm || FNoteAlarms[k];
  }
  const QString line = shown.join(QStringLiteral("  ·  "));
  const QRgb color = anyAlarm ? ColorWarning : ColorAllWell;
  // Both are compared because the same text may turn into an alarm or stop being one.
  if (NoteLabel->text() == line && NoteLabel->OwnColor() == QColor::fromRgb(color)) return;
  NoteLabel->SetOwnColor(color);
  NoteLabel->setText(line);
}

void TGraphPanel::DrawTrend() {
  // Paused with nothing new, the frame stands as it is: nothing is redrawn or repainted.
  if (FGraph->Update(Traces())) GraphPaint32->Invalidate();
}

// Shows the grid but does not call ClearSamples; a caller that wants the curves gone for good must
// do so, as RunStopped does.
void TGraphPanel::ShowBackground() {
  FGraph->ShowBackground();
  GraphPaint32->Invalidate();
}

void TGraphPanel::ClearSamples() { FGraph->ClearSamples(); }

void TGraphPanel::RecordRefresh(const TStepSnapshot& snapshot) {
  PushSamples(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
}

void TGraphPanel::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) {
  const std::string_view alarm = TransmitterAlarmText(snapshot.Alarm);
  // The alarm flag is passed as true even without an alarm, which is harmless because ShowNote
  // ignores it for an empty text. The view is converted with its length, as a string_view need not
  // end in a null.
  ShowNote(alarm.empty() ? QString()
                         : QString::fromUtf8(alarm.data(), static_cast<qsizetype>(alarm.size())) +
                               QStringLiteral(" (LT): la medida del nivel no es fiable"),
           true, TGraphNote::Process);
  DrawTrend();
}

void TGraphPanel::RunStopped() {
  // Only the process slot is emptied; a note from the outside controller stays on the line after
  // the run.
  ShowNote(QString(), false, TGraphNote::Process);
  ShowBackground();
  ClearSamples();
}

void TGraphPanel::SpeedLabelClick() {
  SpeedLabel->setText(FGraph->ToggleSpeed());
  // The bare grid of the new scale shows until the next refresh brings the curves back.
  ShowBackground();
}

void TGraphPanel::CheckClick() {
  // All four boxes are read again whichever was switched. Nothing is drawn here: DrawTrend hands
  // the flags to the graph at its next call.
  FTraces = {SetPointCheck->isChecked(), InputCheck->isChecked(), OutputCheck->isChecked(), ErrorCheck->isChecked()};
  // Moves the keyboard focus off the check box, so later keys do not act on it; before
  // SetFocusPark is called the focus stays.
  if (FFocusPark != nullptr) FFocusPark->setFocus();
}

void TGraphPanel::HoldSaving(bool held) {
  // Pressing the button starts saving through its toggled signal. Releasing the hold only enables
  // the button again: it stays down, and saving goes on until the user lifts it.
  if (held) SaveBt->setChecked(true);
  SaveBt->setEnabled(!held);
  SaveBt->setToolTip(held ? QStringLiteral("El ejercicio en curso guarda el registro") : QString());
}

}  // namespace vasorel
