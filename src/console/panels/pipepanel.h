#pragma once

#include <memory>

#include "console/views/pipeview.h"
#include "console/views/refreshview.h"
#include "console/widgets/paintbox.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// "D I A G R A M A   P & I D": the loop drawn with the liquid, the flows and the openings live.
// It shows each refresh's frame for the layout of the valve the controller drives. UI thread only.
class TPipePanel : public TPanel, public TRefreshView {
 public:
  explicit TPipePanel(QWidget* window);
  ~TPipePanel() override;

  // The diagram for the valve the controller drives (V1 "Carga" or V2 "Descarga"), bare.
  void ShowLayout(bool chargeLayout);
  // The bare diagram, without liquid or values: the first showing and a run's stop.
  void ShowBackground();
  // One frame; only what moved is recomposed and repainted.
  void DrawFrame(const TPipeFrame& frame);
  const TPipeView& View() const { return *FPipe; }

  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  void RunStopped() override { ShowBackground(); }

 private:
  TPaintBox32* PipePaint32;
  std::unique_ptr<TPipeView> FPipe;
  bool FChargeLayout = true;
};

}  // namespace vasorel
