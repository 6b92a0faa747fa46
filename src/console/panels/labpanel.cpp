/*
 * Builds the tuning lab's window and runs its relay test, step test and rule table for the level
 * or the flow loop. The panel works on the process through FPort: clicks check their conditions
 * and start or cancel a test there, and Refresh then follows it until it ends. Results are kept
 * per loop through Of(), so changing loops shows the other one's figures, and a change is refused
 * while a test runs. Fresh results, a new τc or another filter N lead to ShowRules, which computes
 * the table again. Input that cannot be accepted is thrown as an error after the field or combo
 * has been put back.
 */
#include "console/panels/labpanel.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "analysis/analysedloop.h"
#include "analysis/loopanalysis.h"
#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"
#include "control/flowloop.h"
#include "model/globals.h"

// The tuning lab: the transmitter's dead time, the relay test, the step test and the rule table.

namespace vasorel {

using namespace layout;

namespace {

constexpr const char* ExerciseLockText =
    "Durante un ejercicio calificado no hay ensayos ni «Utilizar»: la nota debe ser la de su sintonía.";

constexpr int PanelWidth = 600;
constexpr int PanelHeight = 614;

// A caption whose ampersand marks its field's Alt key.
QLabel* BuddyCaption(QWidget* parent, QRect place, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFont(FaceFont(TFace::Regular));
  label->setBuddy(buddy);
  return label;
}

constexpr double DefaultRelayD = 10;   // % of valve
constexpr double DefaultRelayH = 0.5;  // % of level

// Goes by the view's length, since a string_view need not end in a null character.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Serves both as the combo's item data and as its index, so Level has to be added to the combo
// before Flow.
int LoopIndex(TLoopId loop) { return loop == TLoopId::Flow ? 1 : 0; }

QString RelayIntro(TLoopId loop) {
  return loop == TLoopId::Flow
             ? QStringLiteral("Con «Lazo interno FC»: el relé sustituye a FC hasta que tres ciclos coinciden.")
             : QStringLiteral("En automático: el relé sustituye al PID hasta que tres ciclos coinciden.");
}

QString StepIntro(TLoopId loop) {
  return loop == TLoopId::Flow
             ? QStringLiteral("En manual y «Simple»: con el caudal estable 5 s, mueve V1 un 10 % y ajusta un modelo.")
             : QStringLiteral("En manual: con el nivel estable 5 s, mueve la válvula un 10 % y ajusta un modelo.");
}

// Gives the status line for each way a relay test can end; None gives an empty text. The loop
// matters only for Manual, which for the flow loop means a change of structure.
QString RelayEndText(TRelayEnd end, TLoopId loop = TLoopId::Level) {
  // The flow loop's relay ends when the structure leaves the flow loop alone.
  if (loop == TLoopId::Flow && end == TRelayEnd::Manual) {
    return QStringLiteral("Ensayo de relé cancelado: FC dejó de actuar solo (la estructura cambió en «Cascada»).");
  }
  switch (end) {
    case TRelayEnd::Completed:
      return QStringLiteral("Ensayo de relé terminado: tres ciclos coinciden.");
    case TRelayEnd::Operator:
      return QStringLiteral("Ensayo de relé cancelado.");
    case TRelayEnd::Timeout:
      return QStringLiteral("Ensayo de relé cancelado: en 120 s no hubo tres ciclos iguales.");
    case TRelayEnd::LevelOut:
      return QStringLiteral("Ensayo de relé cancelado: el nivel salió de la banda de 5 a 95 %.");
    case TRelayEnd::Manual:
      return QStringLiteral("Ensayo de relé cancelado: el control pasó a manual o a control externo.");
    case TRelayEnd::None:
      break;
  }
  return QString();
}

}  // namespace

QSize TLabPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

// Places every control at fixed coordinates, fills the fields with their starting values and
// connects the handlers last. Each field is created before its caption, because the caption needs
// it as the target of its Alt key.
TLabPanel::TLabPanel(QWidget* console, TLabPort& port)
    : TToolWindow(console, QStringLiteral("Laboratorio de sintonía"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("L A B O R A T O R I O   D E   S I N T O N Í A"), ColorStripTuning),
      FPort(port) {
  setObjectName(QStringLiteral("LabPanel"));

  Caption(this, {10, 38, 70, 13}, QStringLiteral("Proceso"), Left, TFace::Bold);
  LabDelayEdit = Named(Edit(this, {185, 34, 60, 21}), "LabDelayEdit");
  BuddyCaption(this, {84, 34, 96, 21}, QStringLiteral("Re&tardo θ [s]"), LabDelayEdit);
  LabDelayEdit->setToolTip(QStringLiteral("Retardo del transmisor de nivel LT, de 0 a 10 s (Intro lo aplica)"));
  Caption(this, {252, 38, 180, 13}, QStringLiteral("0 a 10 s; el nivel medido llega tarde"))
      ->SetOwnColor(ColorLoopGrey);
  LabLoopCombo = Named(new QComboBox(this), "LabLoopCombo");
  LabLoopCombo->setGeometry(PanelWidth - 120, 34, 110, 22);
  LabLoopCombo->setFont(FaceFont(TFace::Regular));
  LabLoopCombo->addItem(QStringLiteral("Nivel (LC)"), LoopIndex(TLoopId::Level));
  LabLoopCombo->addItem(QStringLiteral("Caudal (FC)"), LoopIndex(TLoopId::Flow));
  LabLoopCombo->setToolTip(
      QStringLiteral("El lazo que ensayan el relé y el escalón y que sintonizan las reglas: el de nivel (LC) o el "
                     "de caudal (FC sobre V1 y FT); cada uno guarda sus resultados"));
  BuddyCaption(this, {PanelWidth - 166, 34, 42, 21}, QStringLiteral("La&zo"), LabLoopCombo)
      ->setFont(FaceFont(TFace::Bold));
  Bevel(this, {1, 63, PanelWidth - 2, 2});

  Caption(this, {10, 71, 200, 13}, QStringLiteral("Ensayo de relé"), Left, TFace::Bold);
  LabRelayDEdit = Named(Edit(this, {50, 89, 50, 21}), "LabRelayDEdit");
  BuddyCaption(this, {6, 89, 40, 21}, QStringLiteral("&d [%]"), LabRelayDEdit);
  LabRelayDEdit->setToolTip(QStringLiteral("Amplitud del relé: la salida va de u0 − d a u0 + d"));
  LabRelayHEdit = Named(Edit(this, {150, 89, 50, 21}), "LabRelayHEdit");
  BuddyCaption(this, {106, 89, 40, 21}, QStringLiteral("&h [%]"), LabRelayHEdit);
  LabRelayHEdit->setToolTip(
      QStringLiteral("Histéresis del relé sobre el error; al menos tres veces la amplitud del ruido"));
  LabRelayBt = Named(SpeedButton(this, {PanelWidth - 110, 88, 100, 22}, QString()), "LabRelayBt");
  // The button is made without text; this gives it its caption and hint, and the same method swaps
  // them whenever a test starts or ends.
  ShowRelayRunning(false);
  LabRelayStatus = Named(Caption(this, {10, 116, PanelWidth - 20, 13}, QString()), "LabRelayStatus");
  LabRelayResult = Named(Caption(this, {10, 132, PanelWidth - 20, 13}, QString(), Left, TFace::Bold), "LabRelayResult");
  Caption(this, {10, 148, PanelWidth - 20, 13},
          QStringLiteral("Ku y Pu del relé dependen de h y de la velocidad de las válvulas."))
      ->SetOwnColor(ColorLoopGrey);
  Bevel(this, {1, 168, PanelWidth - 2, 2});

  Caption(this, {10, 177, 200, 13}, QStringLiteral("Ensayo escalón"), Left, TFace::Bold);
  LabStepBt = Named(SpeedButton(this, {PanelWidth - 110, 174, 100, 22}, QString()), "LabStepBt");
  ShowStepRunning(false);
  LabStepStatus = Named(Caption(this, {10, 199, PanelWidth - 20, 13}, QString()), "LabStepStatus");
  LabStepPlot = Named(new TStepPlot(this), "LabStepPlot");
  LabStepPlot->setGeometry(10, 216, PanelWidth - 20, 104);
  LabStepModel = Named(Caption(this, {10, 325, PanelWidth - 20, 13}, QString()), "LabStepModel");
  LabStepKind = Named(Caption(this, {10, 341, PanelWidth - 20, 28}, QString()), "LabStepKind");
  LabStepKind->setWordWrap(true);
  // These lines change with the tests; they keep the face's own spacing.
  for (TLabel* line : {LabRelayStatus, LabRelayResult, LabStepStatus, LabStepModel, LabStepKind}) {
    line->KeepLetterSpacing();
  }
  Bevel(this, {1, 374, PanelWidth - 2, 2});

  Caption(this, {10, 384, 150, 13}, QStringLiteral("Reglas de sintonía"), Left, TFace::Bold);
  LabTauCEdit = Named(Edit(this, {PanelWidth - 70, 380, 60, 21}), "LabTauCEdit");
  BuddyCaption(this, {190, 380, PanelWidth - 264, 21}, QStringLiteral("τc (&lambda) [s]"), LabTauCEdit);
  LabTauCEdit->setToolTip(QStringLiteral("Constante de tiempo de lazo cerrado de SIMC e IMC (Intro la aplica)"));
  // The columns' places are repeated for the cells below, so moving a heading means moving its
  // cells too.
  const struct {
    QRect Place;
    const char* Text;
    Qt::Alignment Align;
  } header[] = {{{10, 408, 140, 13}, "Regla", Left},    {{150, 408, 60, 13}, "Kp", Right},
                {{212, 408, 70, 13}, "TI [ms]", Right}, {{284, 408, 60, 13}, "TD [ms]", Right},
                {{346, 408, 50, 13}, "MG", Right},      {{398, 408, 50, 13}, "MF [°]", Right},
                {{450, 408, 45, 13}, "Ms", Right}};
  for (int i = 0; i < 7; ++i) {
    Caption(this, header[i].Place, QString::fromUtf8(header[i].Text), header[i].Align, TFace::Bold);
  }
  for (std::size_t i = 0; i < LabRules.size(); ++i) {
    // Rows are 20 px apart: the first starts at 425 and the fourth at 485. The labels sit 3 px
    // lower to line up with the button's text.
    const int top = 425 + static_cast<int>(i) * 20;
    TRuleRow& row = LabRules[i];
    row.Name = Caption(this, {10, top + 3, 140, 13}, QString());
    row.Kp = Caption(this, {150, top + 3, 60, 13}, QString(), Right);
    row.Ti = Caption(this, {212, top + 3, 70, 13}, QString(), Right);
    row.Td = Caption(this, {284, top + 3, 60, 13}, QString(), Right);
    row.Mg = Caption(this, {346, top + 3, 50, 13}, QString(), Right);
    row.Mf = Caption(this, {398, top + 3, 50, 13}, QString(), Right);
    row.Ms = Caption(this, {450, top + 3, 45, 13}, QString(), Right);
    for (TLabel* cell : {row.Name, row.Kp, row.Ti, row.Td, row.Mg, row.Mf, row.Ms}) cell->KeepLetterSpacing();
    // The digit is also the button's Alt key and the end of its object name, so the first row
    // answers to Alt+1.
    const QString digit = QString::number(i + 1);
    row.Use = SpeedButton(this, {PanelWidth - 90, top, 80, 19}, u'&' + digit + QStringLiteral(" Utilizar"));
    row.Use->setObjectName(QStringLiteral("LabUseBt") + digit);
  }

  LabDelayEdit->setText(FmtFloat2(0));
  // Keeps the text as shown, so leaving the field untouched is not taken for a new dead time.
  FDelayText = LabDelayEdit->text();
  LabRelayDEdit->setText(FmtFloat1(DefaultRelayD));
  LabRelayHEdit->setText(FmtFloat1(DefaultRelayH));
  LabRelayStatus->setText(RelayIntro(TLoopId::Level));
  LabStepStatus->setText(StepIntro(TLoopId::Level));
  BindHandler(LabLoopCombo, &QComboBox::activated, this, [this] {
    // The loop is read from the item's data. `activated` reports only the user's choices, so the
    // panel can set the index itself without coming back here.
    ChooseLoop(LabLoopCombo->currentData().toInt() == LoopIndex(TLoopId::Flow) ? TLoopId::Flow : TLoopId::Level);
  });
  BindHandler(LabRelayBt, &QPushButton::clicked, this, &TLabPanel::LabRelayBtClick);
  BindHandler(LabStepBt, &QPushButton::clicked, this, &TLabPanel::LabStepBtClick);
  BindHandler(LabDelayEdit, &QLineEdit::editingFinished, this, &TLabPanel::LabDelayEditExit);
  BindHandler(LabTauCEdit, &QLineEdit::editingFinished, this, &TLabPanel::LabTauCEditExit);
  for (std::size_t i = 0; i < LabRules.size(); ++i) {
    // The row number is copied into the handler, and LabUseRow looks up the tuning at the click,
    // so the button applies the table as it stands then.
    connect(LabRules[i].Use, &QPushButton::clicked, this, [this, i] { RunHandler([this, i] { LabUseRow(i); }); });
  }
  // Last, because it fills the row labels, the τc placeholder and the buttons created above.
  ShowRules();
}

TLabPanel::~TLabPanel() = default;

// Changes the button's text and hint only; whether a test is being followed is held in
// FRelayWatched.
void TLabPanel::ShowRelayRunning(bool running) {
  LabRelayBt->setText(running ? QStringLiteral("Detener &relé") : QStringLiteral("&Relé"));
  LabRelayBt->setToolTip(running ? QStringLiteral("Cancela el ensayo de relé y vuelve al PID (Alt+R)")
                                 : QStringLiteral("En automático, el relé sustituye al PID hasta que tres ciclos "
                                                  "coinciden: da Ku y Pu (Alt+R)"));
}

// Sets the flag first, because ShowRuleButtons reads it. A relay or step test already under way is
// not cancelled here.
void TLabPanel::LockForExercise(bool locked) {
  FExerciseLock = locked;
  const QString why = QString::fromUtf8(ExerciseLockText);
  if (locked) {
    LabRelayBt->setToolTip(why);
    LabStepBt->setToolTip(why);
  } else {
    // The lock replaced the hints, so unlocking rebuilds them from the real state: a test still
    // running gets its "Detener" text back.
    ShowRelayRunning(FRelayWatched);
    ShowStepRunning(Of(FStepLoop).Step && Of(FStepLoop).Step->Running());
  }
  LabRelayBt->setEnabled(!locked);
  LabStepBt->setEnabled(!locked);
  ShowRuleButtons();
}

// A rule can be used when its row has a tuning and no exercise locks the panel. The hint names
// what the click will do, which differs between FC and the level's controller.
void TLabPanel::ShowRuleButtons() {
  const std::array<TTuningRow, TuningRuleCount> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TSpeedButton* use = LabRules[i].Use;
    use->setEnabled(rows[i].Available() && !FExerciseLock);
    use->setToolTip(FExerciseLock ? QString::fromUtf8(ExerciseLockText)
                    : FLoop == TLoopId::Flow
                        ? QStringLiteral("Aplica esta sintonía a FC, como «Aplicar» en «Cascada» (Alt+%1)").arg(i + 1)
                        : QStringLiteral("Escribe esta sintonía en el panel de sintonización y la aplica "
                                         "(Alt+%1)")
                              .arg(i + 1));
  }
}

void TLabPanel::ShowStepRunning(bool running) {
  LabStepBt->setText(running ? QStringLiteral("Detener &escalón") : QStringLiteral("&Escalón"));
  LabStepBt->setToolTip(running ? QStringLiteral("Cancela el ensayo escalón y devuelve la válvula (Alt+E)")
                                : QStringLiteral("En manual, espera un nivel estable, mueve la válvula un 10 % y "
                                                 "ajusta un modelo del proceso (Alt+E)"));
}

// Recomputes the whole table for the chosen loop and writes it into the labels, then updates the
// buttons, whose state depends on the same rows.
void TLabPanel::ShowRules() {
  // Remembers the N the margins are computed with; Refresh compares it and calls this again when
  // the controller's N changes.
  FShownN = FPort.FilterN(FLoop);
  // While the field is empty its placeholder shows the default τc in use, which depends on the
  // fitted model and on a minimum that differs per loop.
  LabTauCEdit->setPlaceholderText(
      FmtFloat1(DefaultTauC(Model(), FLoop == TLoopId::Flow ? MinFlowDefaultTauC : MinDefaultTauC)));
  const std::array<TTuningRow, TuningRuleCount> rows = Rows();
  const QString none = QStringLiteral("—");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TTuningRow& source = rows[i];
    TRuleRow& row = LabRules[i];
    row.Name->setText(QString::fromUtf8(source.Name.data(), static_cast<qsizetype>(source.Name.size())));
    const bool available = source.Available();
    row.Kp->setText(available ? FmtFloat5(source.Tuning.Kp) : none);
    row.Ti->setText(available ? QString::number(source.Tuning.TI) : none);
    row.Td->setText(available ? QString::number(source.Tuning.TD) : none);
    // The margins need the fitted model; without it the cells stay empty.
    QString mg, mf, ms;
    if (available && Model()) {
      const TLoopFigures figures = TuningFigures(source.Tuning, *Model(), FShownN);
      if (figures.Status == TLoopStatus::Stable) {
        // A stable loop without a gain or phase margin has no limit there, shown as ∞. An unstable
        // one has just the word in the MG column, and MF and Ms stay empty.
        mg = figures.GainMargin ? FmtFloat2(*figures.GainMargin) : QStringLiteral("∞");
        mf = figures.PhaseMargin ? FmtFloat1(*figures.PhaseMargin) : QStringLiteral("∞");
        ms = figures.Ms ? FmtFloat2(*figures.Ms) : QString();
      } else {
        mg = QStringLiteral("inestable");
      }
    }
    row.Mg->setText(mg);
    row.Mf->setText(mf);
    row.Ms->setText(ms);
    // A row that cannot be computed shows dashes, and the reason goes into the hint of its name
    // and Kp cells.
    const std::string_view reason = RowFaultMessage(source.Fault);
    const QString hint = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    for (QWidget* cell : {static_cast<QWidget*>(row.Name), static_cast<QWidget*>(row.Kp)}) cell->setToolTip(hint);
  }
  ShowRuleButtons();
}

void TLabPanel::LabDelayEditExit() {
  const QString typed = LabDelayEdit->text();
  // editingFinished comes on Enter and again when the field loses focus; an unchanged text stops
  // here, so the value is applied once.
  if (typed == FDelayText) return;
  // A refused text changes nothing: the field shows the dead time in effect again.
  LabDelayEdit->setText(FDelayText);
  const double theta = ParseTypedReal(typed);
  // Written as a negated "inside the range", so a value that is not a number is refused too. Both
  // 0 and the maximum are accepted.
  if (!(theta >= 0 && theta <= MaxTransportDelay)) {
    throw RefusedInput("El retardo θ debe estar entre 0 y 10 s.");
  }
  // Shows what the port returns and not what was typed, so the field always gives the delay in
  // effect.
  FDelayText = FmtFloat2(FPort.SetTransportDelay(theta));
  LabDelayEdit->setText(FDelayText);
}

// For a dead time changed elsewhere. FDelayText moves with it, so the new text does not look typed
// when the field is left.
void TLabPanel::ShowDelay(double seconds) {
  FDelayText = FmtFloat2(seconds);
  if (LabDelayEdit->text() != FDelayText) LabDelayEdit->setText(FDelayText);
}

// Read-only rather than disabled, and the hint tells why; the value can still be seen and
// selected.
void TLabPanel::LockDelay(bool locked) {
  LabDelayEdit->setReadOnly(locked);
  LabDelayEdit->setToolTip(locked
                               ? ExerciseLockHint()
                               : QStringLiteral("Retardo del transmisor de nivel LT, de 0 a 10 s (Intro lo aplica)"));
}

void TLabPanel::LabTauCEditExit() {
  const QString typed = LabTauCEdit->text();
  if (typed == FTauCText) return;
  LabTauCEdit->setText(FTauCText);
  // An empty field is allowed and means the default τc, so only a text with content is parsed and
  // checked.
  if (!typed.trimmed().isEmpty()) {
    const double tauC = ParseTypedReal(typed);
    if (!(tauC > 0)) throw RefusedInput("La constante de tiempo τc debe ser mayor que cero.");
  }
  // Stored only once it has passed the checks. Rows parses this text again on each call and counts
  // on it being valid.
  FTauCText = typed.trimmed();
  LabTauCEdit->setText(FTauCText);
  ShowRules();
}

// The relay is judged by the panel's own flag and the step test by its last copy, taken from the
// loop it was started on.
bool TLabPanel::TestRunning() const { return FRelayWatched || (Of(FStepLoop).Step && Of(FStepLoop).Step->Running()); }

void TLabPanel::ChooseLoop(TLoopId loop) {
  if (loop == FLoop) return;
  if (TestRunning()) {
    // The user's choice has already moved the combo, so it is set back to the loop still in use
    // before refusing.
    LabLoopCombo->setCurrentIndex(LoopIndex(FLoop));
    throw RefusedInput(
        "Hay un ensayo en marcha en este lazo: deténgalo o espere a que termine antes de cambiar "
        "de lazo.");
  }
  // The relay's lines stay with the loop that wrote them.
  Of(FLoop).RelayStatus = LabRelayStatus->text();
  Of(FLoop).RelayResult = LabRelayResult->text();
  FLoop = loop;
  // Needed when the change does not come from the combo; after a user's choice it alters nothing.
  LabLoopCombo->setCurrentIndex(LoopIndex(FLoop));
  ShowLoop();
}

// Puts the chosen loop's stored results on the panel, or the introductions and an empty plot where
// it has none yet.
void TLabPanel::ShowLoop() {
  const TLoopResults& results = Of(FLoop);
  LabRelayStatus->setText(results.RelayStatus.isEmpty() ? RelayIntro(FLoop) : results.RelayStatus);
  LabRelayResult->setText(results.RelayResult);
  if (results.Step) {
    ShowStep();
  } else {
    ShowStepRunning(false);
    LabStepStatus->setText(StepIntro(FLoop));
    LabStepPlot->Show({}, 0, 0, std::nullopt);
    LabStepModel->clear();
    LabStepKind->clear();
  }
  ShowRules();
}

// One button starts and stops. The port is asked for the state, so a relay that is requested but
// not yet acting can be stopped as well.
void TLabPanel::LabRelayBtClick() {
  const TRelayStatus status = FPort.RelayStatus(FLoop);
  if (status.Active || status.Pending) {
    FPort.StopRelay(FLoop, TRelayEnd::Operator);
    // Cleared here so that the next Refresh does not report the same end a second time.
    FRelayWatched = false;
    ShowRelayRunning(false);
    LabRelayStatus->setText(RelayEndText(TRelayEnd::Operator));
    return;
  }
  // Comes after the stop branch: the lock forbids starting a test, not ending one.
  if (FExerciseLock) throw RefusedInput(ExerciseLockText);
  StartRelay();
}

// Checks in order the run's state, the two typed values and the room to swing, and calls the port
// only when all hold. A refusal therefore leaves the controller and the panel's status as they
// were.
void TLabPanel::StartRelay() {
  const bool flow = FLoop == TLoopId::Flow;
  if (flow) {
    if (!FPort.RunActive()) throw RefusedInput("El ensayo de relé necesita una marcha en curso.");
    const std::string_view refusal =
        FlowLabRefusal(TLabTestKind::Relay, FPort.Structure(), FPort.LabConditions().ChargeDriven);
    if (!refusal.empty()) throw RefusedInput(refusal);
  } else if (!FPort.RunActive() || !FPort.Automatic()) {
    throw RefusedInput("El ensayo de relé necesita una marcha en curso con el control automático (ACTIVAR CONTROL).");
  }
  const double d = ParseTypedReal(LabRelayDEdit->text());
  const double h = ParseTypedReal(LabRelayHEdit->text());
  // Zero is refused and 50 accepted; the negated form also turns away a value that is not a
  // number.
  if (!(d > 0 && d <= 50)) throw RefusedInput("La amplitud d del relé debe estar entre 0 y 50 %.");
  // FT's reading is far noisier than LT's: the floor is the flow's.
  const double floor = flow ? MinFlowRelayHysteresis(FPort.NoiseAmplitude())
                            : MinRelayHysteresis(FPort.NoiseAmplitude(), FPort.StepRate());
  // h > 0 is tested on its own, because without noise the floor can be zero. The message divides
  // the floor by 3 to name the noise: a floor of 0.3 % is reported with a noise of 0.1 %.
  if (!(h > 0 && h >= floor && h <= 10)) {
    throw EConvertError(QStringLiteral("La histéresis h debe estar entre %1 y 10 %: al menos tres veces la amplitud "
                                       "del ruido (%2 %) y mayor que cero.")
                            .arg(FmtFloat3(floor), FmtFloat3(floor / 3)));
  }
  // A relay swings around the output's recent mean, and must have room to swing both ways; FC's
  // is checked by its step, which says so in the relay's status.
  if (!flow) {
    const TRelayRefusal refusal = CheckRelayStart(d, FPort.OutputMean(), FPort.Output());
    if (refusal != TRelayRefusal::None) throw RefusedInput(RelayRefusalMessage(refusal));
  }
  FPort.StartRelay(FLoop, d, h);
  // From now on each Refresh calls WatchRelay, until that reports the end or the user or
  // RunStopped cancels it.
  FRelayWatched = true;
  ShowRelayRunning(true);
  LabRelayStatus->setText(QStringLiteral("Relé en marcha…"));
  // The previous figures leave the line at once, but the stored relay result stays, so the rules
  // keep using it until a new one replaces it.
  LabRelayResult->clear();
}

void TLabPanel::LabStepBtClick() {
  // The loop the test was started on, a reference into its stored results, so the assignment below
  // updates them in place.
  std::optional<TStepTest>& step = Of(FStepLoop).Step;
  if (step && step->Running()) {
    // Cancelling returns what to do with the valve, and nothing else carries it out: without
    // MoveValve it would stay at the test's opening.
    MoveValve(FPort.CancelStepTest(TStepTest::TEnd::Operator));
    step = FPort.StepTest();
    ShowStep();
    return;
  }
  if (FExerciseLock) throw RefusedInput(ExerciseLockText);
  StartStepTest();
}

// Needs a run in manual. Each loop has its own further conditions and its own estimate of the
// noise, and the test starts on the loop now shown.
void TLabPanel::StartStepTest() {
  if (!FPort.RunActive() || FPort.Automatic()) {
    throw RefusedInput("El ensayo escalón necesita una marcha en curso con el control en manual.");
  }
  const TLabConditions conditions = FPort.LabConditions();
  // The level's spread depends on the noise and the step rate; for the flow loop it is replaced
  // below by one from the noise alone.
  double spread = NoiseSpread(FPort.NoiseAmplitude(), FPort.StepRate());
  if (FLoop == TLoopId::Flow) {
    const std::string_view refusal = FlowLabRefusal(TLabTestKind::Step, FPort.Structure(), conditions.ChargeDriven);
    if (!refusal.empty()) throw RefusedInput(refusal);
    spread = FlowNoiseSpread(FPort.NoiseAmplitude());
  } else if (const std::string_view refusal = LevelStepRefusal(FPort.Structure()); !refusal.empty()) {
    throw RefusedInput(refusal);
  }
  // The port can still turn the start down. Nothing has been stored by then, so the earlier test's
  // results remain.
  if (!FPort.StartStepTest(conditions, spread, FLoop)) {
    throw RefusedInput(FlowLabRefusal(TLabTestKind::Step, TCascadeMode::Simple, false));
  }
  // Set only after the start succeeded, as the buttons and Refresh find the running test through
  // it.
  FStepLoop = FLoop;
  Of(FLoop).Step = FPort.StepTest();
  // The copy just taken is current, so the next Refresh acts only on what changes after it.
  FStepChanges = FPort.StepTestChanges();
  ShowStep();
}

// A locked panel, an unknown row or a row without a tuning is passed over in silence. The rows are
// computed again, so the tuning applied reflects the latest results.
void TLabPanel::LabUseRow(std::size_t row) {
  if (FExerciseLock) return;
  const std::array<TTuningRow, TuningRuleCount> rows = Rows();
  if (row >= rows.size() || !rows[row].Available()) return;
  FPort.UseTuning(FLoop, rows[row].Tuning);
}

// Called with each new snapshot: brings the table up to date, follows the relay and then the step
// test. The step test is copied only when its change counter has moved, which saves a copy on
// quiet refreshes.
void TLabPanel::Refresh(const TStepSnapshot& snapshot) {
  FGravity = snapshot.GravityDischarge;
  // The margins in the table depend on N, so a change made elsewhere has to be noticed here.
  if (FPort.FilterN(FLoop) != FShownN) ShowRules();
  if (FRelayWatched) WatchRelay();
  std::optional<TStepTest>& step = Of(FStepLoop).Step;
  if (!step) return;
  const std::uint64_t changes = FPort.StepTestChanges();
  if (changes == FStepChanges) return;
  FStepChanges = changes;
  // Read before the copy is replaced, so the refresh in which the test ends still counts as
  // running and the slider gets the valve's last demand.
  const bool wasRunning = step->Running();
  step = FPort.StepTest();
  // The recording is complete but has no model yet. Fitting changes the test in the port, so copy
  // and counter are both taken again; otherwise the next refresh would see the fit as news.
  if (step->Phase() == TStepTest::TPhase::Recorded) {
    FPort.FitStepTest();
    step = FPort.StepTest();
    FStepChanges = FPort.StepTestChanges();
  }
  // The test moves its valve itself; the slider shows the demand of the refresh.
  if (wasRunning) FPort.ShowValve(step->ChargeValve(), snapshot.Tank.Demands[step->ChargeValve() ? 0 : 1]);
  if (FStepLoop == FLoop) ShowStep();
}

// Ends whatever test is under way when the run stops, with a text of its own for the relay. Using
// FLoop is right for it, because ChooseLoop refuses to leave a loop while its relay is watched.
void TLabPanel::RunStopped() {
  if (FRelayWatched) {
    FPort.AbandonRelay(FLoop, TRelayEnd::Operator);
    FRelayWatched = false;
    ShowRelayRunning(false);
    LabRelayStatus->setText(QStringLiteral("Ensayo de relé cancelado: la marcha se detuvo."));
  }
  std::optional<TStepTest>& step = Of(FStepLoop).Step;
  if (step && step->Running()) {
    // The valve goes back before the ended test is copied, and the counter is taken along so that
    // Refresh does not handle this end again.
    MoveValve(FPort.CancelStepTest(TStepTest::TEnd::Stopped));
    step = FPort.StepTest();
    FStepChanges = FPort.StepTestChanges();
    if (FStepLoop == FLoop) ShowStep();
  }
}

// Reads the relay's state once per refresh. Pending leaves the line alone, active rewrites it with
// the progress, and anything else means the test is over and the panel stops watching.
void TLabPanel::WatchRelay() {
  const TRelayStatus status = FPort.RelayStatus(FLoop);
  if (status.Pending) return;
  if (status.Active) {
    QString text = QStringLiteral("Relé en marcha: %1 s, %2 ciclos; u0 = %3 %, d = %4 %, h = %5 %.")
                       .arg(FmtFloat1(status.Elapsed))
                       .arg(status.CycleCount)
                       .arg(FmtFloat1(status.U0), FmtFloat1(status.D), FmtFloat2(status.H));
    // The relay may swing less than was asked for; the line then adds a notice with the amplitude
    // really used.
    if (RelaySwingReduced(status.RequestedD, status.D)) {
      text += u' ' + Utf8(RelaySwingReducedMessage(FmtFloat1(status.D).toStdString()));
    }
    LabRelayStatus->setText(text);
    return;
  }
  FRelayWatched = false;
  ShowRelayRunning(false);
  // The step ended it on the step after its newest cycles agreed: the figures are those cycles'.
  const std::optional<TRelayResult> result =
      status.End == TRelayEnd::Completed ? RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D)
                                         : std::nullopt;
  if (result) {
    // Stored for its loop before ShowRules, which builds the relay's rules from it.
    Of(FLoop).Relay = *result;
    LabRelayStatus->setText(RelayEndText(TRelayEnd::Completed));
    LabRelayResult->setText(
        QStringLiteral("Ku = %1   Pu = %2 s   a = %3 %   d = %4 %   ciclos: %5")
            .arg(FmtFloat2(result->Ku), FmtFloat2(result->Pu), FmtFloat3(result->Amplitude), FmtFloat1(result->D))
            .arg(result->Cycles));
    // The calculator takes them from here, as numbers; "Calcular" then works as always. It tunes
    // the level's controller: FC's figures stay in the table.
    if (FLoop == TLoopId::Level) FPort.UseUltimate(result->Ku, result->Pu);
    ShowRules();
    return;
  }
  // Why it ended: a change under it, a refused start, or its own end.
  if (status.Change != TLabChange::None) {
    LabRelayStatus->setText(Utf8(LabChangeMessage(status.Change)));
  } else if (status.Refusal != TRelayRefusal::None) {
    LabRelayStatus->setText(Utf8(RelayRefusalMessage(status.Refusal)));
  } else {
    LabRelayStatus->setText(RelayEndText(status.End, FLoop));
  }
}

// Gathers what the rules need from the chosen loop and computes the table anew on each call.
// Nothing is cached, so display, buttons and "Utilizar" agree as long as the results do not change
// in between.
std::array<TTuningRow, TuningRuleCount> TLabPanel::Rows() const {
  TTuningInputs inputs;
  inputs.Relay = Relay();
  inputs.Model = Model();
  if (FLoop == TLoopId::Flow) {
    // The flow loop starts from its own initial tuning and has its own minimum for the default τc;
    // for the level the inputs keep their defaults.
    inputs.Initial = DefaultFlowTuning;
    inputs.MinTauC = MinFlowDefaultTauC;
  }
  // An empty text leaves τc unset, so the table falls back on the default that the placeholder
  // shows.
  if (!FTauCText.isEmpty()) inputs.TauC = ParseTypedReal(FTauCText);
  return TuningTable(inputs);
}

// Carries out the action a cancelled test returns; it may ask for no movement, and then the valve
// is left alone.
void TLabPanel::MoveValve(const TStepTest::TAction& action) {
  if (action.MoveValve) FPort.MoveValve(action.ChargeValve, action.Opening);
}

}  // namespace vasorel
