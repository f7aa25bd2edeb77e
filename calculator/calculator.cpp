#include "calculator.h"

void AddCalculatorScreen(Screens &, speech::Stage &) {}
