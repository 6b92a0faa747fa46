#pragma once

#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/runhistory.h"
#include "control/loopbuilder.h"
#include "control/stepmailbox.h"
#include "datalog/samplelog.h"

class QAction;
class QMenu;

namespace vasorel {

class TAboutPanel;
class TControlPanel;
class TControllerPanel;
class TDisturbPanel;
class TEvaluationPanel;
class TExternalPanel;
struct TEventStart;
class TExercisePanel;
class TGraphPanel;
class THistoryWindow;
class TImageButton;
class TLabDriver;
class TLabPanel;
class TLoopAnalysisPanel;
class TPeriodPanel;
class TPipePanel;
class TPlantPanel;
class TStartPanel;
class TTuningPanel;
class TVariablesPanel;
class TZnPanel;
struct TEvent;
struct TStudentAction;
struct TModbusEndpoint;
struct TModbusStart;
struct TPlantEntry;

// The wake-up of the step messages: the step's sink leaves each message in the window's mailbox
// and posts this event once every StepsPerRefresh steps (at every step with the manual timer
// driver); the window then hands each message, in order, to TMainForm::WMSimStep.
inline constexpr QEvent::Type StepEventType = static_cast<QEvent::Type>(QEvent::User + 1);
// The code that stands for a step whose message found no room: counted, leaves the LEDs.
inline constexpr std::int32_t LostStepCode = 5;

// Client area of the main window.
inline constexpr int ClientWidth = 1030;
inline constexpr int ClientHeight = 665;

// A window beyond the console built when first asked for: its widgets, fonts and caches wait until
// the student opens it or a handler needs it, so the console paints first. `->` builds it; Built()
// answers it only where it was built already (the refresh feeds only windows that exist).
template <class T>
class TLazyWindow {
 public:
  // `size`: the window's size when built, which the console's placement counts on before.
  void SetBuild(std::function<T*()> build, QSize size) {
    FBuild = std::move(build);
    FSize = size;
  }
  T* get() {
    if (FWindow == nullptr) FWindow = FBuild();
    return FWindow;
  }
  T* operator->() { return get(); }
  T& operator*() { return *get(); }
  T* Built() const { return FWindow; }
  QSize Size() const { return FWindow ? FWindow->size() : FSize; }

 private:
  std::function<T*()> FBuild;
  T* FWindow = nullptr;
  QSize FSize;
};

// The error box's text for a log write that failed; closing tells that the records are lost.
QString LogFailureText(const TLogWriteResult& failure, bool closing);

// The operator console's window: the wiring board. It builds the six fixed panels, the five
// floating panels and the panels beyond the console (each a class in src/console/panels that owns
// its widgets and handlers), connects what they announce to the control loop it owns, and hands
// every display refresh its step's snapshot to the gauges, trend, P&ID, log, evaluation and lab.
// Each concern of the wiring lives in its own mainform_<room>.cpp. UI thread only, except where a
// method says otherwise.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // The loop is built from `loop` (the console's defaults unless a test asks for its own driver
  // or tick source), with the window's sinks and the process made at the first showing.
  explicit TMainForm(QWidget* parent = nullptr, const TLoopBuilder& loop = TLoopBuilder());
  ~TMainForm() override;

  // The loop's command surface.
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
  // Messages handled since the last refresh, 0 to 3 between messages.
  std::uint8_t FFpsDivider = 0;

  // mainform_run.cpp: run and control commands.
  void StartBtClick();
  void AutoBtClick();
  void ResetBtClick();

  // The trend's context menu: the panels beyond the console (also on their keys, anywhere in the
  // console and its panels' windows) and the report picture.
  QMenu* GraphMenu = nullptr;
  QAction* EvaluationAction = nullptr;    // "Evaluación", F2
  QAction* LabAction = nullptr;           // "Laboratorio de sintonía", F3
  QAction* HistoryAction = nullptr;       // "Historial", Ctrl+H
  QAction* ControllerAction = nullptr;    // "Controlador", F4
  QAction* LoopAnalysisAction = nullptr;  // "Análisis del lazo", F6
  QAction* ExerciseAction = nullptr;      // "Ejercicio", F5
  QAction* ExternalAction = nullptr;      // "Conexión externa", Ctrl+M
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
  // The report picture of the trend as it is now, titled with the moment; throws
  // std::runtime_error while the graph shows no curve.
  QImage GraphReportPicture(const QDateTime& moment) const;
  void ExportGraphClick();
  void CopyGraphClick();
  // Asks where to save the report picture, starting from the suggested path; answers the chosen
  // path, empty when cancelled. Unset: the standard save dialog. Tests put their own here.
  std::function<QString(const QString& suggested)> SaveFileDialog;

  // mainform_external.cpp: the Modbus server of an outside controller and «Control externo».
  // Starts the server where `endpoint` says (`vasorel --modbus`); a failure is shown in the
  // window «Conexión externa» and answered.
  TModbusStart StartModbus(const TModbusEndpoint& endpoint);
  void ChooseControlMode(TControlMode mode);
  TExternalPanel* ExternalPanel();  // built when first asked for

  // The history window, for `vasorel FILE.csv` at start (built when first asked for).
  THistoryWindow* HistoryWindow() { return FHistoryWindow.get(); }
  // Builds every tool window not built yet (each is otherwise built when first shown or needed);
  // tests and tools that find controls by name call it.
  void BuildToolWindows();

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
  // Asks which exercise to open, starting in `folder`; empty when cancelled. Unset: the standard
  // open dialog. Tests put their own here.
  std::function<QString(const QString& folder)> OpenExerciseDialog;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // mainform_wiring.cpp: the panels and what connects them to the loop.
  void BuildPanels();
  void WirePanels();
  void BuildGraphMenu();
  void ApplyPlantEntry(const TPlantEntry& entry);
  void ActuatorChanged();
  void PlaceOnScreen();

  // mainform_refresh.cpp: what a refresh records of its snapshot (every refresh) and what it
  // shows (the newest of the refreshes waiting together).
  void RecordRefresh(const TStepSnapshot& snapshot);
  void ShowRefresh(const TStepSnapshot& snapshot);
  void ShowPipeFrame(const TStepSnapshot& snapshot);
  void ShowLoopRate();
  // The run's start plus the simulated time of the snapshot's step.
  QDateTime SimulatedMoment(const TStepSnapshot& snapshot) const;
  QDateTime FRunStart;
  TStepSnapshot FLastShown;   // the newest refresh's snapshot, shown again when only the time's caption changes
  int FDraining = 0;          // drains of the mailbox under way (a box's own event loop nests one)
  bool FShowPending = false;  // FLastShown is recorded and waits for its drain to end to be drawn
  bool FStopping = false;     // the run's stop takes its last messages
  std::uint64_t FShownStep = 0;
  // Hands every waiting message to WMSimStep, then draws the newest refresh among them.
  void DrainSteps();
  void ShowPendingRefresh();

  // mainform_time.cpp: speed, pause and single refreshes of the process.
  void SetSpeed(int speed);
  void SetProcessPaused(bool paused);
  void StepOneRefresh();
  void ShowTimeState();
  // mainform_run.cpp: the console at rest after a stop.
  void ShowIdle();

  // mainform_log.cpp: a refresh's record (tenths of a percent), failures noted and told.
  void AppendLogRecord(const QDateTime& at, std::int32_t setpoint, std::int32_t level, std::int32_t output);
  void NoteLogWrite(const TLogWriteResult& result);
  void ReportLogFailure();
  // Writes every queued record before the window goes; a failure is always shown.
  void WriteLogAtClose();
  QString FLogFailure;  // message of a failure not yet shown; empty when none
  bool FLogFailureShown = false;
  QString FLogFolderNote;  // where the logs went when their folder could not be made; not yet shown

  // mainform_evaluation.cpp: a run's start, each refresh and its stop.
  void CreateEvaluation();
  void StartEvaluationRun();
  void RefreshEvaluation(const TStepSnapshot& snapshot);
  bool FBumplessApply = false;  // the next tuning the tuning panel applies comes from the lab
  void ShowEvaluation();
  void EndEvaluationRun();
  // Ends the evaluation of the run and queues its events beside the run's log, when the run
  // queued records and had events; true when queued. The run's stop and the window's close.
  bool QueueEvaluationFile();
  struct TEvaluationRun;
  std::shared_ptr<TEvaluationRun> FEvaluation;

  // mainform_controller.cpp: the PID law's options and the tuning panel's apply under them.
  void BuildController();
  void ApplyPidOptions(const TPidOptions& options);
  void ApplyTuningPanel(const TAppliedTuning& tuning);
  void ShowController(const TStepSnapshot& snapshot);
  // mainform_exercise.cpp: the exercise's run; each refresh, and the run's stop (graded when whole).
  void CreateExercise();
  void RefreshExercise(const TStepSnapshot& snapshot);
  void RecordExerciseRefresh(const TStepSnapshot& snapshot);  // every refresh the evaluation took
  void EndExerciseRun();
  void ExerciseAnswersGiven(const std::vector<std::optional<double>>& answers);
  // A command of the student's to the loop, landing whole before one step, and recorded with that
  // step while an exercise runs. Plant: true when the entry derived the tank's constants.
  bool GiveCommand(const TStudentAction& action);
  // Results files that could not be written wait in the log's queue: every write of the log
  // retries them, "Guardar resultados" too, and the panel says when they are written. `pressed`:
  // the student asked, so a failure is told again.
  void ExerciseSaveResultsClick();
  void NoteResultsWrites(bool pressed);
  // A results file whose failure the student has been told already: not told again in a box.
  bool ResultsToldUnsaved(const QString& file) const;
  struct TExerciseState;
  std::shared_ptr<TExerciseState> FExercise;

  // mainform_lab.cpp: what the lab may ask.
  class TLabLink;
  std::unique_ptr<TLabLink> FLabLink;
  std::unique_ptr<TLabDriver> FLabDriver;  // the lab's tests inside the step

  // mainform_loopanalysis.cpp: the loop analysis, fed with the loop as it stands and with the
  // measured response of the newest setpoint event.
  void ToggleLoopAnalysis();
  void RecordLoopAnalysis(const TStepSnapshot& snapshot);
  void ShowLoopAnalysis();
  struct TLoopAnalysisRoom;
  std::shared_ptr<TLoopAnalysisRoom> FLoopAnalysis;

  // mainform_external.cpp: the server, the step's parts of «Control externo» and their window;
  // the room outlives the loop, whose steps run its parts.
  void BuildExternal();
  void RefreshExternal(const TStepSnapshot& snapshot);
  void ShowExternalMode();
  void ShowExternalServer();
  void HonourRequests();
  struct TExternalRoom;
  std::shared_ptr<TExternalRoom> FExternal;
  TLazyWindow<TExternalPanel> FExternalPanel;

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
  TLazyWindow<TEvaluationPanel> FEvaluationPanel;
  TLazyWindow<TLabPanel> FLabPanel;
  TLazyWindow<THistoryWindow> FHistoryWindow;
  // The windows beyond the console built so far, where the console's keys work too.
  std::vector<QWidget*> ToolWindows() const;
  // The size of every window beyond the console, built or not.
  std::vector<QSize> ToolWindowSizes() const;
  // The console's keys, which every tool window takes when built.
  std::vector<QAction*> FToolActions;
  template <class T>
  T* AdoptToolWindow(T* window) {
    for (QAction* action : FToolActions) window->addAction(action);
    return window;
  }

  // mainform_history.cpp: the whole current run, refresh by refresh, for the history window.
  void StartHistory();
  void RecordHistory(const TStepSnapshot& snapshot);
  TRunStore FHistory;
  std::uint64_t FHistoryFirstStep = 0;  // the step of the run's first refresh
  std::size_t FHistoryEvents = 0;       // events of the evaluation already marked
  TLazyWindow<TControllerPanel> FControllerPanel;
  TLazyWindow<TLoopAnalysisPanel> FLoopAnalysisPanel;
  TLazyWindow<TExercisePanel> FExercisePanel;

  bool FShown = false;
  bool FIconSet = false;  // the application's icon, set after the first paint
  TStepMailbox FStepMailbox;
  // Declared last, so it is destroyed first: its destructor stops the timer before any panel or
  // drawing surface a step could reach goes.
  std::unique_ptr<TControlLoop> FLoop;
};

}  // namespace vasorel
