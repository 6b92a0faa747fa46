#include "console/mainform.h"

// The Ziegler-Nichols calculator.

namespace vasorel {

void TMainForm::ZnCalculateBtClick() {
  // The Ziegler-Nichols calculator fills this in.
}

}  // namespace vasorel
