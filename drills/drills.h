// The four practice screens and the addition screen's credits.
#pragma once

class Screens;
namespace speech {
class Stage;
}

// Creates frmSomar, frmSub, frmMulti and frmDiv in `screens`.
void AddPracticeScreens(Screens &screens, speech::Stage &stage);
