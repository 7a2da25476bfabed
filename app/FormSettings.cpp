// The settings file.
#include "Form.h"

void TForm1::LoadSettings() {}
void TForm1::SaveSettings() {}
