// The three external tools.
#include <QAction>

#include "Form.h"
#include "IniFile.h"

// These TForm1 members have empty bodies, so calling them changes nothing.
void TForm1::LoadToolSettings() {}
void TForm1::SaveToolSettings(TIniFile&) {}
void TForm1::ToolA1Click(QAction*) {}
void TForm1::ToolSetting1Click() {}
