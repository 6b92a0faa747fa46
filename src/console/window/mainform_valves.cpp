/*
 * Carries valve settings and faults from the window to the loop, and brings each refresh's faults
 * and the valve plot back to the window. Two lists make up what is shown: FSeen holds faults taken
 * from a snapshot, and FAsked holds those the student activated that no handled snapshot has
 * listed yet. RunStarted empties both, ShowRefresh fills FSeen and thins FAsked, and RunStopped
 * builds the closing list from the last refresh kept. While an exercise is playing, the handlers
 * that change valves or faults return without doing anything.
 */
#include "console/window/mainform_valves.h"

#include <QKeySequence>

#include <algorithm>
#include <stdexcept>

#include "console/widgets/application.h"
#include "console/window/mainform.h"

// Real valves and faults: the window «Válvulas y fallos», what its values change in the loop, and
// the faults and the X-Y plot it shows at each refresh.

namespace vasorel {

namespace {

// Index v of a TValveSet means Valves[v], so 0 is V1 and 3 is V4. Reading and applying both rely
// on this order, and the set may not hold more valves than this table.
constexpr TValveId Valves[4] = {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4};

TValveSet LoopValves(const TControlLoop& loop) {
  TValveSet valves;
  for (std::size_t v = 0; v < valves.size(); ++v) valves[v] = loop.ValveSettings(Valves[v]);
  return valves;
}

}  // namespace

TValvesRoom::TValvesRoom(TMainForm& form) : FForm(form), FPlot{TValveTrace(1)} {
  FPanel.SetBuild(
      [this] {
        auto* panel = new TValvesPanel(&FForm);
        // With the form as context, these connections end when the panel or the form goes. The
        // lambdas also use this room, which must live as long as they can be called.
        QObject::connect(panel, &TValvesPanel::valvesChosen, &FForm,
                         [this](const TValveSet& valves) { RunHandler([&] { ApplyValves(valves); }); });
        QObject::connect(panel, &TValvesPanel::faultAsked, &FForm,
                         [this](TFaultKind kind, double value, double seconds) {
                           RunHandler([&] { ActivateFault(kind, value, seconds); });
                         });
        QObject::connect(panel, &TValvesPanel::faultRemoved, &FForm,
                         [this](std::uint32_t id) { RunHandler([&] { RemoveFault(id); }); });
        QObject::connect(panel, &TValvesPanel::plotSpanChanged, &FForm, [this] { RunHandler([this] { ShowPlot(); }); });
        return panel;
      },
      TValvesPanel::FirstSize());
  form.ValvesAction = form.AddTool(FPanel, QStringLiteral("Válvulas y fallos"), QKeySequence(Qt::Key_F11), [this] {
    // Between runs CurrentRefresh gives an empty snapshot, which ShowRefresh ignores, so a stopped
    // loop is shown from the state kept here.
    if (!FForm.Loop().Running()) {
      ShowAtRest();
      return;
    }
    ShowRefresh(FForm.CurrentRefresh(), FForm.Reading());
  });
  form.AddView(*this);
}

void TValvesRoom::RunStarted() {
  // The run's refreshes tell its faults from the first; an exercise has planned its own.
  FSeen.clear();
  FAsked.clear();
  FLastFaults = {};
  FLastStep = 0;
  // Kept for after the run: the stop and the view at rest go by this flag. It holds until the next
  // start, or until the student activates a fault at rest.
  FExercise = (FForm.PlayingExercise() != nullptr);
  FPlot.Samples.Clear();
  FPlot.NewestStep = 0;
  if (TValvesPanel* panel = FPanel.Built()) {
    panel->LockForExercise(FExercise);
    panel->ShowValves(LoopValves(FForm.Loop()));
    ShowFaults(TValvesPanel::TFaultsState::Running);
  }
}

void TValvesRoom::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) {
  if (snapshot.Step == 0) return;
  // Stored before the check for a hidden window, because RunStopped needs the last refresh's
  // faults even if the window was closed all through the run.
  FLastFaults = snapshot.Faults;
  FLastStep = snapshot.Step;
  FLastRate = snapshot.Cycle.Rate;
  FRefreshPeriod = RefreshPeriod(snapshot.Cycle);
  TValvesPanel* panel = FPanel.Built();
  if (panel == nullptr || panel->isHidden()) return;
  FSeen = FaultsSeen(snapshot.Faults, snapshot.Step, snapshot.Cycle.Rate, false);
  // A fault asked for shows from the refresh whose step first ran with it.
  std::erase_if(FAsked, [&](const TFaultSeen& asked) {
    // With faults 3 and 5 asked for and only 3 in the snapshot, 3 leaves FAsked and 5 stays listed
    // as asked.
    for (std::size_t i = 0; i < snapshot.Faults.Count; ++i) {
      if (snapshot.Faults.Items[i].Id == asked.Id) return true;
    }
    return false;
  });
  panel->LockForExercise((FForm.PlayingExercise() != nullptr));
  // The exercise's valves are the snapshot's; the student's own stay as typed until applied.
  if (panel->Locked() && snapshot.Tank.Valves != FShownValves) {
    // Remembering the set last shown means the panel is refilled only when the exercise's valves
    // change, not at every refresh.
    FShownValves = snapshot.Tank.Valves;
    panel->ShowValves(FShownValves);
  }
  ShowFaults(TValvesPanel::TFaultsState::Running);
  ShowPlot();
}

void TValvesRoom::RunStopped() {
  // The run's last refresh, its hidden faults revealed: an exercise's all (they no longer act),
  // a free run's those that go on into the next.
  const std::vector<TFaultSeen> revealed = FaultsSeen(FLastFaults, FLastStep, FLastRate, true);
  FSeen = FExercise ? revealed : FaultsCarried(revealed);
  // After a free run FAsked stays, so a request that no refresh has confirmed is still listed.
  if (FExercise) FAsked.clear();
  if (TValvesPanel* panel = FPanel.Built()) {
    panel->LockForExercise(false);
    panel->ShowValves(LoopValves(FForm.Loop()));
    // StartBtClick calls this before it marks the loop as not running, so Running() would still be
    // true here; the state comes from FExercise instead.
    ShowFaults(FExercise ? TValvesPanel::TFaultsState::ExerciseEnded : TValvesPanel::TFaultsState::Stopped);
    ShowPlot();
  }
}

void TValvesRoom::ShowAtRest() {
  TValvesPanel* panel = FPanel.Built();
  if (panel == nullptr) return;
  panel->LockForExercise((FForm.PlayingExercise() != nullptr));
  panel->ShowValves(LoopValves(FForm.Loop()));
  ShowFaults(FExercise ? TValvesPanel::TFaultsState::ExerciseEnded : TValvesPanel::TFaultsState::Stopped);
  // If the window was hidden at the stop, RunStopped's own ShowPlot returned early, and the run's
  // plot is fetched here.
  ShowPlot();
}

// Needs a built panel: the run and refresh paths check for it first, and the fault handlers are
// connected to the panel's own signals. The lists are joined in a copy, so asked faults never
// enter FSeen.
void TValvesRoom::ShowFaults(TValvesPanel::TFaultsState state) {
  std::vector<TFaultSeen> listed = FSeen;
  listed.insert(listed.end(), FAsked.begin(), FAsked.end());
  FPanel->ShowFaults(listed, state);
}

void TValvesRoom::ShowPlot() {
  TValvesPanel* panel = FPanel.Built();
  if (panel == nullptr || panel->isHidden()) return;
  FForm.Loop().CopyValvePlot(FPlot);
  panel->ShowPlot(FPlot, FRefreshPeriod);
}

void TValvesRoom::ApplyValves(const TValveSet& valves) {
  if ((FForm.PlayingExercise() != nullptr)) return;
  for (std::size_t v = 0; v < valves.size(); ++v) {
    // Only valves that differ are set: if just V2 was edited, the loop gets one call.
    if (FForm.Loop().ValveSettings(Valves[v]) != valves[v]) FForm.Loop().SetValveSettings(Valves[v], valves[v]);
  }
  // Read back from the loop, so the panel shows the settings in force.
  FPanel->ShowValves(LoopValves(FForm.Loop()));
}

void TValvesRoom::ActivateFault(TFaultKind kind, double value, double seconds) {
  if ((FForm.PlayingExercise() != nullptr)) return;
  const std::uint32_t id = FForm.Loop().ActivateFault(kind, value, seconds);
  // An id of 0 means the loop had no room; leaving here keeps a fault that does not exist off the
  // list.
  if (id == 0) {
    throw std::runtime_error("No caben más fallas: la lista guarda 16 a la vez. Quite alguna antes de activar otra.");
  }
  TFaultSeen asked;
  asked.Id = id;
  asked.Kind = kind;
  asked.Value = value;
  asked.Phase = TFaultPhase::Asked;
  // A fault without an end keeps Left at its default, as it has no time to count down.
  if (seconds != UntilTheEnd) asked.Left = seconds;
  FAsked.push_back(asked);
  // From a finished exercise's list to the student's own.
  if (FExercise && !FForm.Loop().Running()) {
    FExercise = false;
    // The revealed faults of the exercise no longer act, so they must not stand beside the
    // student's new one.
    FSeen.clear();
  }
  ShowFaults(FForm.Loop().Running() ? TValvesPanel::TFaultsState::Running : TValvesPanel::TFaultsState::Stopped);
}

void TValvesRoom::RemoveFault(std::uint32_t id) {
  if ((FForm.PlayingExercise() != nullptr)) return;
  FForm.Loop().RemoveFault(id);
  // The fault may be in either list, depending on whether a refresh has shown it yet, so both are
  // searched.
  std::erase_if(FSeen, [id](const TFaultSeen& fault) { return fault.Id == id; });
  std::erase_if(FAsked, [id](const TFaultSeen& fault) { return fault.Id == id; });
  ShowFaults(FForm.Loop().Running() ? TValvesPanel::TFaultsState::Running
             : FExercise            ? TValvesPanel::TFaultsState::ExerciseEnded
                                    : TValvesPanel::TFaultsState::Stopped);
}

}  // namespace vasorel
