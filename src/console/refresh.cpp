#include "console/mainform.h"

// The display refresh: what every step message shows on the console.

namespace vasorel {

void TMainForm::WMSimStep(std::int32_t) {
  // The display refresh fills this in.
}

}  // namespace vasorel
