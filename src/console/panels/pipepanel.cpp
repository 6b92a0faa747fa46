#include "console/panels/pipepanel.h"

#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TPipePanel::TPipePanel(QWidget* window) : TPanel(window, ColorPanel), FPipe(std::make_unique<TPipeView>()) {
  setObjectName(QStringLiteral("PipePanel"));
  setGeometry(591, 361, 432, 300);
  TitleStrip(this, QStringLiteral("D I A G R A M A   P & I D"), ColorStripPipe);
  PipePaint32 = Named(new TPaintBox32(this, {420, 260}), "PipePaint32");
  PipePaint32->move(6, 33);
}

TPipePanel::~TPipePanel() = default;

void TPipePanel::ShowLayout(bool chargeLayout) {
  FChargeLayout = chargeLayout;
  FPipe->DrawPipeBackground(chargeLayout);
  ShowBackground();
}

void TPipePanel::ShowBackground() {
  FPipe->CopyPipeBackground(PipePaint32->Buffer());
  PipePaint32->Invalidate();
}

void TPipePanel::DrawFrame(const TPipeFrame& frame) {
  PipePaint32->Invalidate(FPipe->DrawPipeView(PipePaint32->Buffer(), frame));
}

void TPipePanel::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) {
  DrawFrame(PipeFrameOf(snapshot, loop, FChargeLayout));
}

}  // namespace vasorel
