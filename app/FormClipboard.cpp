// Pasting a picture from the clipboard.
#include "Form.h"

void TForm1::FormActivate() {}
void TForm1::Paste1Click() {}
