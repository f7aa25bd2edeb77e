// The talking calculator: its engine (no widgets) and its screen FrmCalcular.
#pragma once

class Screens;
namespace speech {
class Stage;
}

// Creates FrmCalcular in `screens`.
void AddCalculatorScreen(Screens &screens, speech::Stage &stage);
