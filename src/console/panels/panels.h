#pragma once

// The console's panels by name, for who holds them without reaching inside (the window).

namespace vasorel {

class TAboutPanel;
class TControlPanel;
class TControllerPanel;
class TDisturbPanel;
class TEvaluationPanel;
class TExercisePanel;
class TExternalPanel;
class TGraphPanel;
class THistoryWindow;
class TLabPanel;
class TLoopAnalysisPanel;
class TPeriodPanel;
class TPipePanel;
class TPlantPanel;
class TStartPanel;
class TTuningPanel;
class TVariablesPanel;
class TZnPanel;

}  // namespace vasorel
