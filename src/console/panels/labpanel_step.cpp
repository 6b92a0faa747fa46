/*
 * Turns the chosen loop's step test into what the lab displays: a status line, a plot and, once a
 * fit exists, the model in words. ShowStep reads the copy of the test kept in that loop's results,
 * and its phase decides how far the display goes. Phases before or without a fit write at most the
 * status and the running plot, then return. A finished test also stores its model in the same
 * results, hands the fit to the level or flow wording and last redraws the rule table.
 */
#include <string_view>

#include "console/panels/labpanel.h"
#include "console/support.h"

// The tuning lab's step test as it shows it: its course, its record and the model fitted, on the
// level loop or on the flow loop.

namespace vasorel {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The duration appears only in the Completed text, so callers with another end can leave it out.
// NoFit and None fall through to an empty string.
QString StepEndText(TStepTest::TEnd end, double seconds = StepTestDuration) {
  switch (end) {
    case TStepTest::TEnd::Completed:
      return QStringLiteral("Ensayo escalón terminado: %1 s registrados, válvula devuelta.").arg(seconds);
    case TStepTest::TEnd::LevelOut:
      return QStringLiteral("Ensayo escalón terminado: el nivel salió de 5 a 95 %; válvula devuelta.");
    case TStepTest::TEnd::Operator:
      return QStringLiteral("Ensayo escalón cancelado.");
    case TStepTest::TEnd::Automatic:
      return QStringLiteral("Ensayo escalón cancelado: el control pasó a automático.");
    case TStepTest::TEnd::Stopped:
      return QStringLiteral("Ensayo escalón cancelado: la marcha se detuvo.");
    case TStepTest::TEnd::NoFit:
    case TStepTest::TEnd::None:
      break;
  }
  return QString();
}

}  // namespace

// The loop's Step must already hold a test, since it is dereferenced unchecked.
void TLabPanel::ShowStep() {
  const TStepTest& test = *Of(FLoop).Step;
  const bool flow = test.Loop() == TLoopId::Flow;
  // Done ahead of the switch because nearly all phases return from inside it, and the button must
  // follow the test in each of them.
  ShowStepRunning(test.Running());
  switch (test.Phase()) {
    case TStepTest::TPhase::Waiting:
      // An integrating tank never settles by itself: after a while, say what to do.
      if (flow) {
        LabStepStatus->setText(QStringLiteral("Esperando un caudal estable (±%1 % durante 5 s): %2 s.")
                                   .arg(FmtFloat2(test.SteadyBand()), FmtFloat1(test.WaitedTime())));
        return;
      }
      // The advice replaces the plain wait once 15 s have passed: 14.9 s still shows the band, 15
      // s asks to match inflow and outflow.
      LabStepStatus->setText(test.WaitedTime() < 15
                                 ? QStringLiteral("Esperando un nivel estable (±%1 % durante 5 s): %2 s.")
                                       .arg(FmtFloat2(test.SteadyBand()), FmtFloat1(test.WaitedTime()))
                                 : QStringLiteral("El nivel no se asienta (%1 s): iguale la entrada y la salida.")
                                       .arg(FmtFloat1(test.WaitedTime())));
      return;
    case TStepTest::TPhase::Recording:
      // The first arg call fills %1 to %4 in one pass; the second fills the lowest marker left,
      // %5, with the duration. The move is signed and relative: an opening of 40 with a move of
      // -10 reads from 40 to 30.
      LabStepStatus->setText(QStringLiteral("%1 de %2 % a %3 %; registrando: %4 de %5 s.")
                                 .arg(flow ? QStringLiteral("V1") : QStringLiteral("Válvula"),
                                      FmtFloat1(test.Opening()), FmtFloat1(test.Opening() + test.Move()),
                                      FmtFloat1(test.RecordedTime()))
                                 .arg(test.Duration()));
      // No model exists yet, so the plot gets the samples alone.
      LabStepPlot->Show(test.Samples(), test.SteadyLevel(), test.Move(), std::nullopt);
      return;
    case TStepTest::TPhase::Recorded:
      LabStepStatus->setText(QStringLiteral("Registro completo; ajustando el modelo…"));
      return;
    case TStepTest::TPhase::Failed:
      LabStepStatus->setText(QStringLiteral("Sin modelo: ") + Utf8(StepFitFaultMessage(test.FitFault())));
      return;
    case TStepTest::TPhase::Cancelled:
      // A change in the test's conditions explains more than the end reason, so its message wins
      // when there is one.
      LabStepStatus->setText(test.Change() != TLabChange::None ? Utf8(LabChangeMessage(test.Change()))
                                                               : StepEndText(test.End()));
      return;
    case TStepTest::TPhase::Idle:
      return;
    case TStepTest::TPhase::Done:
      break;
  }
  // Only Done gets here, the phase in which the test holds a fit to dereference.
  const TStepFit& fit = *test.Fit();
  const TProcessModel& model = fit.KeptFit().Model;
  const std::string_view note = StepFitNote(fit);
  const QString end = StepEndText(test.End(), test.Duration());
  LabStepStatus->setText(note.empty() ? end : end + u' ' + Utf8(note));
  LabStepPlot->Show(test.Samples(), test.SteadyLevel(), test.Move(), model, test.Moves());
  // Stored before ShowRules, which works from the loop's model. The phases that returned above
  // leave an earlier model in place.
  Of(FLoop).Model = model;
  if (flow) {
    ShowFlowModel(fit);
  } else {
    ShowLevelModel(fit);
  }
  ShowRules();
}
// The fitted kind picks the formula and the discharge law picks the explanation, giving four
// texts; two of them cover a fit that differs from what the discharge law suggests.
void TLabPanel::ShowLevelModel(const TStepFit& fit) {
  const TProcessModel& model = fit.KeptFit().Model;
  const bool gravity = FGravity;
  if (model.Kind == TModelKind::Integrating) {
    // This gain is a rate: with k = 0.02, a 10 % move makes the level climb 0.2 % each second
    // after the dead time.
    LabStepModel->setText(QStringLiteral("Integrador: k = %1 %/s por %, θ = %2 s (error %3 %)")
                              .arg(FmtFloat3(model.Gain), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
    LabStepKind->setText(
        gravity ? QStringLiteral("Se comporta como integrador: con descarga por gravedad a este nivel el tanque se "
                                 "autorregula tan despacio que no se ve en 60 s.")
                : QStringLiteral("Proceso integrador: con descarga constante la salida no depende del nivel, así "
                                 "que el nivel sube o baja sin parar mientras las válvulas no se igualan."));
  } else {
    // This gain is a final ratio: with K = 1.5, a 10 % move ends 15 % higher, about 63 % of it
    // reached τ after the dead time.
    LabStepModel->setText(
        QStringLiteral("Primer orden con retardo: K = %1 %/%, τ = %2 s, θ = %3 s (error %4 %)")
            .arg(FmtFloat3(model.Gain), FmtFloat1(model.Tau), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
    LabStepKind->setText(
        gravity ? QStringLiteral("Proceso autorregulado: con descarga por gravedad la salida crece con el nivel, "
                                 "que busca un nuevo equilibrio.")
                : QStringLiteral("Se parece a un primer orden aunque la descarga es constante: revise las "
                                 "perturbaciones durante el ensayo."));
  }
}

// The discharge law plays no part here, so the model's kind alone chooses the text.
void TLabPanel::ShowFlowModel(const TStepFit& fit) {
  const TProcessModel& model = fit.KeptFit().Model;
  if (model.Kind == TModelKind::Integrating) {
    LabStepModel->setText(QStringLiteral("Integrador: k = %1 %/s por %, θ = %2 s (error %3 %)")
                              .arg(FmtFloat3(model.Gain), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
    LabStepKind->setText(
        QStringLiteral("El caudal no se asentó en 10 s: revise la presión y las fallas de V1 "
                       "durante el ensayo."));
    return;
  }
  // The flow answers in tenths of a second: its times need the hundredths.
  LabStepModel->setText(
      QStringLiteral("Primer orden con retardo: K = %1 %/%, τ = %2 s, θ = %3 s (error %4 %)")
          .arg(FmtFloat3(model.Gain), FmtFloat2(model.Tau), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
  LabStepKind->setText(
      QStringLiteral("Lazo de caudal: V1 y el filtro de FT responden en décimas de segundo; "
                     "K es el caudal que da V1 por % de apertura a esta presión."));
}

}  // namespace vasorel
