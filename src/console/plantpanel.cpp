#include "console/mainform.h"

// The plant definition panel.

namespace vasorel {

void TMainForm::TkApplyBtClick() {
  // The plant definition panel fills this in.
}

}  // namespace vasorel
