/*
 * Lets the user set four valves, ask for and remove faults, and watch the valve's X-Y plot with a
 * written reading of it. The panel changes no model itself: the buttons parse the fields and emit
 * valvesChosen, faultAsked or faultRemoved, and the Show methods display what is handed in.
 * ShowFaults keeps FListedIds parallel to the list's rows, which is how RemoveClick turns a row
 * into a fault. ShowPlot takes one sample count from the chosen span and gives it to both the plot
 * and the readout. FLocked blocks the three click handlers and disables the controls that change
 * valves or faults.
 */
#include "console/panels/valvespanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

#include <cmath>
#include <string>
#include <string_view>

#include "console/support.h"
#include "console/views/valveplot.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/palette.h"
#include "model/faults.h"
#include "model/valvediagnosis.h"

// The window «Válvulas y fallos»: real valves, faults and the X-Y plot that tells them apart.

namespace vasorel {

using namespace layout;

namespace {

// The layout numbers depend on each other: the plot runs from 432 to 760, leaving 10 of the 770
// width free, and the four rows start at 74, 100, 126 and 152, with the apply button below them
// ending just above the faults.
constexpr int PanelWidth = 770;
constexpr int PanelHeight = 520;
constexpr int RowsTop = 74;
constexpr int RowStep = 26;
constexpr int FaultsTop = 216;
constexpr int PlotLeft = 432;
constexpr int PlotSide = 328;
// The spans the plot may cover, minutes; the loop keeps ValvePlotSeconds.
constexpr int SpanMinutes[] = {1, 2, 5};
// Must stay a valid index into SpanMinutes if that list changes.
constexpr int DefaultSpan = 2;  // index: 5 min

// A string_view need not end in a zero byte, so its length is passed along.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A number as the fields show it: the shortest that reads back the same, in the locale's mark.
QString FieldText(double value) { return QLocale().toString(value, 'g', 12); }

// A value as the list and the readout write it: up to three decimals, no trailing zeros.
QString ValueText(double value) {
  // The three fixed decimals guarantee a decimal mark, which stops the trimming: "100.000" loses
  // only the zeros after the mark and ends as "100", while "2.500" ends as "2.5".
  QString text = QLocale().toString(value, 'f', 3);
  const QChar mark = QLocale().decimalPoint().at(0);
  while (text.endsWith(u'0')) text.chop(1);
  // A whole number is left with a bare mark once its zeros are gone, as in "3.", so the mark goes
  // too.
  if (text.endsWith(mark)) text.chop(1);
  return text;
}

QString SecondsText(double seconds) { return QLocale().toString(seconds, 'f', 1) + QStringLiteral(" s"); }

QComboBox* Combo(QWidget* parent, QRect place, const char* name) {
  auto* combo = Named(new QComboBox(parent), name);
  combo->setGeometry(place);
  combo->setFont(FaceFont(TFace::Regular));
  return combo;
}

// Indexed by valve, then by field in the same order as the columns' Lefts and Widths: S, J, play,
// characteristic, rangeability.
const char* const RowNames[4][5] = {
    {"ValveSEdit1", "ValveJEdit1", "ValveBacklashEdit1", "ValveCharacteristicCombo1", "ValveRangeabilityEdit1"},
    {"ValveSEdit2", "ValveJEdit2", "ValveBacklashEdit2", "ValveCharacteristicCombo2", "ValveRangeabilityEdit2"},
    {"ValveSEdit3", "ValveJEdit3", "ValveBacklashEdit3", "ValveCharacteristicCombo3", "ValveRangeabilityEdit3"},
    {"ValveSEdit4", "ValveJEdit4", "ValveBacklashEdit4", "ValveCharacteristicCombo4", "ValveRangeabilityEdit4"},
};
const char* const RowCaptions[4] = {"V1 (carga)", "V2 (descarga)", "V3", "V4"};
constexpr TCharacteristic Characteristics[] = {TCharacteristic::Linear, TCharacteristic::EqualPercentage,
                                               TCharacteristic::QuickOpening};
// The array takes its size from FaultKindCount. A larger count would still compile and fill the
// tail with the enum's zero value, so a new kind needs its own entry here.
constexpr TFaultKind FaultKinds[FaultKindCount] = {TFaultKind::Bias,       TFaultKind::Drift,   TFaultKind::Frozen,
                                                   TFaultKind::Noise,      TFaultKind::Failure, TFaultKind::Leak,
                                                   TFaultKind::OutletBlock};

// A typed real, or the field's own message.
double FieldValue(const QLineEdit* edit, const QString& field) {
  // `field` is a phrase that fits mid-sentence, such as "la duración", and must not be empty, as
  // its first letter is indexed below. Blanks around the number are dropped, and a field of blanks
  // counts as empty.
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) throw EConvertError(QStringLiteral("Escriba un número en %1.").arg(field));
  try {
    return ParseTypedReal(text);
  } catch (const EConvertError&) {
    // Here the phrase opens the message, so a copy gets a capital: "abc" typed as the duration
    // gives "La duración: «abc» no es un número."
    QString told = field;
    told[0] = told[0].toUpper();
    throw EConvertError(QStringLiteral("%1: «%2» no es un número.").arg(told, text));
  }
}

}  // namespace

// Builds one line of the fault list: the kind, its value and unit if it takes one, the timing for
// its phase, and a mark if it is hidden. ShowFaults compares these texts to decide on a redraw, so
// a line with a running time changes as that time does.
QString FaultLine(const TFaultSeen& fault) {
  QString line = Utf8(FaultKindLabel(fault.Kind));
  if (FaultTakesValue(fault.Kind)) {
    line += QStringLiteral(": ") + ValueText(fault.Value) + u' ' + Utf8(FaultValueUnit(fault.Kind));
  }
  // Left reads differently by phase: for an acting fault it is the time remaining, for a planned
  // or asked one the whole duration. When it is absent the line simply gives no length.
  switch (fault.Phase) {
    case TFaultPhase::Acting:
      line += QStringLiteral(", activa desde ") + SecondsText(fault.Start);
      if (fault.Left) line += QStringLiteral(", quedan ") + SecondsText(*fault.Left);
      break;
    case TFaultPhase::Planned:
      line += QStringLiteral(", empieza dentro de ") + SecondsText(fault.StartsIn);
      if (fault.Left) line += QStringLiteral(", dura ") + SecondsText(*fault.Left);
      break;
    case TFaultPhase::Asked:
      line += QStringLiteral(", pedida: actúa desde el próximo paso");
      if (fault.Left) line += QStringLiteral(", dura ") + SecondsText(*fault.Left);
      break;
    case TFaultPhase::Ended:
      line += QStringLiteral(", de ") + SecondsText(fault.Start) + QStringLiteral(" a ") +
              (fault.End ? SecondsText(*fault.End) : QStringLiteral("el final"));
      break;
  }
  if (fault.Hidden) line += QStringLiteral(" (oculta)");
  return line;
}

QSize TValvesPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

// The widgets are created first, then the tab order, then the signals, and the Show calls come
// last because they write to widgets that must already exist.
TValvesPanel::TValvesPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Válvulas y fallos"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("V Á L V U L A S   Y   F A L L O S"), ColorStripValves) {
  setObjectName(QStringLiteral("ValvesPanel"));

  // The valves: one row each, S, J and the play in % of the valve's span.
  Caption(this, {10, 36, 400, 13}, QStringLiteral("Válvulas (en % de su recorrido)"), Left, TFace::Bold);
  static constexpr int Lefts[5] = {104, 156, 208, 262, 376};
  static constexpr int Widths[5] = {46, 46, 46, 108, 40};
  static constexpr const char* Heads[5] = {"S", "J", "Holgura", "Característica", "Rangeab."};
  for (int c = 0; c < 5; ++c) {
    // The play's heading is 8 wider than its field: 208 + 46 + 8 = 262, exactly where the next
    // column starts.
    Caption(this, {Lefts[c], RowsTop - 18, Widths[c] + (c == 2 ? 8 : 0), 13}, QString::fromUtf8(Heads[c]), Left,
            TFace::Regular, ColorLoopGrey);
  }
  for (std::size_t v = 0; v < 4; ++v) {
    const int y = RowsTop + static_cast<int>(v) * RowStep;
    Caption(this, {10, y + 4, 90, 14}, QString::fromUtf8(RowCaptions[v]));
    TRow& row = FRows[v];
    row.S = Named(Edit(this, {Lefts[0], y, Widths[0], 21}), RowNames[v][0]);
    row.J = Named(Edit(this, {Lefts[1], y, Widths[1], 21}), RowNames[v][1]);
    row.Backlash = Named(Edit(this, {Lefts[2], y, Widths[2], 21}), RowNames[v][2]);
    row.Characteristic = Combo(this, {Lefts[3], y, Widths[3], 21}, RowNames[v][3]);
    for (TCharacteristic characteristic : Characteristics) {
      // The enum value travels as the item's data, and ParseRow and ShowValves go by it, so the
      // order of the items can change freely.
      row.Characteristic->addItem(Utf8(CharacteristicLabel(characteristic)), static_cast<int>(characteristic));
    }
    row.Rangeability = Named(Edit(this, {Lefts[4], y, Widths[4], 21}), RowNames[v][4]);
    row.S->setToolTip(QStringLiteral("Fricción: banda muerta más banda de adherencia, 0 a 100 %"));
    row.J->setToolTip(QStringLiteral("Salto al despegarse, de 0 a S"));
    row.Backlash->setToolTip(QStringLiteral("Juego sin adherencia, 0 a 100 %"));
    row.Rangeability->setToolTip(QStringLiteral("2 a 100; solo con «Igual porcentaje»"));
  }
  // 74 + 4 * 26 + 4 = 182, just under the last row.
  const int applyTop = RowsTop + 4 * RowStep + 4;
  FApplyBt = Named(SpeedButton(this, {10, applyTop, 130, 23}, QStringLiteral("A&plicar válvulas")), "ValvesApplyBt");
  TLabel* ideal = Caption(this, {150, applyTop + 1, 270, 28},
                          QStringLiteral("S, J y holgura en 0 con la característica lineal: la válvula ideal."), Left,
                          TFace::Regular, ColorLoopGrey);
  ideal->KeepLetterSpacing();
  ideal->setWordWrap(true);

  // The faults: one of a kind at a time, from the next step, and the list of those the student may see.
  Bevel(this, {1, FaultsTop - 8, PlotLeft - 10, 2});
  Caption(this, {10, FaultsTop, 200, 13}, QStringLiteral("Fallas"), Left, TFace::Bold);
  FKindCombo = Combo(this, {84, FaultsTop + 20, 200, 21}, "FaultKindCombo");
  for (TFaultKind kind : FaultKinds) FKindCombo->addItem(Utf8(FaultKindLabel(kind)), static_cast<int>(kind));
  BuddyCaption(this, {10, FaultsTop + 24, 72, 14}, QStringLiteral("&Tipo"), FKindCombo, "FaultKindCaption");
  FValueEdit = Named(Edit(this, {84, FaultsTop + 48, 56, 21}), "FaultValueEdit");
  BuddyCaption(this, {10, FaultsTop + 52, 72, 14}, QStringLiteral("&Valor"), FValueEdit, "FaultValueCaption");
  FUnitLabel = Named(Caption(this, {146, FaultsTop + 52, 90, 14}, QString()), "FaultUnitLabel");
  FDurationEdit = Named(Edit(this, {326, FaultsTop + 48, 56, 21}), "FaultDurationEdit");
  FDurationEdit->setToolTip(QStringLiteral("Vacía: hasta que se quite"));
  BuddyCaption(this, {238, FaultsTop + 52, 86, 14}, QStringLiteral("D&uración [s]"), FDurationEdit,
               "FaultDurationCaption");
  FActivateBt = Named(SpeedButton(this, {10, FaultsTop + 78, 100, 23}, QStringLiteral("&Activar")), "FaultActivateBt");
  TLabel* durationHint =
      Caption(this, {120, FaultsTop + 83, 300, 14}, QStringLiteral("Sin duración, dura hasta que la quite."), Left,
              TFace::Regular, ColorLoopGrey);
  durationHint->KeepLetterSpacing();

  Caption(this, {10, FaultsTop + 110, 300, 13}, QStringLiteral("Fallas a la vista"), Left, TFace::Bold);
  FFaultList = Named(new QListWidget(this), "FaultList");
  FFaultList->setGeometry(10, FaultsTop + 128, PlotLeft - 22, 98);
  FFaultList->setFont(FaceFont(TFace::Regular));
  FRemoveBt = Named(SpeedButton(this, {10, FaultsTop + 232, 100, 23}, QStringLiteral("&Quitar")), "FaultRemoveBt");
  FFaultsNote = Named(Caption(this, {120, FaultsTop + 232, PlotLeft - 132, 28}, QString()), "FaultsNote");
  FFaultsNote->KeepLetterSpacing();
  FFaultsNote->setWordWrap(true);
  FLockNote = Named(Caption(this, {10, PanelHeight - 30, PlotLeft - 20, 28}, QString()), "ValvesLockNote");
  FLockNote->KeepLetterSpacing();
  FLockNote->setWordWrap(true);
  FLockNote->SetOwnColor(ColorWarning);

  // The X-Y plot and its readout.
  FPlotCaption = Named(Caption(this, {PlotLeft, 36, PlotSide, 13}, QString(), Left, TFace::Bold), "ValvePlotCaption");
  FPlotCaption->KeepLetterSpacing();
  FPlot = Named(new TValveXYPlot(this), "ValvePlot");
  FPlot->setGeometry(PlotLeft, 54, PlotSide, PlotSide);
  const int spanTop = 54 + PlotSide + 8;
  FSpanCombo = Combo(this, {PlotLeft + 62, spanTop, 80, 21}, "ValvePlotSpanCombo");
  for (int minutes : SpanMinutes) FSpanCombo->addItem(QStringLiteral("%1 min").arg(minutes), minutes);
  // Set before the combo's signal is connected, so the default span emits no plotSpanChanged.
  FSpanCombo->setCurrentIndex(DefaultSpan);
  // Centred on the combo's line: at the top of its box the face clips the accent of a capital.
  BuddyCaption(this, {PlotLeft, spanTop, 60, 21}, QStringLiteral("Últi&mos"), FSpanCombo, "ValvePlotSpanCaption")
      ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FZoomCheck =
      Named(CheckBox(this, {PlotLeft + 156, spanTop, PlotSide - 156, 21}, QStringLiteral("Ampliar a los dato&s"), true),
            "ValvePlotZoomCheck");
  // The readout takes the height that is left: spanTop is 54 + 328 + 8 = 390, so it starts at 418
  // and is 520 - 390 - 32 = 98 high, ending 4 above the panel's edge.
  FReadout =
      Named(Caption(this, {PlotLeft, spanTop + 28, PlotSide, PanelHeight - spanTop - 32}, QString()), "ValveReadout");
  FReadout->KeepLetterSpacing();
  FReadout->setWordWrap(true);

  // The chain starts at the last field of the last row; the fields before it keep the order they
  // were created in.
  setTabOrder(FRows[3].Rangeability, FApplyBt);
  setTabOrder(FApplyBt, FKindCombo);
  setTabOrder(FKindCombo, FValueEdit);
  setTabOrder(FValueEdit, FDurationEdit);
  setTabOrder(FDurationEdit, FActivateBt);
  setTabOrder(FActivateBt, FFaultList);
  setTabOrder(FFaultList, FRemoveBt);
  setTabOrder(FRemoveBt, FSpanCombo);
  setTabOrder(FSpanCombo, FZoomCheck);

  BindHandler(FApplyBt, &QPushButton::clicked, this, &TValvesPanel::ApplyClick);
  BindHandler(FActivateBt, &QPushButton::clicked, this, &TValvesPanel::ActivateClick);
  BindHandler(FRemoveBt, &QPushButton::clicked, this, &TValvesPanel::RemoveClick);
  BindHandler(FKindCombo, &QComboBox::currentIndexChanged, this, &TValvesPanel::KindChange);
  // Span and zoom share one signal and redraw nothing here: the change shows at the next ShowPlot,
  // which reads both controls.
  connect(FSpanCombo, &QComboBox::currentIndexChanged, this, [this] { emit plotSpanChanged(); });
  connect(FZoomCheck, &QCheckBox::toggled, this, [this] { emit plotSpanChanged(); });

  // Gives every field, note and label its first content from default settings, an empty fault list
  // and an empty plot, so nothing is blank before the first real data.
  ShowValves({});
  KindChange();
  ShowFaults({}, TFaultsState::Stopped);
  ShowPlot(TValvePlot{}, 0.04);
  ShowLockState();
}

void TValvesPanel::ShowValves(const TValveSet& valves) {
  for (std::size_t v = 0; v < 4; ++v) {
    const TValveSettings& s = valves[v];
    TRow& row = FRows[v];
    row.S->setText(FieldText(s.StictionS));
    row.J->setText(FieldText(s.StictionJ));
    row.Backlash->setText(FieldText(s.Backlash));
    // findData searches the items by the enum stored in them; a value not among them gives -1,
    // which leaves the combo with no choice.
    row.Characteristic->setCurrentIndex(row.Characteristic->findData(static_cast<int>(s.Characteristic)));
    row.Rangeability->setText(FieldText(s.Rangeability));
  }
}

// Reads one row, `valve` counted from 0, so index 0 is named V1 in the messages. The fields are
// read from left to right and the first bad one throws. Rangeability must be a number whatever the
// characteristic, since it is parsed in every case.
TValveSettings TValvesPanel::ParseRow(std::size_t valve) const {
  const TRow& row = FRows[valve];
  const QString name = QStringLiteral("V%1").arg(valve + 1);
  TValveSettings s;
  s.StictionS = FieldValue(row.S, QStringLiteral("S de ") + name);
  s.StictionJ = FieldValue(row.J, QStringLiteral("J de ") + name);
  s.Backlash = FieldValue(row.Backlash, QStringLiteral("la holgura de ") + name);
  s.Characteristic = static_cast<TCharacteristic>(row.Characteristic->currentData().toInt());
  s.Rangeability = FieldValue(row.Rangeability, QStringLiteral("la rangeabilidad de ") + name);
  // Checks the row as a whole once each field has parsed, as a rule may tie two of them together:
  // J, for one, runs from 0 to S. An empty message means the row is accepted.
  if (const std::string error = ValveSettingsError(s); !error.empty()) {
    throw EConvertError(name + QStringLiteral(": ") + QString::fromStdString(error));
  }
  return s;
}

void TValvesPanel::ApplyClick() {
  if (FLocked) return;
  TValveSet valves;
  // All four rows are parsed before the emit, so an error in V3 sends nothing, not even V1 and V2.
  for (std::size_t v = 0; v < 4; ++v) valves[v] = ParseRow(v);
  emit valvesChosen(valves);
}

// Fits the value field to the chosen kind. ShowLockState calls it too, because whether that field
// is enabled depends on the kind and the lock together.
void TValvesPanel::KindChange() {
  const auto kind = static_cast<TFaultKind>(FKindCombo->currentData().toInt());
  const bool takes = FaultTakesValue(kind);
  FUnitLabel->setText(Utf8(FaultValueUnit(kind)));
  FValueEdit->setEnabled(takes && !FLocked);
  // Clears a number that would mean nothing for this kind; switching between two kinds that take a
  // value keeps what was typed.
  if (!takes) FValueEdit->clear();
}

void TValvesPanel::ActivateClick() {
  if (FLocked) return;
  const auto kind = static_cast<TFaultKind>(FKindCombo->currentData().toInt());
  // A kind without a value gets 0 and its field is not read, so the disabled, empty field raises
  // no error.
  const double value = FaultTakesValue(kind) ? FieldValue(FValueEdit, QStringLiteral("el valor de la falla")) : 0;
  // Stays in force when the duration is left blank, so the fault lasts until it is removed.
  double seconds = UntilTheEnd;
  if (!FDurationEdit->text().trimmed().isEmpty()) {
    seconds = FieldValue(FDurationEdit, QStringLiteral("la duración"));
  }
  // Checked with a start of 0, as the panel offers no start time and the signal carries none.
  if (const std::string error = FaultError({kind, 0, seconds, value}); !error.empty()) {
    throw EConvertError(QString::fromStdString(error));
  }
  emit faultAsked(kind, value, seconds);
}

void TValvesPanel::RemoveClick() {
  if (FLocked) return;
  const int row = FFaultList->currentRow();
  // currentRow() is -1 with nothing selected; the upper bound keeps the index inside FListedIds.
  if (row < 0 || static_cast<std::size_t>(row) >= FListedIds.size()) {
    throw EConvertError(QStringLiteral("Elija en la lista la falla que quiere quitar."));
  }
  emit faultRemoved(FListedIds[static_cast<std::size_t>(row)]);
}

void TValvesPanel::ShowFaults(const std::vector<TFaultSeen>& faults, TFaultsState state) {
  std::vector<std::uint32_t> ids;
  QStringList lines;
  for (const TFaultSeen& fault : faults) {
    // Ids and lines grow together, so row k of the list is always the fault ids[k].
    ids.push_back(fault.Id);
    lines << FaultLine(fault);
  }
  // Redrawn only when it changed, so a selection survives the refreshes.
  bool same = ids == FListedIds && FFaultList->count() == lines.size();
  // item(k) exists for every k here, because `same` starts false when the counts differ and the
  // loop then never runs.
  for (int k = 0; same && k < lines.size(); ++k) same = FFaultList->item(k)->text() == lines[k];
  if (!same) {
    // The selection is remembered by id, since rows shift: with 4, 7 and 9 listed and 7 chosen,
    // losing 4 moves the selection from row 1 to row 0. It must be read before clear() drops it
    // and while FListedIds still matches the old rows. The 0 means nothing was chosen, so it must
    // not be a fault's id.
    const std::uint32_t chosen =
        FFaultList->currentRow() >= 0 && static_cast<std::size_t>(FFaultList->currentRow()) < FListedIds.size()
            ? FListedIds[static_cast<std::size_t>(FFaultList->currentRow())]
            : 0;
    FFaultList->clear();
    FFaultList->addItems(lines);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (ids[k] == chosen) FFaultList->setCurrentRow(static_cast<int>(k));
    }
    // Done last, as the move empties `ids` and the loop above still needs it.
    FListedIds = std::move(ids);
  }
  QString note;
  // The first match wins: an ended exercise has its own note only if it had faults, and an empty
  // list gets the same note in any state. Faults listed in any other state leave the note empty.
  if (state == TFaultsState::ExerciseEnded && !faults.empty()) {
    note = QStringLiteral("Las fallas del ejercicio, las ocultas incluidas; terminado, ya no actúan.");
  } else if (faults.empty()) {
    note = QStringLiteral("Ninguna falla a la vista.");
  } else if (state == TFaultsState::Stopped) {
    note = QStringLiteral("La marcha está detenida: estas fallas actúan desde el primer paso de la próxima.");
  }
  if (FFaultsNote->text() != note) FFaultsNote->setText(note);
}

// The chosen span as a number of samples: 5 min at a period of 0.04 s is 300 / 0.04 = 7500. A
// period of zero or less gives 0 instead of a division that has no usable result.
std::size_t TValvesPanel::SpanSamples(double refreshPeriod) const {
  const double seconds = 60.0 * FSpanCombo->currentData().toInt();
  return refreshPeriod > 0 ? static_cast<std::size_t>(std::lround(seconds / refreshPeriod)) : 0;
}

void TValvesPanel::ShowPlot(const TValvePlot& plot, double refreshPeriod) {
  // One count serves the plot and the readout, so the text describes the same stretch that is
  // drawn.
  const std::size_t count = SpanSamples(refreshPeriod);
  const QString caption = ValvePlotSignal(plot) + QStringLiteral(" contra posición de la válvula");
  if (FPlotCaption->text() != caption) FPlotCaption->setText(caption);
  FPlot->Show(plot, count, FZoomCheck->isChecked());
  ShowReadout(plot, count);
}

void TValvesPanel::ShowReadout(const TValvePlot& plot, std::size_t count) {
  const TValveDiagnosis d = DiagnoseValve(plot.Samples, count);
  const QString valve = plot.ChargeDriven ? QStringLiteral("V1") : QStringLiteral("V2");
  QString text;
  // Below two samples there is no movement to measure, so a waiting message takes the place of the
  // figures.
  if (d.Samples < 2) {
    text = QStringLiteral("Sin muestras de %1 todavía: la lectura aparece con la marcha.").arg(valve);
  } else {
    // Travel is rounded to tenths first, as ValueText alone would show up to three decimals: 12.34
    // becomes 123.4, then 123, then 12.3. The two-string arg fills %1 and %2 in one go, and the
    // later calls fill %3 and %4.
    text = QStringLiteral("%1: recorrido del vástago %2 %, %3 inversiones (la salida, %4).")
               .arg(valve, ValueText(std::round(d.Travel * 10) / 10))
               .arg(d.StemReversals)
               .arg(d.OutputReversals);
    // Both estimates are needed for the sentence; if either is absent, the text says there is
    // nothing to read.
    if (d.ApparentS && d.ApparentJ) {
      text += QStringLiteral(" Pegadas: %1; S aparente %2 %, J aparente %3 %.")
                  .arg(d.StickSlips)
                  .arg(ValueText(*d.ApparentS), ValueText(*d.ApparentJ));
    } else {
      text += QStringLiteral(" Sin pegadas que leer: el vástago sigue a la salida.");
    }
  }
  if (FReadout->text() != text) FReadout->setText(text);
}

void TValvesPanel::LockForExercise(bool locked) {
  // Only a change gets through. The constructor therefore calls ShowLockState directly: FLocked
  // starts false, and asking for false here would do nothing.
  if (locked == FLocked) return;
  FLocked = locked;
  ShowLockState();
}

void TValvesPanel::ShowLockState() {
  for (TRow& row : FRows) {
    // The casts give the list a single element type, which a braced list in a range-for needs.
    for (QWidget* field :
         {static_cast<QWidget*>(row.S), static_cast<QWidget*>(row.J), static_cast<QWidget*>(row.Backlash),
          static_cast<QWidget*>(row.Characteristic), static_cast<QWidget*>(row.Rangeability)}) {
      field->setEnabled(!FLocked);
    }
  }
  // The value field is left out on purpose of this list, since KindChange below settles it. The
  // fault list, the span and the zoom are not locked either, so the faults and the plot can still
  // be looked at during an exercise.
  for (QWidget* control :
       {static_cast<QWidget*>(FApplyBt), static_cast<QWidget*>(FKindCombo), static_cast<QWidget*>(FDurationEdit),
        static_cast<QWidget*>(FActivateBt), static_cast<QWidget*>(FRemoveBt)}) {
    control->setEnabled(!FLocked);
  }
  KindChange();
  FLockNote->setText(FLocked ? QStringLiteral("Ejercicio en curso: las válvulas y las fallas las fija el ejercicio y "
                                              "no se pueden cambiar hasta que termine.")
                             : QString());
}

}  // namespace vasorel
