#include "DPanel.h"

TDropPanel::TDropPanel(QWidget* parent) : TPanel(parent) {}
