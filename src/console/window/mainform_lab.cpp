#include "console/window/mainform_lab.h"

#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/panels/zncalcpanel.h"
#include "exercise/actions.h"

// The window's side of the tuning lab: the loop's commands and the other panels it may use.

namespace vasorel {

TMainForm::TLabLink::TLabLink(TMainForm& form) : FForm(form), FDriver(*form.FLoop) {
  FDriver.Attach();
  form.FLabPanel.SetBuild(
      [&form, this] {
        auto* lab = new TLabPanel(&form, *this);
        // What the loop runs with now, as a lab built from the start would show it.
        lab->ShowDelay(form.FLoop->TransportDelay());
        if (form.FLoop->Running()) lab->Refresh(form.FLastShown);
        return lab;
      },
      TLabPanel::FirstSize());
  form.LabAction = form.AddTool(form.FLabPanel, QStringLiteral("Laboratorio de sintonía"), QKeySequence(Qt::Key_F3));
  form.AddView(form.FLabPanel);
}

TMainForm::TLabLink::~TLabLink() = default;

bool TMainForm::TLabLink::RunActive() const { return FForm.FLoop->Running(); }

// «Control externo» drives the valve too: no step test under it.
bool TMainForm::TLabLink::Automatic() const { return FForm.FLoop->Mode() != TControlMode::Manual; }

double TMainForm::TLabLink::NoiseAmplitude() const { return FForm.FLoop->Process().Tank.Noise; }

double TMainForm::TLabLink::StepRate() const { return FForm.FLoop->Cycle().Rate; }

TCascadeMode TMainForm::TLabLink::Structure() const { return FForm.FLoop->CascadeMode(); }

void TMainForm::TLabLink::StartRelay(TLoopId loop, double d, double h) {
  if (loop == TLoopId::Flow) {
    FForm.FLoop->StartFlowRelay(d, h);
  } else {
    FForm.FLoop->StartRelay(d, h);
  }
}

void TMainForm::TLabLink::StopRelay(TLoopId loop, TRelayEnd reason) {
  if (loop == TLoopId::Flow) {
    FForm.FLoop->StopFlowRelay(reason);
  } else {
    FForm.FLoop->StopRelay(reason);
  }
}

void TMainForm::TLabLink::AbandonRelay(TLoopId loop, TRelayEnd reason) {
  if (loop == TLoopId::Flow) {
    FForm.FLoop->AbandonFlowRelay(reason);
  } else {
    FForm.FLoop->AbandonRelay(reason);
  }
}

TRelayStatus TMainForm::TLabLink::RelayStatus(TLoopId loop) const {
  return loop == TLoopId::Flow ? FForm.FLoop->FlowRelayStatus() : FForm.FLoop->RelayStatus();
}

double TMainForm::TLabLink::SetTransportDelay(double seconds) {
  FForm.GiveCommand(TStudentAction::Of(TActionKind::DeadTime, seconds));
  return FForm.FLoop->TransportDelay();
}

double TMainForm::TLabLink::MoveValve(bool charge, double opening) {
  FForm.FVariablesPanel->MoveValve(charge, opening);
  return FForm.FVariablesPanel->ValveDemand(charge);
}

void TMainForm::TLabLink::ShowValve(bool charge, double demand) {
  FForm.FVariablesPanel->ShowValveDemand(charge, demand);
}

bool TMainForm::TLabLink::StartStepTest(const TLabConditions& conditions, double noiseSpread, TLoopId loop) {
  return FDriver.StartStepTest(conditions, noiseSpread, RefreshPeriod(FForm.FLoop->Cycle()), loop);
}

TStepTest::TAction TMainForm::TLabLink::CancelStepTest(TStepTest::TEnd reason) {
  return FDriver.CancelStepTest(reason);
}

void TMainForm::TLabLink::FitStepTest() { FDriver.FitStepTest(); }

TStepTest TMainForm::TLabLink::StepTest() const { return FDriver.StepTest(); }

std::uint64_t TMainForm::TLabLink::StepTestChanges() const { return FDriver.Changes(); }

double TMainForm::TLabLink::OutputMean() const { return FForm.FLoop->OutputMean(); }

double TMainForm::TLabLink::Output() const { return FForm.FLoop->LastSnapshot().OuVal; }

TLabConditions TMainForm::TLabLink::LabConditions() const { return FForm.FLoop->LabConditions(); }

void TMainForm::TLabLink::UseUltimate(double ku, double puSeconds) {
  FForm.FZnPanel->SetUltimate(ku, puSeconds);
  FForm.FZnPanel->show();
  FForm.FZnPanel->raise();
}

void TMainForm::TLabLink::UseTuning(TLoopId loop, const TTuning& tuning) {
  if (loop == TLoopId::Flow) {
    // The command «Cascada» gives, recorded as the student's: without a bump while FC drives V1.
    const TAppliedTuning applied{tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD), tuning.TI,
                                 tuning.TD};
    const bool bumpless = FForm.FLoop->CascadeMode() != TCascadeMode::Simple;
    FForm.GiveCommand(TStudentAction::ApplyFlow(applied, bumpless));
    return;
  }
  FForm.FBumplessApply = true;
  FForm.FTuningPanel->UseTuning(tuning);
  FForm.FBumplessApply = false;
}

double TMainForm::TLabLink::FilterN(TLoopId loop) const {
  return loop == TLoopId::Flow ? FForm.FLoop->FlowPidOptions().FilterN : FForm.FLoop->PidOptions().FilterN;
}

}  // namespace vasorel
