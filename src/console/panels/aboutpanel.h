#pragma once

#include "console/panels/floatingpanel.h"

namespace vasorel {

// The About panel: the logo and the three lines of the institution. UI thread only.
class TAboutPanel : public TFloatingPanel {
 public:
  explicit TAboutPanel(QWidget* window);

  void AboutCloseBtClick();

 private:
  TImageButton* AboutCloseBt;
};

}  // namespace vasorel
