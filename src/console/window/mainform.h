#pragma once

#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/panels/panels.h"
#include "console/window/lazywindow.h"
#include "control/loopbuilder.h"
#include "control/stepmailbox.h"
#include "datalog/samplelog.h"

class QAction;
class QMenu;

namespace vasorel {

class TImageButton;
struct TEventStart;
struct TExercise;
struct TEvent;
struct TModbusEndpoint;
struct TModbusStart;
struct TStudentAction;
struct TPlantEntry;

// The wake-up of the step messages, posted once every StepsPerRefresh steps (every step with the
// manual driver); the window hands each message in its mailbox, in order, to TMainForm::WMSimStep.
inline constexpr QEvent::Type StepEventType = static_cast<QEvent::Type>(QEvent::User + 1);
// The code that stands for a step whose message found no room: counted, leaves the LEDs.
inline constexpr std::int32_t LostStepCode = 5;

// Client area of the main window.
inline constexpr int ClientWidth = 1030;
inline constexpr int ClientHeight = 665;

// The operator console's window: the wiring board. It builds the fixed and floating panels and the
// rooms (each concern in mainform_<room> files of its own: the log, the evaluation, the lab, the
// history, the controller, the loop analysis, the exercise), connects what the panels announce to
// the control loop it owns, and hands every refresh's snapshot to the views registered. UI thread
// only, except where a method says otherwise.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // The loop is built from `loop` (the console's defaults unless a test asks for its own driver
  // or tick source), with the window's sinks and the process made at the first showing.
  explicit TMainForm(QWidget* parent = nullptr, const TLoopBuilder& loop = TLoopBuilder());
  ~TMainForm() override;

  TControlLoop& Loop() { return *FLoop; }
  const TControlLoop& Loop() const { return *FLoop; }

  // mainform_form.cpp: window events.
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  // mainform_refresh.cpp: the display refresh of every step message.
  void WMSimStep(const TStepMessage& message);
  // The step of the newest refresh the console drew; 0 before the first.
  std::uint64_t ShownStep() const { return FShownStep; }
  std::uint8_t FFpsDivider = 0;  // messages handled since the last refresh, 0 to 3 between messages

  // mainform_run.cpp: run and control commands.
  void StartBtClick();
  void AutoBtClick();
  void ResetBtClick();

  // The trend's context menu: the tool windows (their keys work everywhere) and the report picture.
  QMenu* GraphMenu = nullptr;
  QAction* EvaluationAction = nullptr;    // "Evaluación", F2
  QAction* LabAction = nullptr;           // "Laboratorio de sintonía", F3
  QAction* HistoryAction = nullptr;       // "Historial", Ctrl+H
  QAction* ControllerAction = nullptr;    // "Controlador", F4
  QAction* LoopAnalysisAction = nullptr;  // "Análisis del lazo", F6
  QAction* ExerciseAction = nullptr;      // "Ejercicio", F5
  QAction* ExternalAction = nullptr;      // "Conexión externa", Ctrl+M
  QAction* ValvesAction = nullptr;        // "Válvulas y fallos", F11
  QAction* CascadeAction = nullptr;       // "Cascada", F12
  QAction* ExportGraphAction = nullptr;   // "Exportar gráfico…"
  QAction* CopyGraphAction = nullptr;     // "Copiar gráfico"
  QMenu* SpeedMenu = nullptr;             // "Velocidad": ×1 … ×20, F7 slower, F8 faster
  std::vector<QAction*> SpeedActions;     // one per speed, in the loop's order
  QAction* SlowerAction = nullptr;        // F7
  QAction* FasterAction = nullptr;        // F8
  QAction* PauseProcessAction = nullptr;  // "Pausar el proceso", F9
  QAction* StepRefreshAction = nullptr;   // "Avanzar un refresco", F10, while paused

  // mainform_evaluation.cpp: the events of the current run, or of the last one after its stop,
  // oldest first, and the moment of each one's first refresh.
  const std::vector<TEvent>& EvaluationEvents() const;
  const std::vector<TEventStart>& EvaluationStarts() const;
  // The trend's report picture now, titled with the moment; throws while the graph shows no curve.
  QImage GraphReportPicture(const QDateTime& moment) const;
  void ExportGraphClick();
  void CopyGraphClick();
  // Asks where to save the report picture, starting from the suggested path; answers the chosen
  // path, empty when cancelled. Unset: the standard save dialog. Tests put their own here.
  std::function<QString(const QString& suggested)> SaveFileDialog;

  // mainform_external.cpp: the Modbus server of an outside controller and «Control externo»; the
  // server starts where `endpoint` says (`vasorel --modbus`), a failure shown in its window.
  TModbusStart StartModbus(const TModbusEndpoint& endpoint);
  void ChooseControlMode(TControlMode mode);
  TExternalPanel* ExternalPanel();  // built when first asked for

  // The history window, for `vasorel FILE.csv` at start (built when first asked for).
  THistoryWindow* HistoryWindow();
  void BuildToolWindows();  // every tool window not built yet, for tests and tools finding controls by name

  // mainform_log.cpp: the sample log of a run. SaveStrLog writes what is queued and tells a
  // failure at once; a failed write keeps its records queued and is told once per run.
  void SaveStrLog();
  std::unique_ptr<TSampleLog> Log;

  // mainform_exercise.cpp: exercises a teacher writes. Opening reads the file into the exercise
  // panel and shows it; a file that is no exercise is told in the error box and changes nothing
  // (false). "Comenzar" reads it again, sets the console to it and plays it to its grade.
  bool OpenExerciseFile(const QString& file);
  void ExerciseOpenClick();
  void ExerciseStartClick();
  const TExercise* PlayingExercise() const;  // the graded exercise running (what it sets is locked), else none
  // Asks which exercise to open, starting in `folder`; empty when cancelled. Unset: the standard
  // open dialog. Tests put their own here.
  std::function<QString(const QString& folder)> OpenExerciseDialog;

  // mainform_wiring.cpp: what a room registers. A view follows every run, after those registered
  // before it. A tool window gets its entry in the trend's menu, its key and the console's keys;
  // `whenToggled` runs after the student shows or hides it there (a shown window catches up).
  void AddView(TRefreshView& view);
  QAction* AddTool(TToolSlot& tool, const QString& text, QKeySequence key, std::function<void()> whenToggled = {});
  // A command of the student's to the loop, landing whole before one step, and recorded with that
  // step while an exercise runs. Plant: true when the entry derived the tank's constants.
  bool GiveCommand(const TStudentAction& action);
  // The newest refresh shown while a run is active, else none; the loop beside it now.
  TStepSnapshot CurrentRefresh() const;
  TLoopReading Reading() const;
  // A room that needs no more than this surface (built with the window), kept while the window lives.
  template <class TRoom>
  TRoom& AddRoom() {
    auto room = std::make_shared<TRoom>(*this);
    FRooms.push_back(room);
    return *room;
  }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The rooms beyond the fixed panels, each in its mainform_<room>.h and .cpp.
  class TLogRoom;
  class TEvaluationRoom;
  class TLabLink;
  class THistoryRoom;
  class TLoopAnalysisRoom;
  class TExerciseRoom;
  class TExternalRoom;

  // mainform_wiring.cpp: the panels, the rooms and what connects them to the loop.
  void BuildPanels();
  void WirePanels();
  QAction* AddMenuAction(const QString& text, std::function<void()> handler, QKeySequence key = {});
  void BuildGraphMenu();
  void ApplyPlantEntry(const TPlantEntry& entry);
  void ApplyTuningPanel(const TAppliedTuning& tuning);
  void PlaceOnScreen();
  std::vector<QWidget*> ToolWindows() const;   // those built so far
  std::vector<QSize> ToolWindowSizes() const;  // of each, built or not

  // mainform_refresh.cpp: what a refresh records of its snapshot (every refresh) and what it
  // shows (the newest of the refreshes waiting together), through every view.
  void RecordRefresh(const TStepSnapshot& snapshot);
  void ShowRefresh(const TStepSnapshot& snapshot);
  QDateTime SimulatedMoment(const TStepSnapshot& snapshot) const;  // the run's start + the step's time
  // Hands every waiting message to WMSimStep, then draws the newest refresh among them.
  void DrainSteps();
  void ShowPendingRefresh();
  QDateTime FRunStart;
  TStepSnapshot FLastShown;   // the newest refresh's snapshot, shown again when only the time's caption changes
  int FDraining = 0;          // drains of the mailbox under way (a box's own event loop nests one)
  bool FShowPending = false;  // FLastShown is recorded and waits for its drain to end to be drawn
  bool FStopping = false;     // the run's stop takes its last messages
  std::uint64_t FShownStep = 0;
  std::vector<TRefreshView*> FViews;

  // mainform_time.cpp: speed, pause and single refreshes of the process.
  void SetSpeed(int speed);
  void SetProcessPaused(bool paused);
  void StepOneRefresh();
  void ShowTimeState();

  // Timer thread: leaves the step's message in the mailbox; at the end of a tick, wakes the window
  // once every StepsPerRefresh ticks, and at once when the run's steps ended or single steps ran.
  static void PostStep(void* receiver, const TStepMessage& message);
  static void TickEnded(void* receiver, const TTickEnd& tick);
  std::uint32_t FTicksSinceWake = 0;  // timer thread only

  TImageButton* AboutBt = nullptr;
  TStartPanel* FStartPanel = nullptr;
  TControlPanel* FControlPanel = nullptr;
  TGraphPanel* FGraphPanel = nullptr;
  TVariablesPanel* FVariablesPanel = nullptr;
  TDisturbPanel* FDisturbPanel = nullptr;
  TPipePanel* FPipePanel = nullptr;
  TPeriodPanel* FPeriodPanel = nullptr;
  TTuningPanel* FTuningPanel = nullptr;
  TZnPanel* FZnPanel = nullptr;
  TPlantPanel* FPlantPanel = nullptr;
  TAboutPanel* FAboutPanel = nullptr;
  TLazyWindow<TLabPanel> FLabPanel;
  std::vector<TToolSlot*> FTools;      // in the order of their menu entries
  std::vector<QAction*> FToolActions;  // the console's keys, which every tool window takes
  bool FBumplessApply = false;         // the next tuning the tuning panel applies comes from the lab
  std::unique_ptr<TLogRoom> FLogRoom;
  std::unique_ptr<TEvaluationRoom> FEvaluation;
  std::unique_ptr<TLabLink> FLabLink;
  std::unique_ptr<THistoryRoom> FHistory;
  std::unique_ptr<TExerciseRoom> FExercise;
  std::unique_ptr<TExternalRoom> FExternal;   // outlives the loop, whose steps run its parts
  std::vector<std::shared_ptr<void>> FRooms;  // those added with AddRoom

  bool FShown = false, FIconSet = false;  // the first showing done; the application's icon set after the first paint
  TStepMailbox FStepMailbox;
  // Declared last, so it is destroyed first: its destructor stops the timer before any panel or
  // drawing surface a step could reach goes.
  std::unique_ptr<TControlLoop> FLoop;
};

}  // namespace vasorel
